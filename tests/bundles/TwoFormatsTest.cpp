#include "bundles/BundleLoading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>

namespace Tavo
{
using namespace Testing;

namespace
{
    // Each host wraps the plug-in's own state bytes in a container of its
    // format: the VST3 host in XML (base64 of the component's state), the
    // LV2 host in a Turtle text whose one string property holds them.
    juce::MemoryBlock pluginBytesOfVst3State (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock bytes;

        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), int (hostState.getSize())))
            if (const auto* component = xml->getChildByName ("IComponent"))
                bytes.fromBase64Encoding (component->getAllSubText());

        // The framework's VST3 wrapper appends its own record: eight zero
        // bytes, the record, its size and a closing name.
        const char name[] = "JUCEPrivateData";
        const auto nameSize = sizeof (name) - 1;
        const auto* data = static_cast<const char*> (bytes.getData());

        if (bytes.getSize() >= nameSize + 16 && std::memcmp (data + bytes.getSize() - nameSize, name, nameSize) == 0)
        {
            std::uint64_t recordSize = 0;
            std::memcpy (&recordSize, data + bytes.getSize() - nameSize - 8, 8);
            bytes.setSize (bytes.getSize() - nameSize - 16 - size_t (recordSize));
        }

        return bytes;
    }

    juce::MemoryBlock vst3StateHolding (const juce::MemoryBlock& pluginBytes)
    {
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (pluginBytes.toBase64Encoding());
        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (xml, hostState);
        return hostState;
    }

    /** Where the quoted state string starts and ends in an LV2 host state. */
    juce::Range<int> lv2StateString (const juce::String& ttl)
    {
        const auto key = ttl.indexOf (":StateString>");
        const auto open = key < 0 ? -1 : ttl.indexOfChar (key, '"');
        const auto close = open < 0 ? -1 : ttl.indexOfChar (open + 1, '"');
        return close < 0 ? juce::Range<int>() : juce::Range<int> (open + 1, close);
    }

    juce::MemoryBlock pluginBytesOfLv2State (const juce::MemoryBlock& hostState)
    {
        const auto ttl = hostState.toString();
        juce::MemoryBlock bytes;
        bytes.fromBase64Encoding (ttl.substring (lv2StateString (ttl).getStart(), lv2StateString (ttl).getEnd()));
        return bytes;
    }

    juce::MemoryBlock lv2StateHolding (const juce::MemoryBlock& pluginBytes, const juce::MemoryBlock& template_)
    {
        const auto ttl = template_.toString();
        const auto range = lv2StateString (ttl);
        const auto replaced = ttl.replaceSection (range.getStart(), range.getLength(), pluginBytes.toBase64Encoding());
        return { replaced.toRawUTF8(), replaced.getNumBytesAsUTF8() };
    }

    std::map<juce::String, float> parameterValues (juce::AudioPluginInstance& instance)
    {
        std::map<juce::String, float> values;

        for (const auto* name : parameterNames)
            if (auto* parameter = findParameter (instance, name))
                values[name] = parameter->getValue();

        return values;
    }

    void play (juce::AudioPluginInstance& instance, int blocks)
    {
        juce::Random random (5);
        ASSERT_TRUE (playsCleanly (instance, 256, blocks, random));
    }

    /** Another plug-in in the process, built on Debian's shared runtime. */
    struct ForeignPlugin
    {
        ForeignPlugin()
            : handle (dlopen (TAVO_FOREIGN_PLUGIN, RTLD_NOW | RTLD_LOCAL))
        {
        }
        ~ForeignPlugin()
        {
            if (handle != nullptr)
                dlclose (handle);
        }

        bool works() const
        {
            using RoundTrip = int (*)();
            const auto roundTrip = handle != nullptr ? (RoundTrip) dlsym (handle, "foreignParamsRoundTrip") : nullptr;
            return roundTrip != nullptr && roundTrip() == 1;
        }

        void* handle;
    };
} // namespace

// A host that loads both builds, next to another plug-in whose schema shares
// Tavo's file name: each binary keeps its own schema registry.
TEST (TwoFormats, BothBuildsRunSideBySideAndTradeStatesInOneProcess)
{
    ForeignPlugin foreign;
    ASSERT_NE (foreign.handle, nullptr) << dlerror();
    ASSERT_TRUE (foreign.works());

    for (int round = 0; round < 2; ++round) // unloaded and loaded again
    {
        auto lv2 = loadInstance (lv2Format, 48000.0, 256);
        auto vst3 = loadInstance (vst3Format, 48000.0, 256);
        ASSERT_NE (lv2, nullptr);
        ASSERT_NE (vst3, nullptr);

        for (auto* instance : { lv2.get(), vst3.get() })
            instance->prepareToPlay (48000.0, 256);

        for (int block = 0; block < 20; ++block)
        {
            play (*lv2, 1);
            play (*vst3, 1);
        }

        // A state made by the LV2 build loads into the VST3 build...
        findParameter (*lv2, "Group")->setValueNotifyingHost (5.0f / 64.0f);
        findParameter (*lv2, "Gain")->setValueNotifyingHost (0.25f);
        findParameter (*lv2, "Weight")->setValueNotifyingHost (0.75f);
        play (*lv2, 2); // the LV2 host hands writes over as a block runs

        const auto fromLv2 = pluginBytesOfLv2State (stateOf (*lv2));
        ASSERT_GT (fromLv2.getSize(), 0u);
        vst3->setStateInformation (vst3StateHolding (fromLv2).getData(), int (vst3StateHolding (fromLv2).getSize()));
        EXPECT_EQ (parameterValues (*vst3), parameterValues (*lv2));
        EXPECT_NEAR (findParameter (*vst3, "Group")->getValue(), 5.0f / 64.0f, 1e-6f);

        // ...and one made by the VST3 build back into the LV2 build.
        findParameter (*vst3, "Group Enable Mode")->setValueNotifyingHost (1.0f);
        findParameter (*vst3, "Gain")->setValueNotifyingHost (0.5f);
        const auto fromVst3 = pluginBytesOfVst3State (stateOf (*vst3));
        ASSERT_GT (fromVst3.getSize(), 0u);
        const auto lv2State = lv2StateHolding (fromVst3, stateOf (*lv2));
        lv2->setStateInformation (lv2State.getData(), int (lv2State.getSize()));
        play (*lv2, 2); // the LV2 host hears of the loaded values as a block runs
        EXPECT_EQ (parameterValues (*lv2), parameterValues (*vst3));

        for (auto* instance : { lv2.get(), vst3.get() })
            instance->releaseResources();
    }

    EXPECT_TRUE (foreign.works());
}
} // namespace Tavo
