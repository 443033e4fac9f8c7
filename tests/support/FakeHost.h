#pragma once

#include "host/HostEnvironment.h"
#include "master/TavoMaster.h"
#include "support/MessageLoop.h"

namespace Tavo::Testing
{
/** A host of the test's choosing. */
struct FakeHostEnvironment final : HostEnvironment
{
    HostKind host = HostKind::other;
    PluginWrapper wrapper = PluginWrapper::other;
    std::vector<int> cards;
    bool acceleratedDsp = false;
    short engine = 0;
    bool passesDefaultChannels = false;

    HostKind detectHost() const override { return host; }
    std::vector<int> dspCardTypes() const override { return cards; }
    bool hasAcceleratedDsp() const override { return acceleratedDsp; }
    short engineVersion() const override { return engine; }
    PluginWrapper wrapperOf (juce::AudioProcessor::WrapperType) const override { return wrapper; }
    bool passesDefaultChannelCount (juce::AudioProcessor::WrapperType) const override { return passesDefaultChannels; }
};

/** Makes the process look like a fresh one in the given host: the next
    processor loads the host defaults again, and nothing an earlier test
    shared between instances remains. */
inline void enterHost (const FakeHostEnvironment& environment)
{
    setHostEnvironment (std::make_shared<FakeHostEnvironment> (environment));
    TavoMaster::getInstance().startOverAsNewProcess();
}

/** Turns the master's thread off so the test drives passes itself. */
inline TavoMaster& manualMaster()
{
    auto& master = TavoMaster::getInstance();
    master.setAutomaticThread (false);
    master.beginRun();
    return master;
}
} // namespace Tavo::Testing
