/*
 * Plans one static delay per track and applies it. Tracks are grouped by set number, each set gets
 * one reference, and every other member is measured against it from shared spectra. An estimate
 * has to pass the gates and then the band-loss check before it is marked as applied; otherwise a
 * reason is stored and the track stays where it is. The plan is made first, and each track is then
 * moved according to its own entry.
 */
#include "analysis/TimeAlignment.h"

#include "dsp/FractionalDelay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

namespace Tavo::Align
{
namespace
{
    void planSet (const std::vector<size_t>& members, const std::vector<const juce::AudioBuffer<float>*>& tracks,
                  double rate, const TimeAlignmentSettings& settings, std::vector<TrackDelay>& plan)
    {
        // Rounded down to whole samples: 10 ms at 48 kHz gives 480.
        const auto maxShift = int (std::floor (settings.maxShiftMs * rate / 1000.0));
        std::vector<const juce::AudioBuffer<float>*> audio;

        for (const auto k : members)
            audio.push_back (tracks[k]);

        // The floor wins over the memory limit. With the defaults, 8 members get 128 frames (2048
        // / 8 = 256, capped), 40 get 51, and 100 get 32 rather than 20. The caller passes at least
        // two members, so the division is defined.
        const auto frames = std::max (settings.leastFrames,
                                      std::min (settings.maxFrames, settings.maxMemberFrames / int (members.size())));
        const SetSpectra spectra (audio, rate, SetSpectra::fftSizeFor (rate, maxShift), frames, settings.forEach);

        std::optional<size_t> reference;

        // The list may be shorter than the tracks or empty. If several members are named, the last
        // one wins.
        for (size_t i = 0; i < members.size(); ++i)
            if (members[i] < settings.chosenReferences.size() && settings.chosenReferences[members[i]])
                reference = i;

        if (!reference)
        {
            const auto coherence = spectra.sharedCoherence();
            reference = 0;

            // Strictly greater, so on a tie the earliest track stays the reference.
            for (size_t i = 1; i < members.size(); ++i)
                if (coherence[i] > coherence[*reference])
                    reference = i;
        }

        plan[members[*reference]].reference = true;

        // Each call writes only its own member's entry in a plan that is already sized, so the
        // calls may run in any order or at once.
        settings.forEach (int (members.size()),
                          [&, reference = *reference] (int member)
                          {
                              const auto i = size_t (member);

                              if (i == reference)
                                  return;

                              auto& delay = plan[members[i]];

                              if (spectra.energyOf (i) <= 0.0 || spectra.energyOf (reference) <= 0.0)
                              {
                                  delay.reason = spectra.energyOf (i) <= 0.0 ? "silent" : "the reference is silent";
                                  return;
                              }

                              const auto pair = spectra.pair (reference, i);
                              delay.estimate = estimateDelay (pair, maxShift);

                              // Again with the track's frames moved by the whole samples found,
                              // so that both windows weigh the same stretch of sound: over
                              // misaligned windows, a long tone's phases lean towards zero delay.
                              const auto whole = int (std::lround (delay.estimate.samples));

                              // For an estimate of 37.3, the second pass compares windows moved by
                              // 37 and starts from 0.3; the 37 is then added back to give the full
                              // delay.
                              if (whole != 0 && !delay.estimate.beyondLimit)
                              {
                                  refineDelay (spectra.pair (reference, i, whole), delay.estimate.samples - whole,
                                               delay.estimate);
                                  delay.estimate.samples += whole;
                              }

                              // The pair here is the unmoved one, so it takes the full delay, not
                              // the remainder.
                              delay.gains = predictGains (pair, delay.estimate.samples, delay.estimate.inverted);
                              delay.reason = refusalOf (delay.estimate, rate);

                              // A refusal by the gates keeps its own reason; the band check runs
                              // only when they raise none.
                              if (delay.reason.empty())
                                  delay.reason = lossAgainstPhaseOnly (delay.gains);

                              delay.applied = delay.reason.empty();
                          });
    }
} // namespace

namespace
{
    /** The first band that loses more than the limit against phase alone, and how much. */
    std::optional<std::pair<size_t, double>> bandLostAgainstPhaseOnly (const PredictedGains& gains)
    {
        // Returns the first band over the limit, not the worst: 3.0 dB by phase alone against 2.8
        // dB with the delay loses 0.2 dB, which exceeds 0.1.
        for (size_t band = 0; band < gains.both.size(); ++band)
            if (const auto loss = gains.phaseOnly[band] - gains.both[band]; loss > worstBandLossDb)
                return std::pair{ band, loss };

        return std::nullopt;
    }
} // namespace

std::string lossAgainstPhaseOnly (const PredictedGains& gains)
{
    const auto lost = bandLostAgainstPhaseOnly (gains);

    if (!lost)
        return {};

    char text[160];
    std::snprintf (text, sizeof (text), "the delay would leave the mix %.2f dB quieter %s than phase alignment alone",
                   lost->second, bandNames[lost->first]);
    return text;
}

std::string briefLossAgainstPhaseOnly (const PredictedGains& gains)
{
    const auto lost = bandLostAgainstPhaseOnly (gains);

    if (!lost)
        return {};

    char text[60];
    std::snprintf (text, sizeof (text), "would cost %.2f dB %s%s", lost->second, lost->first == 1 ? "at " : "",
                   bandNames[lost->first]);
    return text;
}

std::vector<TrackDelay> planTimeAlignment (const std::vector<const juce::AudioBuffer<float>*>& tracks,
                                           const std::vector<int>& sets, double rate,
                                           const TimeAlignmentSettings& settings)
{
    std::vector<TrackDelay> plan (tracks.size());
    std::map<int, std::vector<size_t>> members;

    // `sets` needs an entry for every track. Indices are added in ascending order, which the
    // tie-break between references relies on.
    for (size_t k = 0; k < tracks.size(); ++k)
    {
        plan[k].set = sets[k];
        members[sets[k]].push_back (k);
    }

    for (const auto& [set, indices] : members)
    {
        if (indices.size() == 1)
            plan[indices.front()].reference = true; // alone in its set: nothing to align to
        else
            planSet (indices, tracks, rate, settings, plan);
    }

    return plan;
}

juce::AudioBuffer<float> timeAligned (const juce::AudioBuffer<float>& audio, const TrackDelay& delay)
{
    if (!delay.applied)
        return audio;

    // A positive estimate means the track arrives late, so the sign is flipped: 37.3 becomes a
    // shift of -37.3, which is earlier.
    return shifted (audio, -delay.samples(), delay.inverted());
}
} // namespace Tavo::Align
