/*
 * Turns a scene held in memory into the two things the aligner takes: audio inputs and per-track
 * options. alignScene builds the options, gets the audio from sceneInputs and hands both over. The
 * two loops walk the scene in the same order, so entry k of each describes the same track.
 */
#include "support/AlignedScene.h"

namespace Tavo::Testing
{
std::vector<Align::InputTrack> sceneInputs (const std::vector<SceneTrack>& scene, double rate)
{
    std::vector<Align::InputTrack> inputs;

    for (const auto& track : scene)
    {
        Align::InputTrack input;
        input.file = juce::File::getCurrentWorkingDirectory().getChildFile (track.name);
        input.sampleRate = rate;
        // The first channel sets the length, so a track needs at least one channel and no later
        // channel may be longer.
        input.audio.setSize (int (track.channels.size()), int (track.channels.front().size()));

        for (size_t c = 0; c < track.channels.size(); ++c)
            input.audio.copyFrom (int (c), 0, track.channels[c].data(), int (track.channels[c].size()));

        inputs.push_back (std::move (input));
    }

    return inputs;
}

Align::AlignResult alignScene (const std::vector<SceneTrack>& scene, double rate,
                               const std::map<int, GroupEnableMode>& groupModes)
{
    Align::AlignOptions options;
    options.groupModes = groupModes;

    for (const auto& track : scene)
    {
        Align::TrackArgument spec;
        spec.file = track.name;

        // Group 0 means ungrouped: the spec's group stays unset.
        if (track.group != 0)
            spec.group = track.group;

        spec.reference = track.reference;

        options.tracks.push_back (spec);
    }

    return Align::alignTracks (options, sceneInputs (scene, rate));
}
double energyOf (const juce::AudioBuffer<float>& audio, int from, int to)
{
    // Summed in double. Samples 0.5 and -0.5 give 0.5; an empty range gives 0.
    double sum = 0.0;

    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = from; i < to; ++i)
            sum += double (audio.getSample (c, i)) * audio.getSample (c, i);

    return sum;
}
} // namespace Tavo::Testing
