#include "dsp/TimeShiftStage.h"

#include "dsp/FractionalDelay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tavo
{
namespace
{
    constexpr int taps = Align::fractionalDelayTaps;
    constexpr int half = taps / 2;
} // namespace

void TimeShiftStage::prepare (double sampleRate, int maxShiftSamples)
{
    Align::fractionalDelayTapsOf (0); // the table, made here rather than on the audio thread

    base = std::max (0, maxShiftSamples) + half;
    // A largest shift of 480 gives base 512 and history 1025: the longest delay is 992 samples and
    // the last tap reads 32 further back, still inside the line.
    history = base + std::max (0, maxShiftSamples) + half + 1;
    fadeLength = std::max (1, int (std::lround (0.03 * sampleRate)));
    maxWait = int (std::lround (0.5 * sampleRate));
    quietSpan = std::max (1, int (std::lround (0.005 * sampleRate)));
    // Per-sample decay that lowers the peak by a factor of e in one second.
    peakKeep = float (std::exp (-1.0 / sampleRate));

    for (auto& line : lines)
        line.assign (size_t (history + chunkLength), 0.0f);

    for (auto& output : outputs)
        output.assign (size_t (maxChannels * chunkLength), 0.0f);

    current = target = shiftFor (0.0, false);
    reset();
}

void TimeShiftStage::reset()
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);

    // A queued shift is taken up at once, as the flag that holds it is cleared below.
    current = target = hasQueued ? queued : target;
    pending = fading = hasQueued = false;
    peak = 0.0f;
    waited = quietRun = fadePosition = 0;
}

void TimeShiftStage::clearHistory (int channel)
{
    if (channel >= 0 && channel < maxChannels)
        std::fill (lines[size_t (channel)].begin(), lines[size_t (channel)].end(), 0.0f);
}

TimeShiftStage::Shift TimeShiftStage::shiftFor (double samples, bool inverted) const
{
    const auto limit = double (base - half);
    Shift shift;
    shift.samples = std::clamp (samples, -limit, limit);
    shift.inverted = inverted;

    const auto delay = double (base) - shift.samples;
    shift.whole = int (std::floor (delay));
    auto phase = int (std::lround ((delay - shift.whole) * Align::fractionalDelayPhases));

    // Rounding can reach a whole sample: with base 512, a shift of 0.0004 leaves 511 + 0.9996,
    // which rounds to phase 1024, one past the table, so it becomes 512 at phase 0.
    if (phase == Align::fractionalDelayPhases)
    {
        ++shift.whole;
        phase = 0;
    }

    shift.copy = phase == 0;
    const auto* filter = Align::fractionalDelayTapsOf (phase);

    for (int j = 0; j < taps; ++j)
        shift.taps[size_t (j)] = inverted ? -filter[j] : filter[j];

    return shift;
}

void TimeShiftStage::setTarget (double shiftSamples, bool inverted)
{
    const auto next = shiftFor (shiftSamples, inverted);

    // Compared after the clamp in shiftFor(), so repeating a request beyond the limit does not
    // restart the wait.
    if (next.samples == target.samples && next.inverted == target.inverted)
        return;

    // A glide under way finishes first: the next one starts from where it ends.
    if (fading)
    {
        queued = next;
        hasQueued = true;
        return;
    }

    target = next;
    // Returning to the current shift before the fade begins cancels the change.
    pending = !(target.samples == current.samples && target.inverted == current.inverted);
    fading = false;
    waited = quietRun = 0;
    peak = 0.0f;
}

void TimeShiftStage::render (const Shift& shift, const float* line, float* out, int count) const
{
    // Sample i of the chunk stands at line[history + i].
    if (shift.copy)
    {
        const auto* source = line + history - shift.whole;
        const auto sign = shift.inverted ? -1.0f : 1.0f;

        for (int i = 0; i < count; ++i)
            out[i] = sign * source[i];

        return;
    }

    // Tap 31 falls on the whole delay and tap 0 reads 31 samples newer; the clamp keeps whole at
    // 32 or more, so even that is past input.
    Align::fractionalFilter (line + history - shift.whole + half - 1, out, count, shift.taps.data());
}

void TimeShiftStage::process (float* const* channels, int numChannels, int numSamples)
{
    numChannels = std::min (numChannels, maxChannels);

    for (int start = 0; start < numSamples;)
    {
        auto count = std::min (chunkLength, numSamples - start);

        // A glide ends on a chunk's edge, so that a shift queued behind it
        // takes over at the very next sample, wherever the host's blocks
        // fall: no longer than a glide while a change waits (at low rates a
        // glide is shorter than a chunk), and cut where a glide ends.
        if (fading)
            count = std::min (count, fadeLength - fadePosition);
        else if (pending)
            count = std::min (count, fadeLength);

        processChunk (channels, numChannels, start, count);
        start += count;
    }
}

void TimeShiftStage::processChunk (float* const* channels, int numChannels, int start, int count)
{
    // With the fade over, current equals target, so the queued shift can start as an ordinary
    // pending change.
    if (hasQueued && !fading)
    {
        hasQueued = false;
        setTarget (queued.samples, queued.inverted);
    }

    // The input must be saved first, because the output overwrites the same buffers.
    for (int c = 0; c < numChannels; ++c)
        std::memcpy (lines[size_t (c)].data() + history, channels[c] + start, sizeof (float) * size_t (count));

    const bool changing = pending || fading;

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* line = lines[size_t (c)].data();

        if (!changing)
        {
            render (current, line, channels[c] + start, count);
            continue;
        }

        render (current, line, outputs[0].data() + c * chunkLength, count);
        render (target, line, outputs[1].data() + c * chunkLength, count);
    }

    if (changing)
    {
        for (int i = 0; i < count; ++i)
        {
            // A quiet moment: what is heard (the input `base` samples ago)
            // has stayed 40 dB below its peak since the change came for
            // 5 ms; or half a second has passed.
            float level = 0.0f;

            for (int c = 0; c < numChannels; ++c)
                level = std::max (level, std::abs (lines[size_t (c)][size_t (history - base + i)]));

            peak = std::max (level, peak * peakKeep);
            // Digital silence counts as quiet too: a level of 0 meets a peak of 0.
            quietRun = level <= 0.01f * peak ? quietRun + 1 : 0;

            if (pending && (quietRun >= quietSpan || ++waited >= maxWait))
            {
                pending = false;
                fading = true;
                fadePosition = 0;
            }

            for (int c = 0; c < numChannels; ++c)
            {
                const auto old = outputs[0][size_t (c * chunkLength + i)];
                const auto next = outputs[1][size_t (c * chunkLength + i)];
                auto& out = channels[c][start + i];

                // Not fading and no longer pending means that the fade ended earlier in this
                // chunk.
                if (!fading)
                    out = pending ? old : next;
                else
                {
                    const auto g = (float (fadePosition) + 0.5f) / float (fadeLength);
                    out = (1.0f - g) * old + g * next;
                }
            }

            if (fading && ++fadePosition >= fadeLength)
            {
                fading = false;
                current = target; // the rest of the chunk is already the target's
            }
        }
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto& line = lines[size_t (c)];
        // Source and destination can overlap, hence memmove.
        std::memmove (line.data(), line.data() + count, sizeof (float) * size_t (history));
    }
}
} // namespace Tavo
