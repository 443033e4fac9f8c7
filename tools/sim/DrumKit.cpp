/*
 * Loads drum recordings on first request and hands out the cached mono copy, already at the
 * session's rate, from then on.
 */
#include "DrumKit.h"

#include "Dsp.h"
#include "SimError.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace Tavo::Sim
{
namespace
{
    juce::AudioFormatManager& formats()
    {
        // Built on the first call and shared by all kits, so the formats are registered once.
        static auto manager = []
        {
            auto m = std::make_unique<juce::AudioFormatManager>();
            m->registerBasicFormats();
            return m;
        }();

        return *manager;
    }
} // namespace

DrumKit::DrumKit (double sampleRate)
    : rate (sampleRate)
{
}

const std::vector<float>& DrumKit::sample (const std::string& path)
{
    if (const auto found = cache.find (path); found != cache.end())
        return found->second;

    const juce::File file (path);

    if (!file.existsAsFile())
        throw fileError (path, "no such drum sample (is the hydrogen-drumkits package installed?)");

    std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (file));

    if (reader == nullptr)
        throw fileError (path, "cannot be read as audio");

    // The upper bound also keeps the length well within the int it is cast to below.
    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > 60 * reader->sampleRate)
        throw fileError (path, "holds no audio or more than a minute of it");

    const auto channels = int (reader->numChannels);
    juce::AudioBuffer<float> audio (channels, int (reader->lengthInSamples));

    if (!reader->read (&audio, 0, audio.getNumSamples(), 0, true, true))
        throw fileError (path, "could not be read to the end");

    std::vector<float> mono (size_t (audio.getNumSamples()), 0.0f);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            mono[size_t (i)] += audio.getSample (c, i) / float (channels);

    // Elements of a std::map stay put when others are inserted, so a returned reference survives
    // later calls for other files. Another container might break that.
    return cache[path] = resample (mono, reader->sampleRate, rate);
}
} // namespace Tavo::Sim
