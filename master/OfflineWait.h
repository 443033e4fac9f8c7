#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace Tavo
{
/** Where offline renders wait for the analysis: a block whose corrections
    are not yet published waits, on an event the master signals after every
    move of the analysis, until they are or a deadline passes; missed
    deadlines are counted. The master thread signals; hosts' render threads
    wait. */
class OfflineWait
{
public:
    /** Waits until `reached` holds or `stop` does, or the deadline passes;
        true when `reached` holds in the end. A miss is counted. */
    bool waitFor (const std::function<bool()>& reached, const std::function<bool()>& stop,
                  std::chrono::milliseconds deadline);

    /** Wakes every waiter to look again. Call after the analysis moved. */
    void signal();

    int getMissedDeadlines() const { return missedDeadlines.load(); }

private:
    std::mutex mutex;
    std::condition_variable moved;
    std::atomic<int> missedDeadlines{ 0 };
};
} // namespace Tavo
