#include "BlockWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace Tavo::Align
{
// Many short rounds back to back, as the aligner runs one per block: every
// index of every round runs exactly once, and each round has ended when
// forEach returns.
TEST (BlockWorkers, EveryIndexRunsOnceInEveryRound)
{
    for (const int threads : { 1, 2, 5 })
    {
        BlockWorkers workers (threads);
        EXPECT_EQ (workers.size(), threads);

        for (int round = 0; round < 2000; ++round)
        {
            const auto count = round % 9;
            std::vector<std::atomic<int>> runs (size_t (count + 1));
            workers.forEach (count, [&] (int i) { runs[size_t (i)].fetch_add (1); });

            for (int i = 0; i < count; ++i)
                ASSERT_EQ (runs[size_t (i)].load(), 1) << threads << " threads, round " << round << ", index " << i;
            ASSERT_EQ (runs[size_t (count)].load(), 0);
        }
    }
}

TEST (BlockWorkers, AFailingIndexIsReportedAfterTheOthersEnded)
{
    BlockWorkers workers (3);
    std::atomic<int> done{ 0 };

    const auto failOnThree = [&] (int i)
    {
        if (i == 3)
            throw std::runtime_error ("index 3");
        done.fetch_add (1);
    };

    EXPECT_THROW (workers.forEach (8, failOnThree), std::runtime_error);
    EXPECT_EQ (done.load(), 7);

    // The crew carries on with the next round.
    done = 0;
    workers.forEach (8, [&] (int) { done.fetch_add (1); });
    EXPECT_EQ (done.load(), 8);
}
} // namespace Tavo::Align
