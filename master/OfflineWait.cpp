#include "master/OfflineWait.h"

namespace Tavo
{
bool OfflineWait::waitFor (const std::function<bool()>& reached, const std::function<bool()>& stop,
                           std::chrono::milliseconds deadline)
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

void OfflineWait::signal()
{
    // Taken after the position moved, so a waiter that checked it under the
    // same mutex either saw the move or is waiting and gets woken.
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }

    moved.notify_all();
}
} // namespace Tavo
