/*
 * Drives the editor's main view through its own controls and compares what the widgets, the
 * processor's model, the shared configuration and single pixels then show. A typical test changes
 * something on the editor or the processor, delivers posted messages where a control tells its
 * listener later, calls refresh() in place of the editor's tick, and then checks. Lookahead,
 * latency reporting and time alignment belong to the one TavoMaster of the process, so a change
 * made in one editor has to appear in another. What the master would decide is published by hand
 * where a test needs a particular verdict.
 */
#include "EditorFixture.h"
#include "editor/TrackColour.h"
#include "master/GlobalLookahead.h"
#include "model/ModelRules.h"
#include "model/StateBlock.h"
#include "support/FakeHost.h"

#include <thread>

namespace Tavo
{
namespace
{
    using Testing::EditorFixture;
    using MainViewTest = EditorFixture;

    // Taken at scale 1 and clipped to the component, so pixel coordinates in the tests are the
    // component's own logical coordinates, counted from its top left corner.
    juce::Image snapshotOf (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }
} // namespace

// Pins the starting state: the controls that act on a group are disabled and the description
// cannot be edited, while the track's own knobs work and the graph is the view on show.
TEST_F (MainViewTest, ANewInstanceInNoGroupShowsTheGroupControlsGreyAndNoGroupSelected)
{
    auto& editor = openEditor (addProcessor());

    EXPECT_EQ (editor.getWidth(), 754);
    EXPECT_EQ (editor.getHeight(), 377);
    EXPECT_EQ (editor.groupSelector.getText(), "No Group");
    EXPECT_FALSE (editor.groupGainKnob.isEnabled());
    EXPECT_FALSE (editor.mixModeKnob.isEnabled());
    EXPECT_FALSE (editor.groupGainLabel.isEnabled());
    EXPECT_FALSE (editor.groupGainCaption.isEnabled());
    EXPECT_FALSE (editor.mixModeCaption.isEnabled());
    EXPECT_TRUE (editor.descriptionLabel.getText().isEmpty());
    EXPECT_FALSE (editor.descriptionLabel.isEditableOnSingleClick());
    EXPECT_TRUE (editor.gainKnob.isEnabled() && editor.weightKnob.isEnabled() && editor.lowFreqKnob.isEnabled());
    EXPECT_TRUE (editor.graph.isVisible());
    EXPECT_FALSE (editor.settingsPanel.isVisible() || editor.aboutScreen.isVisible()
                  || editor.updateButton.isVisible());
}

TEST_F (MainViewTest, SwitchingGlobalEnabledOffGreysTheTracksAlignmentControlsWithinOneTick)
{
    auto& processor = addProcessor();
    // The mix mode knob is grey without a group, so the track joins one first; otherwise the later
    // check would pass for the wrong reason. This call takes the plain group number, whereas the
    // parameter's setValue() takes JUCE's normalised 0 to 1.
    processor.setParameterValue (indexOf (processor, ParamSlot::group), 2.0f);
    auto& editor = openEditor (processor);
    ASSERT_TRUE (editor.mixModeKnob.isEnabled());

    // As host automation writes it: on any thread, seen at the next tick.
    processor.getParameters()[indexOf (processor, ParamSlot::isEnabled)]->setValue (0.0f);
    editor.refresh();

    for (juce::Component* control : std::initializer_list<juce::Component*>{
             &editor.weightKnob, &editor.weightLabel, &editor.weightCaption, &editor.lowFreqKnob,
             &editor.globalModeCaption, &editor.mixModeKnob, &editor.mixModeCaption })
        EXPECT_FALSE (control->isEnabled()) << control->getName();

    // Gain, the switch itself and the group gain must survive: a track that is switched off can
    // still be levelled and switched on again.
    EXPECT_TRUE (editor.gainKnob.isEnabled() && editor.gainLabel.isEnabled() && editor.enableSwitch.isEnabled());
    EXPECT_TRUE (editor.groupGainKnob.isEnabled()) << "the group gain follows the group alone";
    EXPECT_FALSE (editor.enableSwitch.getToggleState());

    // The knob's pixels come from the grey strip now.
    const auto knob = snapshotOf (editor.weightKnob);
    // A grey has nearly equal red and blue while orange has far more red, so a small difference
    // between the two channels tells the strips apart without fixing an exact shade.
    const auto centreRim = knob.getPixelAt (23, 3);
    EXPECT_LT (std::abs (int (centreRim.getRed()) - int (centreRim.getBlue())), 24) << "no orange left in the rim";
}

TEST_F (MainViewTest, ChoosingGroupFiveWritesGroupFiveAndEnablesTheGroupControls)
{
    auto& processor = addProcessor();
    auto& editor = openEditor (processor);

    // JUCE reserves id 0 for no selection, so the ids run one ahead of the group numbers: id 6 is
    // group 5.
    editor.groupSelector.setSelectedId (6, juce::sendNotificationSync); // "Group 5"
    ASSERT_EQ (editor.groupSelector.getText(), "Group 5");
    EXPECT_EQ (processor.getParameterValue (indexOf (processor, ParamSlot::group)), 5.0f);

    editor.refresh();
    EXPECT_TRUE (editor.groupGainKnob.isEnabled());
    EXPECT_TRUE (editor.mixModeKnob.isEnabled());
    EXPECT_TRUE (editor.groupGainLabel.isEditableOnSingleClick());
}

// A choice from the group menu, or a typed lookahead, reaches its listener a
// message later; the editor's tick may come first, and must not undo it, nor
// close a description being typed.
TEST_F (MainViewTest, ATickBetweenAChoiceAndItsListenerKeepsTheChoice)
{
    auto& processor = addProcessor();
    auto& editor = openEditor (processor);
    editor.refresh();

    // Without a notification argument the listener is told by a posted message, so the refresh()
    // that follows runs while the processor still holds the old group.
    editor.groupSelector.setSelectedId (6); // as the menu does: "Group 5", told asynchronously
    editor.refresh();
    deliverMessages();
    EXPECT_EQ (processor.getParameterValue (indexOf (processor, ParamSlot::group)), 5.0f);
    editor.refresh();
    EXPECT_EQ (editor.groupSelector.getText(), "Group 5");

    editor.lookaheadLabel.setText ("400", juce::sendNotificationSync);
    editor.refresh();
    deliverMessages();
    EXPECT_EQ (TavoMaster::getInstance().sharedConfig().lookaheadMilliseconds(), 400.0);

    // A description being typed while the group's name changes elsewhere.
    editor.descriptionLabel.showEditor();
    ASSERT_NE (editor.descriptionLabel.getCurrentTextEditor(), nullptr);
    // The text goes into the open text editor only; the label and the model do not have it yet
    // when the model's description changes to "Kick".
    editor.descriptionLabel.getCurrentTextEditor()->setText ("Snare top", false);
    processor.editModel ([] (Model& model) { activeSet (model).mutable_group_params()->set_description ("Kick"); });
    editor.refresh();
    ASSERT_TRUE (editor.descriptionLabel.isBeingEdited()) << "the typing goes on";
    // Passing false keeps the typed text instead of discarding it, so closing the editor commits
    // "Snare top" over the "Kick" written meanwhile.
    editor.descriptionLabel.hideEditor (false);
    EXPECT_EQ (activeSet (processor.copyModel()).group_params().description(), "Snare top");
}

namespace
{
    bool referenceInModel (TavoAudioProcessor& processor)
    {
        // Reads the processor's model and not the button, so a switch that only changes its own
        // look does not pass.
        const auto model = processor.copyModel();
        return activeSet (model).is_reference();
    }

