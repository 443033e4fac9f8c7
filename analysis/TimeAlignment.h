#pragma once

#include "analysis/BandGains.h"
#include "analysis/DelayEstimate.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <string>
#include <vector>

namespace Tavo::Align
{
/** The static delay one track is aligned by, and what it rests on. */
struct TrackDelay
{
    int set = 0;            // the group; group 0's tracks form one set
    bool reference = false; // the track its set is aligned to; it never moves
    DelayEstimate estimate; // as measured against the reference (empty for the reference)
    PredictedGains gains;   // against the reference
    bool applied = false;
    std::string reason; // why a track other than the reference keeps delay 0

    /** The arrival delay taken away, and the polarity turned, when applied. */
    double samples() const { return applied ? estimate.samples : 0.0; }
    bool inverted() const { return applied && estimate.inverted; }
};

struct TimeAlignmentSettings
{
    double maxShiftMs = 10.0;
    /** Per track: whether it was named the reference of its set. */
    std::vector<bool> chosenReferences;
    /** Frames of the transform per set, at most: enough that a pair whose
        correlation has peaks of nearly equal height (a kick's direct sound
        and its floor reflection) settles where the live estimate does over
        every frame, far fewer than a long session holds. */
    int maxFrames = 128;
    /** The set's frames times its members, at most (the transforms' memory:
        32 KiB each at 48 kHz), but never fewer than `leastFrames` frames. */
    int maxMemberFrames = 2048;
    int leastFrames = 32;
    /** How the transforms and the members' estimates are spread over
        threads; the plan is the same however they run. */
    ForEach forEach = forEachInTurn;
};

/** Lower than this, in any band against phase-only alignment, and a delay is
    not worth it. */
constexpr double worstBandLossDb = 0.1;

/** The first band in which the delay, with the rotation after it, would
    leave the sum quieter than the rotation alone, as a reason; else empty. */
std::string lossAgainstPhaseOnly (const PredictedGains& gains);

/** The same in a few words for a read-out: "would cost 0.20 dB below 300 Hz". */
std::string briefLossAgainstPhaseOnly (const PredictedGains& gains);

/** Estimates, gates and checks one delay per track within each set (the
    tracks of one group; group 0's tracks as one set), against the set's
    reference: the one named, else the one that shares the most coherent
    broadband content with the rest. */
std::vector<TrackDelay> planTimeAlignment (const std::vector<const juce::AudioBuffer<float>*>& tracks,
                                           const std::vector<int>& sets, double sampleRate,
                                           const TimeAlignmentSettings& settings);

/** The track as it enters the phase engine: moved earlier by its delay and
    turned in polarity where the plan says so, else as it was. */
juce::AudioBuffer<float> timeAligned (const juce::AudioBuffer<float>& audio, const TrackDelay& delay);
} // namespace Tavo::Align
