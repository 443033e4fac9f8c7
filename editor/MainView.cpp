/*
 * Builds the plug-in's window and keeps it in step with the instance it shows. The constructor
 * hands the owner and the pictures to the widgets, lays them out through the two set-up methods,
 * fills them by one call of `refresh`, and then starts the timer that repeats that call. State
 * flows inwards at each tick, from parameters, published snapshots and the shared configuration to
 * the widgets. Edits flow outwards through the widgets' own classes and listeners, while
 * `buttonClicked` only decides which of graph, settings panel and About screen is visible.
 */
#include "editor/MainView.h"

#include "editor/EditorArt.h"
#include "editor/TrackColour.h"
#include "master/TavoMaster.h"
#include "processor/TavoAudioProcessor.h"
#include "services/CheckUpdatesThread.h"

#include <optional>
#include <tuple>

namespace Tavo
{
namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
    const juce::Colour white{ 0xffffffff }, black{ 0xff000000 };
    const juce::Colour channelText{ 0xfff0d6a2 }, groupText{ 0xffa2c6d4 }, descriptionText{ 0xffa2c7d4 };
    const juce::Colour laggingText{ 0xffc71585 };

    int indexOf (TavoAudioProcessor& processor, ParamSlot slot)
    {
        return processor.getParamTable().indexOf (slot);
    }

    juce::Image art (const char* name)
    {
        return loadEditorImage (name);
    }

    /** A value read-out that also takes typed values: a click opens a light
        editing field, in black text so that it stays legible there. */
    void setUpValueLabel (juce::Label& label, juce::Colour editingField, juce::Justification justification,
                          float fontHeight)
    {
        label.setColour (juce::TextEditor::backgroundColourId, editingField);
        label.setColour (juce::TextEditor::textColourId, black);
        label.setColour (juce::TextEditor::focusedOutlineColourId, black);
        label.setJustificationType (justification);
        label.setFont (juce::Font (fontHeight));
        // One click opens the editor, a double click does nothing more, and losing the focus
        // commits the typed text instead of discarding it.
        label.setEditable (true, false, false);
    }

    /** A rotary knob dragged either way, with no text box; a double click
        returns it to `doubleClickValue` where one is given. */
    void setUpKnob (juce::Slider& knob, std::optional<double> doubleClickValue)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        // Without a value the first argument is false, which turns the double click off; the 0.0
        // is then only a filler.
        knob.setDoubleClickReturnValue (doubleClickValue.has_value(), doubleClickValue.value_or (0.0));
    }
} // namespace

