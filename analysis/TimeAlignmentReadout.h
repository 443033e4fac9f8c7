#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace Tavo
{
/** What the live time alignment does with one track, as its editor shows it.
    Plain values and a fixed text, so the display that carries it copies
    without allocating. */
struct TimeAlignmentReadout
{
    enum class State : std::int32_t
    {
        off,               // the switch is off
        ungrouped,         // group 0 or a group switched off: never moved
        alone,             // the only track of its group
        choosingReference, // the group listens before it picks its reference
        reference,         // the group's reference: stays put
        measuring,         // nothing measured yet
        moved,             // a delay (and maybe a polarity) is in force
        notMoved           // measured, but a gate or the band check refuses it
    };

    State state = State::off;
    float samples = 0.0f;  // the arrival delay taken away (moved) or last measured (not moved)
    bool inverted = false; // the polarity turned, when moved
    std::int32_t referenceInstance = -1;
    std::array<char, 48> reason{}; // why not moved, in a few words

    void setReason (std::string_view text)
    {
        const auto length = std::min (text.size(), reason.size() - 1);
        std::memcpy (reason.data(), text.data(), length);
        reason[length] = '\0';
    }
};
} // namespace Tavo
