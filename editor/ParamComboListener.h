#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Tavo
{
class TavoAudioProcessor;

/** Writes the group selector's choice to the "Group" parameter: item k is
    group k, and no selection is group 0. The host is not told. Message
    thread. */
class ParamComboListener : public juce::ComboBox::Listener
{
public:
    ParamComboListener (juce::ComboBox& comboBox, TavoAudioProcessor& processor, int paramIndex);

    void comboBoxChanged (juce::ComboBox* box) override;

    /** Called after each write, so the view shows again what is stored. */
    std::function<void()> written;

private:
    juce::ComboBox& comboBox;
    TavoAudioProcessor& processor;
    const int paramIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamComboListener)
};
} // namespace Tavo
