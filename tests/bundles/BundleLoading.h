#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace Tavo::Testing
{
/** One built format of the plug-in and how a host finds it. */
struct Bundle
{
    const char* what;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> makeFormat;
    std::function<juce::String (juce::AudioPluginFormat&)> locate;
};

/** The LV2 build (index 0) and the VST3 build (index 1). */
std::vector<Bundle> bundles();

constexpr int lv2Format = 0;
constexpr int vst3Format = 1;

/** The built plug-in of one format, loaded as a host loads it; null when
    the host cannot find or open it. */
std::unique_ptr<juce::AudioPluginInstance> loadInstance (int formatIndex, double rate, int blockSize);

/** The plug-in's own parameters, in its order (hosts may add a bypass). */
extern const char* const parameterNames[7];

/** The host-side parameter of that name, or null. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);

/** The value nearest to x that a stepped parameter can hold, as a host
    that honours the declared steps writes it; x itself for the others. */
float onStep (const juce::AudioProcessorParameter& parameter, float x);

/** A finite sample that is zero or normal (no denormal). */
bool isClean (float sample);

/** Plays noise blocks through an instance and checks every output sample. */
::testing::AssertionResult playsCleanly (juce::AudioPluginInstance& instance, int blockSize, int blocks,
                                         juce::Random& random);

juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance);
} // namespace Tavo::Testing
