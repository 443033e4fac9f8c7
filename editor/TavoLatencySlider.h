#pragma once

#include "editor/FilmStripSlider.h"

namespace Tavo
{
/** The knob of the process-wide lookahead, in milliseconds, with its value
    label, which also takes typed values. A change reaches every instance at
    the master's next pass. Message thread. */
class TavoLatencySlider : public FilmStripSlider, private juce::Slider::Listener, private juce::Label::Listener
{
public:
    TavoLatencySlider (juce::Image strip, juce::Label& valueLabel);
    ~TavoLatencySlider() override;

    /** Shows the slider's value in the label, unless the user is typing in it. */
    void updateLabel();

private:
    void sliderValueChanged (juce::Slider*) override;
    void labelTextChanged (juce::Label* label) override;

    juce::Label& valueLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavoLatencySlider)
};
} // namespace Tavo
