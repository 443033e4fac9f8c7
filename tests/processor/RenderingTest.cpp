#include "analysis/AnalysisTiming.h"
#include "dsp/FractionalDelay.h"
#include "master/TavoMaster.h"
#include "model/ModelRules.h"
#include "processor/TavoAudioProcessor.h"
#include "support/AllocationGuard.h"
#include "support/FakeHost.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tavo
{
namespace
{
    constexpr double pi = 3.141592653589793;

    struct Rendering : ::testing::Test
    {
        Rendering()
        {
            Testing::enterHost ({});
            Testing::manualMaster();
        }

        /** Plays `input` (one channel, copied to every channel) through the
            processor in blocks; returns channel 0 of the output. */
        static std::vector<float> play (TavoAudioProcessor& processor, const std::vector<float>& input,
                                        int numChannels = 2, int blockSize = 512, std::int64_t start = 0)
        {
            // The position is set once, before the first block. The last block is filled up with
            // zeros and the output cut back to the input's length, so 20000 samples in blocks of
            // 512 run 40 blocks and take the timeline to 20480.
            Testing::BlockPlayer player (processor, numChannels, blockSize);
            player.playHead.position = start;
            std::vector<float> output;

            for (size_t offset = 0; offset < input.size(); offset += size_t (blockSize))
            {
                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        player.buffer.setSample (
                            c, i, offset + size_t (i) < input.size() ? input[offset + size_t (i)] : 0.0f);

                const auto& out = player.play();
                output.insert (output.end(), out.getReadPointer (0), out.getReadPointer (0) + blockSize);
            }

            output.resize (input.size());
            return output;
        }

        // The same seed gives the same samples, from -1 up to but not including 1.
        static std::vector<float> noise (size_t length, int seed = 1)
        {
            juce::Random random (seed);
            std::vector<float> samples (length);

            for (auto& s : samples)
                s = random.nextFloat() * 2.0f - 1.0f;

            return samples;
        }

        static std::vector<float> cosine (size_t length, double frequency, double sampleRate)
        {
            std::vector<float> samples (length);

            for (size_t i = 0; i < length; ++i)
                samples[i] = static_cast<float> (0.5 * std::cos (2.0 * pi * frequency * double (i) / sampleRate));

            return samples;
        }
    };
} // namespace

TEST_F (Rendering, DelayConfigurationFollowsRateAndLookahead)
{
    struct Case
    {
        double rate;
        double lookaheadMs;
        int L, D, N;
    };

    // L is the lookahead in samples, D half of 30 ms rounded down and N the rest: at 44100 Hz, 200
    // ms is 8820, 1323 / 2 is 661 and 8820 - 661 is 8159.
    for (const auto& c : { Case{ 44100, 200, 8820, 661, 8159 }, Case{ 44100, 150, 6615, 661, 5954 },
                           Case{ 48000, 500, 24000, 720, 23280 } })
    {
        TavoAudioProcessor processor;
        processor.editModel ([&] (Model& m) { m.mutable_global_config()->set_lookahead_buffer_ms (c.lookaheadMs); });
        processor.prepareToPlay (c.rate, 256);
        play (processor, std::vector<float> (256));

        EXPECT_EQ (processor.link().getLookaheadSamples(), c.L);
        EXPECT_EQ (processor.getRenderer().getImagDelay(), c.D);
        EXPECT_EQ (processor.getRenderer().getReverseBlock(), c.N);
    }
}

// Equality can be exact because cos 0 is 1 and sin 0 is 0, which leaves the Hilbert path out. The
// 8820 leading zeros are 200 ms at 44100 Hz.
TEST_F (Rendering, AtAngleZeroTheOutputIsTheInputDelayedByTheLookahead)
{
    TavoAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    const auto input = noise (30000);
    const auto output = play (processor, input);

    for (size_t i = 0; i < 8820; ++i)
        ASSERT_EQ (output[i], 0.0f) << i;

    for (size_t i = 8820; i < output.size(); ++i)
        ASSERT_EQ (output[i], input[i - 8820]) << i;
}

TEST_F (Rendering, AConstantAngleRotatesTheDelayedInput)
{
    const double rate = 48000.0, frequency = 997.0;
    const auto L = 9600;

    struct Case
    {
        float angle;
        std::function<double (double)> expected; // of the delayed phase
        double tolerance;
    };

    // A positive angle advances the phase: 0.5 · cos(phase + pi / 2) is -0.5 · sin(phase). At pi
    // the sine factor is almost 0, so the Hilbert filter hardly matters and the tolerance can be
    // tight; the other two angles depend on its approximation.
    const Case cases[] = {
        { float (pi / 2), [] (double phase) { return -0.5 * std::sin (phase); }, 0.01 },
        { float (pi), [] (double phase) { return -0.5 * std::cos (phase); }, 1e-6 },
        { float (-pi / 4), [] (double phase) { return 0.5 * std::cos (phase - pi / 4); }, 0.01 },
    };

    for (const auto& c : cases)
    {
        TavoAudioProcessor processor;
        processor.prepareToPlay (rate, 512);
        // A result for position 0 comes due L samples later, at output sample 9600, so the stream
        // starts unrotated.
        processor.link().phaseResults.publish (0, c.angle, c.angle);

        const auto input = cosine (60000, frequency, rate);
        const auto output = play (processor, input);

        // After the delay, the Hilbert path's first blocks and one crossfade.
        for (size_t i = 40000; i < output.size(); ++i)
        {
            const auto phase = 2.0 * pi * frequency * double (int (i) - L) / rate;
            ASSERT_NEAR (output[i], c.expected (phase), c.tolerance) << "angle " << c.angle << " at " << i;
        }
    }
}

// The switch or the bypass is in force from the first block, so the result of 2.0 radians, due at
// sample 9600, meets a target of 0. Even a brief rotation would break the exact comparison.
TEST_F (Rendering, TheGlobalSwitchAndHostBypassGlideBackToTheDelayedInput)
{
    for (const bool viaBypass : { false, true })
    {
        TavoAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        processor.link().phaseResults.publish (0, 2.0f, 2.0f);

        if (!viaBypass)
            processor.getParameters()[size_t (processor.getParamTable().indexOf (ParamSlot::isEnabled))]->setValue (
                0.0f);

        Testing::BlockPlayer player (processor, 1, 512);
        const auto input = noise (512 * 188, 7); // whole blocks, about two seconds
        std::vector<float> output;

        for (size_t offset = 0; offset < input.size(); offset += 512)
        {
            std::copy (input.begin() + long (offset), input.begin() + long (offset) + 512,
                       player.buffer.getWritePointer (0));
            const auto& out = player.play (viaBypass);
            output.insert (output.end(), out.getReadPointer (0), out.getReadPointer (0) + 512);
        }

        EXPECT_EQ (processor.getRenderer().getTargetAngle(), 0.0f);

        for (size_t i = 9600; i < output.size(); ++i)
            ASSERT_EQ (output[i], input[i - 9600]) << (viaBypass ? "bypass " : "switch ") << i;
    }
}

TEST_F (Rendering, ACorrectionGlidesAcrossOneCrossfadeCentredOnACrossing)
{
    TavoAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    play (processor, cosine (20000, 440, 48000));

    // Due when the output reaches timeline position 30000.
    processor.link().phaseResults.publish (30000 - 9600, 1.0f, 1.0f);
    Testing::BlockPlayer player (processor, 1, 512);
    player.playHead.position = 20480; // continues the stream played above
    std::vector<float> angles;

    // Angles are read at block ends, from 20992 to 40960. Position 30000 lies in the nineteenth
    // block, so the first angle is well before the correction and the last long after its fade.
    for (int block = 0; block < 40; ++block)
    {
        player.play();
        angles.push_back (processor.getRenderer().getCurrentAngle (0));
    }

    EXPECT_EQ (angles.front(), 0.0f);
    EXPECT_EQ (angles.back(), 1.0f);

    const auto moving = std::count_if (angles.begin(), angles.end(), [] (float a) { return a > 0.0f && a < 1.0f; });
    EXPECT_GE (moving, 1);
    EXPECT_LE (moving, 4); // 1440 samples of crossfade cover at most four blocks of 512
}

// The middle of the glide falls where the old and the new rotation give the
// same output: for a 100 Hz tone turned from 0 to a quarter turn, where the
// delayed tone's phase is 3/4 of a half turn (mod a half turn).
TEST_F (Rendering, TheGlideIsCentredWhereTheOldAndTheNewRotationAgree)
{
    constexpr double rate = 48000.0, frequency = 100.0;
    TavoAudioProcessor processor;
    processor.prepareToPlay (rate, 512);
    const auto lookahead = processor.link().getLookaheadSamples();
    processor.link().phaseResults.publish (20000 - lookahead, float (pi / 2), float (pi / 2));

    const auto input = cosine (30000, frequency, rate);
    Testing::BlockPlayer player (processor, 1, 1);
    int firstMoving = -1;

    for (int n = 0; n < int (input.size()) && firstMoving < 0; ++n)
    {
        player.buffer.setSample (0, 0, input[size_t (n)]);
        player.play();

        if (processor.getRenderer().getCurrentAngle (0) > 0.0f)
            firstMoving = n;
    }

    ASSERT_GE (firstMoving, 20000);
    const auto half = (AnalysisTiming::crossfadeSamplesAt (rate) + 1) / 2;
    const auto middle = firstMoving - 1 + half; // the glide starts the sample before its first step
    const auto phase = std::fmod (2.0 * pi * frequency * double (middle - lookahead) / rate, pi);
    EXPECT_NEAR (phase, 0.75 * pi, 0.05) << "glide centred at output sample " << middle;
}

// Stopped, many hosts hand every block the same play-head position; a glide
// that began must still run to its end, not start over with each block
// (the angle would snap back at the block rate, a buzz on monitored input).
TEST_F (Rendering, ACorrectionFinishesItsGlideWhileThePlayHeadIsHeld)
{
    for (const int blockSize : { 64, 256, 1024 })
    {
        TavoAudioProcessor processor;
        processor.prepareToPlay (48000.0, blockSize);
        play (processor, cosine (20480, 440, 48000), 1, blockSize);

        // Due from the first held block on: its output plays input from 20480 - 9600.
        processor.link().phaseResults.publish (20480 - 9600, 1.0f, 1.0f);
        Testing::BlockPlayer player (processor, 1, blockSize);
        float previous = 0.0f;

        for (int block = 0; block < 40 * 1024 / blockSize; ++block)
        {
            player.playHead.position = 20480;
            const auto input = cosine (size_t (blockSize), 440, 48000);
            player.buffer.copyFrom (0, 0, input.data(), blockSize);
            player.play();
            const auto angle = processor.getRenderer().getCurrentAngle (0);
            ASSERT_GE (angle, previous) << "blocks of " << blockSize << ", block " << block;
            previous = angle;
        }

        EXPECT_EQ (previous, 1.0f) << "blocks of " << blockSize;
    }
}

// A host may pass on what a broken plug-in before this one made: a NaN, an
// infinity, a sample far beyond any level. Each is heard as silence, and the
// track goes on as before; left in, it would stay in every filter of the
// audio path, and in the analysis of every track, for good.
TEST_F (Rendering, SamplesThatAreNoAudioAreSilencedAndTheTrackGoesOn)
{
    TavoAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto input = noise (48000 * 2);
    const size_t bad[] = { 10000, 20000, 30000 };
    input[bad[0]] = std::numeric_limits<float>::quiet_NaN();
    input[bad[1]] = -std::numeric_limits<float>::infinity();
    input[bad[2]] = 1.0e30f;
    const auto output = play (processor, input);

    for (size_t i = 9600; i < output.size(); ++i)
    {
        const auto silenced = std::find (std::begin (bad), std::end (bad), i - 9600) != std::end (bad);
        ASSERT_EQ (output[i], silenced ? 0.0f : input[i - 9600]) << i;
    }

    for (int r = 0; r < 2; ++r)
        for (std::int32_t t = 0; t < std::int32_t (input.size()); ++t)
            ASSERT_TRUE (std::isfinite (processor.link().captureRings[size_t (r)].at (t))) << "capture at " << t;
}

TEST_F (Rendering, GainsApplyInDecibelsAndVeryLowGainIsSilence)
{
    struct Case
    {
        double trackGain;
        double groupGain;
        float linear;
    };

    // The two gains add in decibels: -20 and -20 make -40 dB, a factor of 0.01. The last case
    // makes exactly -100 dB, which already counts as silence.
    for (const auto& c : { Case{ -20, -20, 0.01f }, Case{ 6, 0, 1.9952623f }, Case{ -60, -40, 0.0f } })
    {
        TavoAudioProcessor processor;
        processor.editModel (
            [&] (Model& m)
            {
                activeSet (m).set_gain (c.trackGain); // foreign state may lie outside the parameter range
                activeSet (m).mutable_group_params()->set_gain (c.groupGain);
            });
        processor.prepareToPlay (44100.0, 512);

        const auto input = noise (12000, 3);
        const auto output = play (processor, input);

        for (size_t i = 8820; i < output.size(); ++i)
            ASSERT_FLOAT_EQ (output[i], input[i - 8820] * c.linear) << i;
    }
}

// Noise goes in, so a silent output shows that the buffer was overwritten and not passed through.
TEST_F (Rendering, WithoutPrepareTheOutputIsSilentAndNothingIsPublished)
{
    TavoAudioProcessor processor;
    const auto output = play (processor, noise (2048));

    EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float s) { return s == 0.0f; }));
    EXPECT_EQ (processor.link().processedEnd.load(), -1);
}

