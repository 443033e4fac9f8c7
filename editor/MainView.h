// editor: the plug-in's window, its widgets, look-and-feel and the OpenGL graph. The message
// thread, and the render thread for the graph.

#pragma once

#include "editor/AboutScreen.h"
#include "editor/DisablableLabel.h"
#include "editor/GraphModeButton.h"
#include "editor/GroupDescriptionListener.h"
#include "editor/ParamComboListener.h"
#include "editor/ParamSlider.h"
#include "editor/ParamToggleButton.h"
#include "editor/ReferenceButton.h"
#include "editor/TavoGraph.h"
#include "editor/TavoLatencyReportButton.h"
#include "editor/TavoLatencySlider.h"
#include "editor/TavoLookAndFeel.h"
#include "editor/TimeAlignmentReadoutView.h"
#include "editor/TimeAlignmentSwitch.h"
#include "handoff/ProcessView.h"
#include "handoff/TrackView.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Tavo
{
class TavoAudioProcessor;

/** The editor of one instance: a fixed 754 x 377 picture with the track's
    controls on the left, the group's on the right, the reference switch, the
    group selector and description on top, the graph in the middle with its
    view buttons, a settings panel that can take the graph's place, and the
    About screen.

    A 100 ms timer brings every control in step with the parameters, the
    published model, the process-wide settings and the analysis status. It
    reads only lock-free values and snapshots, never the model under its
    lock. Message thread. */
class MainView : public juce::AudioProcessorEditor, private juce::Timer, private juce::Button::Listener
{
public:
    explicit MainView (TavoAudioProcessor& processor);
    ~MainView() override;

    void paint (juce::Graphics& g) override;

    /** What the timer does every 100 ms; tests call it directly. */
    void refresh();

    //==============================================================================
    // The parts, for tests that drive them as a user would.
    TavoLookAndFeel lookAndFeel; // first: it outlives every component that draws with it
    juce::Image background;
    TavoGraph graph;
    GraphModeButton viewGlobalButton, viewGroupButton, viewChannelButton, viewFreqButton;
    juce::ImageButton aboutButton{ "About" }, updateButton{ "Update available" };
    DisablableLabel weightCaption, groupGainCaption, mixModeCaption, globalModeCaption;
    juce::Label gainLabel;
    ParamSlider gainKnob;
    juce::Label weightLabel;
    ParamSlider weightKnob;
    ParamSlider lowFreqKnob;
    ParamToggleButton enableSwitch;
    juce::Label groupGainLabel;
    ParamSlider groupGainKnob;
    ParamSlider mixModeKnob;
    ReferenceButton referenceButton;
    juce::ComboBox groupSelector;
    ParamComboListener groupSelectorListener;
    float shownGroup = -1.0f; // the group the selector was last set to show
    juce::Label descriptionLabel;
    GroupDescriptionListener descriptionListener;
    juce::ImageButton settingsButton, settingsPanel;
    juce::Label lookaheadLabel;
    TavoLatencySlider lookaheadKnob;
    TavoLatencyReportButton reportSwitch;
    TimeAlignmentSwitch timeAlignmentSwitch;
    juce::Label lookaheadCaption, reportCaption, timeAlignmentCaption;
    TimeAlignmentReadoutView timeAlignmentReadout;
    AboutScreen aboutScreen;

private:
    void timerCallback() override { refresh(); }
    void buttonClicked (juce::Button* button) override;

    void setUpControls (juce::Image& overlay);
    void setUpSettingsPanel();

    TavoAudioProcessor& tavoProcessor;
    TrackView shownTrack;
    std::uint64_t shownTrackRevision = 0;
    ProcessView shownProcess;
    std::uint64_t shownProcessRevision = 0;
    const int enabledIndex, groupIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainView)
};
} // namespace Tavo
