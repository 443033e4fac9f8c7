#pragma once

#include <complex>
#include <utility>
#include <vector>

namespace Tavo::Testing
{
/** The rate of the tests' signals and sessions. */
inline constexpr double rate = 48000.0;

/** Test signals built in the frequency domain, so that phase rotations are
    exact (an ideal Hilbert transform) rather than filtered. */
struct Signals
{
    /** White noise, uniform in [-1, 1], the same for the same seed. */
    static std::vector<float> whiteNoise (int length, unsigned seed);

    /** Noise limited to [lowHz, highHz] at the rate, with unit-ish level. */
    static std::vector<float> bandLimitedNoise (int length, double rate, double lowHz, double highHz, int seed);

    /** Noise whose power falls by `slope` (0 white, 1 pink, 2 brown) per
        frequency from lowHz up, scaled to the given RMS level. */
    static std::vector<float> colouredNoise (int length, double rate, double slope, double lowHz, double rms, int seed);

    /** Kick-like hits every `period` seconds from `first`: a decaying sine
        that falls in pitch, with a short click. */
    static std::vector<float> drumHits (int length, double rate, double first, double period);

    /** Tone-like: held notes of five harmonics, a new pitch every second. */
    static std::vector<float> heldNotes (int length, double rate);

    /** The signal kept only inside the [from, to) stretches (seconds), with
        5 ms fades at their edges; silence elsewhere. */
    static std::vector<float> gated (const std::vector<float>& signal, double rate,
                                     const std::vector<std::pair<double, double>>& stretches);

    static std::vector<float> scaled (std::vector<float> signal, float gain);
    static std::vector<float> sum (const std::vector<float>& a, const std::vector<float>& b);

    /** The signal with every frequency component advanced by `angle` radians. */
    static std::vector<float> rotated (const std::vector<float>& signal, double angle);

    /** The signal later by `samples`, which may hold a fraction, by turning
        every frequency's phase: exact, and circular over the signal's length. */
    static std::vector<float> delayed (const std::vector<float>& signal, double samples);

    /** The signal through zero-phase slopes of 12 dB per octave below
        `highPassHz` and above `lowPassHz` (0: none): duller or thinner,
        but not moved in time. */
    static std::vector<float> shaped (const std::vector<float>& signal, double rate, double highPassHz,
                                      double lowPassHz);

    /** Only the frequencies from lowHz up to (not including) highHz. */
    static std::vector<float> bandPassed (const std::vector<float>& signal, double rate, double lowHz, double highHz);

    /** The discrete Fourier transform of the whole signal. */
    static std::vector<std::complex<double>> spectrum (const std::vector<float>& signal);

    /** The analytic signal (signal + i times its Hilbert transform). */
    static std::vector<std::complex<double>> analytic (const std::vector<float>& signal);

    /** The largest energy of the sum of the tracks, each rotated by its own
        constant angle, over [from, to): what perfect alignment reaches. */
    static double bestAlignedEnergy (const std::vector<std::vector<float>>& tracks, int from, int to);

    static double energy (const std::vector<float>& signal, int from, int to);
};
} // namespace Tavo::Testing
