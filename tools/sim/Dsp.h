#pragma once

#include <complex>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Tavo::Sim
{
/** A deterministic random stream: the same seed and tag give the same numbers
    on every platform (the standard distributions may differ between
    libraries). Each part of a render draws from a stream of its own, so
    adding a microphone changes no other track. */
class Random
{
public:
    Random (std::uint64_t seed, std::uint64_t tag);

    std::uint64_t next();
    double uniform(); // [0, 1)
    double uniform (double lo, double hi);
    double gaussian(); // mean 0, deviation 1
    int below (int n); // 0 .. n-1

private:
    std::uint64_t state;
    double spare = 0.0;
    bool hasSpare = false;
};

/** Stable tag for a named stream, e.g. tagOf ("noise", micName). */
std::uint64_t tagOf (const std::string_view& what, const std::string_view& name = {});

/** A sinc of `x` samples under a Kaiser window reaching zero at +-halfWidth. */
double windowedSinc (double x, int halfWidth);

/** The taps that delay a signal by `delay` samples (any real >= 0), to be
    added from index `first` on. */
struct DelayKernel
{
    int first = 0;
    std::vector<double> taps;
};

DelayKernel fractionalDelay (double delay, int halfWidth = 32);

/** A whole signal from one rate to another by windowed-sinc interpolation;
    the cut-off follows the lower of the two rates. */
std::vector<float> resample (const std::vector<float>& in, double fromRate, double toRate);

/** A second-order section in double precision (RBJ designs). */
class Biquad
{
public:
    static Biquad lowShelf (double rate, double hz, double gainDb);
    static Biquad highShelf (double rate, double hz, double gainDb);
    static Biquad lowPass (double rate, double hz, double q = 0.7071);
    static Biquad highPass (double rate, double hz, double q = 0.7071);

    void process (std::vector<double>& signal) const;

private:
    static Biquad normalised (double b0, double b1, double b2, double a0, double a1, double a2);

    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

/** The smallest even size >= n that the FFT transforms quickly. */
int fastFftSize (int n);

/** A forward and inverse real FFT of one size (float, as the engine's). */
class RealFft
{
public:
    explicit RealFft (int size);
    ~RealFft();
    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int size() const { return n; }

    /** `in` is zero-padded to the size; returns size/2+1 bins. */
    std::vector<std::complex<float>> forward (const std::vector<float>& in) const;
    std::vector<std::complex<float>> forward (const std::vector<double>& in) const;

    /** The unscaled inverse: multiply by 1/size for the signal. */
    std::vector<float> inverse (const std::vector<std::complex<float>>& bins) const;

private:
    int n;
    void* forwardPlan;
    void* inversePlan;
};
} // namespace Tavo::Sim
