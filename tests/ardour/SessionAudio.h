#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Tavo::Testing
{
/** One audio file to play on one track, from the session's start. */
struct TrackAudio
{
    juce::String track;
    juce::File file;
    int channels = 1;
    juce::int64 length = 0;
};

/** Puts each file in its track's playlist and makes the session range span
    the longest, by editing the saved session: the headless tool has no way
    to import. Copies the files into the session. Returns an error, or an
    empty string. */
juce::String placeAudioOnTracks (const juce::File& sessionFolder, const juce::String& sessionName,
                                 const std::vector<TrackAudio>& audio);
} // namespace Tavo::Testing
