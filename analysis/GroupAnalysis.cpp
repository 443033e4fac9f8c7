#include "analysis/GroupAnalysis.h"

#include "analysis/AnalysedTrack.h"
#include "analysis/AnalysisTiming.h"
#include "analysis/BandAnalysis.h"
#include "analysis/GramProduct.h"
#include "analysis/HermitianRow.h"
#include "analysis/KeptMatrix.h"
#include "analysis/PhaseSolve.h"
#include "analysis/SingleComplex.h"
#include "analysis/TurnEvidence.h"
#include "dsp/OnePoleLowPass.h"
#include "handoff/TrackLink.h"
#include "model/ModelRules.h"

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>
#include <vector>

namespace Tavo
{
namespace
{
    using Complex = std::complex<float>;
    using namespace SingleComplex;

    constexpr int maxGroup = AnalysisTiming::maxGroup;
    // A track's level in the common rotation follows its energy over about
    // the last twenty seconds (four hundred windows): long enough that the
    // weights hold across a groove's bars and fills, so the rotation kept
    // still is the one a listener hears over the song. It is the energy the
    // track puts into the mix, its top octave included, which the capture's
    // pre-filter takes 1 to 5 dB off (at 20 kHz; far more with the
    // low-frequency focus): counted through it, a hi-hat or a cymbal weighed
    // too little, and the kit's common phase strayed as the others turned.
    const double levelKeep = std::exp (-1.0 / 400.0);
    // A window 40 dB below the track's loudest of late, whose peak memory
    // falls 20 dB a second (1 dB a window), is a gap in what it plays: the
    // pause between two notes, the silence after a hit, where only noise
    // and the last of a tail sound.
    const double peakFall = std::pow (10.0, -1.0 / 10.0);
    const double gapBelow = std::pow (10.0, -40.0 / 10.0);
    constexpr float pi = 3.14159265358979f;
    // How much quieter than the plain sum the solved angles may make a window
    // before the plain sum is published instead (0.2 dB): within it, chance
    // correlation would flip the angles back and forth.
    const double plainSumMargin = std::pow (10.0, 0.2 / 10.0);

    // Nor may they make any third of the window more than 1 dB quieter than
    // its plain sum. What is heard in a 50 ms stretch of the output is not
    // exactly the analysed window (the glide between windows' angles, and
    // the capture's all-pass pair, which delays the lows by 5 to 10 ms), and
    // where a note ends or a hit begins inside the window, one part of it
    // relates differently from the rest: the angles that suit the end of a
    // bass note cost its amplifier's ring 0.7 dB.
    constexpr int windowParts = 3;
    const double partMargin = std::pow (10.0, 1.0 / 10.0);

    /** One track of the window, with what the analysis knows of it. */
    struct Track
    {
        AnalysedTrack* record = nullptr;
        TrackLink* processor = nullptr;
        int group = 0;
        GroupEnableMode mode = GROUP_FULL;
        float gain = 0.0f;
        double weight = 100.0;
        int channels = 1;
        bool off = false;
        int row = -1;
        int groupIndex = 0;
        bool reference = false;
        bool inGap = true; // silent, or in a gap of what it plays
        Complex phasor{ 1.0f, 0.0f };
    };

    bool turnsTowardsOthers (GroupEnableMode mode)
    {
        return mode == GROUP_FULL || mode == GROUP_PHASE_LOCK;
    }

    std::vector<Track> selectTracks (const WindowInput& input)
    {
        const auto windowEnd = timelineAdd (input.position, input.hopSize);
        const auto& table = *input.groupTable;
        std::vector<Track> tracks;

        for (auto* record : *input.tracks)
        {
            auto* processor = record->link;

            if (!processor->isPrepared() || timelineDistance (windowEnd, record->capturedEnd) < 0
                || !record->capturedSinceResync)
                continue;

            const auto& seen = record->lastSeenSet;
            Track track;
            track.record = record;
            track.processor = processor;

            // A group outside the schema's range can only be foreign state
            // that the load has not clamped yet: no group.
            track.group = seen.group() > 0 && seen.group() <= maxGroup ? seen.group() : 0;
            track.mode = size_t (track.group) < table.size() ? table[size_t (track.group)].enable_mode() : GROUP_FULL;
            track.gain = gainFromDecibels (static_cast<float> (seen.group_params().gain() + seen.gain()));
            track.weight = seen.weight();
            track.reference = seen.is_reference();
            track.channels = std::clamp (processor->getNumCaptureChannels(), 1, 2);
            tracks.push_back (track);
        }

        return tracks;
    }

