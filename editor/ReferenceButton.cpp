/*
 * Passes a click to the processor as the wanted reference state and shows it through the same
 * refresh that the timer uses.
 */
#include "editor/ReferenceButton.h"

#include "processor/TavoAudioProcessor.h"

namespace Tavo
{
ReferenceButton::ReferenceButton (TavoAudioProcessor& owner, juce::Image offImage, juce::Image onImage)
    : OnOffButton (std::move (offImage), std::move (onImage))
    , processor (owner)
{
    setName ("Reference");
}

void ReferenceButton::clicked()
{
    const auto on = !getToggleState();
    processor.setReference (on);
    refresh (on);
}

void ReferenceButton::refresh (bool isReference)
{
    // An unchanged state returns without a repaint, which keeps repeated calls cheap.
    if (isReference != getToggleState())
    {
        setToggleState (isReference, juce::dontSendNotification);
        repaint();
    }
}
} // namespace Tavo
