#include "editor/TrackColour.h"

namespace Tavo
{
juce::Colour trackColour (int n)
{
    // Bit 3 chooses the saturation; the other bits, reversed, the hue.
    auto m = static_cast<unsigned> (((n >> 1) & ~7) + (n % 8));
    float hue = 0.0f, digit = 0.5f;

    for (; m != 0; m >>= 1, digit *= 0.5f)
        if ((m & 1u) != 0)
            hue += digit;

    const auto saturation = (n & 8) != 0 ? 0.6f : 1.0f;
    return juce::Colour (hue, saturation, 0.9f, 1.0f);
}
} // namespace Tavo
