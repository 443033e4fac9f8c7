#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace Tavo::Testing
{
/** Ends the test process with a message when the scope it guards has not
    finished by a deadline far above what any run needs: for steps whose
    fault is to hang (waiting on a network peer that never answers), so the
    test fails with a reason instead of at the runner's time-out. It measures
    nothing; a step that finishes in time passes however long it took. */
class Watchdog
{
public:
    Watchdog (std::string whatIsAwaited, std::chrono::seconds deadline)
        : awaited (std::move (whatIsAwaited))
        , guard (
              [this, deadline]
              {
                  std::unique_lock lock (mutex);

                  if (!finishedSignal.wait_for (lock, deadline, [this] { return finished; }))
                  {
                      std::fprintf (stderr, "Watchdog: %s did not finish within %lld s\n", awaited.c_str(),
                                    static_cast<long long> (deadline.count()));
                      std::_Exit (1);
                  }
              })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard lock (mutex);
            finished = true;
        }

        finishedSignal.notify_one();
        guard.join();
    }

private:
    std::string awaited;
    std::mutex mutex;
    std::condition_variable finishedSignal;
    bool finished = false;
    std::thread guard;
};
} // namespace Tavo::Testing
