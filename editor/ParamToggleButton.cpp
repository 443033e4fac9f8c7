/*
 * Flips a switch on a click and writes 1 or 0 to its parameter, while refresh copies the parameter
 * back into the switch.
 */
#include "editor/ParamToggleButton.h"

#include "editor/HostParameter.h"
#include "processor/TavoAudioProcessor.h"

namespace Tavo
{
ParamToggleButton::ParamToggleButton (TavoAudioProcessor& owner, int index, juce::Image offImage, juce::Image onImage)
    : OnOffButton (std::move (offImage), std::move (onImage))
    , processor (owner)
    , paramIndex (index)
{
}

void ParamToggleButton::clicked()
{
    // The new state is worked out first, because both the picture and the parameter take it.
    const auto on = !getToggleState();
    setToggleState (on, juce::dontSendNotification);

    if (auto* parameter = hostParameter (processor, paramIndex))
        parameter->setValue (on ? 1.0f : 0.0f);
}

void ParamToggleButton::refresh()
{
    const auto value = normalisedValueOf (processor, paramIndex);
    const auto on = !(value == 0.0f); // NaN counts as on

    // Repaints only on a change, as the timer calls this repeatedly.
    if (on != getToggleState())
    {
        setToggleState (on, juce::dontSendNotification);
        repaint();
    }
}
} // namespace Tavo
