#pragma once

#include "SetSpectra.h"

#include <string>
#include <vector>

namespace Tavo::Align
{
/** Another peak of the correlation: a second source, a reflection, a period. */
struct DelayCandidate
{
    double samples = 0.0; // arrival delay, as the main one's
    double height = 0.0;  // relative to the main peak
};

/** How much later a track hears what the reference hears, from the
    generalised cross-correlation with phase transform, weighted by the
    coherence of the pair between 50 Hz and 12 kHz. */
struct DelayEstimate
{
    double samples = 0.0;     // positive: the track arrives later than the reference
    bool inverted = false;    // the peak is negative: the track's polarity is reversed
    double significance = 0.; // the peak against the spread of the correlation elsewhere (standard deviations)
    double peakRatio = 0.0;   // the peak against the next highest one in reach
    bool atLimit = false;     // the peak lies on the edge of the allowed range
    std::vector<DelayCandidate> others; // the next peaks in reach, highest first (at most three)
};

/** Finds the highest peak within +-maxShift samples and refines it to a
    fraction of a sample by maximising the correlation's band-limited
    interpolant itself (Newton steps on its phase sum), which, unlike a
    parabola through three points, is not biased between samples. */
DelayEstimate estimateDelay (const PairSpectra& spectra, int maxShiftSamples);

/** Refines a delay near `lag` to the maximum of the correlation's
    interpolant, each frequency weighted by the inverse variance of its phase. */
double refineDelay (const PairSpectra& spectra, double lag, bool inverted);

/** The gate against gross errors: why an estimate is not to be trusted, or
    nothing when it is. A clear peak stands at least 1.5 times above any
    other in reach and 8 standard deviations above the correlation's noise;
    material whose peaks repeat at equal height (a sustained tone, whose
    every period fits) is refused as ambiguous. */
std::string refusalOf (const DelayEstimate& estimate, double sampleRate);

constexpr double minimumPeakRatio = 1.5;
constexpr double minimumSignificance = 8.0;
} // namespace Tavo::Align
