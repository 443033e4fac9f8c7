/*
 * Passes the chosen item's index on as the parameter's plain value, item 5 as 5.0, and calls
 * `written` only after that write.
 */
#include "editor/ParamComboListener.h"

#include "processor/TavoAudioProcessor.h"

namespace Tavo
{
ParamComboListener::ParamComboListener (juce::ComboBox& box, TavoAudioProcessor& owner, int index)
    : comboBox (box)
    , processor (owner)
    , paramIndex (index)
{
}

void ParamComboListener::comboBoxChanged (juce::ComboBox* box)
{
    // The write clamps "no selection" (-1) to group 0.
    processor.setParameterValue (paramIndex, static_cast<float> (box->getSelectedItemIndex()));

    if (written)
        written();
}
} // namespace Tavo