    void publishOffGroups (std::vector<Track>& tracks, std::int32_t position)
    {
        for (int group = 1; group <= maxGroup; ++group)
        {
            for (auto& track : tracks)
            {
                if (track.group == group && track.mode == GROUP_OFF)
                {
                    track.off = true;
                    track.processor->phaseResults.publish (position, 0.0f, 0.0f, pi);
                }
            }
        }
    }

    // Gives a row to every track with a sample at or above -80 dB after its gains.
    int assignRows (std::vector<Track>& tracks, std::int32_t position, int hopSize)
    {
        const auto gate = gainFromDecibels (-80.0f);
        int rows = 0;

        for (auto& track : tracks)
        {
            const auto threshold = track.gain == 0.0f ? std::numeric_limits<float>::infinity()
                                                      : static_cast<float> (double (gate) / double (track.gain));

            for (int c = 0; c < track.channels && track.row < 0; ++c)
            {
                const auto& ring = track.processor->captureRings[size_t (2 * c)];

                for (int t = 0; t < hopSize; ++t)
                {
                    if (std::abs (ring.at (static_cast<std::int32_t> (std::uint32_t (position) + std::uint32_t (t))))
                        >= threshold)
                    {
                        track.row = rows++;
                        break;
                    }
                }
            }
        }

        return rows;
    }

    struct Observations
    {
        ObservationMatrix x;
        std::vector<float> energy;
        std::vector<float> heard;     // of the real part, before the capture's pre-filter: what it puts into the mix
        std::vector<char> heardKnown; // the window was captured wholly through the pre-filter undone
        std::vector<float> peak;
    };

    /** Fills `o` (kept from window to window, so the analysis does not
        fault in fresh pages for every window) with this window's samples. */
    void observe (Observations& o, const std::vector<Track>& tracks, int rows, std::int32_t position, int hopSize)
    {
        const auto columns = std::int64_t (2) * hopSize;

        if (rows > 0 && columns * rows > std::numeric_limits<std::int32_t>::max())
            throw std::bad_alloc();

        resizeKept (o.x, rows, Eigen::Index (columns));
        o.energy.assign (static_cast<size_t> (rows), 0.0f);
        o.heard.assign (static_cast<size_t> (rows), 0.0f);
        o.heardKnown.assign (static_cast<size_t> (rows), 0);
        o.peak.assign (static_cast<size_t> (rows), 0.0f);

        std::vector<const Track*> sounding;

        for (const auto& track : tracks)
        {
            if (track.row < 0)
                continue;

            sounding.push_back (&track);

            for (int c = 0; c < track.channels; ++c)
            {
                // The pair's rings share one capacity, so they wrap at the same sample.
                const auto real = track.processor->captureRings[size_t (2 * c)].stretchesFrom (position, hopSize);
                const auto imaginary =
                    track.processor->captureRings[size_t (2 * c + 1)].stretchesFrom (position, hopSize);
                auto* out = o.x.row (track.row).data() + c * hopSize;
                const auto gain = track.gain;
                const auto copy = [gain] (const float* re, const float* im, int count, Complex* to)
                {
                    for (int t = 0; t < count; ++t)
                        to[t] = Complex{ gain * re[t], gain * im[t] };
                };

                copy (real.first, imaginary.first, real.firstCount, out);
                copy (real.second, imaginary.second, hopSize - real.firstCount, out + real.firstCount);

                if (track.channels == 1)
                    std::copy (out, out + hopSize, out + hopSize); // a mono row holds its samples twice
            }
        }

        // Each row's energy sums its powers in the row's own order (a mono
        // row adds each power twice, as it holds it twice): a chain of
        // dependent additions, so four rows' chains run side by side.
        constexpr size_t lanes = 4;

        for (size_t first = 0; first < sounding.size(); first += lanes)
        {
            const auto count = std::min (lanes, sounding.size() - first);
            const Complex* row[lanes];
            int shift[lanes]; // a mono row's k-th addition reads sample k / 2
            float energy[lanes] = {}, heard[lanes] = {}, largest[lanes] = {};
            float feedback[lanes];
            bool known[lanes];

            for (size_t l = 0; l < lanes; ++l)
            {
                const auto& track = *sounding[first + (l < count ? l : 0)];
                row[l] = o.x.row (track.row).data();
                shift[l] = track.channels == 1 ? 1 : 0;
                const auto filter =
                    CapturePreFilter::unpacked (track.processor->capturePreFilter.load (std::memory_order_acquire));
                feedback[l] = filter.feedback;
                // The capture runs at most a ring ahead of the window: a
                // change further ahead on the wrapping timeline lies long
                // before it.
                const auto ahead = -std::int64_t (timelineDistance (filter.from, position));
                known[l] = ahead <= 0 || ahead > std::int64_t (track.processor->captureRings[0].capacity());
            }

            for (int k = 0; k < 2 * hopSize; ++k)
            {
                for (size_t l = 0; l < lanes; ++l)
                {
                    const auto i = k >> shift[l];
                    const auto power = squaredMagnitude (row[l][i]);
                    energy[l] += power;
                    // The pre-filter undone on the real part, a channel's
                    // first sample taken as its own predecessor.
                    const auto before = row[l][i == 0 || i == hopSize ? i : i - 1].real();
                    const auto input = OnePoleLowPass::undone (feedback[l], row[l][i].real(), before);
                    heard[l] += input * input;
                    largest[l] = std::max (largest[l], power);
                }
            }

            for (size_t l = 0; l < count; ++l)
            {
                const auto r = size_t (sounding[first + l]->row);
                o.energy[r] = energy[l];
                o.heard[r] = heard[l];
                o.heardKnown[r] = known[l] ? 1 : 0;
                o.peak[r] = std::sqrt (largest[l]);
            }
        }
    }

