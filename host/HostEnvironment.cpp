/*
 * Keeps one host environment for the whole process and answers its questions from the framework's
 * host detection. Reads and replacements go through atomic shared-pointer operations, so a caller
 * holding the returned pointer keeps its environment alive even if another is installed meanwhile.
 */
#include "host/HostEnvironment.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace Tavo
{
namespace
{
    std::shared_ptr<const HostEnvironment>& environmentSlot()
    {
        // Built on first use, so the slot is filled before anyone can read or replace it.
        static std::shared_ptr<const HostEnvironment> slot = std::make_shared<FrameworkHostEnvironment>();
        return slot;
    }
} // namespace

std::shared_ptr<const HostEnvironment> hostEnvironment()
{
    return std::atomic_load (&environmentSlot());
}

void setHostEnvironment (std::shared_ptr<const HostEnvironment> environment)
{
    jassert (environment != nullptr);
    std::atomic_store (&environmentSlot(), std::move (environment));
}

PluginWrapper HostEnvironment::wrapperOf (juce::AudioProcessor::WrapperType type) const
{
    switch (type)
    {
        case juce::AudioProcessor::wrapperType_VST:
            return PluginWrapper::vst;
        case juce::AudioProcessor::wrapperType_AAX:
            return PluginWrapper::aax;
        // VST3 and the remaining formats land here; rtas is never returned, so only an override
        // can report it.
        default:
            return PluginWrapper::other;
    }
}

HostKind FrameworkHostEnvironment::detectHost() const
{
    const juce::PluginHostType host;

    if (host.isLogic())
        return HostKind::logic;

    if (host.isProTools())
        return HostKind::proTools;

    return HostKind::other;
}

bool FrameworkHostEnvironment::passesDefaultChannelCount (juce::AudioProcessor::WrapperType type) const
{
    // The DAW's editor, its session tool and its exporter all live in its
    // own folder, under names the framework does not all recognise.
    const auto hostPath = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName();
    // The match ignores case: a host under "/opt/Ardour8/bin" counts even when isArdour() does not
    // recognise its executable.
    return type == juce::AudioProcessor::wrapperType_VST3
           && (juce::PluginHostType().isArdour() || hostPath.containsIgnoreCase ("/ardour"));
}
} // namespace Tavo
