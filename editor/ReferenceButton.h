#pragma once

#include "editor/OnOffButton.h"

namespace Tavo
{
class TavoAudioProcessor;

/** The switch that makes this track the reference: it never turns, and the
    other tracks align to it. A click asks the processor for the opposite of
    what the switch shows and shows that at once; the editor's timer then
    shows what the published model holds, so a state loaded or written by
    another tool shows too. Message thread. */
class ReferenceButton : public OnOffButton
{
public:
    ReferenceButton (TavoAudioProcessor& processor, juce::Image offImage, juce::Image onImage);

    /** Shows `isReference`, as the published model holds it. */
    void refresh (bool isReference);

protected:
    void clicked() override;

private:
    TavoAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReferenceButton)
};
} // namespace Tavo
