/*
 * Synthesises, edits and measures sample buffers for tests. The frequency-domain methods share one
 * path: spectrumOf turns a real signal into n complex bins, the method changes the bins, and
 * transform with inverse set leads back to time, where the real part is kept. For that result to
 * be real, bin k and its mirror n - k must be changed as conjugates of each other, so the loops
 * treat both halves. No state survives a call, and the noise depends only on the arguments and the
 * seed.
 */
#include "support/Signals.h"

#include <kiss_fft.h>

#include <cmath>
#include <functional>
#include <random>

namespace Tavo::Testing
{
std::vector<float> Signals::whiteNoise (int length, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> samples ((std::size_t) length);

    for (auto& sample : samples)
        sample = distribution (generator);

    return samples;
}

namespace
{
    // Complex DFT in either direction, worked out in float although it takes and returns double.
    // kiss_fft leaves its inverse unscaled, so the inverse divides by n here; forward and then
    // inverse gives the input back, up to float rounding.
    std::vector<std::complex<double>> transform (const std::vector<std::complex<double>>& in, bool inverse)
    {
        const auto n = static_cast<int> (in.size());
        // Given no memory of the caller's, kiss_fft allocates the plan itself, hence the
        // kiss_fft_free after use.
        auto* plan = kiss_fft_alloc (n, inverse ? 1 : 0, nullptr, nullptr);
        const auto size = static_cast<size_t> (n);
        std::vector<kiss_fft_cpx> a (size), b (size);

        for (size_t i = 0; i < in.size(); ++i)
            a[i] = { float (in[i].real()), float (in[i].imag()) };

        kiss_fft (plan, a.data(), b.data());
        kiss_fft_free (plan);

        std::vector<std::complex<double>> out (size);

        for (size_t i = 0; i < out.size(); ++i)
            out[i] = { b[i].r / (inverse ? n : 1.0), b[i].i / (inverse ? n : 1.0) };

        return out;
    }

