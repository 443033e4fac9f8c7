#pragma once

#include <cstdint>

namespace Tavo
{
/** Timeline positions are 32-bit and wrap: sums and differences go through
    unsigned arithmetic, so they stay consistent across the wrap. */
inline std::int32_t timelineAdd (std::int32_t position, std::int64_t samples)
{
    return static_cast<std::int32_t> (static_cast<std::uint32_t> (position) + static_cast<std::uint32_t> (samples));
}

/** How far `to` lies after `from` (negative: before). */
inline std::int32_t timelineDistance (std::int32_t from, std::int32_t to)
{
    return static_cast<std::int32_t> (static_cast<std::uint32_t> (to) - static_cast<std::uint32_t> (from));
}
} // namespace Tavo
