#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tavo
{
/** A piece of the editor's caption art that greys out (half opacity) with the
    controls it names. Message thread. */
class DisablableLabel : public juce::Component
{
public:
    DisablableLabel() = default;

    /** Cuts the piece under this component's bounds out of `overlay` and
        clears it there, so the rest of the overlay can be painted without it.
        Set the bounds first. */
    void setImage (juce::Image& overlay);

    void paint (juce::Graphics& g) override;
    void enablementChanged() override { repaint(); }

private:
    juce::Image image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisablableLabel)
};
} // namespace Tavo