// The members' order in the header matters here. A `ParamSlider` adds itself to its label in its
// constructor and removes itself in its destructor, so the label has to be declared before the
// knob. In each pair of view buttons the lit picture sits at the button's own value: while the
// field is false, the first button shows its lit picture and the second its dim one.
MainView::MainView (TavoAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner)
    , background (art ("backgroundImage").createCopy())
    , graph (owner)
    , viewGlobalButton (owner, GuiSettings::kIsGroupGraphFieldNumber, false, art ("viewGlobalLit"),
                        art ("viewGlobalDim"))
    , viewGroupButton (owner, GuiSettings::kIsGroupGraphFieldNumber, true, art ("viewGroupDim"), art ("viewGroupLit"))
    , viewChannelButton (owner, GuiSettings::kIsFreqGraphFieldNumber, false, art ("viewChannelLit"),
                         art ("viewChannelDim"))
    , viewFreqButton (owner, GuiSettings::kIsFreqGraphFieldNumber, true, art ("viewFreqDim"), art ("viewFreqLit"))
    , gainKnob (owner, indexOf (owner, ParamSlot::gain), art ("knobStripOrange"), art ("knobStripGrey"), &gainLabel, 1)
    , weightKnob (owner, indexOf (owner, ParamSlot::weight), art ("knobStripOrange"), art ("knobStripGrey"),
                  &weightLabel, 0)
    , lowFreqKnob (owner, indexOf (owner, ParamSlot::isLowFreqFocus), art ("knobStripWhite"), art ("knobStripGrey"),
                   nullptr, 0)
    , enableSwitch (owner, indexOf (owner, ParamSlot::isEnabled), art ("switchOffImage"), art ("switchOnImage"))
    , groupGainKnob (owner, indexOf (owner, ParamSlot::groupGain), art ("knobStripBlue"), art ("knobStripGrey"),
                     &groupGainLabel, 1)
    , mixModeKnob (owner, indexOf (owner, ParamSlot::enableMode), art ("knobStripBlue"), art ("knobStripGrey"), nullptr,
                   0)
    , referenceButton (owner, art ("referenceDim"), art ("referenceLit"))
    , groupSelectorListener (groupSelector, owner, indexOf (owner, ParamSlot::group))
    , descriptionListener (descriptionLabel, owner)
    , lookaheadKnob (art ("lookaheadKnobStrip"), lookaheadLabel)
    , reportSwitch (art ("reportDotImage"))
    , timeAlignmentSwitch (art ("reportDotImage"))
    , aboutScreen (art ("aboutImage"))
    , tavoProcessor (owner)
    , enabledIndex (indexOf (owner, ParamSlot::isEnabled))
    , groupIndex (indexOf (owner, ParamSlot::group))
{
    owner.link().setEditorOpen (true);
    // The size comes from the picture and has to be set before `getLocalBounds` is read for the
    // About screen.
    setSize (background.getWidth(), background.getHeight());

    aboutScreen.setBounds (getLocalBounds());
    aboutScreen.setFootnote (graph.drawsWithOpenGL() ? "Graph drawn with OpenGL"
                                                     : "Graph drawn in software: no OpenGL on this display");
    aboutScreen.layoutContent();
    aboutScreen.addListener (this);

    // The picture of the labels serves twice: `setUpControls` gives it to the four captions, and
    // further down it is drawn onto the background.
    auto overlay = art ("labelOverlayImage").createCopy();
    setUpControls (overlay);
    // Fills the widgets now, so the window does not open with defaults for the first 100 ms.
    // `shownGroup` is still -1, so even group 0 counts as a change and selects its item.
    refresh();

    groupSelector.addListener (&groupSelectorListener);
    // After a choice the selector shows again what is stored, even where
    // the host put back the group it had before the next tick.
    groupSelectorListener.written = [this] { shownGroup = -1.0f; };
    descriptionLabel.addListener (&descriptionListener);

    {
        // The enclosing braces end this drawing context before the graph receives the background
        // as its backdrop. An image is a handle to shared pixels, hence the copy taken in the
        // initialiser: the drawing here changes that copy alone.
        juce::Graphics g (background);
        g.drawImageAt (overlay, 0, 0);
        // The dot's colour is fixed when the editor opens, because it becomes part of the
        // background picture.
        g.setColour (trackColour (owner.link().getInstanceNumber()));
        g.fillEllipse (195.0f, 343.0f, 18.0f, 18.0f);
    }

    graph.setBackdrop (background);
    lookAndFeel.setColourScheme();
    startTimer (100);
}

MainView::~MainView()
{
    stopTimer();
    // Both listeners are declared after the components they listen to, so they are destroyed
    // first. Removing them here keeps the selector and the label from holding pointers to
    // listeners that are gone.
    groupSelector.removeListener (&groupSelectorListener);
    descriptionLabel.removeListener (&descriptionListener);
    groupSelector.setLookAndFeel (nullptr);
    descriptionLabel.setLookAndFeel (nullptr);
    tavoProcessor.link().setEditorOpen (false);
}

