#include "analysis/TimeAlignment.h"
#include "BlockWorkers.h"
#include "dsp/FractionalDelay.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

namespace Tavo::Align
{
namespace
{
    using Testing::Signals;

    using Testing::rate;
    constexpr int length = 192000; // 4 s: more frames than the estimate takes, so it has to choose

    juce::AudioBuffer<float> bufferOf (const std::vector<float>& signal)
    {
        juce::AudioBuffer<float> audio (1, int (signal.size()));
        audio.copyFrom (0, 0, signal.data(), int (signal.size()));
        return audio;
    }

    std::vector<float> samplesOf (const juce::AudioBuffer<float>& audio)
    {
        return { audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples() };
    }

    double decibels (double ratio)
    {
        return 10.0 * std::log10 (ratio);
    }

    // The sources of the table, two seconds each.
    enum class Source
    {
        kick,
        snare,
        tom,
        bass,
        guitar
    };

    std::vector<float> hits (double first, double period, const std::function<double (double t, int seed)>& voice)
    {
        std::vector<float> s (size_t (length), 0.0f);
        int seed = 0;

        // Each hit rings for 1.2 s, fading out over its last 0.2 s.
        for (double hit = first; hit < length / rate; hit += period, ++seed)
        {
            for (auto i = size_t (hit * rate); i < std::min (s.size(), size_t ((hit + 1.2) * rate)); ++i)
            {
                const auto t = double (i) / rate - hit;
                const auto fade = t < 1.0 ? 1.0 : 0.5 + 0.5 * std::cos (M_PI * (t - 1.0) / 0.2);
                s[i] += float (fade * voice (t, seed));
            }
        }

        return s;
    }

    std::vector<float> synthesise (Source source);

    const std::vector<float>& sourceOf (Source source)
    {
        static std::map<Source, std::vector<float>> made;
        auto& signal = made[source];

        if (signal.empty())
            signal = synthesise (source);

        return signal;
    }

    std::vector<float> synthesise (Source source)
    {
        std::mt19937 random (7);
        std::normal_distribution<double> noise (0.0, 1.0);

        switch (source)
        {
            case Source::kick:
                return Signals::drumHits (length, rate, 0.05, 0.5);
            case Source::snare: // a drum tone under a burst of wires
                return hits (0.3, 0.5,
                             [&] (double t, int) {
                                 return std::exp (-t / 0.05) * 0.4 * noise (random)
                                        + std::exp (-t / 0.1) * 0.5 * std::sin (2 * M_PI * 185 * t);
                             });
            case Source::tom: // a falling tone with a short stick attack
                return hits (0.15, 0.7,
                             [&] (double t, int)
                             {
                                 const auto pitch = 95.0 + 25.0 * std::exp (-t * 8.0);
                                 return std::exp (-t * 6.0) * 0.7 * std::sin (2 * M_PI * pitch * t)
                                        + (t < 0.005 ? 0.3 * noise (random) : 0.0);
                             });
            case Source::bass: // plucked notes rich in harmonics
            case Source::guitar:
            {
                const auto low = source == Source::bass;
                static constexpr double notes[] = { 1.0, 1.335, 1.122, 1.498, 0.891 };
                return hits (0.02, low ? 0.5 : 0.4,
                             [&] (double t, int seed)
                             {
                                 const auto f0 = (low ? 55.0 : 196.0) * notes[seed % 5];
                                 double v = 0.0;

                                 for (int h = 1; h <= (low ? 10 : 14); ++h)
                                     v += std::sin (2 * M_PI * h * f0 * t) / h;

                                 return 0.4 * v * std::exp (-t * (low ? 2.0 : 4.0))
                                        + (t < 0.003 ? 0.2 * noise (random) : 0.0);
                             });
            }
        }

        return {};
    }

    double rmsOf (const std::vector<float>& s)
    {
        return std::sqrt (Signals::energy (s, 0, int (s.size())) / double (s.size()));
    }

    std::vector<float> withNoise (std::vector<float> s, double snrDb, unsigned seed)
    {
        const auto noise = Signals::whiteNoise (int (s.size()), seed);
        const auto gain =
            float (rmsOf (s) * std::pow (10.0, -snrDb / 20.0) * std::sqrt (3.0)); // uniform: rms 1/sqrt(3)

        for (size_t i = 0; i < s.size(); ++i)
            s[i] += gain * noise[i];

        return s;
    }

