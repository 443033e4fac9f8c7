#include "AnalysisFixture.h"

namespace Tavo::Testing
{
namespace
{
    // A master held up while the audio threads go on can find the window it
    // has just read written over by the capture that came round the ring, or
    // by a stream started over: what it read is then no longer the window,
    // and it must not publish angles solved from it.
    using CaptureLap = AnalysisFixture;

    TEST_F (CaptureLap, AWindowWrittenOverWhileReadPublishesNothing)
    {
        auto& first = addTrack();
        auto& inverted = addTrack();
        exchange();
        writeTurned (first, 0.0);
        writeTurned (inverted, M_PI);

        const auto capacity = std::int32_t (first.link().captureRings[0].capacity());
        const auto block = first.link().getLargestBlock();
        ASSERT_GT (block, 0);

        struct Case
        {
            const char* what;
            std::int32_t captureEnd; // as the audio thread left it while the window was read
            bool holds;
            bool startedOver = false; // a jump back or a new prepare while the window was read
        };

        const Case cases[] = {
            { "just captured", hop, true },
            { "a whole ring ahead, less a block that may be in flight", capacity - block, true },
            { "one sample further: the block in flight may reach the window", capacity - block + 1, false },
            { "lapped", capacity + hop, false },
            { "started over at the same position", hop, false, true },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);

            for (auto* track : { &first, &inverted })
            {
                track->link().phaseResults.publish (-hop, 0.0f, 0.0f);
                track->link().processedEnd.store (c.captureEnd);
            }

            EXPECT_EQ (analyse (c.startedOver), c.holds);

            for (auto* track : { &first, &inverted })
                EXPECT_EQ (track->link().phaseResults.newest().position != -hop, c.holds);

            // Where it holds, the inverted copy is turned towards the other.
            if (c.holds)
                EXPECT_GT (std::abs (std::remainder (degrees (inverted) - degrees (first), 360.0)), 120.0);
        }
    }
} // namespace
} // namespace Tavo::Testing