// Places everything in pixels of the fixed picture. The order of adding is the stacking order,
// later ones in front. The settings panel, the update badge and the About screen are added hidden,
// and `buttonClicked` or `refresh` shows them.
void MainView::setUpControls (juce::Image& overlay)
{
    addAndMakeVisible (graph);
    graph.setBounds (167, 71, 419, 267);

    // The buttons start at 242, 324, 406 and 488: each is 61 wide, with a gap of 21.
    int x = 242;
    for (auto* viewButton : { &viewGlobalButton, &viewGroupButton, &viewChannelButton, &viewFreqButton })
    {
        addAndMakeVisible (viewButton);
        viewButton->setBounds (x, 338, 61, 29);
        viewButton->setWantsKeyboardFocus (false);
        x += 82;
    }

    addAndMakeVisible (settingsButton);
    settingsButton.setBounds (600, 71, 23, 23);
    const auto gearImage = art ("gearImage");
    // One gear picture serves all three states: at 40 percent opacity at rest and under the mouse,
    // and at 20 percent while pressed.
    settingsButton.setImages (false, true, true, gearImage, 0.4f, {}, gearImage, 0.4f, {}, gearImage, 0.2f, {});
    settingsButton.setWantsKeyboardFocus (false);
    settingsButton.addListener (this);

    addChildComponent (settingsPanel);
    // Copies the graph's bounds, so the graph has to be placed first.
    settingsPanel.setBounds (graph.getBounds());
    const auto panelImage = art ("settingsPanelImage");
    settingsPanel.setImages (false, true, true, panelImage, 1.0f, {}, panelImage, 1.0f, {}, panelImage, 0.5f, {});
    // The panel is itself a button: a click that none of its children takes arrives in
    // `buttonClicked` and brings the graph back.
    settingsPanel.addListener (this);
    setUpSettingsPanel();

    addAndMakeVisible (aboutButton);
    aboutButton.setBounds (650, 8, 87, 53);
    aboutButton.setImages (false, false, true, art ("aboutButtonImage"), 1.0f, {}, art ("aboutButtonLitImage"), 1.0f,
                           {}, art ("aboutButtonImage"), 1.0f, {});
    aboutButton.setWantsKeyboardFocus (false);
    aboutButton.addListener (this);

    addChildComponent (updateButton);
    // The badge overlaps the upper right of the About button. Being added later, it lies in front
    // and gets the clicks there; both buttons open the same screen.
    updateButton.setBounds (704, 5, 22, 22);
    const auto badge = art ("updateBadgeImage");
    updateButton.setImages (false, false, true, badge, 1.0f, {}, badge, 1.0f, {}, badge, 1.0f, {});
    updateButton.setWantsKeyboardFocus (false);
    updateButton.addListener (this);

    // These areas enclose the knobs and read-outs they belong to, so the captions are added first
    // and the controls stay in front of them.
    const std::pair<DisablableLabel*, juce::Rectangle<int>> captions[] = {
        { &weightCaption, { 0, 175, 150, 150 } },
        { &groupGainCaption, { 654, 50, 100, 125 } },
        { &mixModeCaption, { 604, 175, 150, 100 } },
        { &globalModeCaption, { 600, 275, 150, 100 } },
    };
    for (auto& [caption, bounds] : captions)
    {
        addAndMakeVisible (caption);
        caption->setBounds (bounds);
        caption->setImage (overlay);
    }

    // The colour is used twice: for the text of the read-out, and as the background of its editing
    // field.
    const auto addValueLabel = [this] (juce::Label& label, juce::Rectangle<int> bounds, juce::Colour colour)
    {
        addAndMakeVisible (label);
        label.setBounds (bounds);
        label.setColour (juce::Label::textColourId, colour);
        setUpValueLabel (label, colour, juce::Justification::centred, 13.0f);
    };
    // The double-click value is a position on the knob's 0 to 1 travel, not a plain value: 0.5 is
    // the middle for both gains, 0.0 the lower end.
    const auto addKnob = [this] (juce::Slider& knob, juce::Rectangle<int> bounds, double doubleClickValue)
    {
        addAndMakeVisible (knob);
        knob.setBounds (bounds);
        setUpKnob (knob, doubleClickValue);
    };

    addValueLabel (gainLabel, { 33, 70, 43, 17 }, channelText);
    addKnob (gainKnob, { 32, 99, 47, 47 }, 0.5);

    addValueLabel (weightLabel, { 24, 170, 43, 17 }, channelText);
    addKnob (weightKnob, { 23, 199, 47, 47 }, 0.0);
    const auto& weight = tavoProcessor.getParamTable().entry (indexOf (tavoProcessor, ParamSlot::weight));
    // Replaces the stepless range set by `ParamSlider`. For a parameter spanning 100, the step is
    // 10 / 100 = 0.1, giving eleven positions. A stored value between two steps is shown at the
    // nearest one, while the label is written from the unrounded value.
    weightKnob.setRange (0.0, 1.0, double (10.0f / (float (weight.maximum) - float (weight.minimum))));

    addAndMakeVisible (enableSwitch);
    enableSwitch.setBounds (25, 283, 69, 71);
    enableSwitch.setWantsKeyboardFocus (false);

    addValueLabel (groupGainLabel, { 672, 70, 43, 17 }, groupText);
    addKnob (groupGainKnob, { 671, 99, 47, 47 }, 0.5);

    addKnob (mixModeKnob, { 671, 199, 47, 47 }, 0.0);
    const auto& mode = tavoProcessor.getParamTable().entry (indexOf (tavoProcessor, ParamSlot::enableMode));
    // One step for each mode, counted from 0: a maximum of 3 gives steps of a third and four
    // positions. The maximum must not be 0.
    mixModeKnob.setRange (0.0, 1.0, double (1.0f / float (mode.maximum)));
    mixModeKnob.setRotaryAngles (-0.32f * pi, 0.32f * pi);

    // On the selector's row: like the group, a role of this track among the others.
    addAndMakeVisible (referenceButton);
    referenceButton.setBounds (200, 28, 84, 29);
    referenceButton.setWantsKeyboardFocus (false);

    addAndMakeVisible (groupSelector);
    groupSelector.setBounds (294, 29, 137, 28);
    // Item ids start at 1 because a combo box uses id 0 for "nothing selected". Group 5 therefore
    // has id 6 but index 5, and the listener and `refresh` both work with the index.
    groupSelector.addItem ("No Group", 1);
    for (int group = 1; group <= 63; ++group)
        groupSelector.addItem ("Group " + juce::String (group), group + 1);
    groupSelector.setLookAndFeel (&lookAndFeel);
    groupSelector.setWantsKeyboardFocus (false);

    addKnob (lowFreqKnob, { 660, 299, 47, 47 }, 0.0);
    // A step as long as the range leaves two positions, 0 and 1.
    lowFreqKnob.setRange (0.0, 1.0, 1.0);
    lowFreqKnob.setRotaryAngles (-0.18f * pi, 0.18f * pi);

    addAndMakeVisible (descriptionLabel);
    // Whether this label can be edited is not set here: `descriptionListener.refresh` decides it
    // at each tick.
    descriptionLabel.setBounds (434, 29, 178, 28);
    descriptionLabel.setLookAndFeel (&lookAndFeel);
    descriptionLabel.setColour (juce::TextEditor::textColourId, descriptionText);
    descriptionLabel.setFont (juce::Font (18.0f));

    addChildComponent (aboutScreen); // last, so it covers everything
}

