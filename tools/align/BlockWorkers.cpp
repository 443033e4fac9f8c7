#include "BlockWorkers.h"

#include <algorithm>
#include <utility>

namespace Tavo::Align
{
BlockWorkers::BlockWorkers (int threads)
{
    for (int t = 1; t < std::max (1, threads); ++t)
        crew.emplace_back ([this] { work(); });
}

BlockWorkers::~BlockWorkers()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    started.notify_all();

    for (auto& thread : crew)
        thread.join();
}

int BlockWorkers::machineThreads()
{
    return std::max (1, int (std::thread::hardware_concurrency()));
}

void BlockWorkers::forEach (int count, const std::function<void (int)>& job)
{
    if (count <= 0)
        return;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        current = &job;
        total = count;
        next = 0;
        unfinished = count;
        firstError = nullptr;
        ++generation;
    }
    started.notify_all();

    takeIndices();

    std::unique_lock<std::mutex> lock (mutex);
    finished.wait (lock, [this] { return unfinished == 0; });
    current = nullptr;

    if (firstError)
        std::rethrow_exception (std::exchange (firstError, nullptr));
}

void BlockWorkers::work()
{
    long seen = 0;

    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock (mutex);
            started.wait (lock, [&] { return stopping || generation != seen; });

            if (stopping)
                return;

            seen = generation;
        }

        takeIndices();
    }
}

void BlockWorkers::takeIndices()
{
    for (;;)
    {
        int index;
        const std::function<void (int)>* job;

        {
            const std::lock_guard<std::mutex> lock (mutex);

            if (current == nullptr || next >= total)
                return;

            index = next++;
            job = current;
        }

        std::exception_ptr error;

        try
        {
            (*job) (index);
        }
        catch (...)
        {
            error = std::current_exception();
        }

        bool last;
        {
            const std::lock_guard<std::mutex> lock (mutex);

            if (error && !firstError)
                firstError = error;

            last = --unfinished == 0;
        }

        if (last)
            finished.notify_all();
    }
}
} // namespace Tavo::Align
