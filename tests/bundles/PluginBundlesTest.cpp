#include "bundles/BundleLoading.h"
#include "bundles/EditorClosing.h"
#include "bundles/HeapCounter.h"
#include "model/PluginIdentity.h"
#include "support/BareDisplay.h"
#include "support/MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace Tavo
{
using namespace Testing;

struct PluginBundles : ::testing::TestWithParam<int>
{
};

INSTANTIATE_TEST_SUITE_P (Formats, PluginBundles, ::testing::Values (0, 1),
                          [] (const auto& info) { return std::string (bundles()[size_t (info.param)].what); });

TEST_P (PluginBundles, AHostFindsOpensAndRunsTheBuild)
{
    {
        const auto bundle = bundles()[size_t (GetParam())];
        auto format = bundle.makeFormat();

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, bundle.locate (*format));
        ASSERT_EQ (found.size(), 1);

        const auto& description = *found[0];
        EXPECT_EQ (description.name, "Tavo");
        EXPECT_EQ (description.manufacturerName, "Brellic");

        if (bundle.what == std::string ("VST3")) // the LV2 host reads no version
            EXPECT_EQ (description.version, "1.0.6");
        EXPECT_FALSE (description.isInstrument);
        EXPECT_EQ (description.numInputChannels, 2);
        EXPECT_EQ (description.numOutputChannels, 2);

        juce::String error;
        auto instance = format->createInstanceFromDescription (description, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;

        const auto& parameters = instance->getParameters();
        ASSERT_GE (parameters.size(), 7);

        // The VST3 host keeps the plug-in's order; the LV2 host orders by address.
        juce::StringArray names;

        for (auto* parameter : parameters)
            names.add (parameter->getName (100));

        for (int i = 0; i < 7; ++i)
        {
            if (bundle.what == std::string ("VST3"))
                EXPECT_EQ (names[i], juce::String (parameterNames[i])) << i;
            else
                EXPECT_TRUE (names.contains (parameterNames[i])) << parameterNames[i];
        }

        instance->prepareToPlay (48000.0, 512);

        // The lookahead of any other host, 200 ms, as latency from the start:
        // before the first block in VST3 (the host hears of it through the
        // message thread), with the first block in LV2 (its latency port is
        // written as a block runs), sooner than the master's first pass (200 ms
        // after the first instance).
        // Waits for the report on the message thread (ten seconds at most).
        if (bundle.what == std::string ("VST3"))
        {
            Testing::dispatchUntil ([&] { return instance->getLatencySamples() == 9600; }, 10000);
            EXPECT_EQ (instance->getLatencySamples(), 9600) << "before the first block";
        }

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        for (int block = 0; block < 50; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, std::sin (0.01f * float (block * 512 + i)));

            instance->processBlock (buffer, midi);

            if (block == 0)
                EXPECT_EQ (instance->getLatencySamples(), 9600) << "with the first block";

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
        }

        // The lookahead of any other host, 200 ms, reported from the message
        // thread, and a second of tail.
        Testing::dispatchUntil ([&] { return instance->getLatencySamples() == 9600; }, 10000);
        EXPECT_EQ (instance->getLatencySamples(), 9600);

        if (bundle.what == std::string ("VST3")) // LV2 has no tail to report
            EXPECT_EQ (instance->getTailLengthSeconds(), 1.0);

        instance->releaseResources();
    }
}
} // namespace Tavo

namespace Tavo
{

TEST_P (PluginBundles, ManyInstancesOpenAndCloseInQuickSuccession)
{
    for (int round = 0; round < 12; ++round)
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;

        for (int i = 0; i < 3; ++i)
        {
            instances.push_back (loadInstance (GetParam(), 48000.0, 256));
            ASSERT_NE (instances.back(), nullptr);
        }
    }
}

