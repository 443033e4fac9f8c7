#include "AppliedAngle.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace Tavo::Align
{
AppliedAngle appliedAngle (const std::vector<Correction>& corrections)
{
    std::complex<double> sum;
    double weight = 0.0;

    for (const auto& correction : corrections)
    {
        sum += correction.energy * std::polar (1.0, double (correction.degrees) * M_PI / 180.0);
        weight += correction.energy;
    }

    if (weight <= 0.0)
        return {};

    // The mean resultant length R of unit vectors gives the circular standard
    // deviation sqrt(-2 ln R): 0 when every correction agrees.
    const auto resultant = std::min (1.0, std::abs (sum) / weight);
    AppliedAngle applied;
    applied.meanDegrees = std::arg (sum) * 180.0 / M_PI;
    // At R = 1 the logarithm is -0, whose root would print as "-0.0".
    applied.spreadDegrees =
        resultant > 0.0 ? std::sqrt (std::max (0.0, -2.0 * std::log (resultant))) * 180.0 / M_PI : 180.0;
    return applied;
}

float finalAngle (const std::vector<Correction>& corrections)
{
    for (auto correction = corrections.rbegin(); correction != corrections.rend(); ++correction)
        if (!correction->silent())
            return correction->degrees;

    return 0.0f;
}
} // namespace Tavo::Align
