#include "analysis/LiveDelay.h"
#include "analysis/TimeAlignment.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace Tavo::Align
{
namespace
{
    using Testing::Signals;

    using Testing::rate;
    constexpr int maxShift = 480;      // 10 ms
    constexpr int frameSpacing = 4800; // frames a tenth of a second apart

    /** Broadband bursts, four a second, with a quiet noise floor between. */
    std::vector<float> bursts (int length, int seed)
    {
        std::vector<std::pair<double, double>> stretches;

        for (double t = 0.05; t < length / rate; t += 0.25)
            stretches.push_back ({ t, t + 0.08 });

        return Signals::sum (
            Signals::gated (Signals::bandLimitedNoise (length, rate, 50.0, 12000.0, seed), rate, stretches),
            Signals::scaled (Signals::whiteNoise (length, unsigned (seed) + 99), 0.003f));
    }

    /** The microphone: the source later by `delay` samples, inverted when
        asked, with noise of its own. */
    std::vector<float> microphone (const std::vector<float>& source, double delay, bool inverted, unsigned seed)
    {
        return Signals::sum (Signals::scaled (Signals::delayed (source, delay), inverted ? -0.7f : 0.7f),
                             Signals::scaled (Signals::whiteNoise (int (source.size()), seed), 0.003f));
    }

    /** Feeds the estimate frames from `from` to `to` (samples), as the master
        would, reading the track where the estimate asks. */
    void play (LiveDelay& live, const FrameTransform& transform, const std::vector<float>& reference,
               const std::vector<float>& track, int from, int to)
    {
        std::vector<std::complex<float>> a (size_t (transform.bins())), b (a.size());

        for (int start = from; start + transform.length() + maxShift <= to; start += frameSpacing)
        {
            const auto offset = live.trackOffset();

            if (start + offset < 0)
                continue;

            transform (reference.data() + start, a.data());
            transform (track.data() + start + offset, b.data());
            live.add (a.data(), b.data(), offset);
        }
    }

    juce::AudioBuffer<float> bufferOf (const std::vector<float>& signal)
    {
        juce::AudioBuffer<float> audio (1, int (signal.size()));
        audio.copyFrom (0, 0, signal.data(), int (signal.size()));
        return audio;
    }
} // namespace

// After three seconds of material the live delay stands within a tenth of a
// sample of the truth and of the whole-file estimate, polarity included.
TEST (LiveDelay, SettlesOnTheDelayAndAgreesWithTheWholeFileEstimate)
{
    struct Case
    {
        double delay;
        bool inverted;
    };

    const FrameTransform transform (rate, maxShift);
    const int length = int (3.2 * rate);
    const auto source = bursts (length, 1);

    for (const auto& c : { Case{ 17.0, false }, Case{ 65.76, false }, Case{ 187.2, true }, Case{ -40.3, false } })
    {
        SCOPED_TRACE (c.delay);
        const auto track = microphone (source, c.delay, c.inverted, 7);

        LiveDelay live (rate, maxShift);
        play (live, transform, source, track, maxShift, length);

        const auto& decision = live.decision();
        ASSERT_TRUE (decision.applied) << decision.reason;
        EXPECT_NEAR (decision.samples, c.delay, 0.1);
        EXPECT_EQ (decision.inverted, c.inverted);

        const auto referenceAudio = bufferOf (source), trackAudio = bufferOf (track);
        const auto plan = planTimeAlignment ({ &referenceAudio, &trackAudio }, { 1, 1 }, rate,
                                             TimeAlignmentSettings{ 10.0, { true, false } });
        ASSERT_TRUE (plan[1].applied) << plan[1].reason;
        EXPECT_NEAR (decision.samples, plan[1].samples(), 0.1);
    }
}

// A microphone moved by 10 cm mid-session: followed within three seconds,
// and never before the evidence of the new place is as certain.
TEST (LiveDelay, FollowsAMovedMicrophoneWithinThreeSeconds)
{
    const FrameTransform transform (rate, maxShift);
    const int half = int (4.0 * rate);
    const auto source = bursts (2 * half, 3);
    const auto before = microphone (source, 40.0, false, 5);
    const auto after = microphone (source, 40.0 + 0.1 / 343.0 * rate, false, 5);

    auto track = before;
    std::copy (after.begin() + half, after.end(), track.begin() + half);

    LiveDelay live (rate, maxShift);
    play (live, transform, source, track, maxShift, half);
    ASSERT_TRUE (live.decision().applied);
    EXPECT_NEAR (live.decision().samples, 40.0, 0.1);

    play (live, transform, source, track, half, half + int (3.0 * rate));
    EXPECT_NEAR (live.decision().samples, 40.0 + 0.1 / 343.0 * rate, 0.1);
}

// A delay in force is judged again on all the evidence since it came: the
// low end of the track comes to relate otherwise (here, after two seconds,
// it arrives 2.5 ms sooner than the rest), the broadband estimate stays
// where it was, and the delay is taken back for what it costs below 300 Hz.
TEST (LiveDelay, TakesBackADelayThatABandComesToLoseBy)
{
    const FrameTransform transform (rate, maxShift);
    const int change = int (2.0 * rate), length = int (8.0 * rate);
    const auto source = bursts (length, 17);
    const auto before = microphone (source, 120.0, false, 9);
    const auto after = Signals::sum (
        microphone (Signals::bandPassed (source, rate, 0.0, 300.0), 0.0, false, 9),
        Signals::scaled (Signals::delayed (Signals::bandPassed (source, rate, 300.0, rate / 2), 120.0), 0.7f));

    auto track = before;
    std::copy (after.begin() + change, after.end(), track.begin() + change);

    LiveDelay live (rate, maxShift);
    play (live, transform, source, track, maxShift, change);
    ASSERT_TRUE (live.decision().applied) << live.decision().reason;
    EXPECT_NEAR (live.decision().samples, 120.0, 0.1);

    play (live, transform, source, track, change, length);
    EXPECT_FALSE (live.decision().applied) << live.decision().samples;
    EXPECT_NE (live.decision().reason.find ("below 300 Hz"), std::string::npos) << live.decision().reason;
}

// Material with no single delay is refused, with the reason.
TEST (LiveDelay, RefusesWhatHasNoSingleDelay)
{
    const FrameTransform transform (rate, maxShift);
    const int length = int (3.2 * rate);
    const auto source = bursts (length, 11);
    const auto unrelated = Signals::scaled (Signals::bandLimitedNoise (length, rate, 50.0, 12000.0, 12), 0.3f);

    // A track that hears two sources as loud as each other, 4 ms apart.
    const auto other = bursts (length, 13);
    const auto mixed = Signals::sum (microphone (source, 20.0, false, 4), microphone (other, 212.0, false, 6));

    const struct
    {
        const char* what;
        std::vector<float> reference, track;
    } cases[] = {
        { "unrelated", source, unrelated },
        { "two sources at two delays", Signals::sum (source, other), mixed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LiveDelay live (rate, maxShift);
        play (live, transform, c.reference, c.track, maxShift, length);
        EXPECT_FALSE (live.decision().applied) << live.decision().samples;
        EXPECT_FALSE (live.decision().reason.empty());
    }
}
} // namespace Tavo::Align
