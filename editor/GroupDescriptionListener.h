#pragma once

#include "handoff/TrackView.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tavo
{
class TavoAudioProcessor;

/** Binds the description label to the description of the instance's group:
    typing in it stores the text in the model, which the master shares with
    the group; `refresh` shows the group's description, and nothing and no
    editing outside any group. Message thread. */
class GroupDescriptionListener : public juce::Label::Listener
{
public:
    GroupDescriptionListener (juce::Label& label, TavoAudioProcessor& processor);

    void labelTextChanged (juce::Label* label) override;

    /** `shown` is the instance's model as last published. */
    void refresh (const TrackView& shown);

private:
    juce::Label& label;
    TavoAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupDescriptionListener)
};
} // namespace Tavo
