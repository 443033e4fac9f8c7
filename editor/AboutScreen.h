#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tavo
{
/** The About overlay: a picture with the product's name, version and credits,
    a link to the maker's site, and a link to a newer version that the editor
    reveals when one exists. A click outside the links is a button click that
    the editor answers by closing it. Message thread. */
class AboutScreen : public juce::Button
{
public:
    /** `displayScale` is the display's scale factor; 0 reads the main display's. */
    explicit AboutScreen (const juce::Image& aboutImage, double displayScale = 0.0);

    /** A last, quieter line under the credits (the editor says there how its
        graph is drawn). Set it before `layoutContent`. */
    void setFootnote (const juce::String& text) { footnote = text; }

    /** Draws the text into the picture and places the links. Call once, after
        the screen has its bounds. */
    void layoutContent();

    void paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown) override;

    static constexpr int textTop = 90;
    const juce::StringArray textLines;
    juce::HyperlinkButton websiteLink;
    juce::HyperlinkButton updateLink;

    const juce::Image& getPicture() const { return picture; }

private:
    const double displayScale;
    juce::Image picture;
    juce::String footnote;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutScreen)
};
} // namespace Tavo
