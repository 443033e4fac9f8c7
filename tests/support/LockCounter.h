#pragma once

#include <cstddef>

namespace Tavo::Testing
{
/** Counts the mutexes the current thread locks while it exists: every
    pthread mutex, which std::mutex, JUCE's critical sections and condition
    variables' waits all are. The test binary puts its own pthread_mutex_lock
    in front of the system's to count them. */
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
