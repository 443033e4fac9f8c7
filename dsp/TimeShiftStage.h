#pragma once

#include <array>
#include <vector>

namespace Tavo
{
/** Moves one track's audio in time, a fraction of a sample at a time, ahead
    of everything else the instance does: y(n) = x(n - base + shift), turned
    in polarity when asked. `base` (the largest shift plus half the filter)
    lets a shift of up to the largest either way read only the past, so a
    track moved earlier needs no future samples; the instance takes `base`
    off its lookahead, and its latency stays as reported.

    A new shift does not cut in: it waits for a quiet moment (at most half a
    second) and then crossfades from the old to the new with equal-gain
    curves over 30 ms. prepare() allocates; everything else runs on the
    audio thread without locks or allocation. */
class TimeShiftStage
{
public:
    static constexpr int maxChannels = 2;

    /** Sizes the stage for shifts of up to maxShiftSamples either way. */
    void prepare (double sampleRate, int maxShiftSamples);

    /** The delay of a track at shift 0. */
    int baseDelay() const { return base; }

    /** Empties the history; the shift asked for last is in force at once,
        with no crossfade. */
    void reset();

    /** Empties one channel's history (a channel that comes back); the
        shifts stay as they are. */
    void clearHistory (int channel);

    /** The shift (samples, positive moves the track earlier) and polarity
        from the next sample on, once a quiet moment comes. */
    void setTarget (double shiftSamples, bool inverted);

    /** Whether a new shift waits or fades in. */
    bool isChanging() const { return pending || fading; }

    /** Moves the block in place. */
    void process (float* const* channels, int numChannels, int numSamples);

private:
    struct Shift
    {
        double samples = 0.0;
        bool inverted = false;
        int whole = 0;    // the delay's whole samples
        bool copy = true; // no fraction: the sample itself, no filter
        std::array<float, 64> taps{};
    };

    Shift shiftFor (double samples, bool inverted) const;
    void render (const Shift& shift, const float* line, float* out, int count) const;
    void processChunk (float* const* channels, int numChannels, int start, int count);

    static constexpr int chunkLength = 256;

    int base = 0;
    int history = 0; // samples each line keeps before the chunk
    int fadeLength = 1;
    int maxWait = 0;
    int quietSpan = 1;
    Shift current, target, queued;
    bool hasQueued = false;
    bool pending = false;
    bool fading = false;
    int waited = 0;   // samples since the change came
    int quietRun = 0; // samples the input has been quiet for
    int fadePosition = 0;
    float peak = 0.0f; // the loudest recent input, fading slowly
    float peakKeep = 1.0f;
    std::array<std::vector<float>, maxChannels> lines;
    std::array<std::vector<float>, 2> outputs; // the old and the new shift's output of a chunk
};
} // namespace Tavo