TEST_P (PluginBundles, ProcessesAnyRateAndBlockSizeCleanly)
{
    juce::Random random (3);

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto instance = loadInstance (GetParam(), rate, 512);
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (rate, 512);

        // Blocks of every size, with no play head. LV2 hosts may send blocks
        // longer than announced; a VST3 host must prepare for them first
        // (the format's wrapper sizes its buffers at prepare time).
        const bool isVst3 = bundles()[size_t (GetParam())].what == std::string ("VST3");

        for (const auto blockSize : { 1, 7, 64, 512, 1000, 4096 })
        {
            if (isVst3 && blockSize > 512)
                instance->prepareToPlay (rate, blockSize);

            EXPECT_TRUE (playsCleanly (*instance, blockSize, blockSize == 1 ? 2000 : 40, random)) << rate;
        }

        instance->releaseResources();
    }
}

TEST_P (PluginBundles, StateComesBackByteForByte)
{
    auto instance = loadInstance (GetParam(), 48000.0, 512);
    ASSERT_NE (instance, nullptr);

    // Values that a load's round trip through the normalised range keeps
    // exactly, as it keeps every value a host has written once.
    const float values[] = { 1.0f, 1.0f, 0.5f, 1.0f, 0.25f, 0.75f, 0.5f };

    for (auto* parameter : instance->getParameters())
    {
        const auto index = juce::StringArray (parameterNames, 7).indexOf (parameter->getName (100));

        if (index >= 0)
            parameter->setValueNotifyingHost (values[index]);
    }

    // A load writes every parameter field, so a state is a fixed point once
    // it has been through one load: from then on it comes back unchanged.
    auto loaded = loadInstance (GetParam(), 48000.0, 512);
    const auto first = stateOf (*instance);
    loaded->setStateInformation (first.getData(), int (first.getSize()));
    const auto saved = stateOf (*loaded);

    auto other = loadInstance (GetParam(), 48000.0, 512);
    other->setStateInformation (saved.getData(), int (saved.getSize()));
    EXPECT_TRUE (stateOf (*other) == saved);
}

TEST_P (PluginBundles, ParameterTextsTurnBackIntoTheirValues)
{
    auto instance = loadInstance (GetParam(), 48000.0, 512);
    ASSERT_NE (instance, nullptr);

    for (auto* parameter : instance->getParameters())
    {
        if (!juce::StringArray (parameterNames, 7).contains (parameter->getName (100)))
            continue; // a bypass switch the wrapper adds

        // Stepped parameters (switches, group, mode) take their steps only.
        const auto lastStep = float (parameter->getNumSteps() - 1);
        const auto values = parameter->isDiscrete() ? std::vector<float>{ 0.0f, 1.0f / lastStep, 1.0f }
                                                    : std::vector<float>{ 0.0f, 0.25f, 0.5f, 1.0f };

        for (const auto x : values)
        {
            const auto text = parameter->getText (x, 100);
            EXPECT_NEAR (parameter->getValueForText (text), x, 0.002f) << parameter->getName (100) << " " << text;
        }
    }
}

TEST_P (PluginBundles, FuzzedParametersAndRandomStateLeaveAWorkingInstance)
{
    auto instance = loadInstance (GetParam(), 48000.0, 512);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    juce::Random random (11);

    for (int round = 0; round < 30; ++round)
    {
        for (auto* parameter : instance->getParameters())
            parameter->setValue (random.nextFloat() * 1.4f - 0.2f);

        juce::MemoryBlock garbage (size_t (random.nextInt (200)));

        for (size_t i = 0; i < garbage.getSize(); ++i)
            garbage[i] = char (random.nextInt (256));

        instance->setStateInformation (garbage.getData(), int (garbage.getSize()));
        ASSERT_TRUE (playsCleanly (*instance, 512, 4, random)) << "round " << round;
        EXPECT_GT (stateOf (*instance).getSize(), 0u);
    }
}
} // namespace Tavo