// Only the reported number becomes 0; the audio still comes 8820 samples late, so output sample
// 9000 must be input sample 180.
TEST_F (Rendering, LatencyReportingOffKeepsTheDelay)
{
    TavoMaster::getInstance().sharedConfig().setReportLatency (false);
    TavoAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    TavoMaster::getInstance().runOnePass();

    const auto input = noise (10000, 5);
    const auto output = play (processor, input);
    EXPECT_EQ (processor.getRequestedLatency(), 0);
    EXPECT_EQ (output[9000], input[9000 - 8820]);
}
} // namespace Tavo

namespace Tavo
{
// Hosts prepare again after each latency change: the second prepare keeps
// what it has (no allocation) and still starts from silence.
TEST_F (Rendering, PreparedAgainItAllocatesNothingAndSoundsAsANewInstance)
{
    TavoAudioProcessor used, fresh;

    for (auto* processor : { &used, &fresh })
    {
        processor->setStaggerFraction (0.3f);
        processor->prepareToPlay (48000.0, 512);
    }

    // Noise from another seed fills this processor's delays, so whatever survives the second
    // prepare shows up in the final comparison.
    play (used, noise (20000, 4));

    {
        // The guard's scope holds only the prepare call, because the play helper builds vectors
        // that allocate.
        Testing::AllocationGuard guard;
        used.prepareToPlay (48000.0, 512);
        EXPECT_EQ (guard.allocations(), 0u);
    }

    const auto input = noise (20000, 5);
    EXPECT_TRUE (play (used, input) == play (fresh, input));
}

// A channel that leaves (a host passing one channel for a while) and comes
// back starts again from empty rings, as a channel that joins does: it never
// plays what it held before it left.
TEST_F (Rendering, AChannelThatComesBackStartsFromSilence)
{
    TavoAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    Testing::BlockPlayer player (processor, 2, 512);
    const auto input = noise (512 * 24, 4);
    juce::MidiBuffer midi;

    for (int block = 0; block < 24; ++block) // more than the lookahead of both channels' noise
    {
        for (int c = 0; c < 2; ++c)
            player.buffer.copyFrom (c, 0, input.data() + block * 512, 512);

        player.play();
    }

    for (int block = 0; block < 2; ++block) // one channel alone
    {
        juce::AudioBuffer<float> mono (1, 512);
        mono.copyFrom (0, 0, input.data(), 512);
        processor.processBlock (mono, midi);
        player.playHead.position += 512;
    }

    float loudest = 0.0f;

    for (int block = 0; block < 24; ++block) // both again, the second silent
    {
        player.buffer.copyFrom (0, 0, input.data() + block * 512, 512);
        player.buffer.clear (1, 0, 512);
        loudest = std::max (loudest, player.play().getMagnitude (1, 0, 512));
    }

    EXPECT_EQ (loudest, 0.0f);
}

TEST_F (Rendering, BlockSizesDoNotChangeTheOutput)
{
    // Corrections every window, so that block starts fall while a channel
    // waits for its crossing and while it glides; at 44.1 kHz the crossfade
    // has an odd length.
    for (const auto rate : { 48000.0, 44100.0 })
    {
        const auto input = noise (size_t (rate), 9);
        std::vector<std::vector<float>> outputs;

        // Prepared for 512; hosts may still send longer, shorter and odd blocks.
        for (const auto blockSize : { 512, 4096, 1000, 7, 1 })
        {
            TavoAudioProcessor processor;
            processor.setStaggerFraction (0.3f);
            processor.prepareToPlay (rate, 512);

            for (int k = 0; k < 16; ++k)
            {
                const auto angle = float (std::fmod (1.3 * (k + 1), 2.0 * pi) - pi);
                processor.link().phaseResults.publish (std::int32_t (k * int (rate) / 20), angle, angle);
            }

            outputs.push_back (play (processor, input, 2, blockSize));
        }

        for (size_t k = 1; k < outputs.size(); ++k)
            EXPECT_TRUE (outputs[k] == outputs.front()) << rate << " Hz, block size case " << k;
    }
}
} // namespace Tavo

