/*
 * Shares work between the calling thread and a crew that sleeps on one mutex. forEach posts a
 * round of indices and helps with it, while serialDue posts runs that go one at a time. Both bump
 * the posted counter, which ends the crew's short spin; runIndex and runSerial bump ended for the
 * waiting callers. The jobs themselves run with the lock released, and their exceptions are stored
 * and rethrown in the caller.
 */
#include "BlockWorkers.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace Tavo::Align
{
BlockWorkers::BlockWorkers (int threads, std::function<void()> job)
    : serialJob (std::move (job))
{
    // Starts at 1 because the caller counts as a thread: 4 gives a crew of 3, and 1 or less gives
    // none.
    for (int t = 1; t < std::max (1, threads); ++t)
        crew.emplace_back ([this, t] { work (t == 1); });
}

BlockWorkers::~BlockWorkers()
{
    {
        // Set under the lock, so that a worker between testing its condition and falling asleep
        // cannot miss the notification.
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    workWaiting.notify_all();

    for (auto& thread : crew)
        thread.join();
}

int BlockWorkers::machineThreads()
{
    // The standard library may report 0 when the number is unknown.
    return std::max (1, int (std::thread::hardware_concurrency()));
}

void BlockWorkers::forEach (int count, const std::function<void (int)>& job)
{
    if (count <= 0)
        return;

    std::unique_lock<std::mutex> lock (mutex);
    // Only the address is kept; that suffices because forEach does not return before unfinished
    // reaches 0.
    current = &job;
    total = count;
    next = 0;
    unfinished = count;
    firstError = nullptr;
    posted.fetch_add (1, std::memory_order_relaxed);
    lock.unlock();
    workWaiting.notify_all();
    lock.lock();

    // The caller takes indices only: it must not sit in a long serial run
    // while the round it started waits for it.
    while (indexWaiting())
        runIndex (lock);

    if (unfinished != 0)
    {
        const auto seen = ended.load (std::memory_order_relaxed);
        lock.unlock();
        spinWhileUnchanged (ended, seen);
        lock.lock();
    }

    // The spin may have ended by timeout or through a serial run, so the count decides.
    roundEnded.wait (lock, [this] { return unfinished == 0; });
    current = nullptr;

    // Cleared as it is thrown, whereas serialError stays and blocks further runs.
    if (firstError)
        std::rethrow_exception (std::exchange (firstError, nullptr));
}

void BlockWorkers::serialDue()
{
    std::unique_lock<std::mutex> lock (mutex);
    ++serialDueCount;
    posted.fetch_add (1, std::memory_order_relaxed);

    if (crew.empty())
    {
        // An exception from this run is stored and surfaces in waitForSerial, not here.
        if (serialWaiting())
            runSerial (lock);

        return;
    }

    lock.unlock();
    workWaiting.notify_all(); // only the crew's first thread takes it
}

void BlockWorkers::waitForSerial (int runs)
{
    std::unique_lock<std::mutex> lock (mutex);

    while (serialEndedCount < runs && !serialError)
    {
        // A due run that nobody has started is quickest run here.
        if (serialWaiting())
        {
            runSerial (lock);
            continue;
        }

        const auto seen = ended.load (std::memory_order_relaxed);
        lock.unlock();
        spinWhileUnchanged (ended, seen);
        lock.lock();

        // Tested again because the lock was released during the spin; the loop itself handles
        // spurious wakeups.
        if (serialEndedCount < runs && !serialError && !serialWaiting())
            serialEnded.wait (lock);
    }

    if (serialError)
        std::rethrow_exception (serialError);
}

void BlockWorkers::finishSerial()
{
    int due;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        due = serialDueCount;
    }

    waitForSerial (due);
}

void BlockWorkers::work (bool runsSerial)
{
    std::unique_lock<std::mutex> lock (mutex);
    const auto serialFor = [&] { return runsSerial && serialWaiting(); };

    for (;;)
    {
        if (!stopping && !serialFor() && !indexWaiting())
        {
            // Read under the lock, so work posted after the unlock changes the counter and ends
            // the spin.
            const auto seen = posted.load (std::memory_order_relaxed);
            lock.unlock();
            spinWhileUnchanged (posted, seen);
            lock.lock();
        }

        workWaiting.wait (lock, [&] { return stopping || serialFor() || indexWaiting(); });

        if (stopping)
            return;

        // Serial runs first: the rendering can only run so far ahead of them.
        if (serialFor())
            runSerial (lock);
        else
            runIndex (lock);
    }
}

void BlockWorkers::spinWhileUnchanged (const std::atomic<unsigned>& counter, unsigned seen)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (100);

    // Relaxed order is enough: the counter is just a hint, and the shared state is read under the
    // mutex.
    while (counter.load (std::memory_order_relaxed) == seen && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

void BlockWorkers::runIndex (std::unique_lock<std::mutex>& lock)
{
    // Index and job are taken together under the lock, so no index is handed out twice.
    const auto index = next++;
    const auto* job = current;
    lock.unlock();

    std::exception_ptr error;

    try
    {
        (*job) (index);
    }
    catch (...)
    {
        error = std::current_exception();
    }

    lock.lock();

    if (error && !firstError)
        firstError = error;

    if (--unfinished == 0)
    {
        ended.fetch_add (1, std::memory_order_relaxed);
        roundEnded.notify_all();
    }
}

void BlockWorkers::runSerial (std::unique_lock<std::mutex>& lock)
{
    ++serialStarted;
    // Keeps serialWaiting() false while the lock is released, so no second run can overlap this
    // one.
    serialRunning = true;
    lock.unlock();

    std::exception_ptr error;

    try
    {
        if (serialJob)
            serialJob();
    }
    catch (...)
    {
        error = std::current_exception();
    }

    lock.lock();
    serialRunning = false;
    // A failed run counts as ended too.
    ++serialEndedCount;
    ended.fetch_add (1, std::memory_order_relaxed);

    if (error && !serialError)
        serialError = error;

    serialEnded.notify_all();
}
} // namespace Tavo::Align
