/*
 * Draws the editor's main panel, the captions laid over it and the settings panel. background
 * paints the housing first and then adds the name, display frame, selector boxes, wells and the
 * captions that stay the same; labelOverlay holds the other captions and scales on a transparent
 * image of the same size, so the two line up when laid on each other. Both take their positions
 * from the rectangles at the top, in pixels of the 754 x 377 panel, though many caption areas are
 * written out as numbers and have to be moved by hand along with their control.
 */
#include "Art.h"
#include "ArtKit.h"

namespace Tavo::Art
{
namespace
{
    // Where the editor places its controls; the art frames them.
    const juce::Rectangle<float> graphArea{ 167.0f, 71.0f, 419.0f, 267.0f };
    // The size sets the well: drawKnobWell takes the width as diameter and the centre as its
    // middle. The tick radii further down are chosen for 47 px knobs and do not follow a change
    // here.
    const juce::Rectangle<float> gainKnob{ 32.0f, 99.0f, 47.0f, 47.0f };
    const juce::Rectangle<float> weightKnob{ 23.0f, 199.0f, 47.0f, 47.0f };
    const juce::Rectangle<float> groupGainKnob{ 671.0f, 99.0f, 47.0f, 47.0f };
    const juce::Rectangle<float> mixModeKnob{ 671.0f, 199.0f, 47.0f, 47.0f };
    const juce::Rectangle<float> focusKnob{ 660.0f, 299.0f, 47.0f, 47.0f };
    const juce::Rectangle<float> gainValue{ 33.0f, 70.0f, 43.0f, 17.0f };
    const juce::Rectangle<float> weightValue{ 24.0f, 170.0f, 43.0f, 17.0f };
    const juce::Rectangle<float> groupGainValue{ 672.0f, 70.0f, 43.0f, 17.0f };
    const juce::Rectangle<float> groupSelector{ 294.0f, 29.0f, 137.0f, 28.0f };
    const juce::Rectangle<float> description{ 434.0f, 29.0f, 178.0f, 28.0f };
    // The same size as the image from toggleSwitch, so that the hole drawn in wells surrounds the
    // switch's plate.
    const juce::Rectangle<float> enableSwitch{ 25.0f, 283.0f, 69.0f, 71.0f };

    constexpr float captionHeight = 9.0f;

    void caption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                  juce::Justification justification = juce::Justification::centred)
    {
        // Text wider than its area throws, so a longer caption needs a wider rectangle.
        drawCaption (g, text, area, captionHeight, justification, Palette::caption, Fonts::get().bold);
    }

    void panel (juce::Graphics& g)
    {
        // Fills the whole image, so panel has to run before anything else is drawn on it.
        g.setGradientFill ({ Palette::panelTop, 0.0f, 0.0f, Palette::panelBottom, 0.0f, 377.0f, false });
        g.fillAll();

        // A faint brushed texture: thin horizontal lines of varying light.
        juce::Random random (7);
        for (int y = 0; y < 377; ++y)
        {
            // One random value per row, at most 1.8 % white: enough to break up the smooth
            // gradient without showing as stripes.
            g.setColour (juce::Colours::white.withAlpha (random.nextFloat() * 0.018f));
            g.fillRect (0, y, 754, 1);
        }

        // The side columns sit a little lower than the centre.
        for (auto column : { juce::Rectangle<float> (8.0f, 44.0f, 146.0f, 326.0f),
                             juce::Rectangle<float> (596.0f, 44.0f, 150.0f, 326.0f) })
        {
            g.setColour (juce::Colours::black.withAlpha (0.18f));
            g.fillRoundedRectangle (column, 8.0f);
            g.setColour (Palette::edgeLight.withAlpha (0.5f));
            g.drawRoundedRectangle (column.translated (0.0f, 0.5f), 8.0f, 1.0f);
        }

        g.setColour (Palette::edgeDark);
        // Drawn after the columns and texture, so the outline stays an even dark line.
        g.drawRect (0, 0, 754, 377, 1);
    }

    void productName (juce::Graphics& g)
    {
        drawCaption (g, "TAVO", { 18.0f, 6.0f, 120.0f, 30.0f }, 27.0f, juce::Justification::centredLeft,
                     Palette::orangeText, Fonts::get().bold, 0.18f);
        drawCaption (g, "PHASE ALIGNMENT", { 19.0f, 32.0f, 150.0f, 10.0f }, 8.0f, juce::Justification::centredLeft,
                     Palette::captionDim, Fonts::get().bold, 0.2f);
    }

