#pragma once

#include <juce_graphics/juce_graphics.h>

/** What every piece of the editor's art shares: the typefaces it is lettered
    in, the palette, and a few drawing helpers. The art is drawn from code at
    build time, so it can be changed and regenerated like any other source. */
namespace Tavo::Art
{
inline constexpr float pi = juce::MathConstants<float>::pi;

/** DejaVu Sans, loaded from the system's font folder. Throws when a font
    file is missing, so the build stops with the file's name. */
struct Fonts
{
    juce::Font regular, bold, condensedBold;

    static const Fonts& get();
};

namespace Palette
{
    inline const juce::Colour panelTop{ 0xff34322f };
    inline const juce::Colour panelBottom{ 0xff1e1d1b };
    inline const juce::Colour well{ 0xff151413 };
    inline const juce::Colour edgeLight{ 0xff4d4943 };
    inline const juce::Colour edgeDark{ 0xff0c0b0b };
    inline const juce::Colour caption{ 0xffc9c2b6 };
    inline const juce::Colour captionDim{ 0xff8c867c };
    inline const juce::Colour tick{ 0xff77726a };
    inline const juce::Colour orange{ 0xffeb9a3c };
    inline const juce::Colour orangeText{ 0xfff0d6a2 };
    inline const juce::Colour blue{ 0xff4fa3cc };
    inline const juce::Colour blueText{ 0xffa2c7d4 };
    inline const juce::Colour white{ 0xffeeeeea };
    inline const juce::Colour grey{ 0xff66635e };
    inline const juce::Colour violetRed{ 0xffc71585 };
} // namespace Palette

/** Draws `text` in `font` at `height`, with extra space between letters, so
    that small captions in capitals stay legible. Throws when the text is
    wider than `area`. */
void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                  juce::Justification justification, juce::Colour colour, const juce::Font& font,
                  float tracking = 0.08f);

/** A recessed round well behind a knob of diameter `diameter` at `centre`. */
void drawKnobWell (juce::Graphics& g, juce::Point<float> centre, float diameter);

/** Scale ticks on a circle around a knob, from `startAngle` to `endAngle`
    (radians clockwise from straight up), `count` of them. */
void drawTicks (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float outerRadius, float startAngle,
                float endAngle, int count, juce::Colour colour);

/** A small recessed box, as behind a value read-out. */
void drawInsetBox (juce::Graphics& g, juce::Rectangle<float> box, float cornerSize = 3.0f);

/** The point at `radius` from `centre` in the direction `angle`. */
juce::Point<float> pointAt (juce::Point<float> centre, float radius, float angle);
} // namespace Tavo::Art
