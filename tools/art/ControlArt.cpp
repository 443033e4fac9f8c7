/*
 * Draws the editor's movable and clickable parts: knob strips, the toggle switch, buttons, the
 * gear and two small marks. A knob strip stacks its frames downwards in one tall image, and
 * frameAngle turns a frame's index into the pointer angle for both strips. Each image starts
 * transparent and is painted back to front, so shadows come before bodies and bodies before
 * highlights. Several sizes have to agree with the panel art, which draws the surroundings of
 * these parts.
 */
#include "Art.h"
#include "ArtKit.h"

namespace Tavo::Art
{
namespace
{
    /** The pointer angle of frame `index` of `count`: -135 to +135 degrees. */
    float frameAngle (int index, int count)
    {
        // Dividing by count - 1 makes the last frame land exactly on +135 degrees; count must be
        // at least 2. With 256 frames a step is 270 / 255, about 1.06 degrees, and no frame points
        // exactly up: frames 127 and 128 lie about half a degree to either side.
        return -0.75f * pi + 1.5f * pi * float (index) / float (count - 1);
    }

    juce::Colour rimColour (Rim rim)
    {
        switch (rim)
        {
            case Rim::orange:
                return Palette::orange;
            case Rim::blue:
                return Palette::blue;
            case Rim::white:
                return Palette::white;
            case Rim::grey:
                break;
        }
        // Reached by Rim::grey, and by a value outside the enumeration.
        return Palette::grey;
    }

