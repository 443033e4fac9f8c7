#pragma once

#include "master/ObservationMatrix.h"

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
    /** The evidence a group carries from window to window. */
    struct Trend
    {
        std::complex<float> sum{}; // decaying sum of the windows' significance vectors
        float weight = 0.0f;       // decaying sum of their squared weights: the variance of `sum` by chance
    };

    /** What one selected track brings to the weighing. */
    struct Track
    {
        int row = -1;     // in the observation matrix, or -1 when silent
        int channels = 1; // a mono row holds its samples twice
        int groupIndex = 0;
        bool takesPart = false; // sounds, is not quiet, and its group turns towards the others
        std::complex<float> phasor{ 1.0f, 0.0f };
        Trend trend; // as the previous window left it
    };

    /** The evidence for one group's turn in this window. */
    struct Group
    {
        bool weighed = false; // the group had a track that takes part
        Trend trend;
        float significance = 0.0f; // |sum| / sqrt(weight): standard deviations of chance correlation
        float rate = 0.0f;         // share of the full turning rate: 0 holds the angle, 1 turns at full rate
        double chance = 0.0;       // the size of the group's pull towards the others that unrelated material gives
    };

    /** Chance correlation of unrelated material stays below this many standard
        deviations in all but about one window in 8000 (e^-9): below it a group
        holds its angle. */
    constexpr float holdBelow = 3.0f;

    /** A level that chance never reaches (e^-36): from here a group turns at
        the full rate; in between the rate rises in proportion. */
    constexpr float fullFrom = 6.0f;

    /** The turning rate that a significance allows. */
    float rateFor (float significance);

    /** Weighs every group index, with the window's observations X (rows as the
        tracks' rows), their weighted correlation matrix C and the rows' weight
        factors. The tracks' phasors are those the window starts from. */
    std::vector<Group> weigh (const std::vector<Track>& tracks, const ObservationMatrix& x, const Eigen::MatrixXcf& c,
                              const std::vector<float>& weightFactors, int hopSize, int numGroupIndices);
} // namespace TurnEvidence
} // namespace Tavo