    enum class Mic
    {
        plain,
        lowPassed, // a duller, distant microphone
        highPassed // a thin one, or a high-pass filter on its channel
    };

    struct Bleed
    {
        Source source;
        double levelDb;     // in both microphones, against the main source
        double referenceMs; // its arrival in the reference
        double trackMs;     // and in the track
    };

    struct Case
    {
        Source source;
        double delayMs; // of the main source in the track, behind the reference
        double snrDb;
        Mic mic;
        std::vector<Bleed> bleeds;
    };

    const char* nameOf (Source s)
    {
        static const char* names[] = { "kick", "snare", "tom", "bass", "guitar" };
        return names[int (s)];
    }

    /** The energy above 2 kHz of the reference plus the track moved earlier
        by `delay` samples, at the best constant rotation (which also covers
        a polarity): over the positive frequencies, |R + K e^{j w delay} e^{j a}|^2
        summed is largest at |R|^2 + |K|^2 + 2 |sum conj (R) K e^{j w delay}|. */
    double energyAbove2k (const std::vector<std::complex<double>>& reference,
                          const std::vector<std::complex<double>>& track, double delay)
    {
        const auto n = reference.size();
        double own = 0.0;
        std::complex<double> shared;

        for (auto k = size_t (std::ceil (2000.0 * double (n) / rate)); k < n / 2; ++k)
        {
            own += std::norm (reference[k]) + std::norm (track[k]);
            shared +=
                std::conj (reference[k]) * track[k] * std::polar (1.0, 2.0 * M_PI * double (k) * delay / double (n));
        }

        return own + 2.0 * std::abs (shared);
    }

