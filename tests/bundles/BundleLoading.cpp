/*
 * Finds the built LV2 and VST3 plug-ins, loads them through JUCE's hosting classes and offers
 * checks for the tests that run them. A Bundle pairs a format factory with a locate function, and
 * loadInstance chains them: make the format, locate the plug-in, scan it, create the instance. The
 * remaining functions work on an instance that the caller owns and, for playback, has already
 * prepared.
 */
#include "bundles/BundleLoading.h"

#include "model/PluginIdentity.h"

#include <cmath>
#include <limits>

namespace Tavo::Testing
{
namespace
{
    juce::File vst3Bundle()
    {
        // The binary sits in Tavo.vst3/Contents/<architecture>/.
        return juce::File (TAVO_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    }
} // namespace

const char* const parameterNames[7] = {
    "Global Enabled", "Global Low Freq Focus", "Group", "Group Enable Mode", "Group Gain", "Gain", "Weight"
};

// The order must match lv2Format and vst3Format, which index this list.
std::vector<Bundle> bundles()
{
    return {
        { "LV2", [] { return std::make_unique<juce::LV2PluginFormat>(); },
          [] (juce::AudioPluginFormat& format)
          {
              // The LV2 host looks plug-ins up by URI among those it has scanned, so the bundle's
              // parent folder is searched first, on the same format object that later resolves the
              // URI.
              const juce::FileSearchPath path (juce::File (TAVO_LV2_BUNDLE).getParentDirectory().getFullPathName());
              format.searchPathsForPlugins (path, true, false);
              return juce::String (PluginIdentity::lv2Uri);
          } },
        { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); },
          [] (juce::AudioPluginFormat&) { return vst3Bundle().getFullPathName(); } },
    };
}

std::unique_ptr<juce::AudioPluginInstance> loadInstance (int formatIndex, double rate, int blockSize)
{
    const auto bundle = bundles()[size_t (formatIndex)];
    auto format = bundle.makeFormat();
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, bundle.locate (*format));

    if (found.isEmpty())
        return nullptr;

    // The message is dropped; a failed creation shows up as null, like a plug-in that was not
    // found.
    juce::String error;
    return format->createInstanceFromDescription (*found[0], rate, blockSize, error);
}

float onStep (const juce::AudioProcessorParameter& parameter, float x)
{
    if (!parameter.isDiscrete() || parameter.getNumSteps() < 2)
        return x;

    // With 65 steps, 0.48 * 64 = 30.72 rounds to 31 and gives 31/64. The check above keeps the
    // divisor from being zero.
    const auto lastStep = float (parameter.getNumSteps() - 1);
    return std::round (x * lastStep) / lastStep;
}

bool isClean (float sample)
{
    // Zero needs its own test because it lies below the smallest normal float, as denormals such
    // as 1e-40 do.
    return std::isfinite (sample) && (sample == 0.0f || std::abs (sample) >= std::numeric_limits<float>::min());
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

::testing::AssertionResult playsCleanly (juce::AudioPluginInstance& instance, int blockSize, int blocks,
                                         juce::Random& random)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        // Refilled for each block, because processBlock overwrites the buffer in place. The noise
        // lies from -1 up to, but not including, 1.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        instance.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (!isClean (buffer.getSample (c, i)))
                    return ::testing::AssertionFailure()
                           << "sample " << buffer.getSample (c, i) << " in block " << b << " of " << blockSize;
    }

    return ::testing::AssertionSuccess();
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return block;
}
} // namespace Tavo::Testing
