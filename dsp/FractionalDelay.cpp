#include "dsp/FractionalDelay.h"

#include "dsp/Lanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Tavo::Align
{
namespace
{
    constexpr int half = fractionalDelayTaps / 2;
    constexpr double kaiserBeta = 6.5; // about 65 dB of stop-band: the -60 dB null with room to spare

    double besselI0 (double x)
    {
        double sum = 1.0, term = 1.0;

        for (int k = 1; k < 40; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }

        return sum;
    }

    // Blocks of outputs where every tap reads inside the input, summed in
    // vectors V with each lane in the order of the scalar sum (a multiply,
    // then an add, tap by tap), so every width gives the same result. Output
    // i of a block reads first[i - j] for tap j. Eight sums at once keep the
    // adder busy while each waits for its previous add; unrolled, so they
    // stay in registers rather than in memory. Returns how many outputs it
    // made: whole blocks.
    template <typename V>
    [[gnu::always_inline]] inline int filterBlocksOf (const float* first, float* out, int count, const float* taps)
    {
        constexpr int width = Lanes::widthOf<V>;
        constexpr int block = 8 * width;
        int n = 0;

        for (; n + block <= count; n += block)
        {
            V sums[8]{};

            for (int j = 0; j < fractionalDelayTaps; ++j)
            {
                const auto tap = taps[j];
                const auto* source = first + n - j;

#pragma GCC unroll 8

                for (int v = 0; v < 8; ++v)
                    sums[v] = sums[v] + tap * Lanes::load<V> (source + width * v);
            }

#pragma GCC unroll 8

            for (int v = 0; v < 8; ++v)
                Lanes::store (out + n + width * v, sums[v]);
        }

        return n;
    }

#if TAVO_X86_KERNELS
    __attribute__ ((target ("avx512f"))) int filterBlocksAvx512 (const float* first, float* out, int count,
                                                                 const float* taps)
    {
        return filterBlocksOf<Lanes::Float16> (first, out, count, taps);
    }

    __attribute__ ((target ("avx"))) int filterBlocksAvx (const float* first, float* out, int count, const float* taps)
    {
        return filterBlocksOf<Lanes::Float8> (first, out, count, taps);
    }
#endif

    int filterBlocks (const float* first, float* out, int count, const float* taps)
    {
        int done = 0;

#if TAVO_X86_KERNELS
        // The widest registers first; what they leave, the narrower ones. The
        // features are read where they are needed, one load each: a static
        // would pass its first-time guard on the audio thread.
        if (__builtin_cpu_supports ("avx512f"))
            done = filterBlocksAvx512 (first, out, count, taps);

        if (__builtin_cpu_supports ("avx"))
            done += filterBlocksAvx (first + done, out + done, count - done, taps);
#endif

        return done + filterBlocksOf<Lanes::Float4> (first + done, out + done, count - done, taps);
    }

} // namespace

void fractionalFilter (const float* first, float* out, int count, const float* taps)
{
    auto n = filterBlocks (first, out, count, taps);

    for (; n < count; ++n)
    {
        float sum = 0.0f;

        for (int j = 0; j < fractionalDelayTaps; ++j)
            sum += taps[j] * first[n - j];

        out[n] = sum;
    }
}

/** h[j] approximates sinc (j - half + 1 - fraction): tap j reads the
    input j - half + 1 samples before the output's (integer) position. */
std::array<float, fractionalDelayTaps> fractionalDelayFilter (double fraction)
{
    std::array<float, fractionalDelayTaps> taps{};

    for (int j = 0; j < fractionalDelayTaps; ++j)
    {
        const auto t = double (j - half + 1) - fraction; // in (-half, half]
        const auto sinc = std::abs (t) < 1e-12 ? 1.0 : std::sin (M_PI * t) / (M_PI * t);
        const auto r = t / double (half);
        const auto window = besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (kaiserBeta);
        taps[size_t (j)] = float (sinc * window);
    }

    return taps;
}

const float* fractionalDelayTapsOf (int phase)
{
    static const auto table = []
    {
        std::vector<std::array<float, fractionalDelayTaps>> filters (static_cast<size_t> (fractionalDelayPhases));

        for (int p = 0; p < fractionalDelayPhases; ++p)
            filters[size_t (p)] = fractionalDelayFilter (double (p) / double (fractionalDelayPhases));

        return filters;
    }();

    return table[size_t (std::clamp (phase, 0, fractionalDelayPhases - 1))].data();
}

FractionalShift::FractionalShift (double samples, bool invert)
    : offset (std::int64_t (std::clamp (std::floor (samples), -1e15, 1e15)))
    , wholeSamples (samples - std::floor (samples) < 1e-9)
    , taps (fractionalDelayFilter (samples - std::floor (samples)))
{
    if (wholeSamples)
    {
        taps.fill (0.0f);
        taps[size_t (half - 1)] = 1.0f;
    }

    if (invert)
        for (auto& tap : taps)
            tap = -tap;
}

void FractionalShift::render (const float* in, int length, int start, int count, float* out) const
{
    // out[n] = sum_j taps[j] * in[n - offset - (j - half + 1)]: in blocks
    // where every tap reads inside the input, one at a time elsewhere, where
    // taps that would read outside it read silence.
    const auto end = std::int64_t (start) + count;
    const auto firstInside = std::clamp (offset + half, std::int64_t (start), end);
    const auto endInside = std::clamp (std::int64_t (length) + offset - half + 1, firstInside, end);

    const auto scalar = [&] (std::int64_t n)
    {
        float sum = 0.0f;

        if (wholeSamples)
        {
            const auto m = n - offset;
            sum = m >= 0 && m < length ? taps[size_t (half - 1)] * in[m] : 0.0f;
        }
        else
        {
            for (int j = 0; j < fractionalDelayTaps; ++j)
            {
                const auto m = n - offset - (j - half + 1);

                if (m >= 0 && m < length)
                    sum += taps[size_t (j)] * in[m];
            }
        }

        out[n - start] = sum;
    };

    auto n = std::int64_t (start);

    for (; n < firstInside; ++n)
        scalar (n);

    if (!wholeSamples && endInside > n)
        n += filterBlocks (in + (n - offset + half - 1), out + (n - start), int (endInside - n), taps.data());

    for (; n < end; ++n)
        scalar (n);
}

juce::AudioBuffer<float> shifted (const juce::AudioBuffer<float>& audio, double samples, bool invert)
{
    const FractionalShift shift (samples, invert);
    juce::AudioBuffer<float> out (audio.getNumChannels(), audio.getNumSamples());

    for (int c = 0; c < audio.getNumChannels(); ++c)
        shift.render (audio.getReadPointer (c), audio.getNumSamples(), 0, audio.getNumSamples(),
                      out.getWritePointer (c));

    return out;
}
} // namespace Tavo::Align
