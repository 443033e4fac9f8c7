#pragma once

#include "processor/ParameterValues.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Tavo
{
/** Which parameters must tell their host the step they kept. A host that
    writes a value between two steps of a stepped parameter keeps that value
    as its own copy until the plug-in reports the step back; the report goes
    out later, from the message thread.

    Reports are asked for sparingly, because a host hands a report on to the
    audio path like a user's edit:
    - a write the host hands over twice (a VST3 host does, to the controller
      and with a block) is answered once;
    - while the transport plays, nothing is reported, so that automation a
      host plays between steps is never fought over.

    Any thread, lock-free and allocation-free. */
class SteppedValueEcho
{
public:
    SteppedValueEcho()
    {
        for (auto& value : lastAnswered)
            value.store (std::numeric_limits<float>::quiet_NaN());
    }

    /** A write came in: what the host wrote and what the model keeps.
        True when a report was newly asked for. */
    bool noteWrite (int index, float written, float kept)
    {
        auto& answered = lastAnswered[size_t (index)];

        if (written == kept || std::isnan (written))
        {
            answered.store (std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
            return false;
        }

        if (playing.load (std::memory_order_relaxed) || answered.exchange (written) == written)
            return false;

        pending.fetch_or (1u << unsigned (index), std::memory_order_acq_rel);
        return true;
    }

    bool hasPending() const { return pending.load (std::memory_order_acquire) != 0; }

    /** The parameters to report, as a bit mask; the caller reports them. */
    std::uint32_t takePending() { return pending.exchange (0, std::memory_order_acq_rel); }

    /** Audio thread, each block. */
    void setTransportPlaying (bool isPlaying) { playing.store (isPlaying, std::memory_order_relaxed); }

private:
    std::array<std::atomic<float>, ParameterValues::capacity> lastAnswered;
    std::atomic<std::uint32_t> pending{ 0 };
    std::atomic<bool> playing{ false };
};
} // namespace Tavo
