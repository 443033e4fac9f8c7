#pragma once

#include <string>
#include <vector>

namespace Tavo::Sim
{
/** A whole audio file, one vector per channel. */
struct Audio
{
    std::string path;
    double sampleRate = 0.0;
    std::vector<std::vector<float>> channels;

    int length() const { return channels.empty() ? 0 : int (channels.front().size()); }
};

/** Reads a WAV, AIFF, FLAC or Ogg Vorbis file; throws SimError naming the
    file and the cause. */
Audio readAudio (const std::string& path);

/** The track files session.json lists, in order. */
std::vector<std::string> sessionTrackFiles (const std::string& sessionFolder);
} // namespace Tavo::Sim
