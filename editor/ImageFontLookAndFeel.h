#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace Tavo
{
/** Draws labels in a bitmap font: a strip of glyphs, separated by columns
    whose top pixel is opaque red, cut once into one image per character.
    Characters the strip lacks draw nothing and take no room; a space moves
    on 5 pixels. Message thread. */
class ImageFontLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The characters of a strip, in order. */
    static constexpr const char* glyphOrder = "-+.1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#";

    explicit ImageFontLookAndFeel (const juce::Image& glyphStrip);

    /** The glyph of a character code, or an invalid image. */
    const juce::Image& glyphFor (juce::juce_wchar character) const;

    void drawLabel (juce::Graphics& g, juce::Label& label) override;

protected:
    std::array<juce::Image, 128> glyphImages;
    int glyphOffsetX = -1; // -1: 0 from the left, or the label's width for right-justified text
    int glyphOffsetY = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageFontLookAndFeel)
};
} // namespace Tavo
