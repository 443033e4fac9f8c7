/*
 * Turns a session definition into microphone tracks and writes them with a JSON account of how
 * each was made. playSources makes one dry signal per source, renderTracks carries these through
 * amplifiers, paths and tails to each capsule, and writeSession stores the result. The steps are
 * tied together by index: dry signals follow session.sources, while tracks, groups and
 * destinations follow session.microphones. Rendered tracks point into the session's microphones,
 * so the session must outlive them unchanged. Random streams are built from the session's seed and
 * a tag for their purpose.
 */
#include "Render.h"

#include "DrumKit.h"
#include "Groove.h"
#include "PendingFiles.h"
#include "RoomTail.h"
#include "Rounded.h"
#include "SimError.h"
#include "Synth.h"
#include "common/BorrowedStream.h"
#include "common/SameFile.h"
#include "common/UserFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>

namespace Tavo::Sim
{
// Returns the signals in the order of session.sources, with each source's level already applied;
// renderTracks finds them by that index.
std::vector<std::vector<double>> playSources (const Session& session, DrumKit& kit)
{
    const auto rate = session.sampleRate;
    const auto length = int (std::lround (session.seconds * rate));
    Random grooveStream (session.seed, tagOf ("groove"));
    // The groove is played once and all drums share its hits, which keeps them in time with one
    // another.
    const auto hits = playGroove (session.groove, session.seconds, grooveStream);
    std::vector<std::vector<double>> dry;

    for (const auto& source : session.sources)
    {
        // A stream per source, so the draws for one line do not shift another's. Drums leave it
        // unused and follow the hits.
        Random stream (session.seed, tagOf ("line", source.name));
        auto signal =
            source.kind == SourceKind::drum
                ? renderDrum (source, hits, kit, rate, length)
                : renderLine (source.kind, playLine (source.kind, session.seconds, stream), rate, length, stream);
        // An amplitude factor, hence 20: -6 dB multiplies by about 0.501.
        const auto gain = std::pow (10.0, source.levelDb / 20.0);

        for (auto& x : signal)
            x *= gain;

        dry.push_back (std::move (signal));
    }

    return dry;
}

// Gives one number per microphone: 0 where it shares its source with no other or names none,
// otherwise a group from 1 up in order of first appearance. Microphones on kick, snare, kick,
// snare and hat get 1, 2, 1, 2, 0.
std::vector<int> suggestedGroups (const Session& session)
{
    std::map<std::string, int> count, number;

    for (const auto& mic : session.microphones)
        count[mic.source] += mic.source.empty() ? 0 : 1;

    std::vector<int> groups;

    for (const auto& mic : session.microphones)
    {
        if (count[mic.source] < 2)
        {
            groups.push_back (0);
            continue;
        }

        if (number.count (mic.source) == 0)
        {
            // The size is read before the new entry goes in, so the first group is number 1.
            const auto next = int (number.size()) + 1;
            number[mic.source] = next;
        }

        groups.push_back (number[mic.source]);
    }

    return groups;
}

namespace
{
    // One source on its way to one capsule, with everything between them folded into a single
    // response.
    struct Job
    {
        // Indices, not names: track into session.microphones, capsule within that microphone,
        // source into the emitted signals.
        size_t track, capsule, source;
        Response response;
    };

