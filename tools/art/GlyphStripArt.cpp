/*
 * Renders the characters of glyphOrder side by side into one strip, with a red column between
 * neighbours. It first shrinks the font until everything fits, then spreads the columns left over,
 * then paints from left to right. The widths and separators add up to exactly the strip's width.
 */
#include "Art.h"
#include "ArtKit.h"

namespace Tavo::Art
{
namespace
{
    // The strip stores no character codes: a glyph is known only by its place in this order.
    const juce::String glyphOrder = "-+.1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#";
    constexpr int stripWidth = 906, stripHeight = 19;
    const juce::Colour glyphColour{ 0xffa2c7d4 };
    const juce::Colour separator{ 0xffff0000 };

    int advanceOf (const juce::Font& font, juce::juce_wchar character)
    {
        // Rounded up, so a fraction of a pixel never makes a column too narrow for its glyph's
        // advance.
        return juce::roundToInt (std::ceil (font.getStringWidthFloat (juce::String::charToString (character))));
    }
} // namespace

juce::Image glyphStrip()
{
    // The largest size at which all glyphs and their separators fit the strip.
    auto font = Fonts::get().regular.withHeight (16.0f);
    const auto totalAt = [&] (const juce::Font& candidate)
    {
        // One separator fewer than glyphs: 65 for the 66 characters. Each glyph also gets one
        // empty column.
        int total = glyphOrder.length() - 1;
        for (auto character : glyphOrder)
            total += advanceOf (candidate, character) + 1;
        return total;
    };
    while (totalAt (font) > stripWidth)
        font = font.withHeight (font.getHeight() - 0.25f);

    // Spare columns widen the glyphs from the left, one each, so letters keep
    // even spacing; the last glyph runs to the right edge.
    std::vector<int> widths;
    for (auto character : glyphOrder)
        widths.push_back (advanceOf (font, character) + 1);
    // The index wraps before the last glyph: with 70 spare columns the first 65 glyphs get one
    // each and the first five a second.
    for (int spare = stripWidth - totalAt (font), i = 0; spare > 0; --spare, i = (i + 1) % int (widths.size() - 1))
        ++widths[size_t (i)];

    juce::Image strip (juce::Image::ARGB, stripWidth, stripHeight, true);
    juce::Graphics g (strip);
    g.setFont (font);
    int x = 0;

    for (int i = 0; i < glyphOrder.length(); ++i)
    {
        const auto width = i + 1 == glyphOrder.length() ? stripWidth - x : widths[size_t (i)];
        g.setColour (glyphColour);
        {
            // The clip keeps a glyph out of its neighbours' columns. It must end with this block:
            // clips only ever shrink, so the separator and the next glyph would otherwise be cut
            // away.
            juce::Graphics::ScopedSaveState clip (g);
            g.reduceClipRegion (x, 0, width, stripHeight);
            g.drawText (juce::String::charToString (glyphOrder[i]), x, 0, width, stripHeight - 1,
                        juce::Justification::centredLeft, false);
        }
        x += width;

        if (x < stripWidth)
        {
            g.setColour (separator);
            // x++ steps over the separator, so the next glyph starts right of it. None follows the
            // last glyph, where x has reached the strip's width.
            g.fillRect (x++, 0, 1, stripHeight);
        }
    }

    return strip;
}
} // namespace Tavo::Art
