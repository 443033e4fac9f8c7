#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace Tavo
{
/** A small value that several threads read and a few write, with a change
    counter: readers copy it only when it changed since they last looked.
    Writers hold a spin lock only while they compare and copy the few fields;
    it is a leaf lock, never held while another is requested. Never used on
    the audio thread. */
template <typename Value>
class SnapshotCell
{
public:
    /** Writers: `edit` changes the value in place and returns whether it
        changed anything; only then does the counter move. */
    template <typename Edit>
    void edit (Edit&& editValue)
    {
        const juce::SpinLock::ScopedLockType lock (spinLock);

        if (editValue (value))
            revision.fetch_add (1, std::memory_order_release);
    }

    /** Readers: copies the value into `into` when it changed since `seen`,
        and returns whether it did. */
    bool readIfChanged (Value& into, std::uint64_t& seen) const
    {
        if (revision.load (std::memory_order_acquire) == seen)
            return false;

        const juce::SpinLock::ScopedLockType lock (spinLock);
        into = value;
        seen = revision.load (std::memory_order_relaxed);
        return true;
    }

    std::uint64_t getRevision() const { return revision.load (std::memory_order_acquire); }

private:
    mutable juce::SpinLock spinLock;
    Value value{};
    std::atomic<std::uint64_t> revision{ 1 }; // readers start from 0, so their first read copies
};

/** Assigns `source` to `target` when they differ; returns whether it did. */
template <typename Field>
bool assignIfDifferent (Field& target, const Field& source)
{
    if (target == source)
        return false;

    target = source;
    return true;
}
} // namespace Tavo
