#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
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
    /** Waits until `reached()` or `stop()` holds, or the deadline passes;
        true when `reached()` holds in the end. A miss is counted. */
    template <typename Reached, typename Stop>
    bool waitFor (Reached reached, Stop stop, std::chrono::milliseconds deadline)
    {
        const auto until = std::chrono::steady_clock::now() + deadline;
        bool got = false;

        {
            std::unique_lock<std::mutex> lock (mutex);
            got = moved.wait_until (lock, until, [&] { return reached() || stop(); }) && reached();
        }

        if (!got)
            missedDeadlines.fetch_add (1);

        return got;
    }

    /** Wakes every waiter to look again. Call after the analysis moved. */
    void signal()
    {
        // Taken after the position moved, so a waiter that checked it under
        // the same mutex either saw the move or is waiting and gets woken.
        {
            const std::lock_guard<std::mutex> lock (mutex);
        }

        moved.notify_all();
    }

    int getMissedDeadlines() const { return missedDeadlines.load(); }

private:
    std::mutex mutex;
    std::condition_variable moved;
    std::atomic<int> missedDeadlines{ 0 };
};
} // namespace Tavo