    // C = X times its conjugate transpose, in the widest instruction set
    // this processor runs.
    void correlate (const ObservationMatrix& x, Eigen::MatrixXcf& c)
    {
        resizeKept (c, x.rows(), x.rows());
        GramProduct::compute (x.data(), long (x.rows()), long (x.cols()), c.data());
    }

    float weightFactor (double weight, float energy, float largestEnergy)
    {
        const auto b = static_cast<float> ((weight - 100.0) / 900.0);

        if (b == 0.0f)
            return 1.0f;

        const auto e = b > 0.5f ? b : 0.5f;
        const auto ratio = static_cast<float> (double (largestEnergy) / double (energy));
        const auto logRatio = static_cast<float> (std::log (double (ratio)));
        auto boost = static_cast<float> (std::exp (double (static_cast<float> (double (e) * logRatio))));

        if (!(boost < 100.0f))
            boost = 100.0f;

        const auto extra = b <= 0.5f ? 1.0f : gainFromDecibels (static_cast<float> ((double (b) - 0.5) * 40.0));
        return static_cast<float> (double (extra) * double (boost));
    }

    // Returns every row's weight factor.
    std::vector<float> applyWeights (Eigen::MatrixXcf& c, const std::vector<Track>& tracks,
                                     const std::vector<float>& energy)
    {
        if (energy.empty())
            return {};

        const auto largest = *std::max_element (energy.begin(), energy.end());
        std::vector<float> factor (energy.size(), 1.0f);

        for (const auto& track : tracks)
            if (track.row >= 0)
                factor[size_t (track.row)] = weightFactor (track.weight, energy[size_t (track.row)], largest);

        for (Eigen::Index s = 0; s < c.cols(); ++s)
        {
            for (Eigen::Index r = 0; r < c.rows(); ++r)
            {
                const auto w = static_cast<float> (double (factor[size_t (r)]) * double (factor[size_t (s)]));
                c (r, s) = Complex (c (r, s).real() * w, c (r, s).imag() * w);
            }
        }

        return factor;
    }

    // A row whose peak lies more than 30 dB below the window's loudest takes
    // no part in the turns between groups. At 20 dB a kick's outside
    // microphone stood out of its own hits beside the inside one, and a full
    // kit's result swung by 0.7 dB with where the windows fell (by 0.3 dB at
    // 30 dB, and 0.3 dB louder on average); below 30 dB what a row holds
    // is bleed far under the rest, and chance alone decides its turn.
    constexpr float quietBelowDecibels = -30.0f;