    /** The switch shows its lit picture: the orange bar under its caption. */
    bool referenceSwitchLooksLit (MainView& editor)
    {
        const auto bar = snapshotOf (editor.referenceButton).getPixelAt (42, 24);
        // Both limits are needed: a white or light grey pixel passes the red one but fails the
        // blue one, and a dark pixel fails the red one.
        return bar.getRed() > 180 && bar.getBlue() < 100;
    }
} // namespace

TEST_F (MainViewTest, TheReferenceSwitchMarksThisTrackAsTheReferenceAndLightsWhileOn)
{
    auto& processor = addProcessor();
    auto& editor = openEditor (processor);
    ASSERT_FALSE (editor.referenceButton.getToggleState());
    EXPECT_FALSE (referenceSwitchLooksLit (editor));

    for (const auto on : { true, false })
    {
        SCOPED_TRACE (on ? "switched on" : "switched off again");
        // The fixture's click() returns once the button has told its listeners, so the model can
        // be read without delivering messages first.
        click (editor.referenceButton);
        EXPECT_EQ (referenceInModel (processor), on);
        EXPECT_EQ (editor.referenceButton.getToggleState(), on) << "at once";
        // The tick takes the switch's state from the model, so a click that had not been stored
        // there would be undone here.
        editor.refresh();
        EXPECT_EQ (editor.referenceButton.getToggleState(), on) << "and after the next tick";
        EXPECT_EQ (referenceSwitchLooksLit (editor), on);
    }
}

TEST_F (MainViewTest, TheReferenceSwitchShowsWhatALoadedStateHolds)
{
    auto& processor = addProcessor();
    auto& editor = openEditor (processor);
    const auto load = [&] (const Model& model)
    {
        // Goes through the serialised block and setStateInformation(), the path a host takes to
        // restore a session, so the field has to survive both writing and parsing.
        const auto block = StateBlock::serialise (model);
        processor.setStateInformation (block.data(), int (block.size()));
        editor.refresh();
    };

    // As a session saved with a reference, or a state written by tavo-align.
    auto reference = makeDefaultModel();
    activeSet (reference).set_is_reference (true);
    load (reference);
    EXPECT_TRUE (editor.referenceButton.getToggleState());
    EXPECT_TRUE (referenceSwitchLooksLit (editor));

    // A state from before the field: no reference, whatever was loaded before.
    load (makeDefaultModel());
    EXPECT_FALSE (editor.referenceButton.getToggleState());
    EXPECT_FALSE (referenceInModel (processor));
}

TEST_F (MainViewTest, GearAboutAndPanelClicksLeaveExactlyOneOfGraphPanelAndAboutVisible)
{
    auto& editor = openEditor (addProcessor());
    const auto visible = [&]
    {
        // The three flags are compared together, in the order graph, panel, About, so a view left
        // open behind another fails the check too.
        return std::make_tuple (editor.graph.isVisible(), editor.settingsPanel.isVisible(),
                                editor.aboutScreen.isVisible());
    };
    // This lambda hides the fixture's click() within the test; it triggers the button and then
    // delivers all that was posted.
    const auto click = [&] (juce::Button& button)
    {
        button.triggerClick();
        deliverMessages();
    };

    click (editor.settingsButton);
    EXPECT_EQ (visible(), std::make_tuple (false, true, false));
    click (editor.settingsButton);
    EXPECT_EQ (visible(), std::make_tuple (true, false, false));
    // The panel is opened again on purpose, so that About has something to close and something it
    // must not bring back.
    click (editor.settingsButton);
    click (editor.aboutButton);
    EXPECT_EQ (visible(), std::make_tuple (false, false, true)) << "About closes the panel";
    click (editor.aboutScreen);
    EXPECT_EQ (visible(), std::make_tuple (true, false, false)) << "and returns to the graph, not the panel";
    click (editor.settingsButton);
    click (editor.settingsPanel);
    EXPECT_EQ (visible(), std::make_tuple (true, false, false));
}

TEST_F (MainViewTest, ALookaheadSetInOneEditorShowsInEveryOtherAfterOneTick)
{
    // The fixture keeps each editor behind a unique_ptr, so this reference stays valid when the
    // second editor makes the vector grow.
    auto& first = openEditor (addProcessor());
    auto& second = openEditor (addProcessor());

    first.lookaheadKnob.setValue (700.0, juce::sendNotificationSync);
    second.refresh();
    EXPECT_EQ (second.lookaheadKnob.getValue(), 700.0);
    EXPECT_EQ (second.lookaheadLabel.getText(), "700");

    // Typed values are snapped to 50 ms and clamped to the range.
    for (auto [typed, expected] : { std::pair{ "333", 350.0 }, std::pair{ "5000", 1000.0 }, std::pair{ "abc", 150.0 } })
    {
        // 333 lies nearest to 350 in steps of 50, 5000 stops at the upper end, 1000, and text
        // without a number gives 150.
        first.lookaheadLabel.setText (typed, juce::sendNotificationSync);
        deliverMessages();
        EXPECT_EQ (TavoMaster::getInstance().sharedConfig().lookaheadMilliseconds(), expected) << typed;
        // The label has to show the value that was stored, not the text that was typed, and
        // without a call to refresh().
        EXPECT_EQ (first.lookaheadLabel.getText(), juce::String (int (expected))) << typed;
    }

    // The report switch shows the process-wide setting after a click and a tick.
    const auto reporting = TavoMaster::getInstance().sharedConfig().reportsLatency();
    // The click is made in one editor and read in the other. The setting was read beforehand, so
    // the test only expects it to flip, whatever it was at the start.
    second.reportSwitch.triggerClick();
    deliverMessages();
    first.refresh();
    EXPECT_EQ (first.reportSwitch.getToggleState(), !reporting);
}

// The switch sets the process-wide time alignment; the read-out shows what
// the master decided for this track, as it publishes it for the editor.
TEST_F (MainViewTest, TheTimeAlignmentSwitchAndReadOutShowTheSettingAndTheVerdict)
{
    using State = TimeAlignmentReadout::State;
    auto& config = TavoMaster::getInstance().sharedConfig();
    auto& processor = addProcessor();
    auto& editor = openEditor (processor);
    // The setting is shared by the whole process, so the test first makes sure it is off and
    // switches it off again at the end.
    ASSERT_FALSE (config.alignsInTime());
    EXPECT_EQ (editor.timeAlignmentReadout.words().headline, "Off: every track keeps its timing");

    editor.timeAlignmentSwitch.triggerClick();
    deliverMessages();
    editor.refresh();
    EXPECT_TRUE (config.alignsInTime());
    EXPECT_TRUE (editor.timeAlignmentSwitch.getToggleState());

    const auto readout = [] (State state, float samples, bool inverted, const char* reason)
    {
        TimeAlignmentReadout r;
        r.state = state;
        r.samples = samples;
        r.inverted = inverted;
        // Set in every case, so the expected dot shows which states use it: moved and not moved
        // name instance 7, while the reference itself and an ungrouped track give -1.
        r.referenceInstance = 7;
        r.setReason (reason);
        return r;
    };
    // The sign of the samples picks the wording: positive is earlier, negative is later, and the
    // number is shown without its minus. At 48 kHz, -12 samples are 12 / 48 = 0.25 ms, in which
    // sound covers about 8.6 cm at 343 m/s. A track that was not moved shows the reason instead of
    // the samples.
    const struct
    {
        TimeAlignmentReadout readout;
        const char *headline, *detail;
        int dot;
    } cases[] = {
        // 65.76 samples at 48 kHz: 1.37 ms, 47 cm of air.
        { readout (State::moved, 65.76f, true, ""), "Moved 1.37 ms earlier, 65.8 samples, 47.0 cm",
          "Polarity inverted, against its reference", 7 },
        { readout (State::moved, -12.0f, false, ""), "Moved 0.25 ms later, 12.0 samples, 8.6 cm",
          "Polarity as recorded, against its reference", 7 },
        { readout (State::notMoved, 3.0f, false, "would cost 0.20 dB below 300 Hz"),
          "Not moved: would cost 0.20 dB below 300 Hz", "against its reference", 7 },
        { readout (State::reference, 0.0f, false, ""), "The group's reference: stays put", "", -1 },
        { readout (State::ungrouped, 0.0f, false, ""), "Not moved: in no group",
          "A track of no group hears many sources at many delays", -1 },
    };
    auto display = std::make_unique<AnalysisDisplay>();

    for (const auto& c : cases)
    {
        display->timeAlignment = c.readout;
        // Publishing to the link stands in for the master; the editor picks the display up at the
        // refresh() that follows.
        processor.link().displayForEditor.publish (*display);
        editor.refresh();
        const auto& words = editor.timeAlignmentReadout.words();
        EXPECT_EQ (words.headline, c.headline);
        EXPECT_EQ (words.detail, c.detail);
        EXPECT_EQ (words.referenceInstance, c.dot) << c.headline;
    }

    // The last verdict published is still in the link at this point, so the headline must come
    // from the setting and not from the display.
    editor.timeAlignmentSwitch.triggerClick();
    deliverMessages();
    editor.refresh();
    EXPECT_FALSE (config.alignsInTime());
    EXPECT_EQ (editor.timeAlignmentReadout.words().headline, "Off: every track keeps its timing")
        << "a verdict left from before is not shown";
}

// A label wraps text that has line breaks instead of squeezing it: a line
// wider than the label would be split inside a word.
TEST_F (MainViewTest, EveryLineOfTheSettingsCaptionsFitsItsLabelWhole)
{
    auto& editor = openEditor (addProcessor());

    for (auto* caption : { &editor.lookaheadCaption, &editor.reportCaption, &editor.timeAlignmentCaption })
    {
        // Text is laid out inside the label's border, so the border is taken off before widths and
        // heights are compared.
        const auto area = caption->getBorderSize().subtractedFrom (caption->getLocalBounds());
        const auto lines = juce::StringArray::fromLines (caption->getText());
        const auto font = caption->getFont();

        for (const auto& line : lines)
            EXPECT_LE (font.getStringWidthFloat (line), float (area.getWidth())) << line;
        // The lines must also fit on top of each other: three lines, for example, need three times
        // the font's height.
        EXPECT_LE (font.getHeight() * float (lines.size()), float (area.getHeight())) << caption->getText();
    }
}

TEST_F (MainViewTest, TheLookaheadValueTurnsVioletRedWhileTheAnalysisLags)
{
    auto& processor = addProcessor();
    auto& editor = openEditor (processor);
    const auto colour = [&] { return editor.lookaheadLabel.findColour (juce::Label::textColourId); };
    EXPECT_EQ (colour(), juce::Colours::white);

    // An offline block that cannot wait for the analysis it needs.
    auto& master = TavoMaster::getInstance();
    // The second half of the test waits for the master to catch up, which takes a running thread.
    ASSERT_TRUE (master.isThreadRunning());
    // The position asked for lies a million beyond what has been analysed, so the wait gives up
    // and returns false, and the master's status leaves normal.
    EXPECT_FALSE (master.waitForAnalysisBefore (processor.link(), master.getAnalysisPosition() + 1000000, 1));
    ASSERT_NE (master.getStatus(), STATUS_NORMAL);
    editor.refresh();
    EXPECT_EQ (colour(), juce::Colour (0xffc71585));

    // The status returns to normal once the master has caught up again.
    ASSERT_TRUE (Testing::dispatchUntil ([&] { return master.getStatus() == STATUS_NORMAL; }, 60000));
    // The label keeps its colour until a tick reads the status again, so the refresh is needed
    // before the check for white.
    editor.refresh();
    EXPECT_EQ (colour(), juce::Colours::white);
}

TEST_F (MainViewTest, EachInstanceHasItsOwnColourDot)
{
    auto& first = openEditor (addProcessor());
    auto& second = openEditor (addProcessor());

    EXPECT_EQ (trackColour (0), juce::Colour (0.0f, 1.0f, 0.9f, 1.0f));
    EXPECT_EQ (trackColour (1), juce::Colour (0.5f, 1.0f, 0.9f, 1.0f));

    // In a process of their own (as every test runs), these are instances 0 and 1.
    for (auto [editor, processor] :
         { std::pair{ &first, processors[0].get() }, std::pair{ &second, processors[1].get() } })
    {
        const auto pixel = snapshotOf (*editor).getPixelAt (204, 352); // the dot's centre
        // An exact comparison works because the centre of the dot is fully covered; at its edge,
        // antialiasing would blend the colour with the background.
        EXPECT_EQ (pixel.getARGB(), trackColour (processor->link().getInstanceNumber()).getARGB());
    }
}

TEST_F (MainViewTest, TrackColoursSpreadTheHuesByBitReversal)
{
    // The low three bits of the number, reversed, give the hue in eighths: 3 is 011, reversed 110,
    // so 6/8 = 0.75. Numbers 8 to 15 repeat these hues, and from 16 on they are shifted by 1/16,
    // so 17 gives 1/2 + 1/16 = 9/16.
    const float hues[] = { 0.0f,      0.5f,      0.25f,     0.75f,      0.125f,    0.625f,     0.375f,    0.875f,
                           0.0f,      0.5f,      0.25f,     0.75f,      0.125f,    0.625f,     0.375f,    0.875f,
                           1 / 16.0f, 9 / 16.0f, 5 / 16.0f, 13 / 16.0f, 3 / 16.0f, 11 / 16.0f, 7 / 16.0f, 15 / 16.0f };
    for (int n = 0; n < 24; ++n)
    {
        // Bit 3 sets the repeated hues apart: 8 has the hue of 0 but saturation 0.6, while 16 to
        // 23 are back at 1.0.
        const auto saturation = (n & 8) != 0 ? 0.6f : 1.0f;
        EXPECT_EQ (trackColour (n), juce::Colour (hues[n], saturation, 0.9f, 1.0f)) << n;
    }
}

TEST_F (MainViewTest, TheEditorCountsItselfOpenForTheMaster)
{
    auto& processor = addProcessor();
    EXPECT_FALSE (processor.link().isEditorOpen());
    openEditor (processor);
    EXPECT_TRUE (processor.link().isEditorOpen());
    // Destroys the editor while its processor lives on, so the flag has to be cleared by the
    // editor's own destruction.
    editors.clear();
    EXPECT_FALSE (processor.link().isEditorOpen());
}

TEST_F (MainViewTest, ForeignDescriptionsAndGroupsAreKeptWholeAndShownSafely)
{
    auto& processor = addProcessor();

    // A description of characters the font lacks and of 100,000 characters,
    // and a group that the selector does not list, from a foreign state.
    const auto odd =
        juce::String::fromUTF8 ("Ü!,;\xe2\x82\xac \xf0\x9f\x8e\xb8 ") + juce::String::repeatedString ("x", 100000);
    Model foreign = makeDefaultModel();
    // The state is loaded before an editor exists, so the editor meets the unlisted group and the
    // long text while it is being built, not just at a tick.
    activeSet (foreign).set_group (64);
    activeSet (foreign).mutable_group_params()->set_description (odd.toStdString());
    const auto block = StateBlock::serialise (foreign);
    processor.setStateInformation (block.data(), int (block.size()));

    auto& editor = openEditor (processor);
    editor.refresh();
    EXPECT_EQ (editor.groupSelector.getSelectedItemIndex(), -1) << "group 64 selects nothing";
    EXPECT_EQ (editor.descriptionLabel.getText(), odd);

    const auto picture = snapshotOf (editor); // drawn, clipped to the label
    EXPECT_EQ (picture.getWidth(), 754);

    // Saved after the editor has been built, refreshed and drawn, so a description shortened or
    // altered by showing it would turn up in the reloaded state.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto reloaded = StateBlock::parse (saved.getData(), int (saved.getSize()));
    ASSERT_TRUE (reloaded.has_value());
    EXPECT_EQ (activeSet (*reloaded).group_params().description(), odd.toStdString());
}
} // namespace Tavo