    void displayFrame (juce::Graphics& g)
    {
        // The bezel shows 4 px on every side of the display. It spans x = 163 to 590, between the
        // side columns that end at 154 and begin at 596.
        const auto bezel = graphArea.expanded (4.0f);
        // Dark above and light below, as in the knob wells, so the display looks sunk into the
        // panel.
        g.setGradientFill (
            { Palette::edgeDark, 0.0f, bezel.getY(), Palette::edgeLight, 0.0f, bezel.getBottom(), false });
        g.fillRoundedRectangle (bezel, 5.0f);
        g.setColour (juce::Colours::black);
        g.fillRect (graphArea);

        // The strip under the display that holds the view buttons.
        const auto buttons = juce::Rectangle<float> (graphArea.getX(), 338.0f, graphArea.getWidth(), 33.0f);
        g.setColour (juce::Colours::black.withAlpha (0.25f));
        g.fillRoundedRectangle (buttons.withTrimmedTop (2.0f), 4.0f);
        g.setColour (Palette::edgeDark);
        g.fillEllipse (juce::Rectangle<float> (22.0f, 22.0f).withCentre ({ 204.0f, 352.0f }));
    }

    void selectorFrames (juce::Graphics& g)
    {
        drawInsetBox (g, groupSelector, 4.0f);
        drawInsetBox (g, description, 4.0f);

        juce::Path arrow;
        // The tip lies 3.5 px below the middle of the box and the triangle is 7 px high, so the
        // arrow is centred vertically, at x = 418.
        const auto tip = juce::Point<float> (groupSelector.getRight() - 13.0f, groupSelector.getCentreY() + 3.5f);
        arrow.addTriangle (tip.translated (-5.0f, -7.0f), tip.translated (5.0f, -7.0f), tip);
        g.setColour (Palette::blueText);
        g.fillPath (arrow);

        // The boxes begin at y = 29 and their dark edge at 27.5; a caption area from 16 to 27 ends
        // just above it.
        drawCaption (g, "GROUP", groupSelector.withY (16.0f).withHeight (11.0f).withTrimmedLeft (4.0f), captionHeight,
                     juce::Justification::centredLeft, Palette::captionDim, Fonts::get().bold);
        drawCaption (g, "GROUP DESCRIPTION", description.withY (16.0f).withHeight (11.0f).withTrimmedLeft (4.0f),
                     captionHeight, juce::Justification::centredLeft, Palette::captionDim, Fonts::get().bold);
    }

    void wells (juce::Graphics& g)
    {
        // All five wells belong to the background, also those whose captions are in labelOverlay.
        for (auto knob : { gainKnob, weightKnob, groupGainKnob, mixModeKnob, focusKnob })
            drawKnobWell (g, knob.getCentre(), knob.getWidth());

        for (auto value : { gainValue, weightValue, groupGainValue })
            drawInsetBox (g, value);

        // The switch's mounting hole.
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        // 39 x 53 px behind the 30 x 46 px plate of toggleSwitch. The shift of 1.5 px leaves 2 px
        // of shade above the plate and 5 below, as if lit from above.
        g.fillRoundedRectangle (enableSwitch.reduced (15.0f, 9.0f).translated (0.0f, 1.5f), 6.0f);
    }

    /** Captions that never grey out: the channel gain, and the switch. */
    void fixedCaptions (juce::Graphics& g)
    {
        caption (g, "CHANNEL GAIN", { 0.0f, 54.0f, 111.0f, 12.0f });
        caption (g, "dB", { 78.0f, 72.0f, 20.0f, 13.0f }, juce::Justification::centredLeft);
        // Drawn after wells, since the ticks start at radius 28 and the well reaches to 28.5. The
        // fifth of the nine ticks points straight up, midway between the captions -20 and +20.
        drawTicks (g, gainKnob.getCentre(), 28.0f, 31.5f, -0.75f * pi, 0.75f * pi, 9, Palette::tick);
        caption (g, "-20", { 14.0f, 148.0f, 24.0f, 10.0f });
        caption (g, "+20", { 73.0f, 148.0f, 24.0f, 10.0f });

        caption (g, "ON", { 96.0f, 327.0f, 30.0f, 12.0f }, juce::Justification::centredLeft);
        caption (g, "GLOBAL", { 25.0f, 358.0f, 69.0f, 12.0f });
    }
} // namespace

