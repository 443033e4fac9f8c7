#pragma once

namespace Tavo
{
/** The capture's pre-filter: the one-pole low-pass 1 / (1 + K (1 - z^-1))
    with K = sampleRate / (2 pi cutoffHz), unit gain at 0 Hz. */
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

    /** K, by which the filter is undone. */
    double feedback() const { return -a1; }

    /** The input that gave `output` after `previousOutput`, for a filter of
        this `feedback`: x = (1 + K) y - K y[n-1]. */
    static float undone (float feedback, float output, float previousOutput)
    {
        return (1.0f + feedback) * output - feedback * previousOutput;
    }

    /** One sample of the recurrence over any lane type of doubles (one
        channel per lane): y = normaliser * ((0 + b0 x) - a1 y[n-1]), each
        step rounded in this order. */
    template <typename V>
    [[gnu::always_inline]] V step (V x, V& previous) const
    {
        V sum = V{} + b0 * x;
        sum = sum - a1 * previous;
        previous = normaliser * sum;
        return previous;
    }
};
} // namespace Tavo
