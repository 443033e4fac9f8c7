/*
 * Feeds rendered blocks to an analysis callback, inline or on one worker thread. The queue is just
 * two counters: rendered minus analysed is the number of blocks pending. One mutex guards the
 * state shared with the worker, and one condition variable wakes both the worker and waiting
 * callers.
 */
#include "AnalysisAlongside.h"

#include <utility>

namespace Tavo::Align
{
AnalysisAlongside::AnalysisAlongside (std::function<void()> analyseBlock, bool onItsOwnThread)
    : analyse (std::move (analyseBlock))
{
    if (onItsOwnThread)
        thread = std::thread ([this] { run(); });
}

AnalysisAlongside::~AnalysisAlongside()
{
    stop();
}

void AnalysisAlongside::blockRendered()
{
    if (!thread.joinable())
    {
        // A throw here reaches the caller directly and leaves both counters unchanged.
        analyse();
        ++rendered;
        ++analysed;
        return;
    }

    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++rendered;
    }
    changed.notify_all();
}

void AnalysisAlongside::waitUntilAnalysed (int blocks)
{
    std::unique_lock<std::mutex> lock (mutex);
    // With 3 blocks rendered and 2 analysed, waiting for 2 returns at once and waiting for 3
    // blocks; an error ends either wait.
    changed.wait (lock, [&] { return analysed >= blocks || error != nullptr; });

    if (error)
        std::rethrow_exception (error);
}

void AnalysisAlongside::finish()
{
    int all;
    {
        const std::lock_guard<std::mutex> lock (mutex);
        all = rendered;
    }

    // Rethrows before stop() is reached, which leaves the join to the destructor.
    waitUntilAnalysed (all);
    stop();
}

void AnalysisAlongside::stop()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    changed.notify_all();

    // Not joinable when inline or already joined, so the destructor can follow finish().
    if (thread.joinable())
        thread.join();
}

void AnalysisAlongside::run()
{
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock (mutex);
            changed.wait (lock, [&] { return analysed < rendered || stopping; });

            // Stopping still finishes what was rendered, unless it failed.
            if (analysed == rendered || error != nullptr)
                return;
        }

        try
        {
            // Runs unlocked, so blockRendered() can count further blocks meanwhile.
            analyse();
        }
        catch (...)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            error = std::current_exception();
        }

        {
            const std::lock_guard<std::mutex> lock (mutex);
            ++analysed;
        }
        changed.notify_all();
    }
}
} // namespace Tavo::Align
