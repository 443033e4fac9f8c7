#pragma once

#include "AlignOptions.h"
#include "AppliedAngle.h"
#include "AudioFiles.h"
#include "analysis/TimeAlignment.h"

#include <functional>
#include <optional>
#include <vector>

namespace Tavo::Align
{
/** What the alignment of one track came to. */
struct TrackResult
{
    int instanceNumber = 0;
    int group = 0;
    bool reference = false;              // kept its phase; the others aligned to it
    AppliedAngle applied;                // while the track had signal
    float finalAngleDegrees = 0.0f;      // of the last correction under which the track sounded
    std::vector<Correction> corrections; // one per analysis window, in order
    juce::AudioBuffer<float> aligned;    // lines up sample for sample with the input
};

struct AlignResult
{
    std::vector<TrackResult> tracks;
    juce::AudioBuffer<float> mixBefore;
    juce::AudioBuffer<float> mixAfter;
    double energyBefore = 0.0;
    double energyAfter = 0.0;
    double sampleRate = 0.0;
    double hopSeconds = 0.0;        // the length of one analysis window
    std::vector<TrackDelay> delays; // per track, with time alignment; else empty

    /** The mix levels per band before and after, when measured (for the report). */
    std::optional<std::pair<BandLevels, BandLevels>> bands;
};

/** Hosts one Tavo processor per input and the process-wide master, exactly as
    a host would, but offline: after every block the master analyses every
    window the captured audio allows before the next block plays, so the
    result does not depend on timing and is the same on every run. */
AlignResult alignTracks (const AlignOptions& options, const std::vector<InputTrack>& inputs,
                         const std::function<void (double fractionDone)>& progress = {});

/** With time alignment, the same with the given delays (one per input, as
    an earlier run's delays file holds them) instead of estimated ones. */
AlignResult alignTracks (const AlignOptions& options, const std::vector<InputTrack>& inputs,
                         const std::vector<TrackDelay>& delays,
                         const std::function<void (double fractionDone)>& progress = {});

/** The delays time alignment would apply to the inputs: estimated within
    every set against its reference, gated and checked. Throws AlignError
    (usage) for a --reference that names no input or a second one in a set. */
std::vector<TrackDelay> estimateDelays (const AlignOptions& options, const std::vector<InputTrack>& inputs);

/** The sum of the tracks (stereo when any track is); mono tracks feed both sides. */
juce::AudioBuffer<float> mixdown (const std::vector<const juce::AudioBuffer<float>*>& tracks);

double energyOf (const juce::AudioBuffer<float>& audio);
} // namespace Tavo::Align
