#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <string>

namespace Tavo::Tools
{
/** Where the samples of a RIFF WAV or an AIFF file begin, after whatever
    chunks come first (metadata can take many kilobytes); 0 for any other
    layout, whose whole size is then the bound. */
inline juce::int64 audioDataStart (const juce::File& file)
{
    juce::FileInputStream in (file);
    char id[4];

    if (!in.openedOk() || in.read (id, 4) != 4)
        return 0;

    const bool riff = std::memcmp (id, "RIFF", 4) == 0, form = std::memcmp (id, "FORM", 4) == 0;

    if (!riff && !form)
        return 0;

    in.setPosition (12);

    while (!in.isExhausted())
    {
        char chunk[4];

        if (in.read (chunk, 4) != 4)
            return 0;

        const auto size = juce::int64 (juce::uint32 (riff ? in.readInt() : in.readIntBigEndian()));
        const auto body = in.getPosition();

        if (riff && std::memcmp (chunk, "data", 4) == 0)
            return body;

        if (form && std::memcmp (chunk, "SSND", 4) == 0)
            return body + 8 + juce::int64 (juce::uint32 (in.readIntBigEndian())); // its offset, then block size

        in.setPosition (body + size + (size & 1));
    }

    return 0;
}

/** What is wrong with a file of plain samples (WAV, AIFF) cut short, or
    nothing: such a file still claims its whole length in its header, and
    the framework's reader makes up the rest as silence. */
inline std::string truncationOf (const juce::AudioFormatReader& reader, const juce::File& file)
{
    const auto plain = reader.getFormatName() == "WAV file" || reader.getFormatName() == "AIFF file";

    if (!plain)
        return {};

    const auto claimed =
        audioDataStart (file)
        + reader.lengthInSamples * juce::int64 (reader.numChannels) * juce::int64 (reader.bitsPerSample / 8);

    if (claimed <= file.getSize())
        return {};

    return "is truncated: its header promises " + std::to_string (reader.lengthInSamples) + " frames, which would end "
           + std::to_string (claimed) + " bytes in, but the file has " + std::to_string (file.getSize());
}
} // namespace Tavo::Tools
