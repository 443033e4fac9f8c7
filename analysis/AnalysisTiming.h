#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Tavo
{
/** The numbers that the processor, the master, the analysis and the aligner
    must agree on, each defined once. */
namespace AnalysisTiming
{
    /** The highest group number; group 0 means no group. */
    inline constexpr int maxGroup = 64;

    /** Bands of the frequency view. */
    inline constexpr int numBands = 28;

    /** Length of the glide from one correction to the next. */
    inline constexpr double crossfadeSeconds = 0.03;

    /** Samples in one analysis window (50 ms), at least 1. */
    inline int hopSizeAt (double sampleRate)
    {
        return std::max (
            1, static_cast<int> (std::floor (static_cast<float> (0.05f * static_cast<float> (sampleRate)) + 0.5f)));
    }

    /** How far before its window a correction is published (half a hop):
        the glide then centres where the window's sound is, for the capture's
        all-pass pair delays the lows it analyses by 5 to 10 ms. From 0.3 of a
        hop, every simulated session gained 0.01 to 0.04 dB; from 0.7, some
        hits fell more than 0.5 dB below the plain sum. */
    inline std::int32_t publicationLead (int hopSize)
    {
        return static_cast<std::int32_t> (std::floor (double (static_cast<float> (hopSize)) * 0.5 + 0.5));
    }

    /** The crossfade in whole samples. */
    inline int crossfadeSamplesAt (double sampleRate)
    {
        return static_cast<int> (std::floor (crossfadeSeconds * sampleRate + 0.5));
    }

    /** The largest time shift of a track against its group's reference,
        either way: what time alignment may move. */
    inline constexpr double maxTimeShiftMilliseconds = 10.0;

    /** The host's analysis margin in whole samples. */
    inline int marginSamplesAt (double marginSeconds, double sampleRate)
    {
        return static_cast<int> (std::floor (marginSeconds * sampleRate + 0.5));
    }

    /** How long an offline block waits for the analysis it needs before it
        renders with what it has (counted and shown as lagging). */
    inline constexpr int offlineWaitMilliseconds = 2000;
} // namespace AnalysisTiming
} // namespace Tavo
