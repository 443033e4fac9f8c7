#pragma once

#include <cstddef>

namespace Tavo
{
/** Whether bytes are well-formed UTF-8: no overlong forms, no surrogates,
    nothing beyond U+10FFFF, no sequence cut short. The framework's own check
    lets overlong forms through (an overlong NUL among them) and its decoders
    run past the end of malformed text, so text from outside the process is
    checked here before it reaches them. */
bool isWellFormedUtf8 (const void* data, std::size_t size);
} // namespace Tavo
