#pragma once

#include "analysis/ObservationMatrix.h"
#include "analysis/TurnTrend.h"

#include <Eigen/Dense>

#include <complex>
#include <vector>

namespace Tavo
{
/** Weighs how strongly a window's correlations speak for turning each group
    towards the others, against the correlation that unrelated material shows
    by chance, and from that sets how fast each group may turn. Master thread,
    within one analysis. */
namespace TurnEvidence
{
    /** What one selected track brings to the weighing. */
    struct Track
    {
        int row = -1;     // in the observation matrix, or -1 when silent
        int channels = 1; // a mono row holds its samples twice
        int groupIndex = 0;
        bool takesPart = false;                   // sounds, is not quiet, and its group turns towards the others
        std::complex<float> phasor{ 1.0f, 0.0f }; // as the window starts
        std::complex<float> best{ 1.0f, 0.0f };   // at the window's best angles, every group free to turn
        Trend trend;                              // as the previous window left it
    };

    /** The evidence for one group's turn in this window. */
    struct Group
    {
        bool weighed = false; // the group had a track that takes part
        bool related = false; // and there were others to relate to
        Trend trend;
        // Standard deviations of chance correlation: of the evidence of the
        // last windows (|sum| / sqrt(weight)), of their summed rarity, or of
        // this window's pull at the best angles, whichever is largest.
        float significance = 0.0f;
        float rate = 0.0f;    // share of the full turning rate: 0 holds the angle, 1 turns at full rate
        double chance = 0.0;  // the size of the group's pull towards the others that unrelated material gives
        double samples = 0.0; // the independent samples the pull rests on
    };

    /** Chance correlation of unrelated material stays below this many standard
        deviations in all but about one window in 8000 (e^-9): below it a group
        holds its angle. */
    constexpr float holdBelow = 3.0f;

    /** A level that chance never reaches (e^-36): from here a group turns at
        the full rate; in between the rate rises in proportion. */
    constexpr float fullFrom = 6.0f;

    /** One window's relation at the best angles is told by its exact chance
        (a coherence c on n samples: (1 - c^2)^(n - 1)), so lower levels
        already rule chance out: e^-6 below which a group holds, e^-12 from
        which it turns at once. */
    constexpr float windowHoldBelow = 2.5f;
    constexpr float windowFullFrom = 3.5f;

    /** The turning rate that a significance of the trend allows. */
    float rateFor (float significance);

    /** The turning rate that one window's significance at the best angles allows. */
    float windowRateFor (float significance);

    /** Weighs every group index, with the window's observations X (rows as the
        tracks' rows), their weighted correlation matrix C and the rows' weight
        factors. The tracks' phasors are those the window starts from. */
    std::vector<Group> weigh (const std::vector<Track>& tracks, const ObservationMatrix& x, const Eigen::MatrixXcf& c,
                              const std::vector<float>& weightFactors, int hopSize, int numGroupIndices);
} // namespace TurnEvidence
} // namespace Tavo
