#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tavo
{
class TavoAudioProcessor;

/** The display in the middle of the editor. Until the analysis is drawn here
    it is a black area of the display's size. Message thread. */
class TavoGraph : public juce::Component
{
public:
    explicit TavoGraph (TavoAudioProcessor& processor);

    /** The editor's finished background, drawn over the display. */
    void setBackdrop (const juce::Image& editorBackground) { backdrop = editorBackground; }

    void paint (juce::Graphics& g) override;

private:
    TavoAudioProcessor& processor;
    juce::Image backdrop;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavoGraph)
};
} // namespace Tavo
