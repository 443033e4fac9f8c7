/*
 * Draws the maker's logo, the about picture and the small status captions, each into a new image
 * that is returned to the caller. The emblem's measures are fractions of its radius, so one
 * routine serves the logo at 14 px and the about picture at 20 px. The about picture is painted
 * back to front, from the gradient to the emblem. Lettering goes through drawCaption, so a text
 * that is too wide throws instead of giving an image.
 */
#include "Art.h"
#include "ArtKit.h"

namespace Tavo::Art
{
namespace
{
    /** The maker's emblem: two waves that meet in phase inside a ring. */
    void drawEmblem (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour)
    {
        g.setColour (colour);
        g.drawEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre), radius * 0.14f);

        for (const auto phase : { 0.0f, 0.9f })
        {
            juce::Path wave;
            for (int i = 0; i <= 40; ++i)
            {
                // x runs from -0.72 to 0.72 radii, and fade is 1 in the middle and 0 at both ends,
                // so the phase offset of 0.9 vanishes there and the two waves meet. The ends lie
                // about 0.81 radii from the centre, clear of the ring.
                const auto x = -0.72f + 1.44f * float (i) / 40.0f;
                const auto fade = 1.0f - std::abs (x) / 0.72f;
                const auto y = std::sin (x * 2.0f * pi + phase * fade) * 0.38f;
                const auto point = centre + juce::Point<float> (x, y) * radius;
                i == 0 ? wave.startNewSubPath (point) : wave.lineTo (point);
            }
            g.strokePath (wave, juce::PathStrokeType (radius * 0.11f, juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::rounded));
        }
    }
} // namespace

juce::Image makerLogo (bool lit)
{
    juce::Image image (juce::Image::ARGB, 87, 53, true);
    juce::Graphics g (image);
    const auto colour = lit ? Palette::orangeText : Palette::captionDim;

    drawEmblem (g, { 43.5f, 19.0f }, 14.0f, colour);
    drawCaption (g, "BRELLIC", { 0.0f, 36.0f, 87.0f, 14.0f }, 11.5f, juce::Justification::centred, colour,
                 Fonts::get().bold, 0.25f);
    return image;
}

juce::Image aboutPicture()
{
    juce::Image image (juce::Image::RGB, 754, 377, true);
    juce::Graphics g (image);

    // Radial, with the second point fixing the radius at about 456 px: the two bottom corners just
    // reach the darkest colour.
    g.setGradientFill ({ juce::Colour (0xff24282c), 377.0f, 120.0f, juce::Colour (0xff0d0e10), 0.0f, 377.0f, true });
    g.fillAll();

    // Rings of a phase disc behind the text, and a ray every 30 degrees.
    const auto centre = juce::Point<float> (377.0f, 188.0f);
    for (int ring = 1; ring <= 6; ++ring)
    {
        const auto radius = float (ring) * 52.0f;
        g.setColour (Palette::blueText.withAlpha (0.055f));
        g.drawEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre), 1.0f);
    }
    for (int ray = 0; ray < 12; ++ray)
    {
        g.setColour (Palette::blueText.withAlpha (0.035f));
        g.drawLine (
            { pointAt (centre, 52.0f, float (ray) * pi / 6.0f), pointAt (centre, 420.0f, float (ray) * pi / 6.0f) });
    }

    // Along the bottom, waves that start apart and end in phase.
    for (int track = 0; track < 4; ++track)
    {
        juce::Path wave;
        for (int x = 0; x <= 754; x += 2)
        {
            // settle is 0 up to x = 120 and 1 from x = 540. Track 3 starts 3.9 radians ahead, is
            // still 1.95 ahead at x = 330, and from 540 on coincides with the others.
            const auto settle = juce::jlimit (0.0f, 1.0f, float (x - 120) / 420.0f);
            const auto phase = float (track) * 1.3f * (1.0f - settle);
            const auto y = 330.0f + std::sin (float (x) * 0.045f + phase) * 16.0f;
            x == 0 ? wave.startNewSubPath (float (x), y) : wave.lineTo (float (x), y);
        }
        // Indexed by track, so the loop must not run past these four entries.
        const juce::Colour colours[] = { Palette::orange, Palette::blue, Palette::blueText, Palette::orangeText };
        g.setColour (colours[track].withAlpha (0.35f));
        g.strokePath (wave, juce::PathStrokeType (1.6f));
    }

    drawEmblem (g, { 377.0f, 38.0f }, 20.0f, Palette::orangeText.withAlpha (0.85f));
    return image;
}

juce::Image statusCaption (const juce::String& text, int width)
{
    juce::Image image (juce::Image::ARGB, width, 9, true);
    juce::Graphics g (image);
    // The area overhangs the 9 px image by one pixel above and below, which keeps 10.5 px
    // lettering centred; whatever reaches past the image is cut off.
    drawCaption (g, text, { 0.0f, -1.0f, float (width), 11.0f }, 10.5f, juce::Justification::centred,
                 juce::Colour (0xffe0479e), Fonts::get().condensedBold, 0.06f);
    return image;
}
} // namespace Tavo::Art