    /** Sums every source through its response into each capsule's channel,
        in the frequency domain: one transform per source and per response,
        one inverse per channel. */
    std::vector<std::vector<double>> convolveAll (const std::vector<std::vector<double>>& emitted,
                                                  const std::vector<Job>& jobs,
                                                  const std::vector<std::pair<size_t, size_t>>& channels, int length)
    {
        // The furthest any response extends before or after the signal. The absolute offset covers
        // both directions: 100 taps at offset -10 count as 110.
        int reach = 0;

        for (const auto& job : jobs)
            reach = std::max (reach, std::abs (job.response.offset) + int (job.response.taps.size()));

        // Multiplying spectra convolves in a circle. The padding gives whatever wraps around room
        // outside the samples that are kept.
        const RealFft fft (fastFftSize (length + reach + 64));
        const auto size = fft.size();
        std::vector<std::vector<std::complex<float>>> sums (channels.size());
        std::map<size_t, std::vector<std::complex<float>>> spectra;

        for (const auto& job : jobs)
        {
            // Filled at the first job that needs this source and used again by the others; empty
            // means not yet transformed.
            auto& spectrum = spectra[job.source];

            if (spectrum.empty())
                spectrum = fft.forward (emitted[job.source]);

            // A negative delay wraps to the end, where the padding keeps it from touching the signal.
            std::vector<float> taps (size_t (size), 0.0f);

            // The double remainder brings a negative index into range: with a size of 1024, offset
            // -3 puts tap 0 at 1021 and tap 3 at 0.
            for (size_t i = 0; i < job.response.taps.size(); ++i)
                taps[size_t (((job.response.offset + int (i)) % size + size) % size)] += float (job.response.taps[i]);

            const auto response = fft.forward (taps);
            // The position in the channel list is also the index of the sum. Each job's pair must
            // be in that list; renderTracks adds the pair before its jobs.
            const auto channel = size_t (
                std::find (channels.begin(), channels.end(), std::pair<size_t, size_t>{ job.track, job.capsule })
                - channels.begin());
            auto& sum = sums[channel];

            if (sum.empty())
                sum.assign (response.size(), {});

            // The transform is linear, so the sources can be added as spectra and turned back
            // together.
            for (size_t k = 0; k < sum.size(); ++k)
                sum[k] += spectrum[k] * response[k];
        }

        std::vector<std::vector<double>> out;

        for (const auto& sum : sums)
        {
            std::vector<double> signal (size_t (length), 0.0);

            // A channel that no job feeds stays silent at full length.
            if (!sum.empty())
            {
                const auto time = fft.inverse (sum);

                // The inverse is not normalised, so the division by the size restores the level.
                // What rings on past the session's length is cut off.
                for (int i = 0; i < length; ++i)
                    signal[size_t (i)] = time[size_t (i)] / double (size);
            }

            out.push_back (std::move (signal));
        }

        return out;
    }
} // namespace

// Works in passes: first gather the responses of all pairs, then convolve them together, then trim
// and find the overall peak, and last apply gain and noise. The gain depends on the peak of the
// whole session, so no channel can be finished before all are trimmed.
Rendered renderTracks (const Session& session, const std::vector<std::vector<double>>& dry)
{
    const auto rate = session.sampleRate;
    const auto length = int (std::lround (session.seconds * rate));
    const auto groups = suggestedGroups (session);
    Rendered rendered;
    rendered.sampleRate = rate;

    // What the acoustic microphones hear: a source's amplifier and cabinet where it has them.
    std::vector<std::vector<double>> emitted;

    for (size_t s = 0; s < session.sources.size(); ++s)
        emitted.push_back (session.sources[s].amp ? throughAmp (dry[s], *session.sources[s].amp, rate) : dry[s]);

    std::vector<Job> jobs;
    std::vector<std::pair<size_t, size_t>> acousticChannels;

    for (size_t t = 0; t < session.microphones.size(); ++t)
    {
        const auto& mic = session.microphones[t];
        Track track;
        track.microphone = &mic;
        track.group = groups[t];
        // A DI has no hearings, so the loop below gives it neither an acoustic channel nor a job.
        track.hearings.resize (mic.kind == MicKind::di ? 0 : mic.capsules.size());

        for (size_t c = 0; c < track.hearings.size(); ++c)
        {
            // Listed once per capsule, outside the loop over the sources, so a capsule has its
            // channel even when there is nothing to hear.
            acousticChannels.emplace_back (t, c);

            for (size_t s = 0; s < session.sources.size(); ++s)
            {
                const auto& source = session.sources[s];
                Hearing hearing;
                hearing.source = source.name;
                hearing.paths = pathsBetween (source, mic.capsules[c], mic, session.room, rate);
                auto response = pathsResponse (hearing.paths, rate, mic.tone);

                if (mic.tail)
                {
                    // The tag names microphone, capsule and source, so each pair draws its tail
                    // from its own stream, and the result does not depend on the order of the
                    // loops.
                    Random stream (session.seed,
                                   tagOf ("tail", mic.name + "/" + std::to_string (c) + "/" + source.name));
                    // Reads the delay of the first path, so pathsBetween must have returned at
                    // least one.
                    const auto tail =
                        diffuseTail (session.room, mic.capsules[c], hearing.paths.front().delaySamples, rate, stream);
                    // Paths and tail become one response here, so the tail costs no convolution of
                    // its own.
                    response.add (tail.response.taps, tail.response.offset);
                    hearing.tail = true;
                    hearing.tailOnsetMs = 1000.0 * tail.onsetSamples / rate;
                    hearing.tailLevelDb = tail.levelDb;
                }

                // Filled in the order of session.sources. Both moves come last, once nothing more
                // is read from the hearing or the response.
                track.hearings[c].push_back (std::move (hearing));
                jobs.push_back ({ t, c, s, std::move (response) });
            }
        }

        rendered.tracks.push_back (std::move (track));
    }

    auto acoustic = convolveAll (emitted, jobs, acousticChannels, length);

    // Trim each track as its preamplifier would, then one gain for all.
    std::vector<std::vector<std::vector<double>>> levels (rendered.tracks.size());
    // Starts just above zero so that a silent session does not divide by zero when the gain is
    // computed.
    double peak = 1e-12;

    for (size_t t = 0; t < rendered.tracks.size(); ++t)
    {
        const auto& mic = session.microphones[t];
        const auto trim = std::pow (10.0, mic.trimDb / 20.0);

        for (size_t c = 0; c < mic.capsules.size(); ++c)
        {
            std::vector<double> signal;

            // A DI takes the dry signal, before any amplifier. The pointer difference is the
            // source's index, so findSource has to return an element of session.sources. The
            // signal is copied because other tracks may need it; an acoustic channel has one taker
            // and is moved.
            if (mic.kind == MicKind::di)
                signal = dry[size_t (session.findSource (mic.source) - session.sources.data())];
            else
                signal = std::move (acoustic[size_t (
                    std::find (acousticChannels.begin(), acousticChannels.end(), std::pair<size_t, size_t>{ t, c })
                    - acousticChannels.begin())]);

            for (auto& x : signal)
            {
                x *= trim;
                // One peak over all tracks and capsules, after the trim.
                peak = std::max (peak, std::abs (x));
            }

            levels[t].push_back (std::move (signal));
        }
    }

    // Brings the loudest sample to peakDbfs and keeps the balance between tracks. With a peak of
    // 2.0 and a target of -6 dBFS the gain is 0.501 / 2, about -12 dB.
    const auto gain = std::pow (10.0, session.peakDbfs / 20.0) / peak;
    rendered.gainDb = 20.0 * std::log10 (gain);
    const auto noise = std::pow (10.0, session.noiseDbfs / 20.0);

    for (size_t t = 0; t < rendered.tracks.size(); ++t)
        for (size_t c = 0; c < levels[t].size(); ++c)
        {
            // Each channel has its own noise stream, so the noise of two tracks is not the same
            // signal.
            Random stream (session.seed, tagOf ("noise", session.microphones[t].name + "/" + std::to_string (c)));
            std::vector<float> channel (levels[t][c].size());

            // The noise comes after the gain, so its level does not move with the session's
            // loudness. It can lift a peak past the target, and the clamp holds the sum within
            // full scale.
            for (size_t i = 0; i < channel.size(); ++i)
                channel[i] = float (std::clamp (gain * levels[t][c][i] + noise * stream.gaussian(), -1.0, 1.0));

            rendered.tracks[t].channels.push_back (std::move (channel));
        }

    return rendered;
}

namespace
{
    using Json = nlohmann::json;

