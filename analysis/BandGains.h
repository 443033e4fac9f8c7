#pragma once

#include "analysis/SetSpectra.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace Tavo::Align
{
/** Below 300 Hz, 300 Hz to 2 kHz, above 2 kHz. */
using BandLevels = std::array<double, 3>;

constexpr std::array<const char*, 3> bandNames{ "below 300 Hz", "300 Hz-2 kHz", "above 2 kHz" };

/** The predicted change of the energy of the track summed with its
    reference, per band in dB against the two as they are, for three ways to
    align it: one constant phase rotation (as the phase engine would settle
    on), the delay alone, and the delay followed by a rotation. */
struct PredictedGains
{
    BandLevels phaseOnly{};
    BandLevels delayOnly{};
    BandLevels both{};
};

/** The level of the audio per band in dB relative to full scale (RMS over
    all channels), split by second-order filters at 300 Hz and 2 kHz: what
    the report shows of a mix before and after. */
BandLevels bandLevelsDb (const juce::AudioBuffer<float>& audio, double sampleRate);

/** `delaySamples` is the track's arrival delay behind the reference, which
    aligning takes away; `inverted` also turns its polarity. */
PredictedGains predictGains (const PairSpectra& spectra, double delaySamples, bool inverted);
} // namespace Tavo::Align
