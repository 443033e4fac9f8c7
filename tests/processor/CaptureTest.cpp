#include "analysis/AnalysisTiming.h"
#include "processor/TavoAudioProcessor.h"
#include "support/FakeHost.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace Tavo
{
namespace
{
    struct Capture : ::testing::Test
    {
        // Enters the host first, then takes the master in manual mode, so that no master thread
        // runs beside the test.
        Capture()
        {
            Testing::enterHost ({});
            Testing::manualMaster();
        }

        // The phase comes from the absolute position, so consecutive blocks join without a click
        // that would disturb the measured level. It is computed in double, and the amplitude is
        // 0.5 on each channel.
        static void fillTone (juce::AudioBuffer<float>& buffer, double frequency, double rate, std::int64_t start)
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i,
                                      float (0.5
                                             * std::cos (juce::MathConstants<double>::twoPi * frequency
                                                         * double (start + i) / rate)));
        }

        /** Plays a tone from `start` and returns the largest capture magnitude
            over the last quarter of what was played. */
        static float captureLevel (TavoAudioProcessor& processor, double frequency, std::int64_t start, int blocks)
        {
            Testing::BlockPlayer player (processor, 2, 512);
            player.playHead.position = start;

            for (int b = 0; b < blocks; ++b)
            {
                // Reads the position anew for each block, because play moves the play head on.
                fillTone (player.buffer, frequency, 48000, player.playHead.position);
                player.play();
            }

            float level = 0.0f;
            const auto end = static_cast<std::int32_t> (start + blocks * 512);

            // A quarter of a 512-sample block is 128, so 40 blocks are measured over their last
            // 5120 samples. The filters have settled by then, and the stretch is far shorter than
            // the ring, so nothing in it has been overwritten.
            for (std::int32_t t = end - blocks * 128; t != end; ++t)
                level = std::max (level, std::abs (std::complex<float> (processor.link().captureRings[0].at (t),
                                                                        processor.link().captureRings[1].at (t))));

            return level;
        }
    };
} // namespace

// 1000000 - 15 * 65536 = 16960. A negative position must wrap to the end of the ring, so -3 gives
// 65533 and not a negative index.
TEST_F (Capture, SamplesLandAtTheirTimelinePositionModuloTheRing)
{
    struct Case
    {
        std::int64_t blockStart;
        std::uint32_t firstIndex;
    };

    // At 48 kHz the ring holds 65536 samples (see the sizes below).
    for (const auto& c : { Case{ 1000000, 16960 }, Case{ -3, 65533 }, Case{ 0, 0 } })
    {
        TavoAudioProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        Testing::BlockPlayer player (processor, 2, 512);
        player.playHead.position = c.blockStart;
        player.buffer.clear();
        player.buffer.setSample (0, 0, 1.0f); // an impulse on channel 0 only
        player.play();

        EXPECT_EQ (processor.link().captureRings[0].indexOf (static_cast<std::int32_t> (c.blockStart)), c.firstIndex);
        // Both rings of the pair respond at the impulse's own sample, so neither may lag behind
        // the timeline. Ring 2 belongs to the silent second channel and stays at 0.
        EXPECT_NE (processor.link().captureRings[0].data()[c.firstIndex], 0.0f) << c.blockStart;
        EXPECT_NE (processor.link().captureRings[1].data()[c.firstIndex], 0.0f) << c.blockStart;
        EXPECT_EQ (processor.link().captureRings[2].data()[c.firstIndex], 0.0f) << c.blockStart;
        EXPECT_EQ (processor.link().processedEnd.load(), static_cast<std::int32_t> (c.blockStart + 512));
    }
}

// A single real tone would swing through 0. The two rings are a quarter period apart, so the root
// of the sum of their squares stays at the amplitude of 0.5.
TEST_F (Capture, TheRingsHoldAnAnalyticPairOfTheInput)
{
    TavoAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    const auto level = captureLevel (processor, 1000.0, 0, 40);

    // A tone in the band has a constant magnitude: its amplitude.
    std::int32_t last = 40 * 512;

    for (std::int32_t t = last - 2000; t < last; ++t)
        ASSERT_NEAR (std::abs (std::complex<float> (processor.link().captureRings[0].at (t),
                                                    processor.link().captureRings[1].at (t))),
                     0.5f, 0.01f)
            << t;

    EXPECT_NEAR (level, 0.5f, 0.01f);
}

// The second tone starts where the first ended, at 40 * 512, so only the switch differs and no
// jump in the stream interferes.
TEST_F (Capture, LowFrequencyFocusShapesTheCaptureFromTheNextBlock)
{
    TavoAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    const auto wide = captureLevel (processor, 5000.0, 0, 40);

    processor.getParameters()[size_t (processor.getParamTable().indexOf (ParamSlot::isLowFreqFocus))]->setValue (1.0f);
    const auto focused = captureLevel (processor, 5000.0, 40 * 512, 40);

    EXPECT_GT (wide, 0.45f);
    // The gain is 1 / sqrt (1 + (5000 / 800)^2), about 0.16, which leaves about 0.08 of the
    // amplitude of 0.5.
    EXPECT_LT (focused, 0.1f); // a one-pole low-pass at 800 Hz, 5 kHz: about -16 dB
}

