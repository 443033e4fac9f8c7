/*
 * Splits a signal into frequency bands and returns each as a complex analytic signal. The
 * constructor fixes the padded FFT size and makes both plans, which every call to analytic then
 * reuses: transform, weight the bins, transform back, drop the padding.
 */
#include "Analytic.h"

#include <kiss_fft.h>

#include <algorithm>
#include <limits>

namespace Tavo::Sim
{
const std::vector<Band>& measureBands()
{
    // Neighbouring bands share an edge that belongs to the upper one, so the last three add up to
    // the first without counting a bin twice.
    static const std::vector<Band> bands = { { "all", 0.0, std::numeric_limits<double>::infinity() },
                                             { "below_300_hz", 0.0, 300.0 },
                                             { "300_hz_to_2_khz", 300.0, 2000.0 },
                                             { "above_2_khz", 2000.0, std::numeric_limits<double>::infinity() } };
    return bands;
}

AnalyticTransform::AnalyticTransform (int lengthIn, double sampleRate)
    : length (lengthIn)
    , size (kiss_fft_next_fast_size (lengthIn + std::max (8192, lengthIn / 8)))
    , rate (sampleRate)
    , forwardPlan (kiss_fft_alloc (size, 0, nullptr, nullptr))
    , inversePlan (kiss_fft_alloc (size, 1, nullptr, nullptr))
{
}

AnalyticTransform::~AnalyticTransform()
{
    kiss_fft_free (forwardPlan);
    kiss_fft_free (inversePlan);
}

std::vector<std::complex<float>> AnalyticTransform::analytic (const std::vector<float>& signal, const Band& band) const
{
    std::vector<std::complex<float>> buffer (static_cast<size_t> (size)), spectrum (static_cast<size_t> (size));
    // A longer signal is cut at length, a shorter one is followed by zeros.
    std::copy_n (signal.begin(), std::min (signal.size(), size_t (length)), buffer.begin());
    kiss_fft (static_cast<kiss_fft_cfg> (forwardPlan), reinterpret_cast<const kiss_fft_cpx*> (buffer.data()),
              reinterpret_cast<kiss_fft_cpx*> (spectrum.data()));

    // Positive frequencies doubled, negative ones gone; DC and Nyquist are their own mirror.
    const auto scale = 1.0f / float (size);

    for (int k = 0; k < size; ++k)
    {
        // Bins above the middle stand for negative frequencies, so their distance is measured from
        // the top.
        const auto hz = double (std::min (k, size - k)) * rate / size;
        const auto inBand = hz >= band.lowHz && hz < band.highHz;
        // With size 8, bins 0 and 4 keep weight 1, bins 1 to 3 get 2 and bins 5 to 7 get 0.
        const auto weight = !inBand || k > size / 2 ? 0.0f : (k == 0 || 2 * k == size ? 1.0f : 2.0f);
        spectrum[size_t (k)] *= weight * scale;
    }

    kiss_fft (static_cast<kiss_fft_cfg> (inversePlan), reinterpret_cast<const kiss_fft_cpx*> (spectrum.data()),
              reinterpret_cast<kiss_fft_cpx*> (buffer.data()));
    buffer.resize (size_t (length));
    return buffer;
}
} // namespace Tavo::Sim
