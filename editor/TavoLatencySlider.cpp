#include "editor/TavoLatencySlider.h"

#include "master/GlobalLookahead.h"
#include "processor/ParameterDescriptionLayer.h"

namespace Tavo
{
TavoLatencySlider::TavoLatencySlider (juce::Image strip, juce::Label& label)
    : FilmStripSlider (strip, strip)
    , valueLabel (label)
{
    addListener (this);
    valueLabel.addListener (this);
}

TavoLatencySlider::~TavoLatencySlider()
{
    valueLabel.removeListener (this);
}

void TavoLatencySlider::updateLabel()
{
    if (!valueLabel.isBeingEdited())
        valueLabel.setText (juce::String (juce::roundToInt (getValue())), juce::dontSendNotification);
}

void TavoLatencySlider::sliderValueChanged (juce::Slider*)
{
    setGlobalLookahead (getValue());
    updateLabel();
}

void TavoLatencySlider::labelTextChanged (juce::Label* label)
{
    // The slider clamps and snaps the typed value; an unchanged value still
    // shows again as a number. At once: the editor's next tick shows the
    // process-wide lookahead, and would put the old one back first.
    setValue (leadingDecimalNumber (label->getText()), juce::sendNotificationSync);
    updateLabel();
}
} // namespace Tavo
