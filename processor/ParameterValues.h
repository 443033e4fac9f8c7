#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace Tavo
{
/** The host parameters' plain values as the host and the audio thread see
    them, readable and writable from any thread without a lock, so host
    automation on the audio thread never waits for the model's lock.

    Each value carries a count of its writes. The model lands a write later,
    off the audio thread (takeWrite, under the model lock), and shows its own
    value back only where no newer write is waiting (show), so neither side
    undoes the other. */
class ParameterValues
{
public:
    static constexpr int capacity = 8;

    /** Any thread. */
    float read (int index) const { return valueOf (slots[size_t (index)].load (std::memory_order_acquire)); }

    /** Any thread, lock-free: the new value, marked for the model. */
    void write (int index, float value)
    {
        auto& slot = slots[size_t (index)];
        auto current = slot.load (std::memory_order_relaxed);

        while (!slot.compare_exchange_weak (current, pack (value, countOf (current) + 1), std::memory_order_acq_rel,
                                            std::memory_order_relaxed))
        {
        }
    }

    /** Model lock held: the value of a write the model has not landed yet. */
    bool takeWrite (int index, float& value)
    {
        const auto current = slots[size_t (index)].load (std::memory_order_acquire);

        if (countOf (current) == landed[size_t (index)])
            return false;

        landed[size_t (index)] = countOf (current);
        value = valueOf (current);
        return true;
    }

    /** Model lock held: shows the model's value, unless a write came in that
        the model has not landed yet. */
    void show (int index, float modelValue)
    {
        auto& slot = slots[size_t (index)];
        auto current = slot.load (std::memory_order_acquire);

        if (countOf (current) != landed[size_t (index)])
            return;

        // Fails when a write slips in meanwhile: that write then stands.
        slot.compare_exchange_strong (current, pack (modelValue, countOf (current)), std::memory_order_acq_rel,
                                      std::memory_order_relaxed);
    }

    /** Model lock held: forgets writes not landed yet (a loaded state wins). */
    void discardWrites()
    {
        for (size_t i = 0; i < slots.size(); ++i)
            landed[i] = countOf (slots[i].load (std::memory_order_acquire));
    }

private:
    static std::uint64_t pack (float value, std::uint32_t count)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return (std::uint64_t (count) << 32) | bits;
    }

    static float valueOf (std::uint64_t packed)
    {
        const auto bits = static_cast<std::uint32_t> (packed);
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    static std::uint32_t countOf (std::uint64_t packed) { return static_cast<std::uint32_t> (packed >> 32); }

    std::array<std::atomic<std::uint64_t>, capacity> slots{};
    std::array<std::uint32_t, capacity> landed{}; // guarded by the model lock
};
} // namespace Tavo
