#include "processor/SteppedValueEcho.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Tavo
{
namespace
{
    struct Write
    {
        float written, kept;
        bool playing;
        bool reported; // a report newly asked for
    };

    struct Sequence
    {
        const char* what;
        std::vector<Write> writes;
    };
} // namespace

// The host hears back the step kept once per write that lay between steps;
// not for writes it made on a step, not twice for one write handed over
// twice, and never while its transport plays.
TEST (SteppedValueEcho, AsksForOneReportPerWriteBetweenSteps)
{
    const auto nan = std::nanf ("");
    const Sequence sequences[] = {
        { "a write on a step", { { 31.0f, 31.0f, false, false } } },
        { "a write between steps, then the same write again",
          { { 30.72f, 31.0f, false, true }, { 30.72f, 31.0f, false, false } } },
        { "two different writes between steps", { { 30.72f, 31.0f, false, true }, { 19.2f, 19.0f, false, true } } },
        { "a write on a step in between forgets the last answer",
          { { 30.72f, 31.0f, false, true }, { 31.0f, 31.0f, false, false }, { 30.72f, 31.0f, false, true } } },
        { "while the transport plays, then stopped",
          { { 30.72f, 31.0f, true, false }, { 30.72f, 31.0f, false, true } } },
        { "not a number", { { nan, 0.0f, false, false } } },
    };

    for (const auto& sequence : sequences)
    {
        SteppedValueEcho echo;
        std::uint32_t asked = 0;

        for (const auto& write : sequence.writes)
        {
            echo.setTransportPlaying (write.playing);
            EXPECT_EQ (echo.noteWrite (2, write.written, write.kept), write.reported) << sequence.what;
            asked |= write.reported ? 1u << 2 : 0u;
        }

        EXPECT_EQ (echo.hasPending(), asked != 0) << sequence.what;
        EXPECT_EQ (echo.takePending(), asked) << sequence.what;
        EXPECT_FALSE (echo.hasPending()) << sequence.what;
    }
}
} // namespace Tavo
