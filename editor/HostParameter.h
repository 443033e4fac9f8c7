#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Tavo
{
/** The host-facing parameter at `index` of a processor, or none. The widgets
    read and write parameters through it, as a host does. */
inline juce::AudioProcessorParameter* hostParameter (juce::AudioProcessor& processor, int index)
{
    const auto& parameters = processor.getParameters();
    return juce::isPositiveAndBelow (index, parameters.size()) ? parameters[index] : nullptr;
}

/** The parameter's normalised value, 0 for none. */
inline float normalisedValueOf (juce::AudioProcessor& processor, int index)
{
    auto* parameter = hostParameter (processor, index);
    return parameter != nullptr ? parameter->getValue() : 0.0f;
}

/** Writes a normalised value as a user's edit: the host records it. */
inline void writeNotifyingHost (juce::AudioProcessor& processor, int index, float normalised)
{
    if (auto* parameter = hostParameter (processor, index))
        parameter->setValueNotifyingHost (normalised);
}
} // namespace Tavo
