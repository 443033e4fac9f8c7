#pragma once

#include "editor/OnOffButton.h"

namespace google::protobuf
{
class FieldDescriptor;
}

namespace Tavo
{
class TavoAudioProcessor;

/** One button of a pair that switches a view of the graph: it sets one
    on/off field of the instance's view settings to its own value. It shows
    the field's value, not whether it is the selected one, so each button of
    a pair gets its images for both states. Message thread. */
class GraphModeButton : public OnOffButton
{
public:
    /** `fieldNumber`: 1 compares by group, 2 shows the frequency view. */
    GraphModeButton (TavoAudioProcessor& processor, int fieldNumber, bool buttonValue, juce::Image imageWhenFalse,
                     juce::Image imageWhenTrue);

    void refresh();

protected:
    void clicked() override;

private:
    bool fieldValue() const;

    TavoAudioProcessor& processor;
    const google::protobuf::FieldDescriptor* const settingsField;
    const bool buttonValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphModeButton)
};
} // namespace Tavo