    Json vectorJson (const Vec3& v)
    {
        // Four decimals, a tenth of a millimetre for positions: 1.23456 becomes 1.2346. Aims and
        // axes go through the same rounding.
        const auto round = [] (double x) { return std::round (x * 1e4) / 1e4; };
        return Json::array ({ round (v.x), round (v.y), round (v.z) });
    }

    // Pools all channels of a track into one peak and one RMS value, both in dBFS. Silence or an
    // empty track reads -200, since JSON has no minus infinity.
    std::pair<double, double> peakAndRms (const std::vector<std::vector<float>>& channels)
    {
        double peak = 0.0, sum = 0.0, count = 0.0;

        for (const auto& channel : channels)
            for (const auto x : channel)
            {
                peak = std::max (peak, double (std::abs (x)));
                sum += double (x) * x;
                count += 1.0;
            }

        const auto db = [] (double v) { return v > 0 ? 20.0 * std::log10 (v) : -200.0; };
        return { db (peak), db (std::sqrt (sum / std::max (1.0, count))) };
    }
} // namespace

// Describes the tracks as they were rendered, from the same paths and tails that made the audio.
// The measured peak and RMS include the gain and the noise.
std::string sessionJson (const Session& session, const Rendered& rendered)
{
    Json json;
    json["name"] = session.name;
    json["description"] = session.description;
    json["definition"] = session.file;
    json["seed"] = session.seed;
    json["seconds"] = session.seconds;
    json["sample_rate"] = rendered.sampleRate;
    json["bits_per_sample"] = 24;
    json["stereo_pairs"] = "one stereo WAV per pair, left then right";
    json["speed_of_sound_m_per_s"] = speedOfSound;
    json["common_gain_db"] = rounded (rendered.gainDb, 0.01);
    json["noise_dbfs"] = session.noiseDbfs;

    auto& room = json["room"];
    room["size_m"] = vectorJson (session.room.size);
    room["rt60_s"] = session.room.rt60;
    room["critical_distance_m"] = rounded (criticalDistance (session.room), 0.001);

    for (int s = 0; s < surfaceCount; ++s)
        room["absorption"][surfaceName (s)] = session.room.absorption[size_t (s)];

    auto& sources = json["sources"] = Json::array();

    for (const auto& source : session.sources)
    {
        // Indexed by the numeric value of SourceKind, so the names must stay in the order of that
        // enum.
        static const char* const kinds[] = { "drum", "bass", "guitar" };
        Json entry{ { "name", source.name },
                    { "kind", kinds[int (source.kind)] },
                    { "position_m", vectorJson (source.position) },
                    { "level_db", source.levelDb } };

        // This field and the four after it are written only where the definition sets them; a
        // reader has to expect them missing.
        if (!source.instrument.empty())
            entry["instrument"] = source.instrument;

        if (source.axis)
            entry["axis"] = vectorJson (*source.axis);

        if (!source.layers.empty())
            entry["layers"] = source.layers;

        if (!source.openLayers.empty())
            entry["open_layers"] = source.openLayers;

        if (source.amp)
            entry["amp"] = { { "low_hz", source.amp->lowHz },
                             { "high_hz", source.amp->highHz },
                             { "drive", source.amp->drive },
                             { "latency_ms", source.amp->latencyMs } };

        sources.push_back (entry);
    }

    auto& tracks = json["tracks"] = Json::array();
    Json grouped = Json::array(), ungrouped = Json::array();

    for (const auto& track : rendered.tracks)
    {
        const auto& mic = *track.microphone;
        // Must match the name destinationsOf gives the WAV, or the JSON would point to files that
        // are not there.
        const auto file = mic.name + ".wav";
        const auto [peak, rms] = peakAndRms (track.channels);
        Json entry{ { "file", file },
                    { "microphone", mic.name },
                    { "kind", mic.kind == MicKind::di ? "di" : "acoustic" },
                    { "channels", track.channels.size() },
                    { "source", mic.source },
                    { "group", track.group },
                    { "trim_db", mic.trimDb },
                    { "peak_dbfs", rounded (peak, 0.01) },
                    { "rms_dbfs", rounded (rms, 0.01) } };

        // Only acoustic tracks have hearings; for a DI the index into them below would be out of
        // range.
        if (mic.kind == MicKind::acoustic)
        {
            entry["reflections"] = mic.reflections;
            entry["tail"] = mic.tail;
            entry["tone"] = mic.tone;
            auto& capsules = entry["capsules"] = Json::array();

            for (size_t c = 0; c < mic.capsules.size(); ++c)
            {
                const auto& capsule = mic.capsules[c];
                Json heard = Json::array();

                for (const auto& hearing : track.hearings[c])
                {
                    Json paths = Json::array();

                    for (const auto& path : hearing.paths)
                    {
                        Json p{ { "via", path.via },
                                { "distance_m", rounded (path.distance, 1e-4) },
                                { "delay_ms", rounded (path.delayMs (rendered.sampleRate), 1e-4) },
                                { "delay_samples", rounded (path.delaySamples, 1e-4) },
                                { "level_db", rounded (path.levelDb(), 0.01) },
                                { "polarity", path.polarity() } };

                        // A proximity boost is written only when above zero and an air loss only
                        // when below, so an absent key means no such effect.
                        if (path.proximityDb > 0)
                            p["proximity_boost_db"] = rounded (path.proximityDb, 0.01);

                        if (path.airDb < 0)
                            p["air_loss_db"] = rounded (path.airDb, 0.01);

                        paths.push_back (p);
                    }

                    Json h{ { "source", hearing.source }, { "paths", paths } };

                    if (hearing.tail)
                        h["tail"] = { { "onset_ms", rounded (hearing.tailOnsetMs, 0.01) },
                                      { "energy_db", rounded (hearing.tailLevelDb, 0.01) } };

                    heard.push_back (h);
                }

                // With two capsules the first is left and the second right, the order in which
                // their channels are stored. A capsule with no polarity of its own counts as 1.
                capsules.push_back ({ { "side", mic.capsules.size() == 2 ? (c == 0 ? "left" : "right") : "mono" },
                                      { "position_m", vectorJson (capsule.position) },
                                      { "aim", vectorJson (capsule.aim) },
                                      { "pattern", capsule.patternName },
                                      { "pattern_a", capsule.pattern },
                                      { "polarity", capsule.polarity.value_or (1) },
                                      { "hears", heard } });
            }
        }

        tracks.push_back (entry);
        // A grouped track reads like "kick.wav:group=1"; one in group 0 is the bare file name, the
        // same as in the ungrouped list.
        grouped.push_back (track.group > 0 ? file + ":group=" + std::to_string (track.group) : file);
        ungrouped.push_back (file);
    }

    json["tavo_align_inputs"] = { { "grouped", grouped }, { "ungrouped", ungrouped } };
    return json.dump (2) + "\n";
}

namespace
{
    /** Where writeSession puts a session's files: one WAV per microphone, in
        the order renderTracks renders them, then session.json. Throws
        SimError for a folder that is a file, and for a destination that is a
        folder, the session's definition or (without force) a file that
        exists. */
    std::vector<juce::File> destinationsOf (const std::string& folderName, const Session& session, bool force)
    {
        const auto folder = Tools::userFile (folderName);

        if (folder.existsAsFile())
            throw fileError (folderName, "is a file, not a folder");

        std::vector<juce::File> destinations;

        for (const auto& mic : session.microphones)
            destinations.push_back (folder.getChildFile (mic.name + ".wav"));

        destinations.push_back (folder.getChildFile ("session.json"));

        // The whole list is checked before anything is written, so a refusal on the last file
        // leaves the first untouched.
        for (const auto& file : destinations)
        {
            // Stands before the test of force, so not even force replaces the definition.
            if (Tools::sameFile (file, Tools::userFile (session.file)))
                throw fileError (file.getFullPathName().toStdString(),
                                 "is the session's definition; it is never replaced");

            if (file.isDirectory())
                throw fileError (file.getFullPathName().toStdString(), "is a folder");

            if (file.exists() && !force)
                throw fileError (file.getFullPathName().toStdString(), "exists (use --force to replace it)");
        }

        return destinations;
    }

