#include "BlockWorkers.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The analysis's runs, made due once per round as the aligner does: each
// runs once, one at a time, and waitForSerial() returns only once the runs
// it asks for have ended, on any number of threads.
TEST (BlockWorkers, SerialRunsGoOneAtATimeBesideTheRounds)
{
    for (const int threads : { 1, 2, 4 })
    {
        std::atomic<int> ended{ 0 }, running{ 0 }, overlaps{ 0 };
        BlockWorkers workers (threads,
                              [&]
                              {
                                  if (running.fetch_add (1) != 0)
                                      overlaps.fetch_add (1);

                                  volatile int spin = 0;
                                  for (int i = 0; i < 2000; ++i)
                                      spin = spin + i;

                                  running.fetch_sub (1);
                                  ended.fetch_add (1);
                              });

        for (int round = 0; round < 1000; ++round)
        {
            const auto needed = std::max (0, round - 3);
            workers.waitForSerial (needed);
            ASSERT_GE (ended.load(), needed) << threads << " threads, round " << round;

            workers.forEach (5, [] (int) {});
            workers.serialDue();
        }

        workers.finishSerial();
        EXPECT_EQ (ended.load(), 1000) << threads << " threads";
        EXPECT_EQ (overlaps.load(), 0) << threads << " threads";
    }
}

TEST (BlockWorkers, AFailedSerialRunIsReportedAndNoLaterOneStarts)
{
    for (const int threads : { 1, 2 })
    {
        std::atomic<int> started{ 0 };
        BlockWorkers workers (threads,
                              [&]
                              {
                                  if (started.fetch_add (1) == 2)
                                      throw std::runtime_error ("run 3");
                              });

        for (int run = 0; run < 6; ++run)
            workers.serialDue();

        EXPECT_THROW (workers.finishSerial(), std::runtime_error) << threads << " threads";
        EXPECT_EQ (started.load(), 3) << threads << " threads";
        EXPECT_THROW (workers.waitForSerial (1), std::runtime_error);
    }
}
} // namespace Tavo::Align
