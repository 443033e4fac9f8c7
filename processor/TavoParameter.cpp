#include "processor/TavoParameter.h"

#include <algorithm>
#include <cmath>

namespace Tavo
{
TavoParameter::TavoParameter (ParameterDescriptionLayer& ownerIn, int indexIn, const juce::String& identifier,
                              float normalisedDefaultIn)
    : juce::RangedAudioParameter (juce::ParameterID{ identifier, 1 }, ownerIn.getParameterInfo (indexIn).name)
    , owner (ownerIn)
    , index (indexIn)
    , normalisedDefault (normalisedDefaultIn)
    , plainRange (ownerIn.getParameterRange (indexIn))
    , range (makeRange())
{
}

juce::NormalisableRange<float> TavoParameter::makeRange() const
{
    // The layer's own conversions, so a host that works in plain values
    // (LV2) lands on exactly what the normalised path gives. The range itself
    // only clamps: a value between two steps must reach setValue as the host
    // wrote it, so that the processor can tell the host the step it kept.
    return { plainRange.minimum, plainRange.maximum,
             [this] (float, float, float normalised) { return owner.valueFromNormalised (index, normalised); },
             [this] (float, float, float value) { return owner.normalisedFromValue (index, value); },
             [] (float lowest, float highest, float value) { return juce::jlimit (lowest, highest, value); } };
}

float TavoParameter::getValue() const
{
    return owner.normalisedFromValue (index, owner.getParameterValue (index));
}

void TavoParameter::setValue (float newValue)
{
    owner.setParameterValue (index, owner.valueFromNormalised (index, newValue));
}

juce::String TavoParameter::getName (int maximumStringLength) const
{
    return juce::String (owner.getParameterInfo (index).name).substring (0, maximumStringLength);
}

juce::String TavoParameter::getText (float normalisedValue, int maximumStringLength) const
{
    return owner.textFromNormalised (index, normalisedValue).substring (0, maximumStringLength);
}

float TavoParameter::getValueForText (const juce::String& text) const
{
    // Hosts store what this returns as a normalised value, unchecked: a
    // number typed beyond the range, or text with none at all (which reads
    // as 0, below the weight's range), goes no further than the range's end.
    const auto normalised = owner.normalisedFromText (index, text);
    return std::isnan (normalised) ? 0.0f : std::clamp (normalised, 0.0f, 1.0f);
}

bool TavoParameter::isBoolean() const
{
    return plainRange.scaling == ParamScaling::TOGGLE;
}

bool TavoParameter::isDiscrete() const
{
    return plainRange.wholeNumbers;
}

int TavoParameter::getNumSteps() const
{
    if (plainRange.wholeNumbers)
        return static_cast<int> (plainRange.maximum - plainRange.minimum) + 1;

    return juce::AudioProcessor::getDefaultNumParameterSteps();
}
} // namespace Tavo