    std::vector<bool> quietRows (const std::vector<float>& peak)
    {
        std::vector<bool> quiet (peak.size(), false);

        if (peak.empty())
            return quiet;

        const auto largest = *std::max_element (peak.begin(), peak.end());
        const auto floor = static_cast<float> (double (largest) * double (gainFromDecibels (quietBelowDecibels)));

        for (size_t r = 0; r < peak.size(); ++r)
            quiet[r] = floor > peak[r];

        return quiet;
    }

    int assignGroupIndices (std::vector<Track>& tracks, int tableSize)
    {
        // Each group-0 track is a group of its own, numbered after every
        // group a track can be in, whether the table lists it yet or not.
        int next = std::max (tableSize, maxGroup + 1);

        for (auto& track : tracks)
            track.groupIndex = track.group != 0 ? track.group : next++;

        return next;
    }

    bool takesPartInTurns (const Track& track, const std::vector<bool>& quiet)
    {
        return !track.off && track.row >= 0 && !quiet[size_t (track.row)] && turnsTowardsOthers (track.mode);
    }

    std::vector<PhaseSolve::Track> solverTracks (std::vector<Track>& tracks, const Observations& o,
                                                 const std::vector<float>& factors, const std::vector<bool>& quiet)
    {
        std::vector<PhaseSolve::Track> solved;

        for (auto& track : tracks)
        {
            auto& display = track.record->display;
            const auto energy = track.row >= 0 ? double (o.energy[size_t (track.row)]) : 0.0;
            // A window captured partly through another pre-filter (the
            // focus switched within it) leaves the level as it was.
            if (track.row < 0 || o.heardKnown[size_t (track.row)] != 0)
            {
                const auto heard = track.row >= 0 ? double (o.heard[size_t (track.row)]) : 0.0;
                display.levelTrend =
                    static_cast<float> (double (display.levelTrend) * levelKeep + heard * (1.0 - levelKeep));
            }
            display.recentPeak = static_cast<float> (std::max (energy, double (display.recentPeak) * peakFall));
            track.inGap = track.row < 0 || energy < double (display.recentPeak) * gapBelow;

            PhaseSolve::Track t;
            t.row = track.row;
            t.groupIndex = track.groupIndex;
            t.mode = track.mode;
            t.off = track.off;
            t.quiet = track.row >= 0 && quiet[size_t (track.row)];
            t.reference = track.reference;
            t.level = double (display.levelTrend);
            t.influence =
                track.row >= 0 ? double (factors[size_t (track.row)]) * double (factors[size_t (track.row)]) : 1.0;
            t.phasor = track.phasor;
            solved.push_back (t);
        }

        return solved;
    }

    /** Solves the window twice: freely, to see how strongly each group
        relates to the others at their best angles; then with each group's
        turn held back as its evidence asks. */
    std::vector<TurnEvidence::Group> solvePhases (std::vector<Track>& tracks, const Observations& o,
                                                  const Eigen::MatrixXcf& c, const std::vector<float>& factors,
                                                  const std::vector<bool>& quiet, int hopSize, int numGroupIndices)
    {
        auto free = solverTracks (tracks, o, factors, quiet);
        auto held = free;
        // How strongly each group relates needs no far optimum: the best angles near where the tracks stand do.
        PhaseSolve::solve (free, c, numGroupIndices, false);

        std::vector<TurnEvidence::Track> weighed;

        for (size_t k = 0; k < tracks.size(); ++k)
        {
            const auto& track = tracks[k];
            const auto& display = track.record->display;
            weighed.push_back ({ track.row, track.channels, track.groupIndex, takesPartInTurns (track, quiet),
                                 track.phasor, free[k].phasor, display.evidenceTrend });
        }

        auto evidence = TurnEvidence::weigh (weighed, o.x, c, factors, hopSize, numGroupIndices);

        // A group in a gap of what it plays holds its angles: what it hears
        // there says nothing of how it relates, however certain its trend
        // is, and its next note starts where the last one stood.
        std::vector<bool> playing (size_t (numGroupIndices), false);

        for (const auto& track : tracks)
            if (!track.inGap)
                playing[size_t (track.groupIndex)] = true;

        for (auto& t : held)
        {
            // A group that does not turn towards the others (or cannot, being
            // silent or quiet here, or alone) aligns its members freely.
            const auto& group = evidence[size_t (t.groupIndex)];
            t.rate = !playing[size_t (t.groupIndex)] ? 0.0f : group.related ? group.rate : 1.0f;
            t.chance = group.chance;
            t.samples = group.samples;
        }

        PhaseSolve::solve (held, c, numGroupIndices);

        for (size_t k = 0; k < tracks.size(); ++k)
            tracks[k].phasor = held[k].phasor;

        return evidence;
    }

