#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tavo
{
/** A rotary slider drawn from a film strip: square frames stacked from top to
    bottom whose pointer turns 270 degrees, from -135 degrees (frame 0) to
    +135 (the last frame). A slider whose pointer covers less of the turn
    (`setRotaryAngles`) shows only the middle frames. Message thread. */
class FilmStripSlider : public juce::Slider
{
public:
    FilmStripSlider (juce::Image enabledStrip, juce::Image disabledStrip);

    /** The pointer angles of the minimum and the maximum, in radians from
        straight up; also the angles for dragging. */
    void setRotaryAngles (float start, float end);

    /** The strip to draw: the disabled one while the slider or a parent is
        disabled, if there is one. */
    virtual const juce::Image& currentStrip() const;

    /** The frame of a strip of `numFrames` that shows `proportion` (0 to 1)
        between the two angles. */
    static int frameFor (float proportion, float startAngle, float endAngle, int numFrames);

    void paint (juce::Graphics& g) override;

protected:
    juce::Image enabledStrip, disabledStrip;
    float stripStartAngle = -0.75f * juce::MathConstants<float>::pi;
    float stripEndAngle = 0.75f * juce::MathConstants<float>::pi;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmStripSlider)
};
} // namespace Tavo
