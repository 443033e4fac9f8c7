#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>

namespace Tavo
{
/** The lock that guards one instance's model: a recursive critical section
    that tests can watch. A thread that marks itself watched (a test's audio
    thread) has every acquisition counted, so a test can prove that such a
    thread never takes the lock, however the race turns out.

    Never taken on the audio thread. */
class ModelLock
{
public:
    void enter() const noexcept
    {
        noteAcquisition();
        lock.enter();
    }

    void exit() const noexcept { lock.exit(); }

    using ScopedLockType = juce::GenericScopedLock<ModelLock>;

    /** While one exists, acquisitions by its thread are counted. Tests only. */
    class WatchThisThread
    {
    public:
        WatchThisThread() noexcept { watched() = true; }
        ~WatchThisThread() { watched() = false; }
    };

    /** Acquisitions made so far by watched threads, in the whole process. */
    static std::size_t acquisitionsOnWatchedThreads() noexcept { return watchedAcquisitions().load(); }

private:
    static void noteAcquisition() noexcept
    {
        if (watched())
            watchedAcquisitions().fetch_add (1, std::memory_order_relaxed);
    }

    static bool& watched() noexcept
    {
        static thread_local bool isWatched = false;
        return isWatched;
    }

    static std::atomic<std::size_t>& watchedAcquisitions() noexcept
    {
        static std::atomic<std::size_t> count{ 0 };
        return count;
    }

    juce::CriticalSection lock;
};

using ScopedModelLock = ModelLock::ScopedLockType;
} // namespace Tavo
