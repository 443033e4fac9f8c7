#pragma once

#include "AudioFiles.h"
#include "analysis/TimeAlignment.h"

#include <string>
#include <vector>

namespace Tavo::Align
{
/** The delays file: per track the delay and polarity applied (to full
    precision), whether it was applied and its set's reference, so that
    applying it again renders the same tracks bit for bit. */
std::string delaysJson (const std::vector<TrackDelay>& delays, const std::vector<InputTrack>& inputs,
                        double sampleRate);

/** Reads a delays file back, one delay per input, matched by file name.
    Throws AlignError (file) for a file that cannot be read or parsed, was
    made at another sample rate, or has no entry for an input. */
std::vector<TrackDelay> readDelays (const juce::File& file, const std::vector<InputTrack>& inputs);
} // namespace Tavo::Align
