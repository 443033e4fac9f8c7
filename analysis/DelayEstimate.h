#pragma once

#include "analysis/SetSpectra.h"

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
    double samples = 0.0;         // positive: the track arrives later than the reference
    bool inverted = false;        // the peak is negative: the track's polarity is reversed
    double significance = 0.;     // the peak against the spread of the correlation elsewhere (standard deviations)
    double peakRatio = 0.0;       // the peak against the next highest one in reach
    bool beyondLimit = false;     // the highest peak lies beyond the largest shift allowed
    double rotationDegrees = 0.0; // the phase still between the two at that delay, for the phase engine
    std::vector<DelayCandidate> others; // the next peaks in reach, highest first (at most three)
};

/** Finds the highest peak of the correlation's envelope within +-maxShift
    samples and refines it (see refineDelay). */
DelayEstimate estimateDelay (const PairSpectra& spectra, int maxShiftSamples);

/** Refines a delay near `lag` to a fraction of a sample by maximising the
    correlation's band-limited interpolant itself (Newton steps on the sum
    over frequencies, each weighted by the inverse variance of its phase),
    which, unlike a parabola through three points, is not biased between
    samples: first its envelope, which finds the arrival delay even of a
    track that is also turned in phase; then, where the pair differs only by
    a delay and a polarity, its real part, which is sharper. Sets the
    estimate's delay, polarity and remaining rotation. */
void refineDelay (const PairSpectra& spectra, double lag, DelayEstimate& estimate);

/** The gate against gross errors: why an estimate is not to be trusted, or
    nothing when it is. A clear peak stands at least 1.5 times above any
    other in reach and 8 standard deviations above the correlation's noise;
    material with several peaks of nearly equal height (a sustained tone,
    whose every period fits) is refused as periodic. */
std::string refusalOf (const DelayEstimate& estimate, double sampleRate);

/** Which gate an estimate fails, in the order refusalOf tries them. */
enum class Refusal
{
    none,
    nothingInCommon,
    notSignificant,
    beyondLimit,
    periodic,
    ambiguous
};

Refusal refusalKindOf (const DelayEstimate& estimate);

/** A few words for a read-out: "ambiguous", "beyond 10 ms". Empty for none. */
std::string briefRefusalOf (const DelayEstimate& estimate, double maxShiftMs);

constexpr double minimumPeakRatio = 1.5;
constexpr double minimumSignificance = 8.0;
} // namespace Tavo::Align
