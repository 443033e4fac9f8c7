#pragma once

#include "model/ParamTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

namespace Tavo
{
/** The range and scaling of one parameter: all that converting its values
    needs, and nothing that allocates, so the audio thread may ask for it. */
struct ParameterRange
{
    float minimum = 0.0f;
    float maximum = 0.0f;
    ParamScaling scaling = ParamScaling::LINEAR;
    bool wholeNumbers = false; // the model keeps whole values (group, mode, switches)
};

/** What getParameterInfo reports of one parameter. */
struct ParameterInfo
{
    std::string name;
    std::string label;
    float defaultValue = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
    ParamScaling scaling = ParamScaling::LINEAR;
};

/** The processor base with the parameter-description layer: seven operations
    through which the host-facing parameters read and write plain values. The
    host sees the parameters as framework objects (TavoParameter) that forward
    here, so every write reaches setParameterValue. */
class ParameterDescriptionLayer : public juce::AudioProcessor
{
public:
    using juce::AudioProcessor::AudioProcessor;

    /** Any thread but the audio thread: the name is a string. */
    virtual ParameterInfo getParameterInfo (int index) const = 0;

    /** Any thread; allocates nothing. */
    virtual ParameterRange getParameterRange (int index) const = 0;

    /** Any thread, the audio thread included: neither locks nor allocates. */
    virtual float getParameterValue (int index) = 0;

    /** Any thread, the audio thread included: neither locks nor allocates.
        Clamps and rounds as the model stores the value; the value reads back
        at once, and reaches the model off the audio thread. */
    virtual void setParameterValue (int index, float value) = 0;

    virtual float valueFromNormalised (int index, float normalised) const;
    virtual float normalisedFromValue (int index, float value) const;
    virtual juce::String textFromNormalised (int index, float normalised) const;
    virtual float normalisedFromText (int index, const juce::String& text) const;

    /** A plain value as the model keeps it: clamped to the range, whole for
        group, mode and switches. Any thread; allocates nothing. */
    float legalValue (int index, float value) const;

    /** The parameter's name, or the empty string for an index outside the table. */
    juce::String parameterName (int index) const;
};

/** The leading decimal number of a text, or 0 when it has none. */
double leadingDecimalNumber (const juce::String& text);
} // namespace Tavo
