#pragma once

#include <map>
#include <string>
#include <vector>

namespace Tavo::Sim
{
/** Recorded drum hits, each read once, mixed to mono and resampled to the
    session's rate. */
class DrumKit
{
public:
    explicit DrumKit (double sampleRate);

    /** The hit in a file (WAV, AIFF, FLAC, Ogg Vorbis). Throws SimError naming
        the file when it is missing or cannot be read. */
    const std::vector<float>& sample (const std::string& file);

private:
    double rate;
    std::map<std::string, std::vector<float>> cache;
};
} // namespace Tavo::Sim