namespace Tavo
{
TEST_F (Rendering, AHostThatRestartsTheTimelineEveryBlockIsHandled)
{
    TavoAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    Testing::BlockPlayer player (processor, 2, 1);
    juce::Random random (2);

    // One processor goes through every size without a new prepare, so state left by one size meets
    // the next. As the timeline keeps restarting, the output is only required to be finite.
    for (const auto blockSize : { 1, 7, 64, 512, 1000, 4096 })
    {
        player.buffer.setSize (2, blockSize);

        for (int b = 0; b < (blockSize == 1 ? 2000 : 40); ++b)
        {
            player.playHead.position = 0; // every block a jump back to the start

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    player.buffer.setSample (c, i, random.nextFloat() - 0.5f);

            const auto& out = player.play();

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (c, i)));
        }
    }
}

TEST_F (Rendering, AHostHoldingItsPlayHeadWhilePreRollingLosesNoAudio)
{
    // Pre-roll blocks all arrive at the start position, then the timeline
    // moves on from it: the output is still the one input stream, delayed.
    TavoAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    Testing::BlockPlayer player (processor, 2, 512);
    const auto input = noise (30000);
    const int preRollBlocks = 17;
    std::vector<float> output;

    for (size_t b = 0; (b + 1) * 512 <= input.size(); ++b)
    {
        player.playHead.position = b < size_t (preRollBlocks) ? 0 : std::int64_t (b - size_t (preRollBlocks)) * 512;

        for (int c = 0; c < 2; ++c)
            player.buffer.copyFrom (c, 0, input.data() + b * 512, 512);

        const auto& out = player.play();
        output.insert (output.end(), out.getReadPointer (0), out.getReadPointer (0) + 512);
    }

    for (size_t i = 8820; i < output.size(); ++i)
        ASSERT_EQ (output[i], input[i - 8820]) << i;
}