// A block continues the stream if it starts where the last one ended: the second starts at 1256,
// which is 1000 + 256. Only a block that starts elsewhere may move streamStart.
TEST_F (Capture, StreamStartMarksEveryDiscontinuity)
{
    TavoAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    Testing::BlockPlayer player (processor, 2, 256);
    player.playHead.position = 1000;

    player.play();
    EXPECT_EQ (processor.link().streamStart.load(), 1000); // the first block after prepare

    player.play();
    EXPECT_EQ (processor.link().streamStart.load(), 1000); // continuous

    player.playHead.position = 50000;
    player.play();
    EXPECT_EQ (processor.link().streamStart.load(), 50000); // a jump

    player.playHead.hasPosition = false; // a host without a transport: carry on
    player.play();
    EXPECT_EQ (processor.link().streamStart.load(), 50000);
    // The jump's block ended at 50256, and the block without a position adds another 256 from
    // there.
    EXPECT_EQ (processor.link().processedEnd.load(), 50512);
}

TEST_F (Capture, AMonoInstanceWritesOnlyItsFirstPair)
{
    TavoAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    Testing::BlockPlayer player (processor, 1, 512);
    fillTone (player.buffer, 500, 48000, 0);
    player.play();

    const auto* third = processor.link().captureRings[2].data();
    // The whole ring is searched, as a stray write could land anywhere in it. The check of ring 0
    // below shows that the block was captured at all.
    EXPECT_TRUE (
        std::all_of (third, third + processor.link().captureRings[2].capacity(), [] (float s) { return s == 0.0f; }));
    EXPECT_NE (processor.link().captureRings[0].at (100), 0.0f);
}

// The master copies a window out of the ring in the stretches it lies in;
// they must read what the ring holds at each position, across its wrap and
// at negative and wrapping timeline positions.
TEST (CaptureRingStretches, ReadWhatEachPositionHolds)
{
    CaptureRing ring;
    ring.allocate (16);

    for (int i = 0; i < 16; ++i)
        ring.write (float (i + 1));

    for (const std::int32_t position : { 0, 5, 12, 15, 16, -3, std::numeric_limits<std::int32_t>::max() - 1 })
    {
        for (const int count : { 1, 4, 16 })
        {
            const auto stretches = ring.stretchesFrom (position, count);
            ASSERT_LE (stretches.firstCount, count);

            for (int t = 0; t < count; ++t)
            {
                const auto read =
                    t < stretches.firstCount ? stretches.first[t] : stretches.second[t - stretches.firstCount];
                EXPECT_EQ (read, ring.at (static_cast<std::int32_t> (std::uint32_t (position) + std::uint32_t (t))))
                    << "from " << position << ", sample " << t << " of " << count;
            }
        }
    }
}

// The ring must hold what the master may still read: a window that lies up to
// the longest lookahead and one block behind the capture, with a quarter
// second to spare; a power of two, and no more than that needs.
TEST (CaptureRingSize, FollowsTheRateAndTheLargestBlock)
{
    struct Case
    {
        double sampleRate;
        int maximumBlock;
        std::uint32_t capacity;
    };

    for (const auto& c :
         { Case{ 44100.0, 512, 65536 }, Case{ 48000.0, 256, 65536 }, Case{ 48000.0, 8192, 131072 },
           Case{ 96000.0, 1024, 131072 }, Case{ 192000.0, 4096, 262144 }, Case{ 192000.0, 65536, 524288 } })
    {
        const auto capacity = CaptureRing::capacityFor (c.sampleRate, c.maximumBlock);
        EXPECT_EQ (capacity, c.capacity) << c.sampleRate << " Hz, blocks of " << c.maximumBlock;

        // 1.25 seconds are the longest lookahead of 1000 ms and the quarter second to spare. At 48
        // kHz with blocks of 256 this needs 60000 + 2400 + 256 = 62656 samples, so 65536 will do,
        // while blocks of 8192 need 70592 and so 131072.
        const auto needed = 1.25 * c.sampleRate + AnalysisTiming::hopSizeAt (c.sampleRate) + c.maximumBlock;
        EXPECT_GE (double (capacity), needed);
        // Half the capacity would be too small, so no smaller power of two would do.
        EXPECT_LT (double (capacity) / 2.0, needed);
    }
}

// Compares the address of the samples, as a new ring of equal size would otherwise go unnoticed.
// Halving the block leaves the capacity at 65536, while 192 kHz needs more and so new rings.
TEST_F (Capture, PreparingAgainKeepsTheRingsUnlessTheSizeChanges)
{
    TavoAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    const auto* before = processor.link().captureRings[0].data();

    processor.prepareToPlay (48000.0, 256); // the same size: the same rings
    EXPECT_EQ (processor.link().captureRings[0].data(), before);

    processor.prepareToPlay (192000.0, 512);
    EXPECT_EQ (processor.link().captureRings[3].capacity(), 262144u);
}
} // namespace Tavo