// The controls here are children of the panel, so they appear and disappear with it, and their
// positions count from its corner: x = 42 here is 209 in the window.
void MainView::setUpSettingsPanel()
{
    settingsPanel.addAndMakeVisible (lookaheadLabel);
    lookaheadLabel.setBounds (42, 96, 38, 13);
    setUpValueLabel (lookaheadLabel, white, juce::Justification::centredTop, 11.0f);

    settingsPanel.addAndMakeVisible (lookaheadKnob);
    lookaheadKnob.setBounds (40, 119, 42, 42);
    setUpKnob (lookaheadKnob, std::nullopt);
    // Eighteen positions, in milliseconds.
    lookaheadKnob.setRange (150.0, 1000.0, 50.0);

    // Switches on the art's rings, each captioned to its right.
    for (auto [button, caption, y] :
         { std::tuple<juce::Button*, juce::Label*, int>{ &reportSwitch, &reportCaption, 94 },
           { &timeAlignmentSwitch, &timeAlignmentCaption, 142 } })
    {
        settingsPanel.addAndMakeVisible (button);
        button->setBounds (120, y, 24, 24);
        button->setWantsKeyboardFocus (false);
        caption->setBounds (147, y, 200, 24);
        caption->setJustificationType (juce::Justification::centredLeft);
    }

    settingsPanel.addAndMakeVisible (timeAlignmentReadout);
    timeAlignmentReadout.setBounds (122, 172, 276, 42);

    for (auto* caption : { &lookaheadCaption, &reportCaption, &timeAlignmentCaption })
    {
        settingsPanel.addAndMakeVisible (caption);
        caption->setColour (juce::Label::textColourId, white);
        // The lookahead caption is measured in this font further down, so this loop has to run
        // before that.
        caption->setFont (juce::Font (13.0f));
    }
    // The whole inside of the lookahead's frame. Text with line breaks is
    // wrapped, never squeezed: where the default font would make "Lookahead"
    // wider than the caption, the word would split, so the type gets smaller.
    lookaheadCaption.setBounds (18, 163, 86, 50);
    lookaheadCaption.setBorderSize ({ 1, 0, 1, 0 });
    lookaheadCaption.setText ("Global\nLookahead\nBuffer", juce::dontSendNotification);
    lookaheadCaption.setJustificationType (juce::Justification::centred);
    // The caption is 86 wide and has no side borders, so 84 leaves two pixels to spare. If the
    // word measured 91, the height would become 13 * 84 / 91 = 12.
    const auto room = float (lookaheadCaption.getWidth() - 2);
    const auto longest = lookaheadCaption.getFont().getStringWidthFloat ("Lookahead");
    if (longest > room)
        lookaheadCaption.setFont (juce::Font (13.0f * room / longest));
    reportCaption.setText ("Report latency to host", juce::dontSendNotification);
    timeAlignmentCaption.setText ("Time alignment", juce::dontSendNotification);
}