    double percentile (std::vector<double> values, double p)
    {
        std::sort (values.begin(), values.end());
        return values.empty() ? 0.0 : values[std::min (values.size() - 1, size_t (p * double (values.size())))];
    }
} // namespace

// A copy moved by a known fraction of a sample and moved back, by that
// amount or by the delay estimated from the pair, is the original again
// below 0.44 of the rate, at whole and fractional shifts in both directions;
// the result keeps its length and start and is silent where nothing moved in.
TEST (FractionalDelay, ACopyRealignedNullsBelowTheTopOfTheBand)
{
    const auto noise = Signals::bandLimitedNoise (length, rate, 20.0, 23900.0, 11);
    const auto original = bufferOf (noise);

    for (const auto shift : { 0.5, 0.01, 0.25, 3.37, -7.81, 128.0, -0.999, 479.6 })
    {
        const auto copy = bufferOf (Signals::delayed (noise, shift));
        TimeAlignmentSettings settings;
        settings.chosenReferences = { true, false };
        const auto plan = planTimeAlignment ({ &original, &copy }, { 0, 0 }, rate, settings);
        ASSERT_TRUE (plan[1].applied) << "shift " << shift << ": " << plan[1].reason;

        for (const auto& [how, back] : { std::pair{ "known", shifted (copy, -shift, false) },
                                         std::pair{ "estimated", timeAligned (copy, plan[1]) } })
        {
            ASSERT_EQ (back.getNumSamples(), length);

            // Away from the ends, where the circular copy wrapped around.
            const auto margin = int (std::ceil (std::abs (shift))) + fractionalDelayTaps;
            std::vector<float> residual (size_t (length), 0.0f), reference (size_t (length), 0.0f);

            for (int i = margin; i < length - margin; ++i)
            {
                residual[size_t (i)] = back.getSample (0, i) - noise[size_t (i)];
                reference[size_t (i)] = noise[size_t (i)];
            }

            const auto below = [] (const std::vector<float>& s)
            { return Signals::bandPassed (s, rate, 0.0, 0.44 * rate); };
            const auto null = decibels (Signals::energy (below (residual), margin, length - margin)
                                        / Signals::energy (below (reference), margin, length - margin));
            EXPECT_LT (null, -60.0) << "shift " << shift << ", " << how;
        }

        // What moved in from outside is silence; the inverted copy is exact.
        const auto inverted = shifted (original, shift, true);
        const auto edge = shift > 0 ? 0 : length - 1;

        if (std::abs (shift) >= 1.0 + fractionalDelayTaps / 2)
            EXPECT_EQ (inverted.getSample (0, edge), 0.0f) << "shift " << shift;

        EXPECT_NEAR (inverted.getSample (0, length / 2), -shifted (original, shift, false).getSample (0, length / 2),
                     1e-6f);
    }
}

// The vector sums give exactly the plain sum of the filter's definition,
// ends included, so the output is the same on every processor.
TEST (FractionalDelay, EveryOutputIsThePlainSumOfItsTaps)
{
    const auto noise = Signals::whiteNoise (5000, 3);

    for (const auto shift : { 0.3, -0.7, 17.25, -300.5, 4999.5 })
    {
        const auto out = shifted (bufferOf (noise), shift, false);
        const auto whole = int (std::floor (shift));
        const auto taps = fractionalDelayFilter (shift - whole);

        for (int n = 0; n < int (noise.size()); ++n)
        {
            float sum = 0.0f;

            for (int j = 0; j < fractionalDelayTaps; ++j)
            {
                const auto m = n - whole - (j - fractionalDelayTaps / 2 + 1);
                sum += m >= 0 && m < int (noise.size()) ? taps[size_t (j)] * noise[size_t (m)] : 0.0f;
            }

            ASSERT_EQ (out.getSample (0, n), sum) << "shift " << shift << ", sample " << n;
        }

        // Rendered a stretch at a time, as the aligner plays it: the same.
        const FractionalShift stretches (shift, false);
        std::vector<float> pieces (noise.size());

        for (int start = 0; start < int (noise.size()); start += 37)
            stretches.render (noise.data(), int (noise.size()), start, std::min (37, int (noise.size()) - start),
                              pieces.data() + start);

        EXPECT_EQ (std::memcmp (pieces.data(), out.getReadPointer (0), sizeof (float) * pieces.size()), 0) << shift;
    }
}

// Flat within 0.1 dB to 20 kHz at 44.1 and 48 kHz, for every fraction.
TEST (FractionalDelay, TheFilterIsFlatTo20kHz)
{
    for (const auto sampleRate : { 44100.0, 48000.0 })
    {
        for (int step = 1; step < 20; ++step)
        {
            juce::AudioBuffer<float> impulse (1, 256);
            impulse.clear();
            impulse.setSample (0, 128, 1.0f);
            const auto response = shifted (impulse, step / 20.0, false);

            for (double hz = 20.0; hz <= 20000.0; hz *= 1.05)
            {
                std::complex<double> sum;

                for (int i = 0; i < 256; ++i)
                    sum += double (response.getSample (0, i)) * std::polar (1.0, -2.0 * M_PI * hz / sampleRate * i);

                EXPECT_NEAR (20.0 * std::log10 (std::abs (sum)), 0.0, 0.1)
                    << sampleRate << " Hz, fraction " << step / 20.0 << ", at " << hz;
            }
        }
    }
}

// Every precomputed phase within 0.01 dB and 0.1 degrees of the exact shift
// to 20 kHz at 44.1 and 48 kHz; the whole shift (offset and filter) renders
// through them as through the filter made for the fraction.
TEST (FractionalDelay, EveryPhaseIsTheExactShiftTo20kHz)
{
    constexpr int half = fractionalDelayTaps / 2;

    for (const auto sampleRate : { 44100.0, 48000.0 })
    {
        for (int phase = 0; phase < fractionalDelayPhases; phase += 37)
        {
            const auto* taps = fractionalDelayTapsOf (phase);
            const auto fraction = double (phase) / fractionalDelayPhases;
            double worstDb = 0.0, worstDegrees = 0.0;

            for (double hz = 20.0; hz <= 20000.0; hz *= 1.02)
            {
                const auto w = 2.0 * M_PI * hz / sampleRate;
                std::complex<double> response;

                for (int j = 0; j < fractionalDelayTaps; ++j)
                    response += double (taps[j]) * std::polar (1.0, -w * j);

                const auto error = response / std::polar (1.0, -w * (half - 1 + fraction));
                worstDb = std::max (worstDb, std::abs (20.0 * std::log10 (std::abs (error))));
                worstDegrees = std::max (worstDegrees, std::abs (std::arg (error)) * 180.0 / M_PI);
            }

            EXPECT_LT (worstDb, 0.01) << sampleRate << " Hz, phase " << phase;
            EXPECT_LT (worstDegrees, 0.1) << sampleRate << " Hz, phase " << phase;

            const auto made = fractionalDelayFilter (fraction);
            EXPECT_TRUE (std::equal (made.begin(), made.end(), taps)) << phase;
        }
    }
}
} // namespace Tavo::Align