    /** Where the track's angle stood after the last window: the angle that
        window solved for, which it published unless it published the plain
        sum instead; what anything else published since (a reset) wins. */
    float solvedAngle (const Track& track)
    {
        const auto newest = track.processor->phaseResults.newest();
        const auto& display = track.record->display;
        return newest.position == display.publishedAt ? display.solvedAngle : newest.phase;
    }

    /** Whether the solved angles make the window's mix (both channels'),
        or a third of it, clearly quieter than the plain sum: the mixes from
        the samples themselves, without the user's weights, as the listener
        hears them, in one pass. */
    bool quieterThanThePlainSum (const ObservationMatrix& x, const std::vector<Track>& tracks, int hopSize)
    {
        // Both mixes, sample by sample, summed a row at a time so that each
        // pass reads one track's samples in order.
        const auto columns = size_t (x.cols());
        thread_local std::vector<float> solvedMix, plainMix; // real and imaginary parts side by side
        solvedMix.assign (2 * columns, 0.0f);
        plainMix.assign (2 * columns, 0.0f);

        for (const auto& track : tracks)
        {
            if (track.row < 0)
                continue;

            const auto* samples = reinterpret_cast<const float*> (x.row (track.row).data());
            const auto pr = track.phasor.real(), pi = track.phasor.imag();

            for (size_t k = 0; k < 2 * columns; k += 2)
            {
                const auto re = samples[k], im = samples[k + 1];
                // The sample conjugated, as the correlations are, turned by the track's phasor.
                solvedMix[k] += re * pr + im * pi;
                solvedMix[k + 1] += re * pi - im * pr;
                plainMix[k] += re;
                plainMix[k + 1] -= im;
            }
        }

        const auto power = [] (const std::vector<float>& mix, size_t k)
        { return double (mix[2 * k]) * mix[2 * k] + double (mix[2 * k + 1]) * mix[2 * k + 1]; };
        std::array<double, windowParts> solved{}, plain{};

        for (size_t k = 0; k < columns; ++k)
        {
            const auto part = (k % size_t (hopSize)) * windowParts / size_t (hopSize);
            solved[part] += power (solvedMix, k);
            plain[part] += power (plainMix, k);
        }

        for (size_t part = 0; part < solved.size(); ++part)
            if (solved[part] * partMargin < plain[part])
                return true;

        const auto sum = [] (const auto& parts) { return std::accumulate (parts.begin(), parts.end(), 0.0); };
        return sum (solved) * plainSumMargin < sum (plain);
    }

    void writeEvidence (const Track& self, const TurnEvidence::Group& group, bool tookPart)
    {
        auto& display = self.record->display;
        display.tookPart = tookPart && group.weighed;
        display.evidence = display.tookPart ? group.significance : 0.0f;
        display.turnRate = display.tookPart ? group.rate : 0.0f;

        // Every member carries its group's evidence on, sounding or not, so
        // a member that returns from silence brings the group's.
        if (group.weighed)
        {
            display.evidenceTrend = group.trend;
        }
    }

