/*
 * Paints the graph's small shapes, its caption strip and the two views' overlays, each into a new
 * transparent ARGB image returned by value. The functions keep no state between calls, so they can
 * run in any order. The phase overlay has a fixed-size cross around the middle of the given area,
 * while the frequency overlay scales its rows and columns with that area.
 */
#include "editor/GraphImages.h"

#include "editor/GraphGeometry.h"

namespace Tavo::GraphImages
{
namespace
{
    juce::Font scaleFont (float height)
    {
        return juce::Font ("Helvetica", height, juce::Font::plain);
    }
} // namespace

juce::Image dot()
{
    juce::Image image (juce::Image::ARGB, 16, 16, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.fillEllipse (0.0f, 0.0f, 16.0f, 16.0f);
    return image;
}

juce::Image ring()
{
    // Drawn at less than half this size: the stroke becomes about 1.5 pixels.
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    // The stroke straddles the outline, so its outer edge lies at 2.5 - 1.75 = 0.75, just inside
    // the picture; a pen wider than 5 would be cut off at the sides.
    g.drawEllipse (2.5f, 2.5f, 27.0f, 27.0f, 3.5f);
    return image;
}

juce::Image caption (const juce::Image& captionArt)
{
    juce::Image image (juce::Image::ARGB, captionWidth, captionHeight, true);
    juce::Graphics g (image);
    // Invalid art leaves the strip transparent but still full-sized. Art 90 pixels wide lands at x
    // = 128 - 90 = 38.
    if (captionArt.isValid())
        g.drawImageAt (captionArt, captionWidth - captionArt.getWidth(), 0);
    return image;
}

juce::Image phaseOverlay (int width, int height)
{
    // A width or height of 0 or less still gives a valid image of one pixel.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    const auto cx = float (width) / 2.0f, cy = float (height) / 2.0f;

    g.setColour (juce::Colour ((juce::uint8) 255, (juce::uint8) 255, (juce::uint8) 255, (juce::uint8) 30));
    g.drawLine (cx - 139.0f, cy, cx + 139.0f, cy, 1.0f);
    g.drawLine (cx, cy - 86.0f, cx, cy + 86.0f, 1.0f);

    g.setColour (juce::Colour ((juce::uint8) 153, (juce::uint8) 153, (juce::uint8) 153, (juce::uint8) 70));
    g.setFont (scaleFont (10.5f));
    g.drawText ("0", 0, 0, width, int (cy - 86.0f - 2.0f), juce::Justification::centredBottom, false);
    g.drawText ("180", 0, int (cy + 86.0f) + 4, width, 20, juce::Justification::centredTop, false);
    return image;
}

juce::Image frequencyOverlay (int width, int height)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    const auto column = float (width) / 29.5f;

    // The scale: -1 at the bottom to 1 at the top, value y at row (0.5 - 0.4 y) h.
    g.setColour (juce::Colour (0xffcccccc));
    g.setFont (scaleFont (11.0f));
    for (int v = -10; v <= 10; v += 2)
    {
        const auto text = v == -10  ? juce::String ("-1")
                          : v == 0  ? juce::String ("0")
                          : v == 10 ? juce::String ("1")
                                    : (v < 0 ? "-." : ".") + juce::String (std::abs (v));
        // The end labels move 5 pixels inwards to stay clear of the edges. At height 267, "1" has
        // its baseline at 27 + 5 + 4 = 36 and "-1" at 240 - 5 + 4 = 239.
        const auto offset = v == -10 ? -5 : v == 10 ? 5 : 0;
        const auto baseline = int (std::floor ((0.5 - 0.1 * v * double (0.4f)) * height + 0.5)) + offset + 4;
        g.drawSingleLineText (text, int (column), baseline, juce::Justification::right);
    }

    // The bands' labels, running upwards from near the bottom of each column.
    g.setColour (juce::Colour (0xffa2c7d4));
    g.setFont (scaleFont (13.0f));
    // After this quarter turn a point (x, y) lands at (y, -x), so the negative x below counts up
    // from the bottom. The upright scale has to be drawn before it.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi));
    const auto labels = bandLabels();
    for (int i = 0; i < int (labels.size()); ++i)
    {
        // Label i is centred i + 2 columns from the left: the first at 2, the 28th at 29 of the
        // 29.5 columns.
        const auto centre = int (std::floor (float (float (i + 1.5) * column) + 0.5f * column + 0.5f));
        g.drawSingleLineText (labels[size_t (i)], int (4.0f - 0.9f * float (height)), centre + 4,
                              juce::Justification::left);
    }
    return image;
}
} // namespace Tavo::GraphImages
