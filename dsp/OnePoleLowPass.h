#pragma once

namespace Tavo
{
/** The capture's pre-filter: the one-pole low-pass 1 / (1 + K (1 - z^-1))
    with K = sampleRate / (2 pi cutoffHz), unit gain at 0 Hz. Run as
    y = normaliser * ((0 + b0 x) - a1 y[n-1]) in double. */
struct OnePoleLowPass
{
    double b0 = 1.0;
    double a1 = 0.0;
    double normaliser = 1.0; // 1 / a0

    static OnePoleLowPass at (double cutoffHz, double sampleRate)
    {
        const auto k = sampleRate / cutoffHz / 6.283185307179586;
        return { 1.0, -k, 1.0 / (1.0 + k) };
    }
};
} // namespace Tavo
