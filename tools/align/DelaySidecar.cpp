/*
 * Writes the delays of a set of tracks as JSON text and puts such a text back onto a list of
 * inputs. Writing pairs delays and inputs by position, but reading matches them by file name, so
 * the inputs may come in another order. Reading returns a complete, checked list or throws, and
 * errors of the JSON library are turned into file errors in one place.
 */
#include "DelaySidecar.h"

#include "AlignError.h"
#include "common/JsonText.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace Tavo::Align
{
namespace
{
    /** A file name as the delays file holds it: what is not UTF-8 as U+FFFD. */
    std::string asWritten (const std::string& name)
    {
        // Goes through the same writer and parser as the delays file, so that a name which is not
        // valid UTF-8 still equals its stored form.
        return nlohmann::json::parse (Tools::jsonText (name, -1)).get<std::string>();
    }
} // namespace

std::string delaysJson (const std::vector<TrackDelay>& delays, const std::vector<InputTrack>& inputs, double rate)
{
    nlohmann::json json;
    json["sample_rate"] = rate;
    auto& tracks = json["tracks"] = nlohmann::json::array();

    // delays[k] belongs to inputs[k]. Tracks whose delay was not applied are written too, because
    // readDelays demands an entry for each input.
    for (size_t k = 0; k < delays.size(); ++k)
    {
        const auto& delay = delays[k];
        tracks.push_back ({ { "file", inputs[k].file.getFileName().toStdString() },
                            { "group", delay.set },
                            { "reference", delay.reference },
                            { "applied", delay.applied },
                            { "delay_samples", delay.samples() },
                            { "inverted", delay.inverted() } });
    }

    return Tools::jsonText (json) + "\n";
}

std::vector<TrackDelay> readDelays (const juce::File& file, const std::vector<InputTrack>& inputs)
{
    const auto path = file.getFullPathName().toStdString();

    if (!file.existsAsFile())
        throw fileError (path, "no such file");

    nlohmann::json json;

    try
    {
        json = nlohmann::json::parse (file.loadFileAsString().toStdString());
        std::vector<TrackDelay> delays (inputs.size());
        std::vector<bool> found (inputs.size(), false);

        // Delays are counted in samples, so they hold at one rate only: 48 samples are 1 ms at 48
        // kHz but 1.09 ms at 44.1 kHz. The first input supplies the rate, so the list must not be
        // empty.
        if (json.at ("sample_rate").get<double>() != inputs.front().sampleRate)
            throw fileError (path, "was made at " + json["sample_rate"].dump() + " Hz, but the inputs are at "
                                       + std::to_string (int (inputs.front().sampleRate)) + " Hz");

        for (const auto& track : json.at ("tracks"))
        {
            const auto name = track.at ("file").get<std::string>();

            for (size_t k = 0; k < inputs.size(); ++k)
            {
                // Inputs that share a file name take the entries of that name in turn. An entry
                // that fits no input left is ignored.
                if (found[k] || asWritten (inputs[k].file.getFileName().toStdString()) != name)
                    continue;

                auto& delay = delays[k];
                // Read as a double, so that 1.5 is refused below instead of being cut to 1.
                const auto group = track.at ("group").get<double>();

                if (!(group >= 0.0 && group <= 64.0 && group == std::floor (group)))
                    throw fileError (path, "gives " + name + " the group " + track.at ("group").dump()
                                               + "; a group is a whole number from 0 to 64");

                delay.set = static_cast<int> (group);
                delay.reference = track.at ("reference").get<bool>();
                delay.applied = track.at ("applied").get<bool>();
                delay.estimate.samples = track.at ("delay_samples").get<double>();

                // At 48 kHz the limit is 4800 samples, itself still allowed.
                if (!(std::abs (delay.estimate.samples) <= 0.1 * inputs.front().sampleRate))
                    throw fileError (path, "holds a delay of " + std::to_string (delay.estimate.samples)
                                               + " samples for " + name + ", beyond the largest shift of 100 ms");

                delay.estimate.inverted = track.at ("inverted").get<bool>();
                // The file holds no reason and no confidence, so a general reason stands in and
                // the estimate's significance stays 0.
                delay.reason = delay.applied || delay.reference ? "" : "not applied in the delays file";
                found[k] = true;
                break;
            }
        }

        for (size_t k = 0; k < inputs.size(); ++k)
            if (!found[k])
                throw fileError (path, "holds no delay for " + inputs[k].file.getFileName().toStdString());

        // Every delay is behind its group's one reference.
        for (size_t k = 0; k < delays.size(); ++k)
            for (size_t j = k + 1; j < delays.size(); ++j)
                if (delays[k].reference && delays[j].reference && delays[k].set == delays[j].set)
                    throw fileError (path, "makes both " + inputs[k].file.getFileName().toStdString() + " and "
                                               + inputs[j].file.getFileName().toStdString() + " the reference of group "
                                               + std::to_string (delays[k].set));

        return delays;
    }
    catch (const nlohmann::json::exception& error)
    {
        throw fileError (path, std::string ("is not a delays file: ") + error.what());
    }
}
} // namespace Tavo::Align