    void writePeerTable (Track& self, const std::vector<Track>& tracks, const Eigen::MatrixXcf& c, std::int64_t now)
    {
        auto& display = self.record->display;
        const auto count = std::min<size_t> (tracks.size(), AnalysisDisplay::maxPeers);
        const HermitianRow cSelf (c, std::max (self.row, 0));
        display.peerCount = static_cast<std::int32_t> (count);

        for (size_t x = 0; x < count; ++x)
        {
            const auto& peer = tracks[x];
            const auto correlation = self.row >= 0 && peer.row >= 0 ? cSelf[peer.row] : Complex{};
            display.peers[x].correlation = correlation;
            display.peers[x].alignedCorrelation =
                multiply (multiply (correlation, peer.phasor), std::conj (self.phasor));
            display.peerInstance[x] = peer.processor->getInstanceNumber();
            display.peerEditorOpen[x] = peer.processor->isEditorOpen() ? 1 : 0;
            display.peerGroup[x] = peer.record->lastSeenSet.group();
            display.peerReference[x] = peer.reference ? 1 : 0;
        }

        display.lastResultTime = now;

        // Only an open editor reads the display; it gets one consistent copy.
        if (self.processor->isEditorOpen())
            self.processor->displayForEditor.publish (display);
    }
} // namespace

bool analyseWindow (const WindowInput& input)
{
    const auto position = input.position;
    const auto hopSize = input.hopSize;
    const auto tableSize = static_cast<int> (input.groupTable->size());

    auto tracks = selectTracks (input);
    publishOffGroups (tracks, position);

    const auto rows = assignRows (tracks, position, hopSize);
    // Each thread that analyses keeps its matrices from window to window,
    // so no window faults in fresh pages for them.
    thread_local Observations observations;
    thread_local Eigen::MatrixXcf correlation;
    observe (observations, tracks, rows, position, hopSize);

    // A master held up so long that the audio threads wrote over the window
    // while it was read, or a track that started a stream over meanwhile (a
    // jump back, a new prepare), has given nothing it can trust: the window
    // is left out, the tracks keep their angles, and the schedule catches up.
    for (const auto& track : tracks)
        if (track.row >= 0
            && (!track.processor->captureStillHolds (position)
                || track.processor->streamChanges.load() != track.record->capturedStreamNumber))
            return false;

    correlate (observations.x, correlation);
    const auto factors = applyWeights (correlation, tracks, observations.energy);
    const auto quiet = quietRows (observations.peak);
    const auto numGroupIndices = assignGroupIndices (tracks, tableSize);

    for (auto& track : tracks)
    {
        const auto angle = solvedAngle (track);
        track.phasor = { static_cast<float> (std::cos (double (angle))),
                         static_cast<float> (std::sin (double (angle))) };
    }

    const auto evidence = solvePhases (tracks, observations, correlation, factors, quiet, hopSize, numGroupIndices);
    std::vector<float> solved;

    for (const auto& track : tracks)
    {
        const auto angle = static_cast<float> (std::atan2 (double (track.phasor.imag()), double (track.phasor.real())));
        solved.push_back (std::isnan (angle) ? 0.0f : angle);
    }

    // Never worse than leaving the tracks alone: where the solved angles
    // would make this window's mix clearly quieter than the plain sum, or a
    // part of it, the plain sum is published, and the next window starts
    // from the solved angles.
    const auto plain = quieterThanThePlainSum (observations.x, tracks, hopSize);

    if (plain)
        for (auto& track : tracks)
            track.phasor = { 1.0f, 0.0f };

    std::vector<BandTrack> bandTracks;

    for (const auto& track : tracks)
        bandTracks.push_back ({ track.record, track.processor, track.row, track.phasor, track.group });

    analyseBands (*input.bandBuffers, bandTracks, observations.x, hopSize, input.sampleRate, input.editorsOpen,
                  input.enabled);

    // Published a little before the window's start, where the delayed output
    // meets the middle of the analysed stretch's leading part.
    const auto lead = AnalysisTiming::publicationLead (hopSize);
    const auto due = static_cast<std::int32_t> (std::uint32_t (position) - std::uint32_t (lead));
    const auto now = juce::Time::currentTimeMillis();

    for (size_t k = 0; k < tracks.size(); ++k)
    {
        auto& track = tracks[k];
        const auto angle = plain ? 0.0f : solved[k];
        track.processor->phaseResults.publish (due, angle, angle);
        auto& display = track.record->display;
        display.solvedAngle = solved[k];
        display.publishedAt = due;
        writeEvidence (track, evidence[size_t (track.groupIndex)], takesPartInTurns (track, quiet));
        writePeerTable (track, tracks, correlation, now);
    }

    return true;
}
} // namespace Tavo
