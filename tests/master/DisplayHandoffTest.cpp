/*
 * Runs the two handoffs between threads under load, each with one writer thread and readers that
 * poll until it sets a flag. The written values are built so that a mix of two writes shows: every
 * element of a frame is equal, and a view's text repeats its number. After the writer is joined, a
 * last read must give the last value written.
 */
#include "handoff/SnapshotCell.h"
#include "handoff/TwoReaderBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>

namespace Tavo
{
namespace
{
    struct Frame
    {
        std::array<int, 512> values{};
    };

    // What one reader saw: never a mix of two frames, never older than before.
    void readUntilDone (TwoReaderBuffer<Frame>& buffer, TwoReaderBuffer<Frame>::Reader reader,
                        const std::atomic<bool>& done)
    {
        // Matches the zeros of a buffer nothing was published to, so reading before the first
        // publish passes.
        int last = 0;

        while (!done.load())
        {
            const auto& frame = buffer.read (reader);
            const auto first = frame.values.front();

            // A failed ASSERT leaves only this function, so the test still goes on to join its
            // threads.
            for (auto v : frame.values)
                ASSERT_EQ (v, first);

            // Equal is allowed, because a reader may get the same frame again before the next
            // publish.
            ASSERT_GE (first, last);
            last = first;
        }
    }
} // namespace

TEST (DisplayHandoff, BothReadersAlwaysSeeOneWholeFrame)
{
    using Reader = TwoReaderBuffer<Frame>::Reader;
    auto buffer = std::make_unique<TwoReaderBuffer<Frame>>();
    EXPECT_EQ (buffer->read (Reader::messageThread).values[0], 0);

    std::atomic<bool> done{ false };
    std::thread writer (
        [&]
        {
            Frame frame;

            for (int n = 1; n <= 20000; ++n)
            {
                frame.values.fill (n);
                buffer->publish (frame);
            }

            done.store (true);
        });

    // Each Reader value is used by one thread at a time: this thread takes renderThread, the
    // test's own thread messageThread.
    std::thread renderThread ([&] { readUntilDone (*buffer, Reader::renderThread, done); });
    readUntilDone (*buffer, Reader::messageThread, done);

    writer.join();
    renderThread.join();
    // A reader can see done before it has read frame 20000, so the last frame is checked here,
    // after the joins.
    EXPECT_EQ (buffer->read (Reader::messageThread).values.front(), 20000);
    EXPECT_EQ (buffer->read (Reader::renderThread).values.front(), 20000);
}

TEST (DisplayHandoff, ASnapshotIsCopiedOnlyWhenItChangedAndAlwaysWhole)
{
    struct View
    {
        int group = 0;
        std::string description;
    };

    SnapshotCell<View> cell;
    View seen;
    std::uint64_t seenRevision = 0;
    EXPECT_TRUE (cell.readIfChanged (seen, seenRevision)); // a first read always copies
    EXPECT_FALSE (cell.readIfChanged (seen, seenRevision));

    cell.edit ([] (View&) { return false; }); // an edit that changes nothing
    EXPECT_FALSE (cell.readIfChanged (seen, seenRevision));

    std::atomic<bool> done{ false };
    std::thread writer (
        [&]
        {
            for (int n = 1; n <= 5000; ++n)
                cell.edit (
                    [n] (View& view)
                    {
                        // Both fields change in one edit, so group 7 beside "Group 6" would mean a
                        // torn copy.
                        view.group = n;
                        view.description = "Group " + std::to_string (n);
                        return true;
                    });

            done.store (true);
        });

    while (!done.load())
        if (cell.readIfChanged (seen, seenRevision))
            ASSERT_EQ (seen.description, "Group " + std::to_string (seen.group));

    writer.join();
    // Picks up edits made after the loop's last read. The result is ignored, since the loop may
    // already have copied number 5000.
    cell.readIfChanged (seen, seenRevision);
    EXPECT_EQ (seen.group, 5000);
}
} // namespace Tavo
