#pragma once

#include <complex>
#include <vector>

namespace Tavo::Sim
{
/** A frequency band, [lowHz, highHz); 0 to infinity is the whole signal. */
struct Band
{
    const char* name;
    double lowHz;
    double highHz;
};

/** The whole file, and the three bands the measures split it into. */
const std::vector<Band>& measureBands();

/** Analytic signals by an FFT over the whole signal (zero-padded against
    wrap-around): z = x + i H{x}, so that turning by an angle t is
    Re(e^{it} z). A band keeps only its bins, so Re(z) is then the signal
    through a brick-wall band-pass. */
class AnalyticTransform
{
public:
    AnalyticTransform (int length, double sampleRate);
    ~AnalyticTransform();
    AnalyticTransform (const AnalyticTransform&) = delete;
    AnalyticTransform& operator= (const AnalyticTransform&) = delete;

    std::vector<std::complex<float>> analytic (const std::vector<float>& signal, const Band& band) const;

private:
    int length, size;
    double rate;
    void* forwardPlan;
    void* inversePlan;
};
} // namespace Tavo::Sim
