#pragma once

#include <complex>

namespace Tavo::TurnEvidence
{
/** The evidence a group carries from window to window: decaying sums, each
    window's weight 1 and every earlier one's faded by the same factor. */
struct Trend
{
    std::complex<float> sum{}; // of the windows' significance vectors
    // Of the windows' squared weights: the variance of `sum` by chance, and
    // that of `rarity`.
    float weight = 0.0f;
    // Whatever the turn each window asks for: of each window's -ln (chance
    // of its coherence with the others), and of the windows' weights (the
    // mean of `rarity` by chance).
    float rarity = 0.0f;
    float count = 0.0f;
    // The last few windows pooled as one longer window, each counting by
    // its energy: the cross product of the group's mix with the others',
    // the two mixes' energies, and that cross product's variance by chance.
    std::complex<double> pooledCross{};
    double pooledOwnEnergy = 0.0;
    double pooledOthersEnergy = 0.0;
    double pooledChanceVariance = 0.0;
};
} // namespace Tavo::TurnEvidence