namespace Tavo
{
TEST (PluginMetadata, TheLv2DescriptionNamesClassLicenceAndMaker)
{
    const auto ttl = juce::File (TAVO_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString();

    for (const auto* expected :
         { "lv2:UtilityPlugin", "doap:license", "foaf:mbox <mailto:", "foaf:homepage <https://" })
        EXPECT_TRUE (ttl.contains (expected)) << expected;

    // As an LV2 host reads it, with the standard's own bundles beside ours.
    juce::ChildProcess info;
    const auto path = juce::File (TAVO_LV2_BUNDLE).getParentDirectory().getFullPathName() + ":/usr/lib/lv2";
    ASSERT_TRUE (
        info.start (juce::StringArray{ "/usr/bin/env", "LV2_PATH=" + path, "lv2info", PluginIdentity::lv2Uri }));
    const auto described = info.readAllProcessOutput();
    EXPECT_TRUE (described.contains ("Utility Plugin")) << described;
    EXPECT_TRUE (described.contains ("mailto:support@brellic.example")) << described;
}
} // namespace Tavo

namespace Tavo
{
TEST (PluginMetadata, TheLv2DescriptionShowsPlainRangesAndSteps)
{
    const auto ttl = juce::File (TAVO_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString();

    const struct
    {
        const char* name;
        const char* minimum;
        const char* maximum;
        const char* lastScalePoint; // nullptr for a continuous parameter
    } rows[] = {
        { "Global Enabled", "0", "1", "rdf:value 1 " },
        { "Group", "0", "64", "rdf:value 64 " },
        { "Group Enable Mode", "0", "3", "rdf:value 3 " },
        { "Group Gain", "-20", "20", nullptr },
        { "Gain", "-20", "20", nullptr },
        { "Weight", "100", "1000", nullptr },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto start = ttl.indexOf ("rdfs:label \"" + juce::String (row.name) + "\" ;");
        ASSERT_GE (start, 0);
        const auto block = ttl.substring (start, ttl.indexOf (start, "\n\n"));

        EXPECT_TRUE (block.contains ("lv2:minimum " + juce::String (row.minimum) + " ")) << block;
        EXPECT_TRUE (block.contains ("lv2:maximum " + juce::String (row.maximum))) << block;

        if (row.lastScalePoint != nullptr)
            EXPECT_TRUE (block.contains (row.lastScalePoint)) << block;
        else
            EXPECT_FALSE (block.contains ("lv2:scalePoint")) << block;
    }
}

TEST (PluginMetadata, BinariesExportTheirEntryPointsOnly)
{
    struct Binary
    {
        juce::File file;
        juce::StringArray entryPoints;
    };

    const Binary binaries[] = {
        { juce::File (TAVO_LV2_BUNDLE).getChildFile ("libTavo.so"), { "lv2_descriptor", "lv2ui_descriptor" } },
        { juce::File (TAVO_VST3_BINARY), { "GetPluginFactory", "ModuleEntry", "ModuleExit" } },
    };

    for (const auto& binary : binaries)
    {
        juce::ChildProcess nm;
        ASSERT_TRUE (nm.start (juce::StringArray{ "nm", "-D", "--defined-only", binary.file.getFullPathName() }));
        const auto output = nm.readAllProcessOutput();
        juce::StringArray exported;

        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.trim().isNotEmpty())
                exported.add (line.fromLastOccurrenceOf (" ", false, false));

        exported.sort (false);
        auto expected = binary.entryPoints;
        expected.sort (false);
        EXPECT_EQ (exported, expected) << binary.file.getFileName() << ":\n" << output;
    }
}
} // namespace Tavo

namespace Tavo
{
TEST_P (PluginBundles, AutomationOnTheAudioThreadRacesWritesFromTheMessageThreadWithoutAllocating)
{
    auto instance = loadInstance (GetParam(), 48000.0, 512);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    // The first blocks may set up channel state, and the first write to a
    // parameter may create its part of the model.
    const auto& parameters = instance->getParameters();

    for (auto* parameter : parameters)
        parameter->setValueNotifyingHost (parameter->getValue());

    juce::Random random (11);
    ASSERT_TRUE (playsCleanly (*instance, 512, 20, random));
    const auto saved = stateOf (*instance);

    // The host's audio thread plays and automates every parameter while its
    // message thread (this one) writes them and loads state.
    std::atomic<bool> done{ false };
    std::atomic<std::size_t> allocations{ 0 };
    std::atomic<bool> clean{ true };

    constexpr int warmUpBlocks = 5, blocks = 600;

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;

            for (int block = 0; block < blocks; ++block)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (c, i, std::sin (0.003f * float (block * 512 + i)));

                {
                    // The first blocks on a new thread may set up its storage.
                    Testing::HeapCounter counter;
                    parameters[block % parameters.size()]->setValue (float (block % 9) / 8.0f);
                    instance->processBlock (buffer, midi);

                    if (block >= warmUpBlocks)
                        allocations += counter.allocations();
                }

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                        if (!isClean (buffer.getSample (c, i)))
                            clean = false;
            }

