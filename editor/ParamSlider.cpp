#include "editor/ParamSlider.h"

#include "editor/HostParameter.h"
#include "processor/TavoAudioProcessor.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Tavo
{
ParamSlider::ParamSlider (TavoAudioProcessor& owner, int index, juce::Image enabled, juce::Image disabled,
                          juce::Label* label, int places)
    : FilmStripSlider (std::move (enabled), std::move (disabled))
    , processor (owner)
    , paramIndex (index)
    , valueLabel (label)
    , decimalPlaces (places)
{
    // An interval of 0 leaves the knob continuous.
    setRange (0.0, 1.0, 0.0);
    addListener (this);

    if (valueLabel != nullptr)
        valueLabel->addListener (this);
}

ParamSlider::~ParamSlider()
{
    // The label is not owned and is used here, so it must outlive the slider; MainView declares
    // each label before its knob.
    if (valueLabel != nullptr)
        valueLabel->removeListener (this);
}

juce::String ParamSlider::textFromValue (double plainValue) const
{
    // Character conversions of the standard library: no locale can turn the
    // point into a comma.
    char text[64] = {};

    // Infinity and NaN also come here, since the rounding below needs a finite number.
    if (decimalPlaces <= 0 || !std::isfinite (plainValue))
    {
        const auto result = std::to_chars (text, text + sizeof (text) - 1, plainValue, std::chars_format::general, 9);
        *result.ptr = 0;
        return text;
    }

    const auto places = juce::jmin (decimalPlaces, 6);
    const auto scale = std::pow (10.0, places);
    // Values arrive through single precision: 7.25 may come back as
    // 7.2499998. Settle that noise before rounding half up.
    const auto scaled = std::round (std::abs (plainValue) * scale * 1000.0) / 1000.0;
    // With one place, 7.2499998 scales to 72.499998, settles to 72.5, and floor (73.0) / 10 gives
    // 7.3.
    const auto rounded = std::floor (scaled + 0.5) / scale;
    char* start = text;

    if (plainValue < 0.0)
        *start++ = '-';

    const auto result = std::to_chars (start, text + sizeof (text) - 1, rounded, std::chars_format::fixed, places);
    *result.ptr = 0;
    return text;
}

float ParamSlider::valueFromText (const juce::String& text) const
{
    return static_cast<float> (leadingDecimalNumber (text));
}

void ParamSlider::updateLabel (float normalised)
{
    if (valueLabel == nullptr || valueLabel->isBeingEdited())
        return;

    valueLabel->setText (textFromValue (processor.valueFromNormalised (paramIndex, normalised)),
                         juce::dontSendNotification);
}

void ParamSlider::refresh()
{
    const auto normalised = normalisedValueOf (processor, paramIndex);
    setValue (normalised, juce::dontSendNotification);
    updateLabel (normalised);
}

bool ParamSlider::hitTest (int x, int y)
{
    // Only the circle across the full width takes the mouse, so clicks in the corners fall
    // through. The height is taken to equal the width.
    const auto radius = getWidth() * 0.5f;
    const auto dx = float (x) - radius, dy = float (y) - radius;
    return dx * dx + dy * dy <= radius * radius;
}

void ParamSlider::sliderValueChanged (juce::Slider*)
{
    const auto normalised = static_cast<float> (getValue());
    writeNotifyingHost (processor, paramIndex, normalised);
    updateLabel (normalised);
}

// A drag is one gesture, so hosts record it as one automation move.
void ParamSlider::sliderDragStarted (juce::Slider*)
{
    if (auto* parameter = hostParameter (processor, paramIndex))
        parameter->beginChangeGesture();
}

void ParamSlider::sliderDragEnded (juce::Slider*)
{
    if (auto* parameter = hostParameter (processor, paramIndex))
        parameter->endChangeGesture();
}

void ParamSlider::labelTextChanged (juce::Label* label)
{
    // A typed value beyond the range is its end: the host hears one edit,
    // within 0..1, and the knob only shows what was stored (were it to send
    // its own change, the host would record a second edit, and the knob's
    // step would round what was typed).
    const auto typed = processor.normalisedFromValue (paramIndex, valueFromText (label->getText()));
    const auto normalised = std::isnan (typed) ? 0.0f : std::clamp (typed, 0.0f, 1.0f);

    if (auto* parameter = hostParameter (processor, paramIndex))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
    }

    const auto stored = normalisedValueOf (processor, paramIndex);
    setValue (stored, juce::dontSendNotification);
    updateLabel (stored);
}
} // namespace Tavo