    void drawKnobFrame (juce::Graphics& g, juce::Rectangle<float> frame, float angle, Rim rim)
    {
        const auto centre = frame.getCentre();
        const auto colour = rimColour (rim);
        // All diameters derive from the frame's width: at 47 px the shadow is 45, the rim 42 and
        // the cap 33 px across.
        const auto size = frame.getWidth();

        // Drop shadow, coloured rim, then the dark cap with a light from above.
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillEllipse (juce::Rectangle<float> (size - 2.0f, size - 2.0f).withCentre (centre.translated (0.0f, 1.2f)));

        const auto rimArea = juce::Rectangle<float> (size - 5.0f, size - 5.0f).withCentre (centre);
        g.setGradientFill ({ colour.brighter (0.25f), rimArea.getX(), rimArea.getY(), colour.darker (0.6f),
                             rimArea.getX(), rimArea.getBottom(), false });
        g.fillEllipse (rimArea);

        const auto cap = rimArea.reduced (4.5f);
        g.setGradientFill ({ juce::Colour (0xff55524d), cap.getCentreX(), cap.getY(), juce::Colour (0xff1f1e1c),
                             cap.getCentreX(), cap.getBottom(), false });
        g.fillEllipse (cap);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawEllipse (cap, 0.8f);

        // A notch in the rim and a line on the cap, both at the pointer.
        const auto pointerColour = rim == Rim::grey ? juce::Colour (0xffa09c95) : juce::Colour (0xfff6f4ef);
        g.setColour (pointerColour);
        juce::Path pointer;
        pointer.startNewSubPath (pointAt (centre, 4.0f, angle));
        // For a 47 px frame the line runs from 4 to 15 px off the centre, inside the cap's radius
        // of 16.5.
        pointer.lineTo (pointAt (centre, cap.getWidth() * 0.5f - 1.5f, angle));
        g.strokePath (pointer,
                      juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        g.setColour (juce::Colours::black.withAlpha (0.75f));
        // The notch continues the line across the rim, from 17 to 20.7 px, in a dark colour that
        // stands out against the rim.
        g.drawLine ({ pointAt (centre, cap.getWidth() * 0.5f + 0.5f, angle),
                      pointAt (centre, rimArea.getWidth() * 0.5f - 0.3f, angle) },
                    2.0f);
    }
} // namespace

juce::Image knobStrip (Rim rim)
{
    constexpr int size = 47, frames = 256;
    juce::Image strip (juce::Image::ARGB, size, size * frames, true);
    juce::Graphics g (strip);

    // Frame i begins at y = i * 47, so frame 255 begins at 11985 and ends at the strip's height of
    // 12032.
    for (int i = 0; i < frames; ++i)
        drawKnobFrame (g, juce::Rectangle<float> (0.0f, float (i * size), float (size), float (size)),
                       frameAngle (i, frames), rim);

    return strip;
}

juce::Image lookaheadKnobStrip()
{
    constexpr int size = 42, frames = 128;
    juce::Image strip (juce::Image::ARGB, size, size * frames, true);
    juce::Graphics g (strip);

    for (int i = 0; i < frames; ++i)
    {
        // Only the pointer is painted; the knob's body belongs to settingsPanel, in a box of the
        // same 42 px. The pointer ends 14 px from the centre, within the body's radius of 18, so
        // it turns without leaving the body.
        const auto centre = juce::Point<float> (size * 0.5f, float (i * size) + size * 0.5f);
        const auto angle = frameAngle (i, frames);
        g.setColour (Palette::white);
        juce::Path pointer;
        pointer.startNewSubPath (pointAt (centre, 6.0f, angle));
        pointer.lineTo (pointAt (centre, 14.0f, angle));
        g.strokePath (pointer,
                      juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    return strip;
}

juce::Image toggleSwitch (bool on)
{
    juce::Image image (juce::Image::ARGB, 69, 71, true);
    juce::Graphics g (image);
    const auto centre = juce::Point<float> (34.5f, 35.5f);

    // Mounting plate and nut.
    const auto plate = juce::Rectangle<float> (30.0f, 46.0f).withCentre (centre);
    g.setGradientFill ({ juce::Colour (0xff4a4743), plate.getX(), plate.getY(), juce::Colour (0xff22211f),
                         plate.getRight(), plate.getBottom(), false });
    g.fillRoundedRectangle (plate, 5.0f);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawRoundedRectangle (plate, 5.0f, 1.0f);

    const auto nut = juce::Rectangle<float> (17.0f, 17.0f).withCentre (centre);
    g.setGradientFill ({ juce::Colour (0xffd8d6d1), nut.getX(), nut.getY(), juce::Colour (0xff6d6a64), nut.getRight(),
                         nut.getBottom(), false });
    g.fillEllipse (nut);
    g.setColour (juce::Colour (0xff151413));
    g.fillEllipse (nut.reduced (5.0f));

    // The lever: up when on, down when off, with a ball at its end.
    const auto direction = on ? -1.0f : 1.0f;
    // y grows downwards, so -1 lifts the tip to y = 14.5 when on and +1 lowers it to 56.5 when
    // off. The 11 px ball around it stays inside the image both ways.
    const auto tip = centre.translated (0.0f, direction * 21.0f);
    juce::Path lever;
    // The lever narrows from 6.4 px at the nut to 4.4 px at the tip. It is filled after the nut
    // and before the ball, so it seems to come out of the one and end in the other.
    lever.startNewSubPath (centre.translated (-3.2f, 0.0f));
    lever.lineTo (tip.translated (-2.2f, 0.0f));
    lever.lineTo (tip.translated (2.2f, 0.0f));
    lever.lineTo (centre.translated (3.2f, 0.0f));
    lever.closeSubPath();
    // Both points share y = 0, so the shading runs only from left to right and is the same for
    // both positions.
    g.setGradientFill (
        { juce::Colour (0xfff2f0eb), centre.x - 3.0f, 0.0f, juce::Colour (0xff8a8680), centre.x + 3.0f, 0.0f, false });
    g.fillPath (lever);

    const auto ball = juce::Rectangle<float> (11.0f, 11.0f).withCentre (tip);
    // A radial gradient starting near the upper left edge gives the ball its highlight.
    g.setGradientFill ({ juce::Colours::white, ball.getX() + 2.0f, ball.getY() + 2.0f, juce::Colour (0xff77736d),
                         ball.getRight(), ball.getBottom(), true });
    g.fillEllipse (ball);

    if (on)
    {
        // The lamp sits at y = 52.5, where the lever and ball lie when off; only the raised lever
        // leaves the spot free.
        g.setColour (Palette::orange.withAlpha (0.9f));
        g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre ({ centre.x, centre.y + 17.0f }));
    }

    return image;
}

juce::Image reportDot()
{
    juce::Image image (juce::Image::ARGB, 24, 24, true);
    juce::Graphics g (image);
    const auto dot = juce::Rectangle<float> (12.0f, 12.0f).withCentre ({ 12.0f, 12.0f });
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    // The halo is 18 px across and so stays just inside the 20 px rings that settingsPanel draws
    // in boxes of this image's size.
    g.fillEllipse (dot.expanded (3.0f));
    g.setColour (juce::Colours::white);
    g.fillEllipse (dot);
    return image;
}

juce::Image viewButton (const juce::String& name, bool lit, int width)
{
    juce::Image image (juce::Image::ARGB, width, 29, true);
    juce::Graphics g (image);
    // The body ends at y = 27 and its shadow at 28, within the 29 px image. The width must leave
    // room for the name: drawCaption throws if it is wider than width - 2.
    const auto body = juce::Rectangle<float> (1.0f, 2.0f, float (width) - 2.0f, 25.0f);

    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRoundedRectangle (body.translated (0.0f, 1.0f), 4.0f);
    g.setGradientFill ({ lit ? juce::Colour (0xff46433e) : juce::Colour (0xff2b2a27), 0.0f, body.getY(),
                         lit ? juce::Colour (0xff2f2d2a) : juce::Colour (0xff201f1d), 0.0f, body.getBottom(), false });
    g.fillRoundedRectangle (body, 4.0f);
    g.setColour (lit ? Palette::edgeLight.brighter (0.3f) : Palette::edgeLight.darker (0.3f));
    g.drawRoundedRectangle (body, 4.0f, 1.0f);

    if (lit)
    {
        g.setColour (Palette::orange);
        g.fillRoundedRectangle (body.getCentreX() - 10.0f, body.getBottom() - 4.0f, 20.0f, 2.0f, 1.0f);
    }

    // The trimmed area lifts the name by 1.5 px to make room for the lit bar. It is trimmed for
    // both states, so the name does not jump when the button lights up.
    drawCaption (g, name, body.withTrimmedBottom (3.0f), 9.5f, juce::Justification::centred,
                 lit ? Palette::orangeText : Palette::captionDim, Fonts::get().bold, 0.06f);
    return image;
}

juce::Image gear()
{
    juce::Image image (juce::Image::ARGB, 42, 42, true);
    juce::Graphics g (image);
    const auto centre = juce::Point<float> (21.0f, 21.0f);
    constexpr int teeth = 8;

    juce::Path outline;
    for (int i = 0; i < teeth * 4; ++i)
    {
        // Each tooth: two points on the outer radius, two on the root.
        const auto angle = 2.0f * pi * (float (i) - 0.5f) / float (teeth * 4);
        const auto radius = (i % 4 == 0 || i % 4 == 1) ? 19.0f : 14.5f;
        const auto point = pointAt (centre, radius, angle);
        i == 0 ? outline.startNewSubPath (point) : outline.lineTo (point);
    }
    outline.closeSubPath();
    outline.addEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (centre));
    // With the even-odd rule the ellipse inside the outline becomes a hole; with non-zero winding
    // it could be filled like the rest.
    outline.setUsingNonZeroWinding (false);

    g.setColour (juce::Colours::white);
    g.fillPath (outline);
    return image;
}

juce::Image updateBadge()
{
    juce::Image image (juce::Image::ARGB, 22, 22, true);
    juce::Graphics g (image);
    const auto disc = juce::Rectangle<float> (0.5f, 0.5f, 21.0f, 21.0f);

    g.setGradientFill ({ juce::Colour (0xfff0654f), 11.0f, 0.0f, juce::Colour (0xffb3281c), 11.0f, 22.0f, false });
    g.fillEllipse (disc);
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    // Half a pixel further in, so the 1 px stroke ends at the disc's edge and not outside it.
    g.drawEllipse (disc.reduced (0.5f), 1.0f);

    // An arrow pointing up: a newer version.
    juce::Path arrow;
    // The head is at the line's second point, and y = 4.5 is above 16.5, so the arrow points up.
    arrow.addArrow ({ 11.0f, 16.5f, 11.0f, 4.5f }, 2.6f, 9.0f, 5.5f);
    g.setColour (juce::Colours::white);
    g.fillPath (arrow);
    return image;
}
} // namespace Tavo::Art
