#include "dsp/TimeShiftStage.h"
#include "dsp/FractionalDelay.h"
#include "support/AllocationGuard.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tavo
{
namespace
{
    using Testing::Signals;

    using Testing::rate;
    constexpr int maxShift = 480;

    std::vector<float> run (TimeShiftStage& stage, std::vector<float> x, int blockSize)
    {
        for (size_t start = 0; start < x.size(); start += size_t (blockSize))
        {
            float* channel = x.data() + start;
            stage.process (&channel, 1, int (std::min (x.size() - start, size_t (blockSize))));
        }

        return x;
    }

    std::vector<float> offline (const std::vector<float>& x, double delay, bool inverted)
    {
        juce::AudioBuffer<float> audio (1, int (x.size()));
        audio.copyFrom (0, 0, x.data(), int (x.size()));
        const auto out = Align::shifted (audio, delay, inverted);
        return { out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples() };
    }
} // namespace

// A shift in force renders what the aligner's offline shift renders, sample
// for sample, whatever the blocks: whole samples, fractions, either way, inverted.
TEST (TimeShiftStage, AShiftInForceIsTheOfflineShift)
{
    struct Case
    {
        double shift;
        bool inverted;
        int blockSize;
    };

    const auto x = Signals::whiteNoise (9000, 3);

    for (const auto& c : { Case{ 0.0, false, 512 }, Case{ 12.25, false, 100 }, Case{ -100.5, true, 7 },
                           Case{ 37.0, true, 1000 }, Case{ 480.0, false, 256 }, Case{ -480.0, false, 333 } })
    {
        SCOPED_TRACE (c.shift);
        TimeShiftStage stage;
        stage.prepare (rate, maxShift);
        stage.setTarget (c.shift, c.inverted);
        stage.reset(); // in force from the first sample, no glide

        // The same samples (an inverted silence may be -0 where the offline shift's is 0).
        EXPECT_TRUE (run (stage, x, c.blockSize) == offline (x, stage.baseDelay() - c.shift, c.inverted));
    }
}

// A microphone moved by 10 cm. Between hits, the new shift waits for the
// next gap and glides in there; in sound that never pauses, it glides in
// after half a second. Either way with no step larger than the moved
// signal's own, and then exactly the new shift; nothing allocates.
TEST (TimeShiftStage, AChangeGlidesInAQuietMomentWithoutAStep)
{
    std::vector<std::pair<double, double>> hits;

    for (double t = 0.0; t < 2.0; t += 0.25)
        hits.push_back ({ t, t + 0.15 });

    const auto noise = Signals::bandLimitedNoise (int (2.0 * rate), rate, 50.0, 12000.0, 5);
    // 10 cm, to the 1/1024 sample the stage renders.
    const auto moved = std::round (0.1 / 343.0 * rate * Align::fractionalDelayPhases) / Align::fractionalDelayPhases;
    const int changeAt = int (0.30 * rate); // inside the second hit

    const struct
    {
        const char* material;
        std::vector<float> x;
        double settledFrom, settledBefore; // seconds
    } cases[] = {
        // The gap from 0.4 s, heard about 10 ms later: 5 ms of waiting, 30 ms of gliding.
        { "hits", Signals::gated (noise, rate, hits), 0.435, 0.5 },
        { "held notes", Signals::heldNotes (int (2.0 * rate), rate), 0.83, 0.835 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.material);
        TimeShiftStage stage;
        stage.prepare (rate, maxShift);
        auto y = c.x;
        int settledAt = -1;

        {
            Testing::AllocationGuard guard;

            for (int start = 0; start < int (y.size()); start += 16)
            {
                if (start == changeAt)
                    stage.setTarget (moved, false);

                float* channel = y.data() + start;
                stage.process (&channel, 1, 16);

                if (settledAt < 0 && start >= changeAt && !stage.isChanging())
                    settledAt = start + 16;
            }

            EXPECT_EQ (guard.allocations(), 0u);
        }

        ASSERT_GT (settledAt, 0);
        EXPECT_GE (settledAt, int (c.settledFrom * rate));
        EXPECT_LT (settledAt, int (c.settledBefore * rate));

        const auto before = offline (c.x, stage.baseDelay(), false);
        const auto after = offline (c.x, stage.baseDelay() - moved, false);
        float largestOwnStep = 0.0f, largestOutputStep = 0.0f;

        for (size_t i = 1; i < c.x.size(); ++i)
        {
            largestOwnStep =
                std::max ({ largestOwnStep, std::abs (before[i] - before[i - 1]), std::abs (after[i] - after[i - 1]) });
            largestOutputStep = std::max (largestOutputStep, std::abs (y[i] - y[i - 1]));
        }

        EXPECT_LE (largestOutputStep, largestOwnStep);
        EXPECT_TRUE (std::equal (y.begin() + settledAt, y.end(), after.begin() + settledAt));
    }
}
} // namespace Tavo

namespace Tavo
{
// A shift asked for while another glides in queues behind it and takes over
// where that glide ends, at the same sample whatever the host's blocks: an
// offline render is the same at every block size.
TEST (TimeShiftStage, AQueuedShiftTakesOverAtTheSameSampleWhateverTheBlocks)
{
    struct Case
    {
        double rate;
        int firstAt, secondAt; // samples
    };

    const Case cases[] = {
        // The first glides in from about 5 ms (the silence before the track
        // is quiet), for 30 ms.
        { Testing::rate, 0, int (0.02 * Testing::rate) },
        // Asked for in the noise, it waits half a second, then glides from
        // the very start of a chunk; at 8 kHz a glide is shorter than one.
        { 8000.0, 100, 4200 },
    };

    for (const auto& c : cases)
    {
        // Never quiet again: a change waits the longest.
        const auto x = Testing::Signals::whiteNoise (int (1.2 * c.rate), 8);
        std::vector<std::vector<float>> outputs;

        for (const auto blockSize : { 1, 37, 256, 1000 })
        {
            TimeShiftStage stage;
            stage.prepare (c.rate, maxShift);
            auto y = x;

            for (int start = 0; start < int (y.size());)
            {
                if (start == c.firstAt)
                    stage.setTarget (3.25, false);

                if (start == c.secondAt)
                    stage.setTarget (-2.5, true);

                auto end = std::min (int (y.size()), start + blockSize);

                for (const auto at : { c.firstAt, c.secondAt })
                    if (start < at)
                        end = std::min (end, at);

                float* channel = y.data() + start;
                stage.process (&channel, 1, end - start);
                start = end;
            }

            outputs.push_back (y);
        }

        for (size_t k = 1; k < outputs.size(); ++k)
            EXPECT_TRUE (outputs[k] == outputs.front()) << c.rate << " Hz, block size case " << k;
    }
}
} // namespace Tavo
