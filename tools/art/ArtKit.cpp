/*
 * Loads the lettering fonts and draws the parts that the art modules share: captions, knob wells,
 * ticks and inset boxes. The drawing helpers paint into the caller's Graphics and leave its colour
 * changed, and drawCaption its font too. A font that cannot be read and a caption that does not
 * fit both end in a std::runtime_error, so callers have no result to check.
 */
#include "ArtKit.h"

#include <stdexcept>

namespace Tavo::Art
{
namespace
{
    juce::Font loadFont (const char* fileName)
    {
        const auto file = juce::File (TAVO_ART_FONT_DIR).getChildFile (fileName);
        juce::MemoryBlock data;

        if (!file.loadFileAsData (data) || data.isEmpty())
            throw std::runtime_error ("cannot read the font " + file.getFullPathName().toStdString());

        return juce::Font (juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize()));
    }
} // namespace

const Fonts& Fonts::get()
{
    // Loaded once, on the first call, in the order of the struct's fields. If a load throws, the
    // next call tries again.
    static const Fonts fonts{ loadFont ("DejaVuSans.ttf"), loadFont ("DejaVuSans-Bold.ttf"),
                              loadFont ("DejaVuSansCondensed-Bold.ttf") };
    return fonts;
}

void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                  juce::Justification justification, juce::Colour colour, const juce::Font& font, float tracking)
{
    const auto lettering = font.withHeight (height).withExtraKerningFactor (tracking);

    // drawText drops the glyphs that do not fit: a caption too long for its
    // area stops the build instead of losing letters.
    if (lettering.getStringWidthFloat (text) > area.getWidth())
        throw std::runtime_error ("the caption \"" + text.toStdString() + "\" is wider than its area");

    g.setColour (colour);
    g.setFont (lettering);
    g.drawText (text, area, justification, false);
}

void drawKnobWell (juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    // For a 47 px knob the outer disc is 57 px and the well 54 px, so 3.5 px of well show around
    // the knob.
    const auto outer = juce::Rectangle<float> (diameter + 10.0f, diameter + 10.0f).withCentre (centre);
    g.setGradientFill (
        { Palette::edgeDark, outer.getX(), outer.getY(), Palette::edgeLight, outer.getX(), outer.getBottom(), false });
    g.fillEllipse (outer);
    g.setColour (Palette::well);
    g.fillEllipse (outer.reduced (1.5f));
}

void drawTicks (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float outerRadius, float startAngle,
                float endAngle, int count, juce::Colour colour)
{
    g.setColour (colour);

    for (int i = 0; i < count; ++i)
    {
        // A single tick skips the division by count - 1, which would be zero. Nine ticks over 270
        // degrees stand 33.75 degrees apart.
        const auto angle =
            count == 1 ? startAngle : startAngle + (endAngle - startAngle) * float (i) / float (count - 1);
        g.drawLine ({ pointAt (centre, innerRadius, angle), pointAt (centre, outerRadius, angle) }, 1.4f);
    }
}

void drawInsetBox (juce::Graphics& g, juce::Rectangle<float> box, float cornerSize)
{
    // Painted back to front: the light box peeks out below, the dark one above, and the last box
    // covers all but these edges.
    g.setColour (Palette::edgeLight.withAlpha (0.7f));
    g.fillRoundedRectangle (box.expanded (1.0f).translated (0.0f, 0.5f), cornerSize + 1.0f);
    g.setColour (Palette::edgeDark);
    g.fillRoundedRectangle (box.expanded (1.0f).translated (0.0f, -0.5f), cornerSize + 1.0f);
    g.setColour (juce::Colour (0xff121110));
    g.fillRoundedRectangle (box, cornerSize);
}

juce::Point<float> pointAt (juce::Point<float> centre, float radius, float angle)
{
    // y grows downwards in the image, hence the minus: angle 0 gives the point straight above the
    // centre, pi / 2 the one to its right.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}
} // namespace Tavo::Art
