/*
 * Ties a button to one boolean field of the model's view settings. A click writes the button's own
 * value through the processor's model edit, using protobuf reflection, while reading goes through
 * the processor's link. `refresh` carries the published value into the toggle state.
 */
#include "editor/GraphModeButton.h"

#include "processor/TavoAudioProcessor.h"

namespace Tavo
{
GraphModeButton::GraphModeButton (TavoAudioProcessor& owner, int fieldNumber, bool value, juce::Image imageWhenFalse,
                                  juce::Image imageWhenTrue)
    : OnOffButton (std::move (imageWhenFalse), std::move (imageWhenTrue))
    , processor (owner)
    , settingsField (GuiSettings::descriptor()->FindFieldByNumber (fieldNumber))
    , buttonValue (value)
{
}

bool GraphModeButton::fieldValue() const
{
    // An unknown field number leaves the pointer null; the button then reads as false and ignores
    // clicks.
    if (settingsField == nullptr)
        return false;

    // The processor publishes both switches whenever its model changes, so
    // the editor never reads the model that other threads share.
    return settingsField->number() == GuiSettings::kIsGroupGraphFieldNumber ? processor.link().showsGroupView()
                                                                            : processor.link().showsFrequencyView();
}

void GraphModeButton::clicked()
{
    // Clicking the half of the pair that already applies makes no model edit.
    if (settingsField == nullptr || fieldValue() == buttonValue)
        return;

    processor.editModel (
        [this] (Model& model)
        {
            auto* settings = model.mutable_gui_settings();
            settings->GetReflection()->SetBool (settings, settingsField, buttonValue);
        });
}

void GraphModeButton::refresh()
{
    const auto value = fieldValue();

    if (value != getToggleState())
    {
        // Sent without notification, so following the model does not look like a click.
        setToggleState (value, juce::dontSendNotification);
        repaint();
    }
}
} // namespace Tavo
