/*
 * Checks the editor's knobs, labels, buttons and captions against the processor behind them. The
 * film strip tests use bare sliders, while the ParamSliderTest cases open an editor on a processor
 * from the fixture, act on a control and then read back the processor's value, the text or picture
 * shown and what a listener heard. Clicks and some notifications travel through the message queue,
 * so these tests deliver messages before they check, and call refresh where a picture follows the
 * model.
 */
#include "EditorFixture.h"
#include "editor/EditorArt.h"
#include "editor/FilmStripSlider.h"

namespace Tavo
{
namespace
{
    using Testing::EditorFixture;
    constexpr float pi = juce::MathConstants<float>::pi;

    /** Counts the changes the host is told of. */
    struct HostRecorder : juce::AudioProcessorListener
    {
        int parameterChanges = 0;
        int outsideTheRange = 0; // values beyond 0..1 that the host was told
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float value) override
        {
            ++parameterChanges;
            // NaN fails both comparisons, so it counts as outside the range too.
            outsideTheRange += value >= 0.0f && value <= 1.0f ? 0 : 1;
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };
} // namespace

TEST (FilmStripSlider, TheFrameFollowsTheValueWithinTheKnobsAngles)
{
    struct Case
    {
        float proportion, start, end;
        int frames, expected;
    };
    const Case cases[] = {
        { 0.0f, -0.75f * pi, 0.75f * pi, 256, 0 },
        { 0.5f, -0.75f * pi, 0.75f * pi, 256, 128 },
        { 1.0f, -0.75f * pi, 0.75f * pi, 256, 255 },
        { 1.0f, -0.75f * pi, 0.75f * pi, 128, 127 },
        // The four-position mix-mode knob and the two-position focus knob.
        { 0.0f, -0.32f * pi, 0.32f * pi, 256, 73 },
        { 1.0f / 3.0f, -0.32f * pi, 0.32f * pi, 256, 109 },
        { 2.0f / 3.0f, -0.32f * pi, 0.32f * pi, 256, 146 },
        { 1.0f, -0.32f * pi, 0.32f * pi, 256, 182 },
        { 0.0f, -0.18f * pi, 0.18f * pi, 256, 97 },
        { 1.0f, -0.18f * pi, 0.18f * pi, 256, 158 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FilmStripSlider::frameFor (c.proportion, c.start, c.end, c.frames), c.expected)
            << c.proportion << " between " << c.start << " and " << c.end;
}

TEST (FilmStripSlider, ADisabledKnobDrawsFromItsGreyStripAndAShortStripDrawsNothing)
{
    const auto orange = loadEditorImage ("knobStripOrange"), grey = loadEditorImage ("knobStripGrey");
    FilmStripSlider knob (orange, grey);
    knob.setBounds (0, 0, 47, 47);
    EXPECT_TRUE (knob.currentStrip() == orange);

    // Declared after the knob, so it is destroyed first and lets go of its child while that still
    // exists.
    juce::Component parent;
    parent.addAndMakeVisible (knob);
    parent.setEnabled (false);
    EXPECT_TRUE (knob.currentStrip() == grey) << "a disabled parent disables the knob";

    // At 20 pixels high the strip is shorter than one 47-pixel frame, so it holds no whole
    // picture.
    FilmStripSlider tooShort (juce::Image (juce::Image::ARGB, 47, 20, true), {});
    // Without a text box, the strip is all that could leave a pixel in the snapshot.
    tooShort.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    tooShort.setBounds (0, 0, 47, 47);
    const auto image = tooShort.createComponentSnapshot (tooShort.getLocalBounds(), false, 1.0f);
    for (int y = 0; y < 47; ++y)
        for (int x = 0; x < 47; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);
}

using ParamSliderTest = EditorFixture;

// The value 7.25 is exact in binary and so a true tie: it must become 7.3, where rounding half to
// even would give 7.2. A small negative value keeps its sign, as -0.04 does in "-0.0".
TEST_F (ParamSliderTest, ValueTextsAndTypedValues)
{
    auto& processor = addProcessor();
    auto& editor = openEditor (processor);
    const auto gain = indexOf (processor, ParamSlot::gain);

    // Texts of plain values: fixed places rounded half away from zero, or
    // the shortest form of up to nine digits.
    const std::tuple<ParamSlider*, double, const char*> texts[] = {
        { &editor.gainKnob, 0.0, "0.0" },
        { &editor.gainKnob, -0.04, "-0.0" },
        { &editor.gainKnob, 7.25, "7.3" },
        { &editor.gainKnob, -20.0, "-20.0" },
        { &editor.weightKnob, 350.0, "350" },
        { &editor.weightKnob, 1.0 / 3.0, "0.333333333" },
        { &editor.weightKnob, 123456789.0, "123456789" },
    };
    for (auto [knob, value, expected] : texts)
        EXPECT_EQ (knob->textFromValue (value), juce::String (expected)) << value;

    // Typed into the gain's label: the stored plain value, and what the label shows.
    struct Typed
    {
        juce::String text;
        float stored;
        const char* shown;
    };
    // Numbers beyond the gain's range stop at its ends, -20 and 20, and a unit after the number is
    // ignored. Text without a finite number stores 0 rather than keeping the old value.
    const Typed typed[] = {
        { "7.25", 7.25f, "7.3" },
        { "abc", 0.0f, "0.0" },
        { "-3 dB", -3.0f, "-3.0" },
        { "99", 20.0f, "20.0" },
        { "nan", 0.0f, "0.0" },
        { "inf", 0.0f, "0.0" },
        { "-1e3", -20.0f, "-20.0" },
        // Beyond any number: read as no number at all.
        { juce::String::repeatedString ("9", 10000), 0.0f, "0.0" },
    };
    for (const auto& t : typed)
    {
        SCOPED_TRACE (t.text.substring (0, 20));
        // No case stores 5, so each one is a real change. It is set before the listener is added,
        // so that only the typed edit is counted.
        processor.setParameterValue (gain, 5.0f);
        HostRecorder host;
        processor.addListener (&host);
        editor.gainLabel.setText (t.text, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (processor.getParameterValue (gain), t.stored);
        // A late second notification would arrive here, while the listener is still attached to
        // count it.
        deliverMessages();
        // The recorder lives for one pass of the loop, so it must be detached before it goes out
        // of scope.
        processor.removeListener (&host);
        EXPECT_EQ (editor.gainLabel.getText(), juce::String (t.shown));
        // One edit, within the host's range, and none after it.
        EXPECT_EQ (host.parameterChanges, 1);
        EXPECT_EQ (host.outsideTheRange, 0);
    }
}

TEST_F (ParamSliderTest, DraggingToTheBottomSendsZeroToTheHostAndShowsMinusTwenty)
{
    auto& processor = addProcessor();
    auto& editor = openEditor (processor);
    HostRecorder host;
    processor.addListener (&host);

    EXPECT_EQ (editor.gainLabel.getText(), "0.0");
    // The knob's own value is on the host's 0 to 1 scale, unlike the plain values textFromValue
    // takes: 0.0 here is the bottom, shown as -20.0.
    editor.gainKnob.setValue (0.0, juce::sendNotificationSync);

    EXPECT_EQ (editor.gainLabel.getText(), "-20.0");
    EXPECT_EQ (processor.getParameters()[indexOf (processor, ParamSlot::gain)]->getValue(), 0.0f);
    EXPECT_GE (host.parameterChanges, 1) << "the host records a knob move";
    processor.removeListener (&host);
}

TEST_F (ParamSliderTest, AClickOnTheSquareCornerOfAKnobPassesThrough)
{
    auto& editor = openEditor (addProcessor());
    // The points lie about 0, 22, 30 and 30 pixels from the knob's middle: the first two are
    // inside the circle, the others in corners of its square.
    EXPECT_TRUE (editor.gainKnob.hitTest (23, 23));
    EXPECT_TRUE (editor.gainKnob.hitTest (23, 1));
    EXPECT_FALSE (editor.gainKnob.hitTest (2, 2));
    EXPECT_FALSE (editor.gainKnob.hitTest (45, 44));

    // Through the editor: the corner of the gain knob is the panel behind it.
    editor.setVisible (true);
    // A hidden editor finds no component at any point, which would satisfy this line by itself;
    // the next one proves that the knob can be found.
    EXPECT_NE (editor.getComponentAt (33, 100), &editor.gainKnob);
    EXPECT_EQ (editor.getComponentAt (55, 122), &editor.gainKnob);
}

TEST_F (ParamSliderTest, TheToggleSwitchesAtOnceWithoutTellingTheHost)
{
    auto& processor = addProcessor();
    auto& editor = openEditor (processor);
    const auto enabled = indexOf (processor, ParamSlot::isEnabled);
    HostRecorder host;
    processor.addListener (&host);

    ASSERT_TRUE (editor.enableSwitch.getToggleState());
    // triggerClick only posts the click; the switch and the parameter change once messages are
    // delivered.
    editor.enableSwitch.triggerClick();
    deliverMessages();

    EXPECT_FALSE (editor.enableSwitch.getToggleState());
    EXPECT_EQ (processor.getParameterValue (enabled), 0.0f);
    EXPECT_EQ (host.parameterChanges, 0);

    editor.enableSwitch.triggerClick();
    deliverMessages();
    EXPECT_EQ (processor.getParameterValue (enabled), 1.0f);
    EXPECT_EQ (host.parameterChanges, 0);
    processor.removeListener (&host);
}

TEST_F (ParamSliderTest, ViewButtonsWriteTheirFieldOnlyWhenItChanges)
{
    auto& processor = addProcessor();
    auto& editor = openEditor (processor);

    // The field already holds the global view's value: nothing changes.
    const auto revision = processor.link().view.getRevision();
    // Cleared so that whatever the counter holds afterwards comes from this click alone.
    processor.link().paramsChanged.store (0);
    editor.viewGlobalButton.triggerClick();
    deliverMessages();
    EXPECT_EQ (processor.link().view.getRevision(), revision);
    EXPECT_EQ (processor.link().paramsChanged.load(), 0);
    EXPECT_FALSE (processor.copyModel().has_gui_settings() && processor.copyModel().gui_settings().is_group_graph());

    // The other button of the pair flips both pictures at the next tick.
    ASSERT_TRUE (editor.viewGlobalButton.getToggleState() == false && editor.viewGroupButton.getToggleState() == false);
    editor.viewGroupButton.triggerClick();
    deliverMessages();
    EXPECT_TRUE (processor.copyModel().gui_settings().is_group_graph());
    editor.refresh();
    EXPECT_TRUE (editor.viewGlobalButton.getToggleState());
    EXPECT_TRUE (editor.viewGroupButton.getToggleState());

    editor.viewFreqButton.triggerClick();
    deliverMessages();
    editor.refresh();
    EXPECT_TRUE (processor.copyModel().gui_settings().is_freq_graph());
    EXPECT_TRUE (editor.viewChannelButton.getToggleState() && editor.viewFreqButton.getToggleState());
}

TEST_F (ParamSliderTest, ADisabledCaptionIsDrawnAtHalfOpacity)
{
    auto& processor = addProcessor();
    auto& editor = openEditor (processor);
    auto& caption = editor.mixModeCaption; // greyed out in group 0

    // Draws the caption afresh on each call and adds up the alpha of its pixels, so one number
    // stands for its overall opacity.
    const auto alphaSum = [&]
    {
        const auto image = caption.createComponentSnapshot (caption.getLocalBounds(), false, 1.0f);
        std::int64_t sum = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                sum += image.getPixelAt (x, y).getAlpha();
        return sum;
    };

    ASSERT_FALSE (caption.isEnabled());
    const auto disabled = alphaSum();
    caption.setEnabled (true);
    const auto enabled = alphaSum();

    // Also keeps the division below away from zero; an empty picture would have no ratio to
    // compare.
    ASSERT_GT (enabled, 1000) << "the caption has art";
    // The tolerance leaves room for rounding in each pixel, as half of 255 is not a whole number.
    EXPECT_NEAR (double (disabled) / double (enabled), 0.5, 0.02);
}
} // namespace Tavo
