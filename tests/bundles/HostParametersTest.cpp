#include "bundles/BundleLoading.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Tavo
{
using namespace Testing;

namespace
{
    struct Stepped
    {
        const char* name;
        int steps;
    };

    const Stepped steppedParameters[] = {
        { "Global Enabled", 2 }, { "Group", 65 }, { "Group Enable Mode", 4 },
        { "Group Gain", 0 },     { "Gain", 0 },   { "Weight", 0 },
    };

    /** Blocks and message-thread turns until the host's copy of a parameter
        settles on the expected value (within ten seconds, far above what
        any run needs). */
    bool hostReadsBack (juce::AudioPluginInstance& instance, juce::AudioProcessorParameter& parameter, float expected)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        const auto end = juce::Time::getMillisecondCounter() + 10000;

        while (juce::Time::getMillisecondCounter() < end)
        {
            buffer.clear();
            instance.processBlock (buffer, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            if (std::abs (parameter.getValue() - expected) < 1e-5f)
                return true;
        }

        return false;
    }

    void settle (juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        for (int turn = 0; turn < 10; ++turn)
        {
            buffer.clear();
            instance.processBlock (buffer, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
    }
} // namespace

struct HostParameters : ::testing::TestWithParam<int>
{
};

INSTANTIATE_TEST_SUITE_P (Formats, HostParameters, ::testing::Values (lv2Format, vst3Format),
                          [] (const auto& info) { return std::string (bundles()[size_t (info.param)].what); });

// A host that writes a value between two steps reads back the step the
// plug-in keeps, so its automation lanes, its saved copy and the plug-in
// agree; continuous values read back as written.
TEST_P (HostParameters, InBetweenValuesReadBackAsTheStepsThePlugInKeeps)
{
    auto instance = loadInstance (GetParam(), 48000.0, 256);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);

    for (const auto& stepped : steppedParameters)
    {
        auto* parameter = findParameter (*instance, stepped.name);
        ASSERT_NE (parameter, nullptr) << stepped.name;
        EXPECT_EQ (parameter->isDiscrete(), stepped.steps > 0) << stepped.name;

        if (stepped.steps > 0)
            EXPECT_EQ (parameter->getNumSteps(), stepped.steps) << stepped.name;

        for (const auto written : { 0.48f, 0.3f, 0.9f })
        {
            // A switch is on for any value above zero, as saved states have it.
            const auto lastStep = float (stepped.steps - 1);
            const auto expected = stepped.steps == 2  ? 1.0f
                                  : stepped.steps > 0 ? std::round (written * lastStep) / lastStep
                                                      : written;
            parameter->setValue (written);
            EXPECT_TRUE (hostReadsBack (*instance, *parameter, expected))
                << stepped.name << " written " << written << ", expected " << expected << ", reads "
                << parameter->getValue();

            // A VST3 host hands each write over twice (to the controller and
            // with a block), and each may be reported back: the next write
            // comes once both are home, as a user's next move would.
            settle (*instance);
        }
    }
}

// After a state loads, the host's copy shows the loaded values (the VST3
// host at once, the LV2 host with the next block), and a value the host had
// parked between steps is replaced too.
TEST_P (HostParameters, AStateLoadReachesTheHostsCopy)
{
    auto instance = loadInstance (GetParam(), 48000.0, 256);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);

    auto* group = findParameter (*instance, "Group");
    auto* gain = findParameter (*instance, "Gain");
    group->setValueNotifyingHost (7.0f / 64.0f);
    gain->setValueNotifyingHost (0.25f);
    ASSERT_TRUE (hostReadsBack (*instance, *group, 7.0f / 64.0f));
    const auto saved = stateOf (*instance);

    group->setValue (0.48f);
    gain->setValue (0.8f);
    ASSERT_TRUE (hostReadsBack (*instance, *group, 31.0f / 64.0f));

    instance->setStateInformation (saved.getData(), int (saved.getSize()));

    if (GetParam() == vst3Format)
        EXPECT_NEAR (group->getValue(), 7.0f / 64.0f, 1e-6f) << "before any block";

    EXPECT_TRUE (hostReadsBack (*instance, *group, 7.0f / 64.0f)) << group->getValue();
    EXPECT_TRUE (hostReadsBack (*instance, *gain, 0.25f)) << gain->getValue();
}
} // namespace Tavo
