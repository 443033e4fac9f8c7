#pragma once

#include <cstddef>

namespace Tavo::Testing
{
/** Counts the locks the current thread takes while it exists: every pthread
    mutex (std::mutex, JUCE's critical sections, condition variables' waits)
    and reader-writer lock (std::shared_mutex). The test binary puts its own
    pthread lock functions in front of the system's to count them. Spin locks
    and atomics are not locks here. */
class LockCounter
{
public:
    LockCounter();
    ~LockCounter();

    std::size_t locks() const;

private:
    std::size_t countAtStart;
    bool wasCounting;
};
} // namespace Tavo::Testing