juce::Image background()
{
    juce::Image image (juce::Image::ARGB, 754, 377, true);
    juce::Graphics g (image);
    // panel must come first, and fixedCaptions after wells; what lies between touches separate
    // areas.
    panel (g);
    productName (g);
    displayFrame (g);
    selectorFrames (g);
    wells (g);
    fixedCaptions (g);
    return image;
}

juce::Image labelOverlay()
{
    // Cleared to transparent and never filled, so the background shows through between the
    // captions.
    juce::Image image (juce::Image::ARGB, 754, 377, true);
    juce::Graphics g (image);

    // Channel weight, with its scale arc.
    const auto weightCentre = weightKnob.getCentre();
    g.setColour (Palette::tick);
    juce::Path arc;
    // Angles count clockwise from straight up, as in pointAt, so the arc's ends meet the two ticks
    // below. Those run from radius 27 to 33 and cross the arc at 30.
    arc.addCentredArc (weightCentre.x, weightCentre.y, 30.0f, 30.0f, 0.0f, -0.75f * pi, 0.75f * pi, true);
    g.strokePath (arc, juce::PathStrokeType (1.4f));
    drawTicks (g, weightCentre, 27.0f, 33.0f, -0.75f * pi, 0.75f * pi, 2, Palette::tick);
    caption (g, "100", { 2.0f, 247.0f, 26.0f, 10.0f });
    caption (g, "1000", { 64.0f, 247.0f, 30.0f, 10.0f });
    caption (g, "CHANNEL WEIGHT", { 0.0f, 262.0f, 96.0f, 12.0f });

    // Group gain.
    caption (g, "GROUP GAIN", { 654.0f, 160.0f, 82.0f, 12.0f });
    caption (g, "dB", { 717.0f, 72.0f, 20.0f, 13.0f }, juce::Justification::centredLeft);
    // The scale repeats the channel gain's in fixedCaptions, 639 px further right: the -20 at x =
    // 14 there is at 653 here. Move both together to keep the sides alike.
    drawTicks (g, groupGainKnob.getCentre(), 28.0f, 31.5f, -0.75f * pi, 0.75f * pi, 9, Palette::tick);
    caption (g, "-20", { 653.0f, 148.0f, 24.0f, 10.0f });
    caption (g, "+20", { 712.0f, 148.0f, 24.0f, 10.0f });

    // The mix modes, each where the knob points for it.
    const auto modeCentre = mixModeKnob.getCentre();
    // Four directions 38.4 degrees apart: -57.6, -19.2, 19.2 and 57.6 degrees.
    const float modeAngles[] = { -0.32f * pi, -0.32f * pi / 3.0f, 0.32f * pi / 3.0f, 0.32f * pi };
    // drawTicks gets only the outer two angles and spaces four ticks evenly between them, which
    // meets the inner two as long as modeAngles stays evenly spaced.
    drawTicks (g, modeCentre, 27.0f, 32.0f, modeAngles[0], modeAngles[3], 4, Palette::tick);
    // Radius 33 is one pixel beyond the ticks, so each caption is placed from the end of its own
    // tick.
    const auto fullAt = pointAt (modeCentre, 33.0f, modeAngles[0]);
    const auto internalAt = pointAt (modeCentre, 33.0f, modeAngles[1]);
    const auto lockAt = pointAt (modeCentre, 33.0f, modeAngles[2]);
    const auto offAt = pointAt (modeCentre, 33.0f, modeAngles[3]);
    // The left captions are aligned right and the right ones left, so the text grows away from the
    // knob. FULL ends 2 px before its point and OFF starts 2 px after its own.
    caption (g, "FULL", { fullAt.x - 34.0f, fullAt.y - 7.0f, 32.0f, 10.0f }, juce::Justification::centredRight);
    // The inner two captions sit higher, their areas ending 1 px above the point, because their
    // ticks point more upwards than sideways.
    caption (g, "INTERNAL", { internalAt.x - 50.0f, internalAt.y - 11.0f, 52.0f, 10.0f },
             juce::Justification::centredRight);
    caption (g, "LOCK", { lockAt.x - 2.0f, lockAt.y - 11.0f, 40.0f, 10.0f }, juce::Justification::centredLeft);
    caption (g, "OFF", { offAt.x + 2.0f, offAt.y - 7.0f, 30.0f, 10.0f }, juce::Justification::centredLeft);
    caption (g, "GROUP MIX MODE", { 639.0f, 250.0f, 112.0f, 12.0f });

    // Low-frequency focus.
    const auto focusCentre = focusKnob.getCentre();
    // Two positions, 32.4 degrees to either side of straight up; the captions mirror each other
    // around the knob.
    const auto focusOffAt = pointAt (focusCentre, 31.0f, -0.18f * pi);
    const auto focusOnAt = pointAt (focusCentre, 31.0f, 0.18f * pi);
    drawTicks (g, focusCentre, 27.0f, 31.0f, -0.18f * pi, 0.18f * pi, 2, Palette::tick);
    caption (g, "OFF", { focusOffAt.x - 32.0f, focusOffAt.y - 8.0f, 30.0f, 10.0f }, juce::Justification::centredRight);
    caption (g, "LOW", { focusOnAt.x + 2.0f, focusOnAt.y - 8.0f, 30.0f, 10.0f }, juce::Justification::centredLeft);
    caption (g, "LOW FREQ FOCUS", { 627.0f, 350.0f, 112.0f, 12.0f });

    return image;
}