namespace Tavo::Align
{
// The estimator over one table of synthetic sessions: five sources, delays
// from 0.2 to 10 ms with fractions of a sample, noise 10 to 40 dB below,
// plain, dull and thin microphones, one to three sources per microphone.
TEST (TimeAlignment, SyntheticSessionsAreAlignedToAFractionOfASampleWithoutGrossErrors)
{
    using S = Source;
    const auto plain = Mic::plain, dull = Mic::lowPassed, thin = Mic::highPassed;

    const Case cases[] = {
        // One source: the accuracy.
        { S::kick, 0.2, 40, plain, {} },
        { S::kick, 1.37, 20, plain, {} },
        { S::kick, 3.9, 30, dull, {} },
        { S::kick, 6.02, 10, thin, {} },
        { S::kick, 9.45, 20, plain, {} },
        { S::snare, 0.53, 30, plain, {} },
        { S::snare, 1.37, 20, thin, {} },
        { S::snare, 2.114, 40, dull, {} },
        { S::snare, 5.27, 20, plain, {} },
        { S::snare, 7.61, 10, plain, {} },
        { S::tom, 0.2, 20, plain, {} },
        { S::tom, 1.09, 40, thin, {} },
        { S::tom, 3.9, 20, plain, {} },
        { S::tom, 8.33, 30, dull, {} },
        { S::bass, 1.2, 20, dull, {} },
        { S::bass, 2.51, 30, dull, {} },
        { S::bass, 2.95, 40, plain, {} },
        { S::bass, 0.71, 10, dull, {} },
        { S::guitar, 0.35, 30, plain, {} },
        { S::guitar, 1.37, 20, thin, {} },
        { S::guitar, 4.4, 40, plain, {} },
        { S::guitar, 9.8, 20, dull, {} },
        { S::guitar, 2.6, 10, plain, {} },
        // Two and three sources: a second drum in both microphones.
        { S::kick, 1.37, 30, plain, { { S::snare, -12, 2.1, 1.2 } } },
        { S::snare, 3.9, 20, plain, { { S::kick, -10, 1.5, 4.7 } } },
        { S::tom, 2.2, 20, thin, { { S::snare, -6, 1.0, 3.0 } } },
        { S::kick, 0.8, 30, plain, { { S::snare, -6, 2.0, 2.4 }, { S::tom, -9, 3.1, 1.6 } } },
        { S::snare, 6.7, 40, dull, { { S::kick, -15, 0.5, 7.1 }, { S::tom, -12, 0.9, 2.2 } } },
        { S::guitar, 1.9, 20, plain, { { S::snare, -20, 3.3, 1.4 } } },
        { S::bass, 2.3, 30, plain, { { S::kick, -3, 0.0, 2.9 } } },
    };

    std::vector<double> errors; // in samples, of pure delays at 20 dB SNR or better
    int accepted = 0, gainsChecked = 0;
    double leastGain = 1e9, leastShareOfIdeal = 1e9;
    std::string refused;

    for (const auto& c : cases)
    {
        char name[120];
        std::snprintf (name, sizeof (name), "%s %.3f ms, %.0f dB SNR, mic %d, %zu bleeds", nameOf (c.source), c.delayMs,
                       c.snrDb, int (c.mic), c.bleeds.size());

        const auto delay = c.delayMs * rate / 1000.0;
        const auto main = sourceOf (c.source);
        auto referenceMic = main;
        auto trackMic = Signals::delayed (main, delay);

        for (const auto& bleed : c.bleeds)
        {
            const auto source =
                Signals::scaled (sourceOf (bleed.source), float (std::pow (10.0, bleed.levelDb / 20.0)));
            referenceMic = Signals::sum (referenceMic, Signals::delayed (source, bleed.referenceMs * rate / 1000.0));
            trackMic = Signals::sum (trackMic, Signals::delayed (source, bleed.trackMs * rate / 1000.0));
        }

        if (c.mic != Mic::plain)
            trackMic = Signals::shaped (trackMic, rate, c.mic == Mic::highPassed ? 300.0 : 0.0,
                                        c.mic == Mic::lowPassed ? 2500.0 : 0.0);

        referenceMic = withNoise (referenceMic, c.snrDb, 1);
        trackMic = withNoise (trackMic, c.snrDb, 2);

        const auto referenceAudio = bufferOf (referenceMic), trackAudio = bufferOf (trackMic);
        TimeAlignmentSettings settings;
        settings.chosenReferences = { true, false };
        const auto plan = planTimeAlignment ({ &referenceAudio, &trackAudio }, { 0, 0 }, rate, settings);
        ASSERT_TRUE (plan[0].reference && !plan[0].applied) << name;
        const auto& result = plan[1];
        const auto error = result.estimate.samples - delay;

        if (!result.applied)
        {
            // Refused, with a reason; one source heard clearly is never refused.
            EXPECT_FALSE (result.reason.empty()) << name;
            refused += std::string ("\n             ") + name + ": " + result.reason;
            EXPECT_FALSE (c.bleeds.empty() && c.snrDb >= 20) << name << ": " << result.reason;
            continue;
        }

        ++accepted;
        EXPECT_FALSE (result.estimate.inverted) << name;

        // No gross error gets through: the delay of one of the sources, to a
        // sample (a skipped cycle is several), and never 0.5 ms off.
        auto nearest = std::abs (error);

        for (const auto& bleed : c.bleeds)
            nearest = std::min (
                nearest, std::abs (result.estimate.samples - (bleed.trackMs - bleed.referenceMs) * rate / 1000.0));

        EXPECT_LT (nearest, 1.0) << name << ": estimated " << result.estimate.samples << " samples, true " << delay;

        if (c.bleeds.empty() && c.snrDb >= 20)
            errors.push_back (std::abs (error));

        // Apart by a millisecond or more, the delay gains at least 2 dB above
        // 2 kHz over the best rotation alone, and 90 % of what the true delay
        // gains, wherever the source reaches up there over the noise (the
        // true delay gains 2 dB): a kick or a dull microphone hardly does.
        if (c.bleeds.empty() && c.delayMs >= 1.0)
        {
            const auto r = Signals::spectrum (referenceMic), k = Signals::spectrum (trackMic);
            const auto phaseOnly = energyAbove2k (r, k, 0.0);
            const auto ideal = decibels (energyAbove2k (r, k, delay) / phaseOnly);

            if (ideal < 2.0)
                continue;

            ++gainsChecked;
            const auto estimated = decibels (energyAbove2k (r, k, result.estimate.samples) / phaseOnly);
            leastGain = std::min (leastGain, estimated);
            leastShareOfIdeal = std::min (leastShareOfIdeal, estimated / ideal);
            EXPECT_GE (estimated, 2.0) << name;
            EXPECT_GE (estimated, 0.9 * ideal) << name << ": the true delay gains " << ideal << " dB";
            EXPECT_NEAR (result.gains.both[2] - result.gains.phaseOnly[2], estimated, 1.0)
                << name << ": the prediction";
        }
    }

    const auto median = percentile (errors, 0.5), worst95 = percentile (errors, 0.95);
    std::printf ("[ figures  ] %d of %zu accepted; single-source error at 20 dB SNR or more: median %.4f, "
                 "95th percentile %.4f samples (%zu cases); gain above 2 kHz over phase alone at 1 ms or more: "
                 "at least %.2f dB and %.1f %% of the true delays' (%d cases); refused:%s\n",
                 accepted, std::size (cases), median, worst95, errors.size(), leastGain, 100.0 * leastShareOfIdeal,
                 gainsChecked, refused.c_str());
    EXPECT_GE (errors.size(), 15u);
    EXPECT_GE (gainsChecked, 8);
    EXPECT_LE (median, 0.1);
    EXPECT_LE (worst95, 0.25);
}
} // namespace Tavo::Align

