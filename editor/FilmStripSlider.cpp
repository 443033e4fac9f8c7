#include "editor/FilmStripSlider.h"

#include <cmath>

namespace Tavo
{
FilmStripSlider::FilmStripSlider (juce::Image enabled, juce::Image disabled)
    : enabledStrip (std::move (enabled))
    , disabledStrip (std::move (disabled))
{
}

void FilmStripSlider::setRotaryAngles (float start, float end)
{
    stripStartAngle = start;
    stripEndAngle = end;

    // The framework wants angles from 0 to 4 pi: the same directions, a turn on.
    constexpr auto turn = juce::MathConstants<float>::twoPi;
    setRotaryParameters (start + turn, end + turn, true);
}

const juce::Image& FilmStripSlider::currentStrip() const
{
    return isEnabled() || disabledStrip.isNull() ? enabledStrip : disabledStrip;
}

int FilmStripSlider::frameFor (float proportion, float startAngle, float endAngle, int numFrames)
{
    // The strip covers 1.5 pi; each factor is rounded to single precision so
    // that frames come out the same as the art's own numbering.
    const auto angle = startAngle + proportion * (endAngle - startAngle);
    const auto position = static_cast<float> (double (angle) / 4.71238898038469 + 0.5);
    return static_cast<int> (std::floor (double (static_cast<float> (numFrames - 1)) * double (position) + 0.5));
}

void FilmStripSlider::paint (juce::Graphics& g)
{
    const auto& strip = currentStrip();
    const auto side = getWidth();

    if (strip.isNull() || side <= 0)
        return;

    const auto numFrames = strip.getHeight() / side;
    const auto proportion = static_cast<float> (valueToProportionOfLength (getValue()));
    const auto frame = frameFor (proportion, stripStartAngle, stripEndAngle, numFrames);

    g.drawImage (strip, 0, 0, side, getHeight(), 0, frame * side, side, getHeight());
}
} // namespace Tavo
