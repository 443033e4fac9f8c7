#include "editor/GroupDescriptionListener.h"

#include "model/ModelRules.h"
#include "processor/TavoAudioProcessor.h"

namespace Tavo
{
GroupDescriptionListener::GroupDescriptionListener (juce::Label& descriptionLabel, TavoAudioProcessor& owner)
    : label (descriptionLabel)
    , processor (owner)
{
}

void GroupDescriptionListener::labelTextChanged (juce::Label* changed)
{
    const auto text = changed->getText().toStdString();
    processor.editModel ([&text] (Model& model) { activeSet (model).mutable_group_params()->set_description (text); });
}

void GroupDescriptionListener::refresh (const TrackView& shown)
{
    const auto grouped = shown.group > 0;
    label.setEditable (grouped, false, false);

    const auto wanted = grouped ? shown.description : std::string();

    // Setting the text closes the label's editor: what the user is typing
    // stays until it is committed, whatever another member of the group
    // named the group meanwhile.
    if (label.isBeingEdited())
        return;

    if (label.getText().toStdString() != wanted)
        label.setText (juce::String::fromUTF8 (wanted.data(), int (wanted.size())), juce::dontSendNotification);
}
} // namespace Tavo