namespace Tavo::Align
{
// What the gate refuses keeps delay 0 and says why; a plain inverted copy
// passes with its polarity.
TEST (TimeAlignment, TheGateRefusesWhatCouldBeWrongAndSaysWhy)
{
    const auto noise = Signals::bandLimitedNoise (length, rate, 60.0, 16000.0, 4);
    std::vector<float> tone (static_cast<size_t> (length));

    for (size_t i = 0; i < tone.size(); ++i) // a held chord: every period of it fits
        tone[i] = float (0.3 * std::sin (2 * M_PI * 220.0 * double (i) / rate)
                         + 0.2 * std::sin (2 * M_PI * 440.0 * double (i) / rate)
                         + 0.1 * std::sin (2 * M_PI * 660.0 * double (i) / rate));

    struct Case
    {
        const char* name;
        std::vector<float> reference, track;
        const char* reason; // empty: accepted
    };

    const Case cases[] = {
        { "a sustained tone", withNoise (tone, 30, 1), withNoise (Signals::delayed (tone, 110.4), 30, 2), "ambiguous" },
        { "unrelated noise", noise, Signals::bandLimitedNoise (length, rate, 60.0, 16000.0, 9), "no significant peak" },
        { "a delay beyond the 10 ms allowed", noise, Signals::delayed (noise, 0.0125 * rate),
          "beyond the largest shift allowed, at 12.50 ms" },
        { "a silent track", noise, std::vector<float> (size_t (length), 0.0f), "silent" },
        { "an inverted copy 1.5 ms later", noise, Signals::scaled (Signals::delayed (noise, 72.25), -1.0f), nullptr },
    };

    for (const auto& c : cases)
    {
        const auto reference = bufferOf (c.reference), track = bufferOf (c.track);
        TimeAlignmentSettings settings;
        settings.chosenReferences = { true, false };
        const auto plan = planTimeAlignment ({ &reference, &track }, { 0, 0 }, rate, settings);

        if (c.reason == nullptr)
        {
            EXPECT_TRUE (plan[1].applied) << c.name << ": " << plan[1].reason;
            EXPECT_TRUE (plan[1].inverted()) << c.name;
            EXPECT_NEAR (plan[1].samples(), 72.25, 0.01) << c.name;
            EXPECT_NEAR (plan[1].estimate.rotationDegrees, 0.0, 1.0) << c.name;
            continue;
        }

        EXPECT_FALSE (plan[1].applied) << c.name;
        EXPECT_EQ (plan[1].samples(), 0.0) << c.name;
        EXPECT_NE (plan[1].reason.find (c.reason), std::string::npos) << c.name << ": " << plan[1].reason;
        EXPECT_FALSE (plan[1].reason.empty()) << c.name;
    }
}

// Without a choice, each set's reference is the track that shares the most
// with the rest; a named one wins; sets are aligned apart.
TEST (TimeAlignment, EachSetIsAlignedToItsOwnReference)
{
    const auto kick = withNoise (sourceOf (Source::kick), 60, 3);
    const auto snare = withNoise (sourceOf (Source::snare), 60, 4);
    const auto guitar = sourceOf (Source::guitar);

    // Group 0: an overhead hears both drums; each close microphone one.
    const auto overhead =
        bufferOf (withNoise (Signals::sum (Signals::delayed (kick, 150.3), Signals::delayed (snare, 120.6)), 30, 5));
    const auto kickClose = bufferOf (kick), snareClose = bufferOf (snare);
    // Group 1: a guitar's two microphones, apart by 0.9 ms.
    const auto near = bufferOf (guitar), far = bufferOf (Signals::delayed (guitar, 43.2));

    const std::vector<const juce::AudioBuffer<float>*> tracks{ &kickClose, &overhead, &snareClose, &near, &far };
    const std::vector<int> sets{ 0, 0, 0, 1, 1 };
    TimeAlignmentSettings settings;
    auto plan = planTimeAlignment (tracks, sets, rate, settings);

    EXPECT_TRUE (plan[1].reference);
    EXPECT_NEAR (plan[0].samples(), -150.3, 0.05) << plan[0].reason;
    EXPECT_NEAR (plan[2].samples(), -120.6, 0.05) << plan[2].reason;
    EXPECT_EQ (plan[3].reference + plan[4].reference, 1);
    EXPECT_NEAR (plan[4].samples() - plan[3].samples(), 43.2, 0.05);

    settings.chosenReferences = { true, false, false, false, true };
    plan = planTimeAlignment (tracks, sets, rate, settings);
    EXPECT_TRUE (plan[0].reference && !plan[1].reference && plan[4].reference);
    EXPECT_NEAR (plan[1].samples(), 150.3, 0.05) << plan[1].reason;
    EXPECT_NEAR (plan[3].samples(), -43.2, 0.05);
    EXPECT_FALSE (plan[2].applied) << "the snare shares nothing with the kick: " << plan[2].reason;
}

// The transforms and the members' estimates spread over several threads give
// the plan that one thread gives, to the last bit.
TEST (TimeAlignmentThreads, ThePlanIsTheSameOnAnyNumberOfThreads)
{
    const auto kick = withNoise (sourceOf (Source::kick), 60, 3);
    const auto close = bufferOf (kick);
    const auto overhead = bufferOf (withNoise (Signals::delayed (kick, 150.3), 30, 5));
    const auto inside = bufferOf (withNoise (Signals::scaled (Signals::delayed (kick, 21.7), -0.5f), 40, 6));
    const auto guitar = sourceOf (Source::guitar);
    const auto near = bufferOf (guitar), far = bufferOf (Signals::delayed (guitar, 43.2));
    const std::vector<const juce::AudioBuffer<float>*> tracks{ &close, &overhead, &inside, &near, &far };

    TimeAlignmentSettings settings;
    const auto alone = planTimeAlignment (tracks, { 0, 0, 0, 1, 1 }, rate, settings);

    BlockWorkers workers (3); // the aligner's crew, as tavo-align runs it
    settings.forEach = [&workers] (int count, const std::function<void (int)>& job) { workers.forEach (count, job); };
    const auto spread = planTimeAlignment (tracks, { 0, 0, 0, 1, 1 }, rate, settings);

    for (size_t k = 0; k < tracks.size(); ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_EQ (alone[k].reference, spread[k].reference);
        EXPECT_EQ (alone[k].applied, spread[k].applied);
        EXPECT_EQ (alone[k].estimate.samples, spread[k].estimate.samples);
        EXPECT_EQ (alone[k].estimate.inverted, spread[k].estimate.inverted);
        EXPECT_EQ (alone[k].reason, spread[k].reason);
    }

    // Not a plan of refusals: both sets moved something.
    EXPECT_EQ (std::count_if (spread.begin(), spread.begin() + 3, [] (const auto& d) { return d.applied; }), 2);
    EXPECT_TRUE (spread[3].applied || spread[4].applied);
}

// Tracks shorter than a frame, of unequal lengths, stereo beside mono: each
// keeps its length, and what is there is still lined up.
TEST (TimeAlignment, ShortUnequalAndStereoTracksKeepTheirLengths)
{
    const auto noise = Signals::bandLimitedNoise (6000, rate, 100.0, 12000.0, 6);
    const auto later = Signals::delayed (noise, 20.5);
    juce::AudioBuffer<float> stereo (2, 6000);
    stereo.copyFrom (0, 0, later.data(), 6000);
    stereo.copyFrom (1, 0, later.data(), 6000);
    const auto reference = bufferOf (noise), shorter = bufferOf ({ later.begin(), later.begin() + 3000 });
    const auto one = bufferOf ({ 0.5f });

    TimeAlignmentSettings settings;
    settings.chosenReferences = { true, false, false, false };
    const std::vector<const juce::AudioBuffer<float>*> tracks{ &reference, &stereo, &shorter, &one };
    const auto plan = planTimeAlignment (tracks, { 0, 0, 0, 0 }, rate, settings);

    EXPECT_NEAR (plan[1].samples(), 20.5, 0.25) << plan[1].reason;
    EXPECT_NEAR (plan[2].samples(), 20.5, 0.25) << plan[2].reason; // cut off within its only frame

    for (size_t k = 0; k < tracks.size(); ++k)
    {
        const auto moved = timeAligned (*tracks[k], plan[k]);
        EXPECT_EQ (moved.getNumSamples(), tracks[k]->getNumSamples()) << k;
        EXPECT_EQ (moved.getNumChannels(), tracks[k]->getNumChannels()) << k;
    }
}
} // namespace Tavo::Align
