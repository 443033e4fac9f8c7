/*
 * Compares the energy of the aligned tracks' mix with that of the plain sum, and both with what
 * fixed rotation angles per track could reach. measureSession reads the paired files, has
 * measureAlignment do the figures, then adds the common phase from the report. Levels and the
 * aligned gain come from the real samples; the bounds come from rotatedEnergy on analytic signals.
 * The whole band must be the first entry of measureBands, because its angles serve as the fallback
 * in the narrower bands. Within it the angles pass down from file to block to window.
 */
#include "Measures.h"

#include "Analytic.h"
#include "BestAngles.h"
#include "SimError.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

namespace Tavo::Sim
{
namespace
{
    // Takes a ratio of energies, hence 10 and not 20: a ratio of 2 gives 3.01 dB. The floor turns
    // a ratio of zero into -300 dB instead of minus infinity.
    double db (double ratio)
    {
        return 10.0 * std::log10 (std::max (ratio, 1e-30));
    }

    using Mix = std::vector<std::vector<double>>;

    // Sums in double. The first track sets the length and the others are added without a bounds
    // check, so check must have passed before this runs.
    Mix mixOf (const std::vector<Audio>& tracks, int channels)
    {
        Mix mix (size_t (channels), std::vector<double> (size_t (tracks.front().length()), 0.0));

        for (const auto& track : tracks)
            for (int c = 0; c < channels; ++c)
            {
                // A track narrower than the mix repeats its last channel: in a stereo mix a mono
                // track gives channel 0 to both sides.
                const auto& from = track.channels[size_t (std::min (c, int (track.channels.size()) - 1))];

                for (size_t i = 0; i < from.size(); ++i)
                    mix[size_t (c)][i] += from[i];
            }

        return mix;
    }

    // Sum of squares over [begin, end) and over all channels, not a mean; levelOf divides by
    // samples and channels where a level is wanted.
    double energyOf (const Mix& mix, int begin, int end)
    {
        double sum = 0.0;

        for (const auto& channel : mix)
            for (int i = begin; i < end; ++i)
                sum += channel[size_t (i)] * channel[size_t (i)];

        return sum;
    }

    /** A rate as it is read: "44100", "22050.5". */
    std::string hertz (double rate)
    {
        char text[32];
        // %.10g drops trailing zeros, where std::to_string would print 44100.000000.
        std::snprintf (text, sizeof (text), "%.10g", rate);
        return text;
    }

    // Sets the preconditions of everything after it: tracks in pairs, one rate and one length. The
    // first input is the reference for both.
    void check (const std::vector<Audio>& inputs, const std::vector<Audio>& aligned)
    {
        // Comes first because front() below needs at least one input.
        if (inputs.empty() || inputs.size() != aligned.size())
            throw usageError ("the inputs and the aligned tracks do not pair up");

        const auto& first = inputs.front();

        for (size_t k = 0; k < inputs.size(); ++k)
        {
            for (const auto* audio : { &inputs[k], &aligned[k] })
            {
                if (audio->sampleRate != first.sampleRate)
                    throw fileError (audio->path, "has a sample rate of " + hertz (audio->sampleRate) + " Hz but "
                                                      + first.path + " has " + hertz (first.sampleRate) + " Hz");

                if (audio->length() != first.length())
                    throw fileError (audio->path, "has " + std::to_string (audio->length()) + " samples but "
                                                      + first.path + " has " + std::to_string (first.length()));
            }

            // Channels are compared only within a pair, so one session may hold both mono and
            // stereo tracks.
            if (aligned[k].channels.size() != inputs[k].channels.size())
                throw fileError (aligned[k].path, "has " + std::to_string (aligned[k].channels.size())
                                                      + " channels but its input has "
                                                      + std::to_string (inputs[k].channels.size()));
        }
    }

    // Keeps the order of the tracks, so that angle k of a set belongs to track k. Each track keeps
    // its own channel count; mixChannels carries the width of the mix.
    AnalyticSet analyticOf (const std::vector<Audio>& tracks, int mixChannels, const AnalyticTransform& transform,
                            const Band& band)
    {
        AnalyticSet set;
        set.mixChannels = mixChannels;

        for (const auto& track : tracks)
        {
            set.tracks.emplace_back();

            for (const auto& channel : track.channels)
                set.tracks.back().push_back (transform.analytic (channel, band));
        }

        return set;
    }

