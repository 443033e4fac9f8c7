#include "FractionalDelay.h"

#include <array>
#include <cmath>

namespace Tavo::Align
{
namespace
{
    constexpr int half = fractionalDelayTaps / 2;
    constexpr double kaiserBeta = 6.5; // about 65 dB of stop-band: the -60 dB null with room to spare
    constexpr int chunk = 4096;        // the filter runs over cache-sized stretches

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

    /** h[j] approximates sinc (j - half + 1 - fraction): tap j reads the
        input j - half + 1 samples before the output's (integer) position. */
    std::array<float, fractionalDelayTaps> tapsFor (double fraction)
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
} // namespace

juce::AudioBuffer<float> shifted (const juce::AudioBuffer<float>& audio, double samples, bool invert)
{
    const auto length = audio.getNumSamples();
    const auto whole = std::floor (samples);
    const auto fraction = samples - whole;
    const auto sign = invert ? -1.0f : 1.0f;
    juce::AudioBuffer<float> out (audio.getNumChannels(), length);
    out.clear();

    // Shifts beyond the audio leave silence; they also keep the index
    // arithmetic below far from overflowing.
    if (std::abs (whole) > double (length) + fractionalDelayTaps)
        return out;

    const auto offset = int (whole);

    if (fraction < 1e-9)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const auto from = std::max (0, offset), to = std::min (length, length + offset);

            if (to > from)
                out.copyFrom (c, from, audio, c, from - offset, to - from);
        }

        out.applyGain (sign);
        return out;
    }

    auto taps = tapsFor (fraction);

    for (auto& tap : taps)
        tap *= sign;

    // The input padded with silence, so every tap reads inside it.
    const auto pad = std::abs (offset) + fractionalDelayTaps;
    std::vector<float> padded (size_t (length + 2 * pad));

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        std::fill (padded.begin(), padded.end(), 0.0f);
        std::copy (audio.getReadPointer (c), audio.getReadPointer (c) + length, padded.begin() + pad);
        auto* destination = out.getWritePointer (c);

        // out[n] = sum_j taps[j] * in[n - offset - (j - half + 1)], one tap
        // at a time over a stretch, which the vector operations speed up.
        for (int start = 0; start < length; start += chunk)
        {
            const auto n = std::min (chunk, length - start);

            for (int j = 0; j < fractionalDelayTaps; ++j)
            {
                const auto* source = padded.data() + pad + start - offset - (j - half + 1);
                juce::FloatVectorOperations::addWithMultiply (destination + start, source, taps[size_t (j)], n);
            }
        }
    }

    return out;
}
} // namespace Tavo::Align
