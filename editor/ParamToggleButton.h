#pragma once

#include "editor/OnOffButton.h"

namespace Tavo
{
class TavoAudioProcessor;

/** A switch bound to one on/off host parameter. A click switches it at once
    and writes the parameter without telling the host; the editor's timer
    calls `refresh` so that automation shows up. Message thread. */
class ParamToggleButton : public OnOffButton
{
public:
    ParamToggleButton (TavoAudioProcessor& processor, int paramIndex, juce::Image offImage, juce::Image onImage);

    void refresh();

protected:
    void clicked() override;

private:
    TavoAudioProcessor& processor;
    const int paramIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamToggleButton)
};
} // namespace Tavo
