#include "AlignSession.h"

#include "AlignError.h"
#include "BlockWorkers.h"
#include "analysis/AnalysisTiming.h"
#include "common/UserFile.h"
#include "dsp/FractionalDelay.h"
#include "host/TimelinePlayHead.h"
#include "master/GlobalLookahead.h"
#include "master/TavoMaster.h"
#include "model/ModelRules.h"
#include "processor/TavoAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace Tavo::Align
{
namespace
{
    // Host parameter indices, in the order hosts see them.
    void settle (TavoMaster& master)
    {
        // One pass takes a change over, the next hands it to every track.
        master.runOnePass();
        master.runOnePass();
    }

    /** Applies the command line's settings through the parameter layer and
        the lookahead setter, as an engineer would in the plug-in. */
    void applySettings (const AlignOptions& options, std::vector<std::unique_ptr<TavoAudioProcessor>>& tracks,
                        TavoMaster& master)
    {
        if (options.lookaheadMs)
            setGlobalLookahead (*options.lookaheadMs);

        auto& first = *tracks.front();
        const auto& table = first.getParamTable();
        const auto set = [&] (TavoAudioProcessor& track, ParamSlot slot, float value)
        { track.setParameterValue (table.indexOf (slot), value); };

        set (first, ParamSlot::isEnabled, options.enabled ? 1.0f : 0.0f);
        set (first, ParamSlot::isLowFreqFocus, options.lowFrequencyFocus ? 1.0f : 0.0f);

        for (size_t k = 0; k < tracks.size(); ++k)
        {
            const auto& spec = options.tracks[k];
            auto& track = *tracks[k];

            if (spec.group)
                set (track, ParamSlot::group, float (*spec.group));
            if (spec.gainDb)
                set (track, ParamSlot::gain, float (*spec.gainDb));
            if (spec.weight)
                set (track, ParamSlot::weight, float (*spec.weight));
            if (spec.reference)
                track.setReference (true);
        }

        settle (master); // joining a group takes over the group's settings

        const auto firstMemberOf = [&] (int groupNumber) -> TavoAudioProcessor*
        {
            for (size_t k = 0; k < tracks.size(); ++k)
                if (options.tracks[k].group.value_or (0) == groupNumber)
                    return tracks[k].get();

            throw usageError ("no track is in group " + std::to_string (groupNumber));
        };

        for (const auto& [groupNumber, mode] : options.groupModes)
            set (*firstMemberOf (groupNumber), ParamSlot::enableMode, float (mode));

        for (const auto& [groupNumber, decibels] : options.groupGainsDb)
            set (*firstMemberOf (groupNumber), ParamSlot::groupGain, float (decibels));

        settle (master);
    }

    /** Records the corrections a pass published, with the evidence the
        analysis left beside them. A correction at once for a group that is
        off (before the window's own) is not one of the window's. */
    /** What the live time alignment ended with, per track, in the terms of
        the static plan, for the report. */
    std::vector<TrackDelay> liveDelays (const std::vector<std::unique_ptr<TavoAudioProcessor>>& tracks,
                                        const AlignResult& result)
    {
        const auto& alignment = TavoMaster::getInstance().groupTimeAlignment();
        std::vector<TrackDelay> delays (tracks.size());

        for (size_t k = 0; k < tracks.size(); ++k)
        {
            auto& delay = delays[k];
            delay.set = result.tracks[k].group;
            const auto* link = &tracks[k]->link();
            delay.reference = alignment.referenceOf (link) == link;

            if (const auto* decision = alignment.decisionFor (link))
            {
                delay.estimate = decision->estimate;
                delay.gains = decision->gains;
                delay.applied = decision->applied;
                delay.reason = decision->reason;

                if (decision->applied)
                {
                    delay.estimate.samples = decision->samples;
                    delay.estimate.inverted = decision->inverted;
                }
            }
            else if (!delay.reference && delay.set == 0)
                delay.reason = "group 0: hears many sources at many delays, not moved";

            const auto members = std::count_if (result.tracks.begin(), result.tracks.end(),
                                                [&] (const auto& track) { return track.group == delay.set; });

            if (!delay.reference && !delay.applied && delay.reason.empty() && delay.set != 0 && members < 2)
                delay.reason = "alone in its group: nothing to move it against";

            // No reason yet means the estimate still gathered evidence (or
            // the group its reference) when the files ran out.
            if (!delay.reference && !delay.applied && delay.reason.empty())
                delay.reason = "still measuring when the files ended";
        }

        return delays;
    }

    void collect (TavoAudioProcessor& track, std::int32_t& seen, double rate, std::vector<Correction>& corrections)
    {
        const auto& ring = track.link().phaseResults;
        // The working copy: the schedule runs on this thread.
        const auto& display = TavoMaster::getInstance().analysedTrackOf (track.link())->display;

        for (; seen != ring.writeCount(); ++seen)
        {
            const auto& entry = ring.entry (seen);

            if (entry.marker != 0.0f)
                continue;

            Correction correction;
            correction.seconds = double (entry.position) / rate;
            correction.degrees = float (entry.phase * 180.0 / M_PI);
            correction.tookPart = display.tookPart;
            correction.evidence = display.evidence;
            correction.turnRate = display.turnRate;
            corrections.push_back (correction);
        }
    }

    /** The energy and peak of the input under each correction, from its
        position to the next one's. Corrections for the stretch after the
        input's end (where the lookahead is played out) are dropped. */
    void measureInput (std::vector<Correction>& corrections, const juce::AudioBuffer<float>& input, double rate,
                       int hopSize)
    {
        const auto startOf = [rate] (const Correction& c) { return int (std::lround (c.seconds * rate)); };

        corrections.erase (std::remove_if (corrections.begin(), corrections.end(),
                                           [&] (const Correction& c) { return startOf (c) >= input.getNumSamples(); }),
                           corrections.end());

        for (size_t i = 0; i < corrections.size(); ++i)
        {
            const auto start = std::max (0, startOf (corrections[i]));
            const auto next = i + 1 < corrections.size() ? startOf (corrections[i + 1]) : start + hopSize;
            const auto end = std::min (next, input.getNumSamples());
            double energy = 0.0;
            float peak = 0.0f;

            for (int c = 0; c < input.getNumChannels(); ++c)
            {
                for (int n = start; n < end; ++n)
                {
                    const auto v = input.getSample (c, n);
                    energy += double (v) * v;
                    peak = std::max (peak, std::abs (v));
                }
            }

            corrections[i].energy = energy;
            corrections[i].peak = peak;
        }
    }
} // namespace

double energyOf (const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0;

    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += double (audio.getSample (c, i)) * audio.getSample (c, i);

    return sum;
}

juce::AudioBuffer<float> mixdown (const std::vector<const juce::AudioBuffer<float>*>& tracks)
{
    int channels = 1, length = 0;

    for (const auto* track : tracks)
    {
        channels = std::max (channels, track->getNumChannels());
        length = std::max (length, track->getNumSamples());
    }

    juce::AudioBuffer<float> mix (channels, length);
    mix.clear();

    for (const auto* track : tracks)
        for (int c = 0; c < channels; ++c)
            mix.addFrom (c, 0, *track, std::min (c, track->getNumChannels() - 1), 0, track->getNumSamples());

    return mix;
}

std::vector<TrackDelay> estimateDelays (const AlignOptions& options, const std::vector<InputTrack>& inputs)
{
    TimeAlignmentSettings settings;
    settings.maxShiftMs = options.maxShiftMs;
    settings.chosenReferences.assign (inputs.size(), false);
    std::vector<const juce::AudioBuffer<float>*> audio;
    std::vector<int> sets;

    for (size_t k = 0; k < inputs.size(); ++k)
    {
        audio.push_back (&inputs[k].audio);
        sets.push_back (options.tracks[k].group.value_or (0));
    }

    for (const auto& name : options.references)
    {
        const auto named = Tools::userFile (name);
        std::optional<size_t> found;

        for (size_t k = 0; k < inputs.size() && !found; ++k)
            if (inputs[k].file == named || inputs[k].file.getFileName().toStdString() == name)
                found = k;

        if (!found)
            throw usageError ("--reference " + name + " is not one of the inputs");

        for (size_t k = 0; k < inputs.size(); ++k)
            if (settings.chosenReferences[k] && sets[k] == sets[*found])
                throw usageError ("--reference " + name + ": " + inputs[k].file.getFileName().toStdString()
                                  + " is already the reference of group " + std::to_string (sets[k]));

        settings.chosenReferences[*found] = true;
    }

    const auto threads = options.threads > 0 ? options.threads : BlockWorkers::machineThreads();
    BlockWorkers workers (std::min (threads, int (inputs.size())));
    settings.forEach = [&workers] (int count, const std::function<void (int)>& job) { workers.forEach (count, job); };
    return planTimeAlignment (audio, sets, inputs.front().sampleRate, settings);
}

AlignResult alignTracks (const AlignOptions& options, const std::vector<InputTrack>& inputs,
                         const std::function<void (double)>& progress)
{
    if (options.timeAlign)
        return alignTracks (options, inputs, estimateDelays (options, inputs), progress);

    return alignTracks (options, inputs, std::vector<TrackDelay>(), progress);
}

AlignResult alignTracks (const AlignOptions& options, const std::vector<InputTrack>& inputs,
                         const std::vector<TrackDelay>& delays, const std::function<void (double)>& progress)
{
    // What enters the phase engine: the inputs, or the inputs moved in time,
    // rendered block by block as they are played.
    std::vector<std::optional<FractionalShift>> shifts (inputs.size());

    for (size_t k = 0; k < inputs.size() && k < delays.size(); ++k)
        if (delays[k].applied)
            shifts[k].emplace (-delays[k].samples(), delays[k].inverted());

    auto& master = TavoMaster::getInstance();
    master.setAutomaticThread (false);
    master.beginRun();

    // The live time alignment is the process's switch, as in a host; it is
    // off again when the run ends, however it ends.
    struct LiveSwitch
    {
        explicit LiveSwitch (bool on)
            : live (on)
        {
            TavoMaster::getInstance().sharedConfig().setTimeAlignment (on);
        }
        ~LiveSwitch() { TavoMaster::getInstance().sharedConfig().setTimeAlignment (false); }
        bool live;
    } liveSwitch (options.timeAlignLive);

    const auto rate = inputs.front().sampleRate;
    const auto block = options.blockSize;
    std::vector<std::unique_ptr<TavoAudioProcessor>> tracks;

    for (size_t k = 0; k < inputs.size(); ++k)
    {
        auto track = std::make_unique<TavoAudioProcessor>();
        const auto channels = inputs[k].audio.getNumChannels();
        track->setPlayConfigDetails (channels, channels, rate, block);
        track->setNonRealtime (true); // blocks far ahead of the analysis skip no window

        // Numbered from 1 in every run, whatever instances the process made before.
        track->setStaggerFraction (TavoAudioProcessor::staggerFractionOf (int (k) + 1));
        track->prepareToPlay (rate, block);
        tracks.push_back (std::move (track));
    }

    applySettings (options, tracks, master);

    const auto lookahead = tracks.front()->lookaheadSamplesFor (rate);
    int length = 0;

    for (const auto& input : inputs)
        length = std::max (length, input.audio.getNumSamples());

    const auto total = length + lookahead; // play the lookahead out

    AlignResult result;
    result.sampleRate = rate;
    result.delays = delays;
    const auto hopSize = master.getHopSize();
    result.hopSeconds = double (hopSize) / rate;
    std::vector<juce::AudioBuffer<float>> blockOut; // each track's block, before the part that is kept
    std::vector<std::int32_t> resultsSeen (tracks.size(), 0);
    result.tracks.resize (tracks.size());

    for (size_t k = 0; k < tracks.size(); ++k)
    {
        const auto& in = inputs[k].audio;
        blockOut.emplace_back (in.getNumChannels(), block);
        result.tracks[k].aligned.setSize (in.getNumChannels(), in.getNumSamples());
        result.tracks[k].instanceNumber = tracks[k]->link().getInstanceNumber();
        result.tracks[k].group = options.tracks[k].group.value_or (0);
        result.tracks[k].reference = options.tracks[k].reference;
        resultsSeen[k] = tracks[k]->link().phaseResults.writeCount();
    }

    // One play head per track: within a round the tracks are at different
    // blocks.
    std::vector<TimelinePlayHead> playHeads (tracks.size());
    std::vector<juce::MidiBuffer> midi (tracks.size());

    for (size_t k = 0; k < tracks.size(); ++k)
        tracks[k]->setPlayHead (&playHeads[k]);

    // The tracks of one block are independent of each other until the
    // master's pass, so they are rendered side by side; each track's samples
    // are the same whichever thread renders them. Every window a block made
    // ready is analysed before a correction from it can be due: passes until
    // one moves the analysis no further, each window's corrections recorded
    // with the evidence it left. The analysis runs block by block on the same
    // threads, alongside the rendering of later blocks.
    const auto threads = options.threads > 0 ? options.threads : BlockWorkers::machineThreads();
    BlockWorkers workers (std::min (threads, int (tracks.size()) + 1),
                          [&]
                          {
                              for (;;)
                              {
                                  const auto before = master.getAnalysisPosition();
                                  master.runOnePass();

                                  for (size_t k = 0; k < tracks.size(); ++k)
                                      collect (*tracks[k], resultsSeen[k], rate, result.tracks[k].corrections);

                                  if (master.getAnalysisPosition() == before)
                                      break;
                              }
                          });

    // The master analyses a window once the capture is a hop past its start
    // and within the margin of the delayed output; its correction is due a
    // lead before that start, a lookahead later. So the windows one block
    // makes ready cannot be due within the next `ahead` blocks, which render
    // while they are analysed. The first blocks, while the master finds
    // where the stream starts, wait for the analysis in full.
    const auto lead = AnalysisTiming::publicationLead (hopSize);
    const auto margin = AnalysisTiming::marginSamplesAt (master.sharedConfig().hostRecord().marginSeconds, rate);
    const auto notDueFor = std::min (lookahead - hopSize, margin) - lead;
    // Moving tracks in time, the analysis keeps up block by block.
    const auto ahead = workers.size() > 1 && !options.timeAlignLive ? std::max (0, notDueFor / block - 1) : 0;
    const auto blocksInStep = (lookahead + 2 * hopSize) / block + 2;

    // Each track renders one block as it would in a host.
    const auto renderBlock = [&] (size_t k, int offset)
    {
        const auto n = std::min (block, total - offset);
        const auto& in = inputs[k].audio;
        juce::AudioBuffer<float> buffer (blockOut[k].getArrayOfWritePointers(), blockOut[k].getNumChannels(), 0, n);

        for (int c = 0; c < in.getNumChannels(); ++c)
        {
            const auto available = juce::jlimit (0, n, in.getNumSamples() - offset);
            buffer.clear (c, 0, n);

            if (available > 0 && shifts[k])
                shifts[k]->render (in.getReadPointer (c), in.getNumSamples(), offset, available,
                                   buffer.getWritePointer (c));
            else if (available > 0)
                buffer.copyFrom (c, 0, in, c, offset, available);
        }

        playHeads[k].position = offset;
        tracks[k]->processBlock (buffer, midi[k]);

        // The output a lookahead late is the aligned track.
        auto& aligned = result.tracks[k].aligned;
        const auto from = std::max (offset, lookahead);
        const auto to = std::min (offset + n, lookahead + aligned.getNumSamples());

        for (int c = 0; from < to && c < aligned.getNumChannels(); ++c)
            aligned.copyFrom (c, from - lookahead, buffer, c, from - offset, to - from);
    };

    // Once under way, a round renders half the blocks that may run ahead of
    // the analysis, so that the crew meets half as often and the analysis
    // of one round's blocks overlaps the rendering of the next.
    const auto blocks = (total + block - 1) / block;
    const auto blocksPerRound = std::max (1, ahead / 2);

    for (int index = 0; index < blocks;)
    {
        const auto count = index >= blocksInStep ? std::min (blocksPerRound, blocks - index) : 1;
        const auto last = index + count - 1;
        workers.waitForSerial (index >= blocksInStep ? last - ahead : index);

        workers.forEach (int (tracks.size()),
                         [&] (int trackIndex)
                         {
                             for (int b = index; b <= last; ++b)
                                 renderBlock (size_t (trackIndex), b * block);
                         });

        // One analysis run per block rendered, so that the runs count blocks.
        for (int b = 0; b < count; ++b)
            workers.serialDue();

        index += count;

        if (progress)
            progress (double (std::min (total, index * block)) / double (total));
    }

    workers.finishSerial();

    for (auto& track : tracks)
        track->setPlayHead (nullptr);

    if (options.timeAlignLive)
        result.delays = liveDelays (tracks, result);

    std::vector<const juce::AudioBuffer<float>*> before, after;

    for (size_t k = 0; k < tracks.size(); ++k)
    {
        before.push_back (&inputs[k].audio);
        after.push_back (&result.tracks[k].aligned);
    }

    // The two mixes, then each track's account, on the crew: each job
    // writes only its own part of the result.
    workers.forEach (int (tracks.size()) + 2,
                     [&] (int job)
                     {
                         if (job < 2)
                         {
                             auto& mix = job == 0 ? result.mixBefore : result.mixAfter;
                             mix = mixdown (job == 0 ? before : after);
                             (job == 0 ? result.energyBefore : result.energyAfter) = energyOf (mix);
                             return;
                         }

                         const auto k = size_t (job - 2);
                         auto& track = result.tracks[k];
                         measureInput (track.corrections, inputs[k].audio, rate, hopSize);
                         track.applied = appliedAngle (track.corrections);
                         track.finalAngleDegrees = finalAngle (track.corrections);
                     });

    return result;
}
} // namespace Tavo::Align
