#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace Tavo
{
/** A button drawn from images: one of each pair while its toggle state is
    off, the other while on; pairs for mouse-over and pressed are used when
    they hold an image. An empty image draws nothing. Message thread. */
class OnOffButton : public juce::Button
{
public:
    using ImagePair = std::array<juce::Image, 2>; // off, on

    OnOffButton (juce::Image offImage, juce::Image onImage);

    void paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown) override;

protected:
    ImagePair normalImages, overImages, downImages;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OnOffButton)
};
} // namespace Tavo
