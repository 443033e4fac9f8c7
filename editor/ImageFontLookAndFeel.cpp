/*
 * Cuts a glyph strip into images indexed by character code, then draws label text by placing those
 * images side by side. The constructor fills the table once and drawing only reads it.
 * Left-aligned text runs forwards from its start, right-aligned text backwards from its end.
 */
#include "editor/ImageFontLookAndFeel.h"

#include <cstring>

namespace Tavo
{
namespace
{
    constexpr int spaceWidth = 5;
    const juce::Colour separator{ 0xffff0000 };
} // namespace

ImageFontLookAndFeel::ImageFontLookAndFeel (const juce::Image& strip)
{
    if (strip.isNull())
        return;

    const auto stripWidth = strip.getWidth();
    int start = 0;

    for (const char* c = glyphOrder; *c != 0; ++c)
    {
        // With red at columns 6 and 9, "-" takes columns 0 to 5, "+" takes 7 and 8, and the next
        // glyph starts at 10. Once the strip is used up, `end` stays at `start` and the remaining
        // characters keep invalid images.
        int end = start;
        while (end < stripWidth && strip.getPixelAt (end, 0).getARGB() != separator.getARGB())
            ++end;

        if (end > start)
            glyphImages[static_cast<size_t> (*c)] =
                strip.getClippedImage ({ start, 0, end - start, strip.getHeight() });

        start = end + 1;
    }
}

const juce::Image& ImageFontLookAndFeel::glyphFor (juce::juce_wchar character) const
{
    static const juce::Image none;
    return character >= 0 && character < 128 ? glyphImages[static_cast<size_t> (character)] : none;
}

void ImageFontLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // During editing the label's text editor shows the text, so drawing here would double it.
    if (label.isBeingEdited())
        return;

    // Only the plain `right` flag counts; `centredRight` carries a vertical flag too and is drawn
    // from the left.
    const auto right = label.getJustificationType().getFlags() == juce::Justification::right;
    auto x = glyphOffsetX == -1 ? (right ? label.getWidth() : 0) : glyphOffsetX;
    const auto y = glyphOffsetY;
    const auto text = label.getText();

    const auto place = [&] (juce::juce_wchar character)
    {
        if (character == ' ')
        {
            x += right ? -spaceWidth : spaceWidth;
            return;
        }

        if (character >= 128)
            return;

        const auto& glyph = glyphFor (character);
        const auto width = glyph.isValid() ? glyph.getWidth() : 0;

        // Going backwards, x is the right edge of the free space, so it moves before the glyph is
        // drawn; going forwards it moves afterwards.
        if (right)
            x -= width;

        if (glyph.isValid())
            g.drawImageAt (glyph, x, y);

        if (!right)
            x += width;
    };

    if (right)
    {
        for (auto p = text.getCharPointer().findTerminatingNull(); p != text.getCharPointer();)
            place (*--p);
    }
    else
    {
        for (auto p = text.getCharPointer(); !p.isEmpty();)
            place (p.getAndAdvance());

        // The glyphs beyond the label's right edge are clipped by the label itself.
    }
}
} // namespace Tavo
