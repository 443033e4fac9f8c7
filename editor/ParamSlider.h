#pragma once

#include "editor/FilmStripSlider.h"

namespace Tavo
{
class TavoAudioProcessor;

/** A knob bound to one host parameter. It works on normalised values (0 to
    1), writes as a user's edit that the host records, and shows the plain
    value in an optional label, which also takes typed values. The editor's
    timer calls `refresh`, so automation and other editors show up here.
    Message thread. */
class ParamSlider : public FilmStripSlider, private juce::Slider::Listener, private juce::Label::Listener
{
public:
    ParamSlider (TavoAudioProcessor& processor, int paramIndex, juce::Image enabledStrip, juce::Image disabledStrip,
                 juce::Label* valueLabel, int decimalPlaces);
    ~ParamSlider() override;

    /** A plain value as the label shows it: fixed places, rounded half away
        from zero (-0.04 shows as -0.0), or with no places the shortest form
        of up to nine significant digits. */
    virtual juce::String textFromValue (double plainValue) const;

    /** The leading decimal number of a text, 0 when there is none. */
    virtual float valueFromText (const juce::String& text) const;

    /** Shows a normalised value in the label, unless the user is typing in it. */
    virtual void updateLabel (float normalised);

    /** Takes the parameter's current value, without writing anything back. */
    void refresh();

    bool hitTest (int x, int y) override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void labelTextChanged (juce::Label* label) override;

    TavoAudioProcessor& processor;
    const int paramIndex;
    juce::Label* const valueLabel;
    const int decimalPlaces;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamSlider)
};
} // namespace Tavo