            done = true;
        });

    for (int round = 0; !done; ++round)
    {
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (float (round % 5) / 4.0f);

        if (round % 10 == 0)
            instance->setStateInformation (saved.getData(), int (saved.getSize()));

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    audio.join();
    EXPECT_TRUE (clean.load());

    // The framework's VST3 wrapper (7.0.5) copies a channel mapping, with its
    // vector, for every block it hands the plug-in: one allocation a block
    // that is not the plug-in's own.
    const auto wrapperAllocations =
        bundles()[size_t (GetParam())].what == std::string ("VST3") ? blocks - warmUpBlocks : 0;

    if (Testing::HeapCounter::isAvailable())
        EXPECT_LE (allocations.load(), size_t (wrapperAllocations));
}

// A user opens and closes the editors of several instances while the host
// plays them and automates every parameter: the plug-in's own editor comes
// up each time, and the audio thread allocates nothing of the plug-in's.
TEST_P (PluginBundles, EditorsOfSeveralInstancesOpenAndCloseWhileAudioRuns)
{
    if (!Testing::hasDisplay())
        GTEST_SKIP() << "no display (run the tests under xvfb-run)";

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;

    for (int i = 0; i < 3; ++i)
    {
        instances.push_back (loadInstance (GetParam(), 48000.0, 256));
        ASSERT_NE (instances.back(), nullptr);
        instances.back()->prepareToPlay (48000.0, 256);
        ASSERT_TRUE (instances.back()->hasEditor());
    }

    std::atomic<bool> done{ false };
    std::atomic<std::size_t> allocations{ 0 };
    std::atomic<int> blocks{ 0 };
    constexpr int warmUpBlocks = 5;

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;

            for (int block = 0; !done; ++block)
            {
                for (auto& instance : instances)
                {
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < 256; ++i)
                            buffer.setSample (c, i, std::sin (0.01f * float (block * 256 + i)));

                    Testing::HeapCounter counter;
                    const auto& parameters = instance->getParameters();
                    parameters[block % parameters.size()]->setValue (
                        onStep (*parameters[block % parameters.size()], float (block % 7) / 6.0f));
                    instance->processBlock (buffer, midi);

                    if (block >= warmUpBlocks)
                        allocations += counter.allocations();
                }

                blocks.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    for (int round = 0; round < 50; ++round)
    {
        std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;

        for (auto& instance : instances)
        {
            editors.emplace_back (instance->createEditor());
            ASSERT_NE (editors.back(), nullptr);
            EXPECT_EQ (editors.back()->getWidth(), 754) << "the plug-in's own editor, not a generic one";
        }

        ASSERT_TRUE (Testing::closeEditorsSafely (editors)) << "the message loop stopped delivering";
    }

    done = true;
    audio.join();
    EXPECT_GT (blocks.load(), warmUpBlocks);

    // As above: the VST3 wrapper's own allocation per block, none of ours.
    const auto wrapperAllocations =
        bundles()[size_t (GetParam())].what == std::string ("VST3") ? size_t (blocks.load()) * instances.size() : 0;

    if (Testing::HeapCounter::isAvailable())
        EXPECT_LE (allocations.load(), wrapperAllocations);
}
} // namespace Tavo