// A host may call with no samples or no channels between blocks (to flush
// parameters), at whatever position; the stream must go on untouched.
TEST_F (Rendering, EmptyBlocksAtAStrayPositionLeaveTheStreamAsItWas)
{
    TavoAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    Testing::BlockPlayer player (processor, 2, 512);
    const auto input = noise (30000);
    std::vector<float> output;
    juce::MidiBuffer midi;

    for (size_t b = 0; (b + 1) * 512 <= input.size(); ++b)
    {
        for (int c = 0; c < 2; ++c)
            player.buffer.copyFrom (c, 0, input.data() + b * 512, 512);

        const auto& out = player.play();
        output.insert (output.end(), out.getReadPointer (0), out.getReadPointer (0) + 512);

        const auto next = player.playHead.position;
        player.playHead.position = 123457; // a stray position
        juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 512);
        processor.processBlock (noSamples, midi);
        processor.processBlock (noChannels, midi);
        player.playHead.position = next;
    }

    for (size_t i = 8820; i < output.size(); ++i)
        ASSERT_EQ (output[i], input[i - 8820]) << i;
}
} // namespace Tavo

namespace Tavo
{
// Time alignment on: the track first sounds exactly as without it (the
// lookahead late), then moves by the shift the master asks for (here 37.25
// samples earlier, from 0.25 s on, gliding in by 0.8 s at the latest); the
// latency reported stays the lookahead.
TEST_F (Rendering, TimeAlignmentMovesTheTrackAndKeepsItsLatency)
{
    auto& config = TavoMaster::getInstance().sharedConfig();
    config.setTimeAlignment (true);

    TavoAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    const auto latency = processor.getLatencySamples();

    const auto input = noise (60000, 8);
    // The shift is waiting before the first block plays; position 12000 is 0.25 s at 48000 Hz.
    processor.link().timeShift.publish ({ 12000, 37.25, false });
    const auto output = play (processor, input);
    // The configuration is shared beyond this test, so alignment goes off before an ASSERT can
    // leave the function early.
    config.setTimeAlignment (false);

    EXPECT_EQ (processor.getLatencySamples(), latency);

    // Position 12000 is heard latency samples later, so up to there the output is still the plain
    // delay.
    for (int n = latency; n < 12000 + latency; ++n)
        ASSERT_EQ (output[size_t (n)], input[size_t (n - latency)]) << n;

    juce::AudioBuffer<float> audio (1, int (input.size()));
    audio.copyFrom (0, 0, input.data(), int (input.size()));
    // Playing 37.25 samples earlier means a shorter delay: with a latency of 9600 it is 9562.75
    // samples.
    const auto moved = Align::shifted (audio, latency - 37.25, false);

    // 0.55 s is 26400 samples, and 12000 + 26400 is 38400, or 0.8 s. With a latency of 9600 that
    // leaves output samples 48000 to 59999 to match exactly; the glide before them is not
    // compared.
    for (int n = 12000 + int (0.55 * 48000.0) + latency; n < int (input.size()); ++n)
        ASSERT_EQ (output[size_t (n)], moved.getSample (0, n)) << n;
}
} // namespace Tavo
