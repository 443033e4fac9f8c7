/*
 * Checks the seven parameters a host sees: names and identifiers, defaults, how normalised writes
 * become model values, and how values and texts turn into one another. The fixture gives each test
 * a new processor, and the tests write through the parameter interface a host uses. The effect of
 * a write is then read from the model itself, or from the changed flag in the processor's link.
 */
#include "model/ModelRules.h"
#include "processor/TavoAudioProcessor.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

namespace Tavo
{
namespace
{
    struct Parameters : ::testing::Test
    {
        Parameters() { Testing::manualMaster(); }

        TavoAudioProcessor processor;

        juce::AudioProcessorParameter& parameter (int index) { return *processor.getParameters()[index]; }

        // Follows the parameter's table path into a copy of the model, so a test sees what the
        // model holds and not what the parameter reports.
        double stored (int index)
        {
            return processor.getParamTable().entry (index).path.read (activeSet (processor.copyModel()));
        }
    };
} // namespace

TEST_F (Parameters, HostsSeeSevenNamedParametersWithStableIdentifiers)
{
    const char* names[] = {
        "Global Enabled", "Global Low Freq Focus", "Group", "Group Enable Mode", "Group Gain", "Gain", "Weight"
    };
    const char* identifiers[] = {
        "global_enabled", "global_low_freq_focus", "group", "group_enable_mode", "group_gain", "gain", "weight"
    };

    ASSERT_EQ (processor.getParameters().size(), 7);

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (parameter (i).getName (256), names[i]);
        EXPECT_EQ (parameter (i).getLabel(), "");
        EXPECT_TRUE (parameter (i).isAutomatable());
        EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter&> (parameter (i)).getParameterID(), identifiers[i]);
    }

    EXPECT_EQ (processor.parameterName (7), "");
    EXPECT_EQ (processor.parameterName (-1), "");
}

TEST_F (Parameters, ANewInstanceReportsTheDefaults)
{
    const float normalised[] = { 1, 0, 0, 0, 0.5f, 0.5f, 0 };
    const char* texts[] = { "1.00", "0.00", "0.00", "0.00", "0.00", "0.00", "100.00" };

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (parameter (i).getValue(), normalised[i]) << i;
        EXPECT_EQ (parameter (i).getDefaultValue(), normalised[i]) << i;
        EXPECT_EQ (parameter (i).getCurrentValueAsText(), texts[i]) << i;
    }
}

TEST_F (Parameters, HostWritesAreClampedAndRoundedIntoTheModel)
{
    struct Case
    {
        int index;
        float normalised;
        double stored;
    };

    // Group spans 0 to 64: 0.503 gives 32.19, stored as 32, while 0.51 gives 32.64, stored as 33.
    // Gain spans -20 to 20, and 0.4125 lands one single-precision step from -3.5, which the exact
    // comparison expects.
    const Case cases[] = {
        { 2, 0.5f, 32 },        { 2, 0.503f, 32 },
        { 2, 0.51f, 33 },       { 3, 0.5f, GROUP_PHASE_LOCK },
        { 3, 1.0f, GROUP_OFF }, { 0, 0.01f, 1 },
        { 0, 0.0f, 0 },         { 6, 1.2f, 1000 },
        { 5, -0.1f, -20 },      { 5, 0.4125f, -3.500000238418579 },
    };

    for (const auto& c : cases)
    {
        parameter (c.index).setValue (c.normalised);
        EXPECT_EQ (stored (c.index), c.stored) << "parameter " << c.index << " at " << c.normalised;
    }
}

TEST_F (Parameters, AWriteMarksTheSetChanged)
{
    // Cleared first, so that the 1 can only come from the write.
    processor.link().paramsChanged.store (0);
    parameter (5).setValue (0.3f);
    EXPECT_EQ (processor.link().paramsChanged.load(), 1);
}

TEST_F (Parameters, TextsShowPlainValuesAndParseBack)
{
    EXPECT_EQ (parameter (5).getText (0.4125f, 100), "-3.50");
    EXPECT_EQ (parameter (2).getText (1.0f, 100), "64.00");

    for (int i = 0; i < 7; ++i)
    {
        for (float x : { 0.0f, 0.25f, 0.5f, 1.0f })
        {
            // Texts keep values between steps: 0.25 on the first parameter must come back as 0.25,
            // though a write of 0.01 is stored as 1.
            const auto text = parameter (i).getText (x, 100);
            EXPECT_NEAR (parameter (i).getValueForText (text), x, 0.001) << i << " " << text;
        }
    }

    // Weight spans 100 to 1000, so (550 - 100) / 900 = 0.5; the unit is ignored.
    EXPECT_EQ (parameter (6).getValueForText ("550 ms"), 0.5f);

    // What a host is given for typed text stays a normalised value, however
    // far out of range or unreadable the text.
    for (int i = 0; i < 7; ++i)
        for (const auto* text : { "5000", "-5000", "loud", "1e999", "-1e999", "nan" })
        {
            const auto value = parameter (i).getValueForText (text);
            // A NaN fails both comparisons, so it is caught too.
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << i << " " << text << " gave " << value;
        }
}
} // namespace Tavo
