/*
 * Sizes the ring for a sample rate and block, rounded up to the power of two that the index mask
 * needs.
 */
#include "handoff/CaptureRing.h"

#include "analysis/AnalysisTiming.h"
#include "model/ModelRules.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace Tavo
{
std::uint32_t CaptureRing::capacityFor (double sampleRate, int maximumBlock)
{
    const auto reach = std::int64_t (lookaheadSamplesAt (longestLookaheadMilliseconds(), sampleRate))
                       + AnalysisTiming::hopSizeAt (sampleRate) + std::max (0, maximumBlock)
                       + lookaheadSamplesAt (250.0, sampleRate);
    // The ceiling of 2^30 is itself a power of two, so rounding up still fits an int.
    const auto bounded = static_cast<int> (std::clamp<std::int64_t> (reach, 1, std::int64_t (1) << 30));
    return static_cast<std::uint32_t> (juce::nextPowerOfTwo (bounded));
}
} // namespace Tavo
