#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

namespace Tavo::Align
{
/** Taps of the windowed-sinc filter behind a fractional shift. With its
    Kaiser window (beta 6.5) it is flat within 0.005 dB, and within -65 dB of
    the exact shift, up to 0.45 of the sample rate, for every fraction: to
    20 kHz at 44.1 kHz within 0.006 dB and 0.02 degrees. */
constexpr int fractionalDelayTaps = 64;

/** The filter for a fraction in [0, 1): tap j weighs the input j - 31
    samples before the output's whole-sample position. */
std::array<float, fractionalDelayTaps> fractionalDelayFilter (double fraction);

/** Fractions of a sample that the precomputed filters stand for: phase p
    is the fraction p / fractionalDelayPhases (a step of 20 ns at 48 kHz). */
constexpr int fractionalDelayPhases = 1024;

/** The filter of a phase in [0, fractionalDelayPhases), from a table made
    once per process. The first call makes it: call it where allocation is
    allowed (prepare time), then from any thread, the audio thread too. */
const float* fractionalDelayTapsOf (int phase);

/** out[i] = sum over j of taps[j] * first[i - j], for i in [0, count): the
    fractional filter over a stretch that holds every input it reads, each
    sum in tap order whatever registers run it, so every path gives the
    same samples. */
void fractionalFilter (const float* first, float* out, int count, const float* taps);

/** A shift of audio later by a number of samples (earlier when negative),
    which may have a fractional part, and a polarity, rendered a stretch at a
    time: the same samples however the stretches fall. */
class FractionalShift
{
public:
    FractionalShift (double samples, bool invert);

    /** Samples [start, start + count) of the shifted `in` (of `length`
        samples; silence before and after it) into `out`. */
    void render (const float* in, int length, int start, int count, float* out) const;

private:
    static constexpr int half = fractionalDelayTaps / 2;
    std::int64_t offset; // the whole samples
    bool wholeSamples;   // no fraction: a copy, not a filter
    std::array<float, fractionalDelayTaps> taps;
};

/** The audio moved later by `samples` (earlier when negative), which may
    have a fractional part, and inverted when asked. The result keeps the
    length and start of the input: what moves in from outside it is silence. */
juce::AudioBuffer<float> shifted (const juce::AudioBuffer<float>& audio, double samples, bool invert);
} // namespace Tavo::Align