    std::vector<std::complex<double>> spectrumOf (const std::vector<float>& signal)
    {
        return transform (std::vector<std::complex<double>> (signal.begin(), signal.end()), false);
    }
} // namespace

// Draws normal noise with deviation 0.25 and zeroes the bins outside the band, both limits
// included. The level is not restored afterwards, so a narrower band comes out quieter.
std::vector<float> Signals::bandLimitedNoise (int length, double rate, double lowHz, double highHz, int seed)
{
    std::mt19937 random (static_cast<unsigned> (seed));
    std::normal_distribution<double> normal (0.0, 0.25);
    std::vector<float> noise (static_cast<size_t> (length));

    for (auto& s : noise)
        s = float (normal (random));

    auto spectrum = spectrumOf (noise);
    const auto n = spectrum.size();

    for (size_t k = 0; k < n; ++k)
    {
        // Bins above n / 2 hold the negative frequencies, so the distance to the nearer end gives
        // the frequency. With n = 48000 at 48 kHz, bins 1000 and 47000 both give 1000 Hz and are
        // kept or dropped together.
        const auto f = double (std::min (k, n - k)) * rate / double (n);

        if (f < lowHz || f > highHz)
            spectrum[k] = 0.0;
    }

    const auto time = transform (spectrum, true);

    for (size_t i = 0; i < n; ++i)
        noise[i] = float (time[i].real());

    return noise;
}

// Starts from noise with every bin kept, since no bin lies above rate / 2, then tilts the spectrum
// and scales the result to the wanted RMS. lowHz must be above 0, because the tilt divides by it,
// and low enough to leave some bins, because the gain divides by the energy left.
std::vector<float> Signals::colouredNoise (int length, double rate, double slope, double lowHz, double rms, int seed)
{
    auto noise = bandLimitedNoise (length, rate, 0.0, rate, seed);
    auto spectrum = spectrumOf (noise);
    const auto n = spectrum.size();

    for (size_t k = 0; k < n; ++k)
    {
        const auto f = double (std::min (k, n - k)) * rate / double (n);
        // The slope is meant for power, so the amplitude takes half the exponent. With slope 1, a
        // bin at 4 * lowHz is multiplied by 4^-0.5 = 0.5, which is a quarter of the power.
        spectrum[k] *= f < lowHz ? 0.0 : std::pow (f / lowHz, -slope / 2.0);
    }

    const auto time = transform (spectrum, true);
    double energy = 0.0;

    for (size_t i = 0; i < n; ++i)
        energy += time[i].real() * time[i].real();

    const auto gain = rms / std::sqrt (energy / double (n));

    for (size_t i = 0; i < n; ++i)
        noise[i] = float (time[i].real() * gain);

    return noise;
}

// Each hit lasts at most 0.4 s and is added to what is there, so hits closer than that overlap.
// The period must be above 0 or the outer loop would not end.
std::vector<float> Signals::drumHits (int length, double rate, double first, double period)
{
    std::vector<float> s (static_cast<size_t> (length), 0.0f);

    for (double hit = first; hit < double (length) / rate; hit += period)
    {
        double phase = 0.0;

        for (int i = 0; i < int (rate * 0.4); ++i)
        {
            const auto t = double (i) / rate;
            const auto at = size_t (std::lround (hit * rate)) + size_t (i);

            if (at >= s.size())
                break;

            // The frequency falls from 138 Hz towards 48 Hz, so the phase is summed sample by
            // sample; multiplying the current frequency by t would give a wrong pitch.
            phase += 2.0 * M_PI * (48.0 + 90.0 * std::exp (-t * 30.0)) / rate;
            // The click is counted in samples, not seconds: 48 of them, or 1 ms at 48 kHz,
            // whatever the rate.
            s[at] += float (0.8 * std::exp (-t * 9.0) * std::sin (phase) + (i < 48 ? 0.3 * std::exp (-i / 8.0) : 0.0));
        }
    }

    return s;
}

// The phase runs on across pitch changes, so a new note starts without a jump. The six pitches
// repeat, so second 6 plays 220 Hz again. The harmonics' amplitudes add up to at most 2.283, which
// the factor 0.3 keeps below 0.69.
std::vector<float> Signals::heldNotes (int length, double rate)
{
    static constexpr double pitches[] = { 220.0, 261.6, 329.6, 293.7, 246.9, 392.0 };
    std::vector<float> s (static_cast<size_t> (length), 0.0f);
    double phase = 0.0;

    for (size_t i = 0; i < s.size(); ++i)
    {
        const auto second = i / size_t (rate);
        phase += 2.0 * M_PI * pitches[second % std::size (pitches)] / rate;
        double v = 0.0;

        for (int h = 1; h <= 5; ++h)
            v += std::sin (double (h) * phase) / double (h);

        s[i] = float (0.3 * v);
    }

    return s;
}

// Stretches must not start below 0; an end past the signal is cut to its length, and the fade-out
// then finishes there. Samples are assigned, not added, so where stretches overlap the later one
// wins.
std::vector<float> Signals::gated (const std::vector<float>& signal, double rate,
                                   const std::vector<std::pair<double, double>>& stretches)
{
    std::vector<float> out (signal.size(), 0.0f);
    const auto fade = rate * 0.005;

    for (const auto& [from, to] : stretches)
    {
        const auto start = std::lround (from * rate), end = std::min (std::lround (to * rate), long (signal.size()));

        for (auto i = start; i < end; ++i)
        {
            // Distance to the nearer edge, 0 at the first and last sample. A stretch shorter than
            // two fades never reaches full level: 5 ms at 48 kHz is 240 samples, whose middle gets
            // 119 / 240, about 0.5.
            const auto edge = std::min (double (i - start), double (end - 1 - i));
            out[size_t (i)] = signal[size_t (i)] * float (std::min (1.0, edge / fade));
        }
    }

    return out;
}

std::vector<float> Signals::scaled (std::vector<float> signal, float gain)
{
    for (auto& s : signal)
        s *= gain;

    return signal;
}

// The result has the length of a, so b must be at least as long.
std::vector<float> Signals::sum (const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> out (a);

    for (size_t i = 0; i < out.size(); ++i)
        out[i] += b[i];

    return out;
}

std::vector<float> Signals::rotated (const std::vector<float>& signal, double angle)
{
    // Bin 0, and bin n / 2 of an even length, are their own mirrors and have no partner to turn
    // the other way, so they keep their phase.
    auto spectrum = spectrumOf (signal);
    const auto n = spectrum.size();
    const auto turn = std::polar (1.0, angle);

    // Positive frequencies turn one way, negative ones the other: the real
    // signal cos(wt) becomes cos(wt + angle).
    for (size_t k = 1; k < n; ++k)
        spectrum[k] *= k < n / 2 ? turn : (k > n / 2 ? std::conj (turn) : 1.0);

    const auto time = transform (spectrum, true);
    std::vector<float> out (n);

    for (size_t i = 0; i < n; ++i)
        out[i] = float (time[i].real());

    return out;
}

namespace
{
    /** Every frequency component multiplied by gain (f) * e^{-j w delay},
        conjugate-symmetric so that the signal stays real. */
    std::vector<float> filteredInFrequency (const std::vector<float>& signal, double rate, double delay,
                                            const std::function<double (double hz)>& gain)
    {
        auto spectrum = spectrumOf (signal);
        const auto n = spectrum.size();

        for (size_t k = 0; k < n; ++k)
        {
            // Signed bin number: with n = 8, bin 6 stands for -2. The phase then has opposite
            // signs in the two halves, while the gain, asked for the absolute frequency, is equal
            // in both.
            const auto bin = k <= n / 2 ? double (k) : double (k) - double (n);
            const auto turn =
                std::polar (gain (std::abs (bin) * rate / double (n)), -2.0 * M_PI * bin * delay / double (n));
            // The bin at n / 2 is its own mirror and must stay real, so it takes only the real
            // part of the factor.
            spectrum[k] *= 2 * k == n ? std::complex<double> (turn.real()) : turn;
        }

        const auto time = transform (spectrum, true);
        std::vector<float> out (n);

        for (size_t i = 0; i < n; ++i)
            out[i] = float (time[i].real());

        return out;
    }
} // namespace

std::vector<float> Signals::delayed (const std::vector<float>& signal, double samples)
{
    // The rate only serves to tell the gain function its frequency, and this one ignores it, so
    // the delay in samples holds at any rate.
    return filteredInFrequency (signal, 48000.0, samples, [] (double) { return 1.0; });
}

// Each slope has the magnitude of a second-order filter: 1 / sqrt (2), about -3 dB, at its corner
// and 1 / sqrt (17), about -12.3 dB, an octave beyond. The floor of 1e-9 Hz avoids a division by
// zero at bin 0.
std::vector<float> Signals::shaped (const std::vector<float>& signal, double rate, double highPassHz, double lowPassHz)
{
    return filteredInFrequency (signal, rate, 0.0,
                                [&] (double hz)
                                {
                                    auto gain = 1.0;

                                    if (highPassHz > 0.0)
                                        gain /= std::sqrt (1.0 + std::pow (highPassHz / std::max (hz, 1e-9), 4.0));
                                    if (lowPassHz > 0.0)
                                        gain /= std::sqrt (1.0 + std::pow (hz / lowPassHz, 4.0));

                                    return gain;
                                });
}

// The upper limit is excluded so that neighbouring bands, such as 100 to 200 and 200 to 400 Hz,
// share no bin.
std::vector<float> Signals::bandPassed (const std::vector<float>& signal, double rate, double lowHz, double highHz)
{
    return filteredInFrequency (signal, rate, 0.0, [&] (double hz) { return hz >= lowHz && hz < highHz ? 1.0 : 0.0; });
}

std::vector<std::complex<double>> Signals::spectrum (const std::vector<float>& signal)
{
    return spectrumOf (signal);
}

// Doubles the positive frequencies and drops the negative ones, so the real part is still the
// signal. Multiplying the result by e^{i angle} and taking the real part then rotates the signal
// without another transform.
std::vector<std::complex<double>> Signals::analytic (const std::vector<float>& signal)
{
    auto spectrum = spectrumOf (signal);
    const auto n = spectrum.size();

    for (size_t k = 1; k < n; ++k)
        spectrum[k] *= k < n / 2 ? 2.0 : (k > n / 2 ? 0.0 : 1.0);

    return transform (spectrum, true);
}

double Signals::energy (const std::vector<float>& signal, int from, int to)
{
    double sum = 0.0;

    for (int i = from; i < to; ++i)
        sum += double (signal[size_t (i)]) * signal[size_t (i)];

    return sum;
}

// Every track must reach at least to sample `to`. The angles are improved in place for a fixed 20
// rounds, each track already using the new angles of those before it.
double Signals::bestAlignedEnergy (const std::vector<std::vector<float>>& tracks, int from, int to)
{
    std::vector<std::vector<std::complex<double>>> analytics;

    for (const auto& track : tracks)
        analytics.push_back (analytic (track));

    // Coordinate ascent: each track in turn takes the angle that best agrees
    // with the sum of the others.
    std::vector<double> angles (tracks.size(), 0.0);

    for (int round = 0; round < 20; ++round)
    {
        for (size_t k = 0; k < tracks.size(); ++k)
        {
            std::complex<double> agreement;

            for (int t = from; t < to; ++t)
            {
                std::complex<double> others;

                for (size_t j = 0; j < tracks.size(); ++j)
                    if (j != k)
                        others += std::polar (1.0, angles[j]) * analytics[j][size_t (t)];

                agreement += others * std::conj (analytics[k][size_t (t)]);
            }

            // The argument of the sum of others * conj (track) is the turn that brings the track
            // into phase with the others. If track 1 is track 0 advanced by 90 degrees, track 0
            // gets 90 degrees and track 1 then gets 0. A lone track has a zero sum and keeps angle
            // 0.
            angles[k] = std::arg (agreement);
        }
    }

    double sum = 0.0;

    for (int t = from; t < to; ++t)
    {
        std::complex<double> s;

        for (size_t k = 0; k < tracks.size(); ++k)
            s += std::polar (1.0, angles[k]) * analytics[k][size_t (t)];

        // The real part of the turned analytic sum is the sum of the rotated tracks, so this
        // compares directly with energy().
        sum += s.real() * s.real();
    }

    return sum;
}
} // namespace Tavo::Testing
