#pragma once

#include <cmath>

namespace Tavo::Sim
{
/** x to a multiple of step, for the reports' JSON. Divided, not multiplied,
    by the power of ten: the JSON then shows the short decimal. */
inline double rounded (double x, double step = 0.001)
{
    const auto scale = std::round (1.0 / step);
    return std::round (x * scale) / scale;
}
} // namespace Tavo::Sim
