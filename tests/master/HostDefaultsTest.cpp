/*
 * Checks the defaults an instance takes from its host, using fake host environments in place of
 * real ones. The first test calls the record loader directly, row by row; the others enter a fake
 * host, create processors and look at the model, the shared configuration or the accepted channel
 * layouts. The environment has to be in place before a processor is constructed, as the expected
 * defaults depend on it.
 */
#include "master/HostLatencyRecord.h"
#include "model/ModelRules.h"
#include "processor/TavoAudioProcessor.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

namespace Tavo
{
TEST (HostDefaults, OneRowPerHost)
{
    using Testing::FakeHostEnvironment;

    struct Row
    {
        const char* what;
        FakeHostEnvironment host;
        // In seconds, like the record. It matters in the Logic rows alone; elsewhere the 0 must
        // never be asked for.
        double storedLogicLookahead; // what the settings file answers
        HostLatencyRecord expected;
    };

    const auto host = [] (HostKind kind, PluginWrapper wrapper, std::vector<int> cards, bool dsp, short engine)
    {
        FakeHostEnvironment environment;
        environment.host = kind;
        environment.wrapper = wrapper;
        environment.cards = std::move (cards);
        environment.acceleratedDsp = dsp;
        environment.engine = engine;
        return environment;
    };

    // The RTAS rows vary one condition at a time: engine 2560 reports latency and 2559 does not,
    // while with engine 4000 either the cards 5 and 31 or accelerated DSP is enough to turn
    // reporting off. Cards 3 and 7 leave it on. The AAX row has a card and accelerated DSP and
    // still reports, so these conditions count for RTAS only.
    const Row rows[] = {
        { "Logic, nothing stored", host (HostKind::logic, PluginWrapper::vst, {}, false, 0), 0.5, { 0.5, 0.1, true } },
        { "Logic, 300 ms stored", host (HostKind::logic, PluginWrapper::aax, {}, false, 0), 0.3, { 0.3, 0.1, true } },
        { "Pro Tools VST", host (HostKind::proTools, PluginWrapper::vst, {}, false, 0), 0, { 0.15, 0.075, true } },
        { "Pro Tools AAX on DSP hardware",
          host (HostKind::proTools, PluginWrapper::aax, { 26 }, true, 0),
          0,
          { 0.15, 0.075, true } },
        { "RTAS, new engine",
          host (HostKind::proTools, PluginWrapper::rtas, { 3, 7 }, false, 2560),
          0,
          { 0.15, 0.075, true } },
        { "RTAS, old engine",
          host (HostKind::proTools, PluginWrapper::rtas, {}, false, 2559),
          0,
          { 0.15, 0.075, false } },
        { "RTAS, engine reads negative",
          host (HostKind::proTools, PluginWrapper::rtas, {}, false, -5),
          0,
          { 0.15, 0.075, false } },
        { "RTAS, DSP card",
          host (HostKind::proTools, PluginWrapper::rtas, { 5, 31 }, false, 4000),
          0,
          { 0.15, 0.075, false } },
        { "RTAS, accelerated DSP",
          host (HostKind::proTools, PluginWrapper::rtas, {}, true, 4000),
          0,
          { 0.15, 0.075, false } },
        { "any other host", host (HostKind::other, PluginWrapper::other, {}, false, 0), 0, { 0.2, 0.075, true } },
    };

    for (const auto& row : rows)
    {
        // Set by the callback, so the test sees whether the loader asked for the stored value and
        // not only what it returned.
        bool settingsRead = false;
        const auto record = loadHostLatencyRecord (row.host, row.host.wrapper,
                                                   [&]
                                                   {
                                                       settingsRead = true;
                                                       return row.storedLogicLookahead;
                                                   });

        EXPECT_EQ (record.lookaheadSeconds, row.expected.lookaheadSeconds) << row.what;
        EXPECT_EQ (record.marginSeconds, row.expected.marginSeconds) << row.what;
        EXPECT_EQ (record.reportByDefault, row.expected.reportByDefault) << row.what;
        // Hosts other than Logic must get their record without a read of the settings.
        EXPECT_EQ (settingsRead, row.host.host == HostKind::logic) << row.what;
    }
}

TEST (HostDefaults, NewInstancesTakeTheirHostsLookahead)
{
    struct Row
    {
        HostKind host;
        double lookaheadMs;
    };

    // The same defaults as in the table above, now in milliseconds and seen through a whole
    // instance: 0.2 s becomes 200, 0.15 s becomes 150, 0.5 s becomes 500.
    for (const auto& row : { Row{ HostKind::other, 200 }, Row{ HostKind::proTools, 150 }, Row{ HostKind::logic, 500 } })
    {
        Testing::FakeHostEnvironment environment;
        environment.host = row.host;
        Testing::enterHost (environment);
        Testing::manualMaster();

        TavoAudioProcessor processor;
        EXPECT_EQ (processor.copyModel().global_config().lookahead_buffer_ms(), row.lookaheadMs);
    }
}

TEST (HostDefaults, TheFirstInstanceOfTheProcessDecidesLatencyReporting)
{
    // Engine 2000 lies below 2560, so in this host the wrapper alone decides: AAX reports latency,
    // RTAS does not.
    Testing::FakeHostEnvironment environment;
    environment.host = HostKind::proTools;
    environment.engine = 2000;
    environment.wrapper = PluginWrapper::aax;
    Testing::enterHost (environment);
    auto& master = Testing::manualMaster();

    TavoAudioProcessor first;

    // Swaps the environment without entering a new host, so the second instance joins the process
    // the first one began. It would turn reporting off if it had a say.
    environment.wrapper = PluginWrapper::rtas;
    setHostEnvironment (std::make_shared<Testing::FakeHostEnvironment> (environment));
    TavoAudioProcessor second;

    // The field is still unset: the AAX instance had no need to write it, and the later RTAS
    // instance did not.
    EXPECT_FALSE (master.sharedConfig().config().has_report_latency());

    // The same host with an old-engine RTAS instance first turns reporting off.
    Testing::enterHost (environment);
    TavoAudioProcessor third;
    // Presence is checked first, because an unset field could also read as false.
    ASSERT_TRUE (master.sharedConfig().config().has_report_latency());
    EXPECT_FALSE (master.sharedConfig().config().report_latency());
}

TEST (HostDefaults, MonoOnlyWhereTheHostPassesWhatItAskedFor)
{
    // The flag affects mono alone: mono to mono is accepted when it is false and refused when it
    // is true, while the other three answers stay the same in both passes.
    for (const auto passesDefaultChannels : { false, true })
    {
        Testing::FakeHostEnvironment environment;
        environment.passesDefaultChannels = passesDefaultChannels;
        Testing::enterHost (environment);
        TavoAudioProcessor processor;

        const auto layout = [] (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
        {
            juce::AudioProcessor::BusesLayout buses;
            buses.inputBuses.add (in);
            buses.outputBuses.add (out);
            return buses;
        };
        const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();

        EXPECT_EQ (processor.checkBusesLayoutSupported (layout (mono, mono)), !passesDefaultChannels);
        EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (stereo, stereo)));
        EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (mono, stereo)));
        // Matching input and output are not enough: three channels on both sides are refused.
        EXPECT_FALSE (processor.checkBusesLayoutSupported (
            layout (juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::createLCR())));
    }
}
} // namespace Tavo