juce::Image settingsPanel()
{
    // The same size as graphArea, 419 x 267, and transparent outside the parts drawn here.
    juce::Image image (juce::Image::ARGB, 419, 267, true);
    juce::Graphics g (image);

    const auto frame = [&g] (juce::Rectangle<float> area)
    {
        g.setColour (Palette::edgeLight);
        g.drawRoundedRectangle (area, 4.0f, 1.0f);
    };

    drawCaption (g, "SETTINGS", { 16.0f, 14.0f, 200.0f, 14.0f }, 11.0f, juce::Justification::centredLeft,
                 Palette::captionDim, Fonts::get().bold, 0.2f);

    // The lookahead: its value, and the body of its knob (the pointer is the knob's own strip).
    frame ({ 16.0f, 86.0f, 90.0f, 134.0f });
    drawInsetBox (g, { 40.0f, 95.0f, 42.0f, 15.0f }, 2.0f);
    // The box is one frame of lookaheadKnobStrip in size. The pointer turns about the middle of
    // the body only if a frame is placed exactly on this box.
    const auto knob = juce::Rectangle<float> (40.0f, 119.0f, 42.0f, 42.0f);
    drawKnobWell (g, knob.getCentre(), 40.0f);
    g.setGradientFill ({ juce::Colour (0xff5a5751), knob.getCentreX(), knob.getY(), juce::Colour (0xff222120),
                         knob.getCentreX(), knob.getBottom(), false });
    // The body is 36 px across in a well of 47 px, 40 + 10 less the 1.5 px edge on each side.
    g.fillEllipse (knob.reduced (3.0f));
    g.setColour (Palette::white.withAlpha (0.6f));
    g.drawEllipse (knob.reduced (3.0f), 1.2f);
    drawCaption (g, "ms", { 83.0f, 95.0f, 20.0f, 15.0f }, 9.0f, juce::Justification::centredLeft, Palette::caption,
                 Fonts::get().bold);

    // The latency report's switch and the time alignment's, with its
    // read-out below: rings that the white dot fills when on.
    frame ({ 112.0f, 86.0f, 291.0f, 40.0f });
    frame ({ 112.0f, 134.0f, 291.0f, 86.0f });

    // Each ring's box starts 8 px below the top of its frame, at 86 and 134. That centres the
    // first in its 40 px frame and leaves the lower part of the second free for the read-out.
    for (const auto y : { 94.0f, 142.0f })
    {
        const auto dot = juce::Rectangle<float> (120.0f, y, 24.0f, 24.0f);
        g.setColour (juce::Colour (0xff121110));
        // The ring is 20 px across in a 24 px box, the size of the reportDot image.
        g.fillEllipse (dot.reduced (2.0f));
        g.setColour (Palette::white.withAlpha (0.7f));
        g.drawEllipse (dot.reduced (2.0f), 1.4f);
    }

    return image;
}
} // namespace Tavo::Art