    /** The better of two angle sets for one stretch, with its energy: the
        stretch's own optimum, or what the longer stretch around it chose (so
        that a finer bound never falls below a coarser one). */
    std::pair<std::vector<double>, double> bestOf (const AnalyticSet& set, const std::vector<double>& own,
                                                   const std::vector<double>& fallback, int begin, int end)
    {
        const auto ownEnergy = rotatedEnergy (set, own, begin, end);
        const auto fallbackEnergy = rotatedEnergy (set, fallback, begin, end);
        // A tie goes to the stretch's own angles. The energy returned is the one of the angles
        // returned, so callers can add it up as it is.
        return ownEnergy >= fallbackEnergy ? std::pair{ own, ownEnergy } : std::pair{ fallback, fallbackEnergy };
    }
} // namespace

Measures measureAlignment (const std::vector<Audio>& inputs, const std::vector<Audio>& aligned, double from)
{
    check (inputs, aligned);
    Measures measures;
    const auto rate = inputs.front().sampleRate;
    const auto length = inputs.front().length();
    // From here on positions are samples: 1.5 s at 48000 Hz is sample 72000. The duration below
    // still covers the whole file.
    const auto begin = int (std::lround (from * rate));
    measures.sampleRate = rate;
    measures.from = from;
    measures.duration = length / rate;

    // Without this the range would be empty and levelOf would divide by zero samples.
    if (begin >= length)
    {
        char message[160];
        std::snprintf (message, sizeof (message), "--from %g s is at or past the end of the tracks (%g s)", from,
                       measures.duration);
        throw usageError (message);
    }

    for (const auto& track : inputs)
    {
        measures.files.push_back (std::filesystem::path (track.path).filename().string());
        // The mix is as wide as the widest input: one stereo track among mono ones makes it
        // stereo.
        measures.mixChannels = std::max (measures.mixChannels, int (track.channels.size()));
    }

    const auto channels = measures.mixChannels;
    const auto plain = mixOf (inputs, channels);
    const auto alignedMix = mixOf (aligned, channels);
    const auto plainEnergy = energyOf (plain, begin, length);
    const auto alignedEnergy = energyOf (alignedMix, begin, length);

    // Every figure is a ratio over the plain sum.
    if (!(plainEnergy > 0.0))
    {
        // The condition is written as "not above zero" so that a NaN energy ends here too.
        char message[160];
        std::snprintf (message, sizeof (message),
                       "the session's tracks add up to silence from %g s on: there is nothing to measure", from);
        throw SimError (SimError::Kind::inputOutput, message);
    }

    // Mean square per sample and channel in dB: a constant 1.0 reads 0 dBFS, a full-scale sine
    // about -3 dBFS.
    const auto levelOf = [&] (double energy, int samples) { return db (energy / (double (samples) * channels)); };
    measures.plainLevelDb = levelOf (plainEnergy, length - begin);
    measures.alignedLevelDb = levelOf (alignedEnergy, length - begin);
    measures.alignedDb = db (alignedEnergy / plainEnergy);

    const AnalyticTransform transform (length, rate);
    // One angle of zero per track, which leaves the tracks as they are and makes rotatedEnergy
    // give the plain sum.
    const std::vector<double> unturned (inputs.size(), 0.0);
    std::vector<double> fileConstant = unturned; // the whole band's, which comes first

    for (const auto& band : measureBands())
    {
        const auto set = analyticOf (inputs, channels, transform, band);
        // The search finds a good optimum, not always the best: a band's own
        // best is at least what the whole file's angles or none reach in it.
        const auto searched = bestOf (set, bestAngles (correlation (set, begin, length)), fileConstant, begin, length);
        // The second comparison, against no rotation at all, keeps the constant angles from ending
        // below the plain sum of the same set.
        const auto [constant, constantEnergy] = bestOf (set, searched.first, unturned, begin, length);

        // One finite edge is enough to make a partial band. It adds its three ratios and moves on;
        // only the whole band reaches the blocks and windows below.
        if (band.lowHz > 0.0 || std::isfinite (band.highHz))
        {
            // Re of a band's analytic signal is the signal through that band.
            const auto bandPlain = rotatedEnergy (set, unturned, begin, length);
            // The finished mix goes in as a single track with all its channels, so one angle of
            // zero measures it. Filtering the sum equals summing the filtered tracks.
            std::vector<Audio> mixAsTrack (1);
            mixAsTrack.front().channels.resize (size_t (channels));

            for (int c = 0; c < channels; ++c)
                mixAsTrack.front().channels[size_t (c)].assign (alignedMix[size_t (c)].begin(),
                                                                alignedMix[size_t (c)].end());

            const auto bandAligned =
                rotatedEnergy (analyticOf (mixAsTrack, channels, transform, band), { 0.0 }, begin, length);
            const auto fileConstantEnergy = rotatedEnergy (set, fileConstant, begin, length);
            measures.bands.push_back ({ band.name, db (bandAligned / bandPlain), db (fileConstantEnergy / bandPlain),
                                        db (constantEnergy / bandPlain) });
            continue;
        }

        measures.bestConstantDb = db (constantEnergy / plainEnergy);
        // Handed to the later bands, which measure these angles as they are and use them as the
        // fallback for their own search.
        fileConstant = constant;

        for (const auto angle : constant)
            measures.bestConstantDegrees.push_back (angle * 180.0 / M_PI);

        // Blocks of windows; the last of each may be short.
        const auto window = std::max (1, int (std::lround (windowSeconds * rate)));
        const auto block = window * windowsPerBlock;
        // Energies are added here, not decibels, so that the totals can be set against the energy
        // of the whole plain sum.
        double blockBound = 0.0, windowBound = 0.0;

        for (int blockStart = begin; blockStart < length; blockStart += block)
        {
            const auto blockEnd = std::min (length, blockStart + block);
            // A block falls back on the file's angles and a window on its block's, so the file,
            // block and window bounds can only rise in that order, apart from rounding.
            const auto [blockAngles, blockEnergy] =
                bestOf (set, bestAngles (correlation (set, blockStart, blockEnd)), constant, blockStart, blockEnd);
            blockBound += blockEnergy;

            for (int start = blockStart; start < blockEnd; start += window)
            {
                const auto end = std::min (blockEnd, start + window);
                windowBound += bestOf (set, bestAngles (correlation (set, start, end)), blockAngles, start, end).second;

                WindowFigure figure;
                // Counted from the start of the file, not from `from`.
                figure.seconds = start / rate;
                const auto plainHere = energyOf (plain, start, end);
                const auto constantHere = rotatedEnergy (set, constant, start, end);
                const auto alignedHere = energyOf (alignedMix, start, end);
                figure.plainLevelDb = levelOf (plainHere, end - start);
                // Both must be quiet. A window where the plain sum cancels but the constant mix
                // sounds is still measured.
                figure.skipped = figure.plainLevelDb < -80.0 && levelOf (constantHere, end - start) < -80.0;
                figure.vsPlainDb = db (alignedHere / std::max (plainHere, 1e-30));
                figure.vsConstantDb = db (alignedHere / std::max (constantHere, 1e-30));
                // Skipped windows stay in the series and in the bounds above; they are left out
                // only of the counts and the worst cases.
                measures.windows.push_back (figure);

                if (figure.skipped)
                    continue;

                ++measures.measuredWindows;
                // The two counts overlap: -0.7 dB adds to both, -0.3 dB only to the first.
                measures.belowPlain += figure.vsPlainDb < 0.0 ? 1 : 0;
                measures.belowPlainByHalfDb += figure.vsPlainDb < -0.5 ? 1 : 0;

                // The strict comparison keeps the earliest of equally bad windows.
                if (!measures.worstVsPlain || figure.vsPlainDb < measures.worstVsPlain->vsPlainDb)
                    measures.worstVsPlain = figure;

                if (!measures.worstVsConstant || figure.vsConstantDb < measures.worstVsConstant->vsConstantDb)
                    measures.worstVsConstant = figure;
            }
        }

        measures.blockBoundDb = db (blockBound / plainEnergy);
        measures.windowBoundDb = db (windowBound / plainEnergy);
    }

    return measures;
}

Measures measureSession (const std::string& sessionFolder, const std::string& alignedFolder,
                         const std::optional<std::string>& report, double from)
{
    std::vector<Audio> inputs, aligned;
    std::map<std::string, double> energies;

    // One list drives both folders, so index k is the same track in inputs, aligned and files.
    const auto files = sessionTrackFiles (sessionFolder);

    for (const auto& file : files)
    {
        inputs.push_back (readAudio (sessionFolder + "/" + file));
        aligned.push_back (readAudio (alignedFolder + "/" + file));
    }

    // Must run before the common phase, which needs the mix width and the duration found here.
    auto measures = measureAlignment (inputs, aligned, from);
    measures.inputFiles.push_back (sessionFolder + "/session.json");

    for (const auto& file : files)
    {
        measures.inputFiles.push_back (sessionFolder + "/" + file);
        measures.inputFiles.push_back (alignedFolder + "/" + file);
    }

    // Each track weighs in the common phase by what it puts into the mix: a
    // mono track sounds in every channel of a stereo mix.
    for (size_t k = 0; k < files.size(); ++k)
    {
        const auto& channels = inputs[k].channels;
        // Taken over the whole track, not only from `from` on.
        double energy = 0.0;

        for (int c = 0; c < measures.mixChannels; ++c)
            for (const auto x : channels[size_t (std::min (c, int (channels.size()) - 1))])
                energy += double (x) * x;

        energies[files[k]] = energy;
    }
    const auto reportPath = report.value_or (alignedFolder + "/tavo-report.json");

    // A report that was named goes on without the existence test; only the default one may be
    // absent, which leaves commonPhase empty.
    if (report || std::filesystem::exists (reportPath))
    {
        measures.reportPath = reportPath;
        measures.inputFiles.push_back (reportPath);
        measures.commonPhase = commonPhase (reportPath, energies, from, measures.duration);
    }

    return measures;
}
} // namespace Tavo::Sim
