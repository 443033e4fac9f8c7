#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

namespace Tavo
{
/** The time shift the master asks of one track, and the timeline position
    from which it applies: one atomic word, so the audio thread reads it
    whole without waiting. A newer request replaces one not yet taken. The
    shift travels in 1/1024 samples, the steps the shift's filters have. */
class TimeShiftSlot
{
public:
    struct Request
    {
        std::int32_t position = 0; // timeline position of the input from which it applies
        double samples = 0.0;      // positive: the track moves earlier
        bool inverted = false;
    };

    static constexpr int stepsPerSample = 1024;

    /** Master thread. */
    void publish (const Request& request)
    {
        const auto steps = static_cast<std::int64_t> (std::lround (request.samples * stepsPerSample));
        const auto field = static_cast<std::uint64_t> (steps) & shiftMask;
        word.store ((std::uint64_t (std::uint32_t (request.position)) << 32) | (field << 2)
                        | (request.inverted ? 2u : 0u) | 1u,
                    std::memory_order_release);
    }

    /** Audio thread: the latest request, if any was made since the last
        prepare; `stamp` tells requests apart (0: none). */
    bool read (Request& request, std::uint64_t& stamp) const
    {
        stamp = word.load (std::memory_order_acquire);

        if ((stamp & 1u) == 0)
            return false;

        auto field = static_cast<std::int64_t> ((stamp >> 2) & shiftMask);

        if ((field & signBit) != 0)
            field -= std::int64_t (shiftMask) + 1; // back to negative

        request.position = static_cast<std::int32_t> (std::uint32_t (stamp >> 32));
        request.samples = double (field) / stepsPerSample;
        request.inverted = (stamp & 2u) != 0;
        return true;
    }

    /** No request: prepare time, or the switch turned off. */
    void clear() { word.store (0, std::memory_order_release); }

private:
    // 30 bits of shift: +-2^29 steps, half a million samples either way.
    static constexpr std::uint64_t shiftMask = (std::uint64_t (1) << 30) - 1;
    static constexpr std::int64_t signBit = std::int64_t (1) << 29;

    std::atomic<std::uint64_t> word{ 0 };
};
} // namespace Tavo
