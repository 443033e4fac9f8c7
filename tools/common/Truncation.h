#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <string>

namespace Tavo::Tools
{
/** What is wrong with a file of plain samples (WAV, AIFF) cut short, or
    nothing: such a file still claims its whole length in its header, and
    the framework's reader makes up the rest as silence. */
inline std::string truncationOf (const juce::AudioFormatReader& reader, const juce::File& file)
{
    const auto plain = reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";
    const auto claimed =
        reader.lengthInSamples * juce::int64 (reader.numChannels) * juce::int64 (reader.bitsPerSample / 8);

    if (!plain || claimed <= file.getSize())
        return {};

    return "is truncated: its header promises " + std::to_string (reader.lengthInSamples) + " frames, which would take "
           + std::to_string (claimed) + " bytes, but the file has " + std::to_string (file.getSize());
}
} // namespace Tavo::Tools