void MainView::paint (juce::Graphics& g)
{
    // The labels and the coloured dot are already part of this picture, so a repaint is one draw,
    // with the child components painting themselves over it.
    g.drawImageAt (background, 0, 0);
}

// Values set here go in with `dontSendNotification`, so that showing a value is not taken for an
// edit and written back.
void MainView::refresh()
{
    // `shownTrack` keeps the last snapshot between ticks, so the code below can use it whether or
    // not this tick brought a new one.
    tavoProcessor.link().view.readIfChanged (shownTrack, shownTrackRevision);

    // Parameters are read where the host writes them, so automation shows
    // at the next tick even before the master has carried it into the model.
    const auto enabled = !(tavoProcessor.getParameterValue (enabledIndex) == 0.0f);
    const auto group = tavoProcessor.getParameterValue (groupIndex);
    const auto grouped = group != 0.0f;

    // The gain knob, its read-out and the enable switch are not in this list, so they stay usable
    // while the track is disabled.
    for (juce::Component* control :
         { static_cast<juce::Component*> (&weightLabel), static_cast<juce::Component*> (&weightKnob),
           static_cast<juce::Component*> (&lowFreqKnob), static_cast<juce::Component*> (&globalModeCaption),
           static_cast<juce::Component*> (&weightCaption) })
        control->setEnabled (enabled);

    groupGainCaption.setEnabled (grouped);
    groupGainLabel.setEnabled (grouped);
    groupGainLabel.setEditable (grouped, false, false);
    groupGainKnob.setEnabled (grouped);
    // The mix mode needs both conditions, whereas the group gain above depends on the group alone.
    mixModeCaption.setEnabled (enabled && grouped);
    mixModeKnob.setEnabled (enabled && grouped);

    for (auto* viewButton : { &viewGlobalButton, &viewGroupButton, &viewChannelButton, &viewFreqButton })
        viewButton->refresh();

    gainKnob.refresh();
    weightKnob.refresh();
    lowFreqKnob.refresh();
    enableSwitch.refresh();
    groupGainKnob.refresh();
    mixModeKnob.refresh();

    // The selector follows the group only when the group has changed: a
    // choice from its menu reaches its listener a message later, and a tick
    // in between would put the old group back for the listener to write.
    // Group 64 and anything outside the list select nothing.
    if (group != shownGroup)
    {
        // Stored for values outside the list as well, so that they clear the selection once and
        // not at every tick.
        shownGroup = group;

        if (group >= 0.0f && group < 64.0f)
            groupSelector.setSelectedItemIndex (static_cast<int> (group), juce::dontSendNotification);
        else
            groupSelector.setSelectedId (0, juce::dontSendNotification);
    }

    // These three follow the published model rather than the parameters, so they may trail the
    // controls above for a while after a change.
    descriptionListener.refresh (shownTrack);
    referenceButton.refresh (shownTrack.reference);
    graph.showReference (shownTrack.reference);

    auto& master = TavoMaster::getInstance();
    // The lookahead belongs to the whole process, so a change made in another instance's editor
    // appears here at the next tick.
    lookaheadKnob.setValue (master.sharedConfig().lookaheadMilliseconds(), juce::dontSendNotification);
    lookaheadKnob.updateLabel();

    // A lagging or overloaded analysis is what a longer lookahead cures.
    lookaheadLabel.setColour (juce::Label::textColourId, master.getStatus() != STATUS_NORMAL ? laggingText : white);

    const auto aligning = master.sharedConfig().alignsInTime();

    for (auto [button, on] : { std::pair<juce::Button*, bool>{ &reportSwitch, master.sharedConfig().reportsLatency() },
                               { &timeAlignmentSwitch, aligning } })
    {
        // Touching the button only on a change avoids a repaint ten times a second.
        if (button->getToggleState() != on)
        {
            button->setToggleState (on, juce::dontSendNotification);
            button->repaint();
        }
    }

    // The argument names the reading thread, so this call belongs on the message thread. The
    // reference is used at once and not kept.
    const auto& display =
        tavoProcessor.link().displayForEditor.read (TwoReaderBuffer<AnalysisDisplay>::Reader::messageThread);
    timeAlignmentReadout.show (display.timeAlignment, aligning, tavoProcessor.link().getPreparedSampleRate());

    master.processView().readIfChanged (shownProcess, shownProcessRevision);

    // The badge is never hidden again, so its own visibility makes this block run once at most,
    // and the link keeps the address it got then.
    if (shownProcess.updateAvailable && !updateButton.isVisible())
    {
        updateButton.setVisible (true);
        aboutScreen.updateLink.setURL (juce::URL (linkSafeToOpen (shownProcess.updateUrl)));
        aboutScreen.updateLink.setVisible (true);
    }
}

// Hides all three views, then shows exactly one. The five buttons that report here each have a
// branch; another one added as a source would need its own, or the middle of the window would stay
// empty. Closing the About screen leads to the graph, even if the settings panel was open before.
void MainView::buttonClicked (juce::Button* button)
{
    // Has to be read before the panel is hidden below, or the settings button could open the panel
    // but not close it.
    const auto panelWasVisible = settingsPanel.isVisible();
    graph.setVisible (false);
    settingsPanel.setVisible (false);
    aboutScreen.setVisible (false);

    if (button == &aboutButton || button == &updateButton)
        aboutScreen.setVisible (true);
    else if (button == &aboutScreen || button == &settingsPanel)
        graph.setVisible (true);
    else if (button == &settingsButton)
        (panelWasVisible ? static_cast<juce::Component&> (graph) : settingsPanel).setVisible (true);
}
} // namespace Tavo
