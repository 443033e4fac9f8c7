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
};
} // namespace Tavo::TurnEvidence
