#pragma once

#include "AlignSession.h"

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace Tavo::Align
{
/** The mix level in dB relative to full scale (RMS over all channels). */
double levelDb (double energy, const juce::AudioBuffer<float>& audio);

/** The JSON report: per track its instance, group, the angle applied while it
    had signal with its spread, the final angle, and for every analysis window
    the angle, the evidence behind it and whether the track held its angle or
    was silent; the mix energy before and after. */
std::string reportJson (const AlignResult& result, const std::vector<InputTrack>& inputs);

/** A picture of every track's angle over time, which windows turned, held
    for lack of evidence or were silent, and the mix level before and after. */
juce::Image plotImage (const AlignResult& result, const std::vector<InputTrack>& inputs);

/** "a second source arrives 0.80 ms later (45 % as strong)" */
std::string otherPeakNote (const DelayCandidate& other, const DelayEstimate& estimate, double sampleRate);

/** The table printed after an alignment. */
std::string summaryTable (const AlignResult& result, const std::vector<InputTrack>& inputs);
} // namespace Tavo::Align
