#pragma once

#include "processor/ParameterDescriptionLayer.h"

namespace Tavo
{
/** One host parameter as the framework presents it: a typed, stepped range
    whose mapping is the parameter layer's own, so hosts that show plain
    values (LV2) show decibels, weights and group numbers. It keeps no value of
    its own: reads and writes go through the processor's parameter layer,
    which keeps the value lock-free for any thread and lands it in the model.

    Any thread may call getValue and setValue (hosts automate from the audio
    thread); neither locks nor allocates. */
class TavoParameter final : public juce::RangedAudioParameter
{
public:
    /** The identifier hosts store with automation; never rename one. */
    TavoParameter (ParameterDescriptionLayer& owner, int index, const juce::String& identifier,
                   float normalisedDefault);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override { return normalisedDefault; }
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isAutomatable() const override { return true; }
    bool isBoolean() const override;
    bool isDiscrete() const override;
    int getNumSteps() const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    juce::NormalisableRange<float> makeRange() const;

    ParameterDescriptionLayer& owner;
    const int index;
    const float normalisedDefault;
    const ParameterRange plainRange;
    const juce::NormalisableRange<float> range;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavoParameter)
};
} // namespace Tavo
