/*
 * Predicts how aligning a track would change the energy of its sum with the reference in three
 * bands, and separately measures the levels of real audio in such bands. The prediction needs no
 * audio: predictGains describes an alignment as one unit factor per bin, energies applies it to
 * the stored powers and cross spectrum, and gainsDb compares the result with the unaligned sum.
 */
#include "analysis/BandGains.h"

#include "analysis/PhaseRamp.h"

#include <cmath>
#include <complex>
#include <vector>

namespace Tavo::Align
{
namespace
{
    size_t bandOf (double hz)
    {
        return hz < 300.0 ? 0 : hz < 2000.0 ? 1 : 2;
    }

    /** The summed energy per band when the track's spectrum is multiplied
        by `change` (of unit magnitude): |R + K H|^2 = |R|^2 + |K|^2 + 2 Re (conj (R) K H). */
    template <typename Change>
    BandLevels energies (const PairSpectra& s, const Change& change)
    {
        BandLevels energy{};

        for (size_t b = 0; b < s.cross.size(); ++b)
        {
            const auto hz = double (b) * s.sampleRate / s.fftSize;
            // With both powers 1 and a cross term of 1, a factor of 1 gives 4 and a factor of -1
            // gives 0.
            energy[bandOf (hz)] += s.referencePower[b] + s.trackPower[b] + 2.0 * (s.cross[b] * change (b)).real();
        }

        return energy;
    }

    /** The rotation that makes the whole sum loudest, as one angle for every frequency. */
    template <typename Change>
    std::complex<double> bestRotation (const PairSpectra& s, const Change& change)
    {
        std::complex<double> sum;

        for (size_t b = 0; b < s.cross.size(); ++b)
            sum += s.cross[b] * change (b);

        // Rotation affects just the cross term, which is largest when the rotated sum is real and
        // positive: a sum of -2 gives -1, half a turn. The whole spectrum decides, so a single
        // band may still lose energy.
        return std::abs (sum) > 0.0 ? std::conj (sum) / std::abs (sum) : std::complex<double> (1.0);
    }

    BandLevels gainsDb (const BandLevels& after, const BandLevels& before)
    {
        BandLevels gains{};

        // Doubled energy reads 3 dB. A band without energy before or after reads 0 dB, which
        // avoids an infinite result.
        for (size_t band = 0; band < gains.size(); ++band)
            gains[band] =
                before[band] > 0.0 && after[band] > 0.0 ? 10.0 * std::log10 (after[band] / before[band]) : 0.0;

        return gains;
    }
} // namespace

BandLevels bandLevelsDb (const juce::AudioBuffer<float>& audio, double rate)
{
    BandLevels energy{};

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        // Declared inside the loop so that no filter state carries over from one channel to the
        // next.
        juce::IIRFilter low, high;
        low.setCoefficients (juce::IIRCoefficients::makeLowPass (rate, 300.0));
        high.setCoefficients (juce::IIRCoefficients::makeHighPass (rate, 2000.0));

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto x = audio.getSample (c, i);
            const auto below = low.processSingleSampleRaw (x), above = high.processSingleSampleRaw (x);
            // The middle band is the remainder, so the three signals add up to the input, though
            // their energies need not.
            const auto between = x - below - above;
            energy[0] += double (below) * below;
            energy[1] += double (between) * between;
            energy[2] += double (above) * above;
        }
    }

    const auto count = std::max (1.0, double (audio.getNumSamples()) * audio.getNumChannels());

    // The floor puts silence, and an empty buffer, at -200 dB.
    for (auto& band : energy)
        band = 10.0 * std::log10 (std::max (band / count, 1e-20));

    return energy;
}

PredictedGains predictGains (const PairSpectra& s, double delaySamples, bool inverted)
{
    const auto same = [] (size_t) { return std::complex<double> (1.0); };
    const auto polarity = inverted ? -1.0 : 1.0;

    // Moving the track earlier by the delay multiplies bin b by e^{+j w delay}.
    std::vector<std::complex<double>> turns (s.cross.size());
    // The ramp advances one bin per call, while the sums below pass over the bins several times,
    // so its values are stored first. A delay of a quarter of fftSize turns successive bins by 90
    // degrees.
    PhaseRamp ramp (2.0 * M_PI * delaySamples / double (s.fftSize));

    for (auto& turn : turns)
        turn = polarity * ramp.next();

    const auto advance = [&] (size_t b) { return turns[b]; };

    const auto rotation = bestRotation (s, same);
    // Solved again with the delay applied, as the best angle changes with it. It also absorbs the
    // polarity, so `inverted` shows in delayOnly but not in both.
    const auto rotationAfterDelay = bestRotation (s, advance);
    const auto before = energies (s, same);

    PredictedGains gains;
    gains.phaseOnly = gainsDb (energies (s, [&] (size_t) { return rotation; }), before);
    gains.delayOnly = gainsDb (energies (s, advance), before);
    gains.both = gainsDb (energies (s, [&] (size_t b) { return advance (b) * rotationAfterDelay; }), before);
    return gains;
}
} // namespace Tavo::Align