    /** One track whole into `temporary` as a 24-bit WAV; throws SimError
        naming `path` when any of it fails, the flush and the header the
        writer completes only when it is deleted among them. */
    void writeTrack (const juce::File& temporary, const std::string& path,
                     const std::vector<std::vector<float>>& channels, double sampleRate)
    {
        // The first channel sets the length for all, so there must be at least one channel and
        // none may be shorter.
        const auto length = int (channels.front().size());
        juce::AudioBuffer<float> audio (int (channels.size()), length);

        for (size_t c = 0; c < channels.size(); ++c)
            audio.copyFrom (int (c), 0, channels[c].data(), length);

        juce::WavAudioFormat wav;

        // An error names the destination the user knows, not the temporary file being written.
        if (const auto failed = Tools::writeWholeAudio (wav, temporary, audio, sampleRate, 24, 0); !failed.empty())
            throw fileError (path, failed);
    }
} // namespace

// Runs the checks for their exceptions alone and drops the list, so a caller can refuse a
// destination before spending time on the render.
void checkDestinations (const std::string& folder, const Session& session, bool force)
{
    destinationsOf (folder, session, force);
}

void writeSession (const std::string& folderName, const Session& session, const Rendered& rendered, bool force)
{
    // Again: a file may have come while the session rendered.
    const auto destinations = destinationsOf (folderName, session, force);

    // Follows the checks, so a refused destination does not leave a new, empty folder behind.
    if (!Tools::userFile (folderName).createDirectory())
        throw fileError (folderName, "cannot be created");

    // Every file is written whole before any takes its place: a render that
    // fails leaves the folder as it was.
    PendingFiles pending;

    // Track t goes to destination t. An exception here destroys `pending`, which removes the
    // temporaries written so far.
    for (size_t t = 0; t < rendered.tracks.size(); ++t)
        writeTrack (pending.temporaryFor (destinations[t]), destinations[t].getFullPathName().toStdString(),
                    rendered.tracks[t].channels, rendered.sampleRate);

    // The JSON is added last and so renamed last: when it appears, the tracks it lists are already
    // in place.
    pending.addText (destinations.back(), sessionJson (session, rendered));
    pending.commit();
}
} // namespace Tavo::Sim
