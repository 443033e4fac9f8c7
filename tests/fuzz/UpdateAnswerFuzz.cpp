// Any bytes as the update endpoint's answer. A link comes only from an answer
// that begins with "UPDATE:" and is well-formed UTF-8 without a NUL, every
// such answer gives one, and the link is the rest of the answer, unchanged.
#include "FuzzSupport.h"

#include "services/CheckUpdatesThread.h"

#include <cstring>

namespace
{
// Well-formed UTF-8 as the Unicode standard defines it (its table 3-7): no
// overlong forms, no surrogates, nothing above U+10FFFF.
bool isWellFormedUtf8 (const std::uint8_t* p, std::size_t size)
{
    for (std::size_t i = 0; i < size;)
    {
        const auto lead = p[i];
        std::size_t length = 1;
        std::uint8_t low = 0x80, high = 0xBF; // the range of the second byte

        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        else
            return false;

        if (size - i < length)
            return false;

        for (std::size_t k = 1; k < length; ++k)
        {
            const auto byte = p[i + k];

            if (k == 1 ? (byte < low || byte > high) : (byte & 0xC0) != 0x80)
                return false;
        }

        i += length;
    }

    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace Tavo;

    constexpr char prefix[] = "UPDATE:";
    constexpr auto prefixLength = sizeof (prefix) - 1;

    const bool positive = size >= prefixLength && std::memcmp (data, prefix, prefixLength) == 0
                          && std::memchr (data, 0, size) == nullptr && isWellFormedUtf8 (data, size);

    const auto link = updateLinkPath (juce::MemoryBlock (data, size));
    Fuzz::check (link.has_value() == positive, "a link comes from every positive answer and from nothing else");

    if (link.has_value())
    {
        const auto* text = link->toRawUTF8();
        const auto length = std::strlen (text);
        Fuzz::check (length == size - prefixLength && std::memcmp (text, data + prefixLength, length) == 0,
                     "the link is the rest of the answer, unchanged");
    }

    return 0;
}
