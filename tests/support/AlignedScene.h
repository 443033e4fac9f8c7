#pragma once

#include "AlignSession.h"

#include <map>
#include <string>
#include <vector>

namespace Tavo::Testing
{
/** One microphone of a test scene: what each of its channels picked up. */
struct SceneTrack
{
    std::string name;
    std::vector<std::vector<float>> channels;
    int group = 0;
    bool reference = false;
};

/** Aligns the scene in memory, exactly as tavo-align aligns files. */
Align::AlignResult alignScene (const std::vector<SceneTrack>& scene, double rate,
                               const std::map<int, GroupEnableMode>& groupModes = {});

/** The inputs of the scene as the aligner reads them. */
std::vector<Align::InputTrack> sceneInputs (const std::vector<SceneTrack>& scene, double rate);
/** The energy of every channel of a buffer over [from, to). */
double energyOf (const juce::AudioBuffer<float>& audio, int from, int to);
} // namespace Tavo::Testing
