/*
 * Loads audio files whole into memory as float samples, and reads from a session's session.json
 * which track files belong to it. Input is checked before it is returned, so callers get either
 * usable data or a SimError that names the file and the cause.
 */
#include "TrackFiles.h"

#include "SimError.h"
#include "common/Truncation.h"
#include "common/UserFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>

namespace Tavo::Sim
{
namespace
{
    // Built on the first call and shared by later ones, so the formats are registered once. The
    // manager cannot be copied or moved, hence the pointer that lets the lambda return it.
    juce::AudioFormatManager& formats()
    {
        static auto manager = []
        {
            auto m = std::make_unique<juce::AudioFormatManager>();
            m->registerBasicFormats();
            return m;
        }();

        return *manager;
    }
} // namespace

// The checks run from cheap to costly: the path, then what the reader says of channels and length,
// and only then the buffer and the samples.
Audio readAudio (const std::string& path)
{
    const auto file = Tools::userFile (path);

    if (!file.existsAsFile())
        throw fileError (path, file.isDirectory() ? "is a folder, not an audio file" : "no such file");

    std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (file));

    if (reader == nullptr)
        throw fileError (path, "cannot be read as audio (unsupported format or damaged file)");

    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw fileError (path, "has " + std::to_string (reader->numChannels) + " channels; only mono and stereo");

    // The limit is 536870911 samples, about 3.1 hours at 48 kHz. It keeps the conversions to int
    // below and in Audio::length() from overflowing.
    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max() / 4)
        throw fileError (path, "holds no audio, or too much");

    // An empty text means nothing is cut short; otherwise the text itself becomes the cause in the
    // error.
    if (const auto truncated = Tools::truncationOf (*reader, file); !truncated.empty())
        throw fileError (path, truncated);

    juce::AudioBuffer<float> buffer (int (reader->numChannels), int (reader->lengthInSamples));

    if (!reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true))
        throw fileError (path, "could not be read to the end");

    // One NaN or infinity would make every figure of the mix one too.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (c, i)))
            {
                char where[64];
                // Channels are counted from 1 for the reader, and the index becomes a time: sample
                // 24000 at 48 kHz is shown as 0.500000 s.
                std::snprintf (where, sizeof (where), "(channel %d, at %.6f s)", c + 1, i / reader->sampleRate);
                throw fileError (path, std::string ("holds a sample that is no finite number ") + where);
            }

    Audio audio;
    audio.path = path;
    audio.sampleRate = reader->sampleRate;

    // Each pointer pair is copied into a vector of its own, so the result does not depend on the
    // buffer, which ends with this function.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        audio.channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());

    return audio;
}

// The names come back as the file spells them, without the folder in front and with repeats kept.
std::vector<std::string> sessionTrackFiles (const std::string& sessionFolder)
{
    const auto path = sessionFolder + "/session.json";
    std::ifstream stream (path);

    if (!stream)
        throw fileError (path, "no such file (is this a folder tavo-sim render wrote?)");

    nlohmann::json json;

    try
    {
        stream >> json;
    }
    catch (const nlohmann::json::exception& error)
    {
        throw fileError (path, std::string ("is not valid JSON: ") + error.what());
    }

    std::vector<std::string> files;

    // The order matters: contains() is false for anything but an object, so a top-level list or
    // number ends here before it is indexed by name.
    if (!json.contains ("tracks") || !json["tracks"].is_array() || json["tracks"].empty())
        throw fileError (path, "lists no tracks");

    for (const auto& track : json["tracks"])
    {
        if (!track.contains ("file") || !track["file"].is_string())
            throw fileError (path, "has a track without a file name");

        files.push_back (track["file"].get<std::string>());
    }

    return files;
}
} // namespace Tavo::Sim
