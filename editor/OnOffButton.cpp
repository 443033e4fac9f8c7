/*
 * Paints an image button by choosing a pair for the mouse state, then one image of that pair by
 * the toggle state.
 */
#include "editor/OnOffButton.h"

namespace Tavo
{
OnOffButton::OnOffButton (juce::Image offImage, juce::Image onImage)
    : juce::Button ({})
    , normalImages{ std::move (offImage), std::move (onImage) }
{
}

void OnOffButton::paintButton (juce::Graphics& g, bool mouseOver, bool buttonDown)
{
    // Pressed wins over mouse-over. Element 0 alone decides whether a pair is used, so a pair
    // holding just an on image is passed over.
    const auto& pair = (buttonDown && downImages[0].isValid())  ? downImages
                       : (mouseOver && overImages[0].isValid()) ? overImages
                                                                : normalImages;
    const auto& image = pair[getToggleState() ? 1 : 0];

    if (image.isValid())
        g.drawImageAt (image, 0, 0);
}
} // namespace Tavo
