#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <memory>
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

/** How many frames a FLAC file's frames hold, as the framework's reader
    counts them when the header gives no length (it decodes them all); -1
    where the stream does not start with its STREAMINFO block. */
inline juce::int64 flacFramesDecoded (const juce::File& file)
{
    juce::MemoryBlock data;

    if (!file.loadFileAsData (data) || data.getSize() < 42)
        return -1;

    auto* bytes = static_cast<juce::uint8*> (data.getData());

    if (std::memcmp (bytes, "fLaC", 4) != 0 || (bytes[4] & 0x7f) != 0)
        return -1;

    // The total (36 bits: the low four of byte 21, bytes 22 to 25) set to
    // 0, unknown: the reader then counts what the frames hold.
    bytes[21] &= 0xf0;
    std::memset (bytes + 22, 0, 4);

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (
        flac.createReaderFor (new juce::MemoryInputStream (data, false), true));
    return reader != nullptr ? reader->lengthInSamples : -1;
}

/** What is wrong with an Ogg file cut short, or nothing: the reader takes
    its length from the last whole page, so such a file would just be
    shorter. A whole stream ends with a page that says it ends it. */
inline std::string oggTruncation (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (!in.openedOk())
        return {};

    const auto size = in.getTotalLength();
    bool ended = false;

    for (juce::int64 at = 0, pages = 0; at < size; ++pages)
    {
        juce::uint8 header[27], segments[255];
        in.setPosition (at);

        const auto got = in.read (header, 27);

        // Not a page: before the first, a layout not judged here; after the
        // last, what follows is no part of the stream.
        if (got < 4 || std::memcmp (header, "OggS", 4) != 0)
        {
            if (pages == 0)
                return {};

            break;
        }

        if (got != 27)
            return "is truncated: it ends within an Ogg page";

        const int count = header[26];

        if (in.read (segments, count) != count)
            return "is truncated: it ends within an Ogg page";

        at += 27 + count;

        for (int i = 0; i < count; ++i)
            at += segments[i];

        if (at > size)
            return "is truncated: it ends within an Ogg page";

        ended = (header[5] & 0x04) != 0; // the page that ends its stream
    }

    return ended ? std::string() : "is truncated: its last page does not end its stream";
}

/** What is wrong with a file cut short, or nothing. A WAV or AIFF file
    still claims its whole length in its header, and a FLAC file in its
    STREAMINFO: the framework's reader makes up the rest as silence. */
inline std::string truncationOf (const juce::AudioFormatReader& reader, const juce::File& file)
{
    const auto& format = reader.getFormatName();

    if (format == "Ogg-Vorbis file")
        return oggTruncation (file);

    if (format == "FLAC file")
    {
        const auto decoded = flacFramesDecoded (file);

        if (decoded < 0 || decoded >= reader.lengthInSamples)
            return {};

        return "is truncated: its header promises " + std::to_string (reader.lengthInSamples)
               + " frames, but its frames hold " + std::to_string (decoded);
    }

    if (format != "WAV file" && format != "AIFF file")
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
