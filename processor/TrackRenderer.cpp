#include "processor/TrackRenderer.h"

#include "analysis/AnalysisTiming.h"
#include "dsp/AllpassLanes.h"
#include "dsp/Lanes.h"
#include "dsp/WideCaptureLanes.h"
#include "handoff/TimelinePosition.h"
#include "model/ModelRules.h"

#include <algorithm>
#include <cmath>

namespace Tavo
{
namespace
{
    constexpr double pi = 3.141592653589793;
    constexpr double twoPi = 6.283185307179586;

    // Evaluated in double and rounded once to float; the rotation coefficients are stored as
    // floats.
    float cosOf (float angle)
    {
        return static_cast<float> (std::cos (double (angle)));
    }
    float sinOf (float angle)
    {
        return static_cast<float> (std::sin (double (angle)));
    }

    // A rotation of one sample pair, rounded once as the output is.
    float rotate (float c, float s, float re, float im)
    {
        return static_cast<float> (double (c) * double (re) + double (s) * double (im));
    }

} // namespace

TrackRenderer::TrackRenderer (std::array<CaptureRing, 4>& captureRings, PhaseResultRing& resultRing,
                              TimeShiftSlot& shifts)
    : rings (captureRings)
    , results (resultRing)
    , shiftRequests (shifts)
{
}

// Rebuilds the channel states for a new rate or stagger, without a lock, so it must not overlap
// with render. Both paths leave lookahead at 0, which makes configureDelay see a change on the
// next block.
void TrackRenderer::prepare (double newSampleRate, float staggerFraction)
{
    // Hosts prepare again after every latency change: with the same rate
    // and offset the channel state stays and is only emptied, by the
    // reconfiguration the next block makes.
    if (!channelStates.empty() && newSampleRate == sampleRate && staggerFraction == stagger)
    {
        lookahead = 0;
        channelsInUse = 0;
        return;
    }

    sampleRate = newSampleRate;
    stagger = staggerFraction;
    coefficients.compute (static_cast<float> (sampleRate));

    // The rings are built for the longest lookahead, not the current one, because render later
    // configures the same states with whatever lookahead its settings bring.
    const auto maxLookahead = lookaheadSamplesAt (longestLookaheadMilliseconds(), sampleRate);
    const auto maxImagDelay = AnalysisTiming::crossfadeSamplesAt (sampleRate) / 2;

    channelStates.clear();
    shiftStage.prepare (sampleRate, lookaheadSamplesAt (AnalysisTiming::maxTimeShiftMilliseconds, sampleRate));
    // Forgets the last stamp, so that a request still waiting in the slot is applied again to the
    // freshly prepared shift stage.
    takenShift = 0;

    for (int c = 0; c < maxChannels; ++c)
        channelStates.push_back (std::make_unique<ChannelState> (maxLookahead, std::max (1, maxImagDelay)));

    // Force the next block to configure the delay for this rate.
    lookahead = 0;
    channelsInUse = 0;
}

// Called at the start of each block and returns at once unless the lookahead changed. The delay is
// split in two: the reverse filter gets the lookahead less half a crossfade, and the imaginary
// ring gets that half.
void TrackRenderer::configureDelay (int newLookahead)
{
    if (newLookahead == lookahead)
        return;

    lookahead = newLookahead;
    imagDelay = AnalysisTiming::crossfadeSamplesAt (sampleRate) / 2;
    // The two parts must add up to the lookahead, or the imaginary part would not line up with the
    // delayed real part. With a lookahead of 1000 and an imagDelay of 100, the reverse block is
    // 900 samples, and a stagger of 0.5 offsets it by 450.
    reverseBlock = lookahead - imagDelay;

    for (auto& state : channelStates)
        state->configure (coefficients, lookahead, imagDelay, reverseBlock,
                          static_cast<int> (float (reverseBlock) * stagger));
}

void TrackRenderer::resetChannels()
{
    for (auto& state : channelStates)
        state->reset();

    shiftStage.reset();
}

// Applies the shift stage to the block, with at most one change of target inside it. The stamp of
// the last request taken tells a new request from one already applied.
void TrackRenderer::moveInTime (float* const* channels, int numChannels, int numSamples, std::int32_t blockStart)
{
    TimeShiftSlot::Request request;
    std::uint64_t stamp = 0;
    int done = 0;

    // A request due inside the block splits it there; one already due
    // applies from the block's start.
    if (shiftRequests.read (request, stamp) && stamp != takenShift)
    {
        // With a block start of 1000 and a request for position 1100, due is 100: in a block of
        // 256 samples, 100 run with the old target and 156 with the new one. A due of 256 or more
        // leaves the request untaken for a later block; a negative one means that its position has
        // passed.
        const auto due = timelineDistance (blockStart, request.position);

        if (due < numSamples)
        {
            if (due > 0)
            {
                shiftStage.process (channels, numChannels, due);
                done = due;
            }

            // The target changes only after the samples before it have been processed, and the
            // stamp is noted only here, so a request that is not yet due is looked at again in the
            // next block.
            shiftStage.setTarget (request.samples, request.inverted);
            takenShift = stamp;
        }
    }

    if (done == 0)
    {
        shiftStage.process (channels, numChannels, numSamples);
        return;
    }

    float* rest[maxChannels] = {};

    for (int c = 0; c < numChannels; ++c)
        rest[c] = channels[c] + done;

    shiftStage.process (rest, numChannels, numSamples - done);
}

void TrackRenderer::render (float* const* channels, int numChannels, int numSamples, std::int32_t blockStart,
                            const BlockSettings& settings)
{
    configureDelay (settings.lookaheadSamples);

    if (resetRequested.exchange (false, std::memory_order_acq_rel))
        resetChannels();

    numChannels = std::min (numChannels, maxChannels);

    // Turned on or off, the track starts over in its new place.
    if (settings.timeAlignment != aligningInTime)
    {
        aligningInTime = settings.timeAlignment;
        shiftStage.reset();
    }

    // A channel that joins (mono to stereo), or comes back after blocks
    // without it, starts with empty rings: what it held is from before.
    if (numChannels > 0)
    {
        for (int c = channelsInUse; c < numChannels; ++c)
        {
            channelStates[size_t (c)]->reset();
            shiftStage.clearHistory (c);
        }

        channelsInUse = numChannels;
    }

    if (aligningInTime && numChannels > 0)
        moveInTime (channels, numChannels, numSamples, blockStart);

    // With eight lanes, the capture runs chunk by chunk beside the render
    // chains; otherwise the whole block first.
    const auto design = captureDesign (settings.lowFrequencyFocus);
    const bool captureInChunks = numChannels > 0 && WideCaptureLanes::inUse();

    if (captureInChunks)
        for (int r = 0; r < 2 * numChannels; ++r)
            rings[size_t (r)].seek (blockStart);
    else if (numChannels > 0)
        capture (channels, numChannels, numSamples, blockStart, design);

    fadeLength = AnalysisTiming::crossfadeSamplesAt (sampleRate);
    fadeHalf = (fadeLength + 1) / 2;
    curve = 1.0f / static_cast<float> (2 * fadeHalf * fadeHalf);

    const auto gain = gainFromDecibels (settings.gainDecibels);
    const auto delayedOffset = timelineAdd (lookahead, -blockStart);

    for (int start = 0; start < numSamples;)
    {
        int end = numSamples;
        results.take (start, end, delayedOffset, targetAngle);

        if (!settings.enabled)
            targetAngle = 0.0f;

        targetCos = cosOf (targetAngle);
        targetSin = sinOf (targetAngle);

        Rotation rotations[maxChannels];

        for (int c = 0; c < numChannels; ++c)
        {
            const auto& state = *channelStates[size_t (c)];
            rotations[c].cc = cosOf (state.currentAngle);
            rotations[c].sc = sinOf (state.currentAngle);
            // The look-ahead samples of the sample before this segment, as
            // the rotation would have carried them (see rotateSamples).
            rotations[c].prevRe = state.delay.read (imagDelay - lookahead - 1);
            rotations[c].prevIm = state.imaginary.read (-1);
        }

        // The Hilbert path runs ahead one chunk at a time, both channels side
        // by side; the rotation then consumes its output sample by sample.
        for (int chunkStart = start; chunkStart < end; chunkStart += chunkLength)
        {
            const auto chunkEnd = std::min (end, chunkStart + chunkLength);
            runHilbertPath (channels, numChannels, chunkStart, chunkEnd, captureInChunks ? &design : nullptr);

            for (int c = 0; c < numChannels; ++c)
                renderChannel (*channelStates[size_t (c)], rotations[c], channels[c], imaginaryInput[c], chunkStart,
                               chunkEnd, gain);
        }

        start = end;
    }
}

// The low focus lowers the cutoff from 20000 to 800 Hz. This filter feeds the capture rings alone;
// the audio that is rendered does not pass through it.
OnePoleLowPass TrackRenderer::captureDesign (bool lowFocus) const
{
    return OnePoleLowPass::at (lowFocus ? 800.0 : 20000.0, sampleRate);
}

// Captures a whole block before any of it is rendered. Each channel is low-passed once and then
// run through its two chains, A and B, whose outputs go to separate rings: 0 and 1 for the first
// channel, 2 and 3 for the second.
void TrackRenderer::capture (const float* const* channels, int numChannels, int numSamples, std::int32_t blockStart,
                             const OnePoleLowPass& design)
{
    // Both capture chains of both channels in the four lanes of one
    // register: A0, B0, A1, B1. The pre-filter runs in double for both
    // channels in one register.
    auto& first = *channelStates[0];
    auto& second = *channelStates[1];
    const bool stereo = numChannels > 1;

    AllpassChain* chains[] = { &first.captureA, &first.captureB, stereo ? &second.captureA : nullptr,
                               stereo ? &second.captureB : nullptr };
    AllpassLanes lanes;
    lanes.gather (chains, 4);

    // Filter memory is loaded here and stored back after the last chunk, so the filter runs on
    // without a break between blocks.
    Lanes::Double2 previous{ first.preFilterOutput, stereo ? second.preFilterOutput : 0.0 };
    const auto preFilter = design; // a copy the ring writes cannot alias

    const float* x0 = channels[0];
    // In mono the second half of the register repeats the first channel merely to have valid
    // input; its results reach neither a ring nor the second channel's filter memory.
    const float* x1 = stereo ? channels[1] : channels[0];

    for (int r = 0; r < 2 * numChannels; ++r)
        rings[size_t (r)].seek (blockStart);

    alignas (16) float captured[chunkLength][4];

    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += chunkLength)
    {
        const auto count = std::min (numSamples - chunkStart, chunkLength);

        runAllpassLanes (
            lanes, count,
            [&] (int i)
            {
                const auto j = chunkStart + i;
                const auto y =
                    Lanes::narrow (preFilter.step (Lanes::widenLow (Lanes::pairAt (x0 + j, x1 + j)), previous));
                // Doubles each filtered channel for its two chains: a pair (a, b) becomes (a, a,
                // b, b), which matches the lane order A0, B0, A1, B1.
                return __builtin_shufflevector (y, y, 0, 0, 1, 1);
            },
            [&] (int i, Lanes::Float4 v) { Lanes::store (captured[i], v); });

        // Lanes are stored sample by sample but each ring takes one lane, so this writes a column
        // at a time. The rings were positioned once above, and the writes of successive chunks
        // simply follow on.
        for (int r = 0; r < 2 * numChannels; ++r)
            for (int i = 0; i < count; ++i)
                rings[size_t (r)].write (captured[i][r]);
    }

    lanes.scatter (chains, 4);
    first.preFilterOutput = previous[0];

    if (stereo)
        second.preFilterOutput = previous[1];
}

// Fills imaginaryInput for one chunk: the reverse filter writes reverseOutput, and the render
// chains turn that into the values renderChannel stores in the imaginary ring. Both buffers are
// indexed from the start of the chunk, not of the block. A design that is not null means the
// capture has yet to be done for these samples.
void TrackRenderer::runHilbertPath (const float* const* channels, int numChannels, int start, int end,
                                    const OnePoleLowPass* captureDesign)
{
    const auto count = end - start;
    ReverseFilter* filters[maxChannels];
    const float* input[maxChannels];
    float* output[maxChannels];

    for (int c = 0; c < numChannels; ++c)
    {
        filters[c] = &channelStates[size_t (c)]->reverse;
        input[c] = channels[c] + start;
        output[c] = reverseOutput[c];
    }

    // Channels whose passes fall on the same samples share the lanes; a
    // channel that joined later is out of step until the next reset.
    if (numChannels == 2 && filters[0]->inStepWith (*filters[1]))
        ReverseFilter::pushBlock (filters, 2, input, output, count);
    else
        for (int c = 0; c < numChannels; ++c)
            ReverseFilter::pushBlock (filters + c, 1, input + c, output + c, count);

    if (captureDesign != nullptr)
    {
        captureBesideRenderChains (channels, numChannels, start, count, *captureDesign);
        return;
    }

    // Gathered and scattered around each chunk, so the chains' state is back in the channel states
    // before the next chunk or a reset touches it.
    AllpassChain* chains[] = { &channelStates[0]->renderChain,
                               numChannels > 1 ? &channelStates[1]->renderChain : nullptr };
    AllpassLanes lanes;
    lanes.gather (chains, 2);

    runAllpassLanes (
        lanes, count, [&] (int i) { return Lanes::pairAt (reverseOutput[0] + i, reverseOutput[1] + i); },
        [&] (int i, Lanes::Float4 v)
        {
            imaginaryInput[0][i] = v[0];
            imaginaryInput[1][i] = v[1];
        });

    lanes.scatter (chains, 2);
}

// Runs up to four capture chains and two render chains together, six lanes in all, and so replaces
// both capture and the last part of runHilbertPath. It needs reverseOutput filled for this chunk
// and the input not yet rotated.
void TrackRenderer::captureBesideRenderChains (const float* const* channels, int numChannels, int start, int count,
                                               const OnePoleLowPass& design)
{
    auto& first = *channelStates[0];
    auto& second = *channelStates[1];
    const bool stereo = numChannels > 1;

    WideCaptureLanes::Chunk chunk;
    chunk.chains[0] = &first.captureA;
    chunk.chains[1] = &first.captureB;
    chunk.chains[2] = stereo ? &second.captureA : nullptr;
    chunk.chains[3] = stereo ? &second.captureB : nullptr;
    chunk.chains[4] = &first.renderChain;
    chunk.chains[5] = stereo ? &second.renderChain : nullptr;
    chunk.design = design;
    chunk.preFilterOutput[0] = &first.preFilterOutput;
    chunk.preFilterOutput[1] = stereo ? &second.preFilterOutput : nullptr;
    chunk.input[0] = channels[0] + start;
    chunk.input[1] = stereo ? channels[1] + start : nullptr;
    chunk.reverse[0] = reverseOutput[0];
    chunk.reverse[1] = reverseOutput[1];
    chunk.count = count;
    chunk.captured = captured;
    chunk.imaginary[0] = imaginaryInput[0];
    chunk.imaginary[1] = imaginaryInput[1];
    WideCaptureLanes::run (chunk);

    // render positioned the rings once for the block. The chunks cover it in order and without
    // gaps, so each write continues at the right place.
    for (int r = 0; r < 2 * numChannels; ++r)
        for (int i = 0; i < count; ++i)
            rings[size_t (r)].write (captured[i][r]);
}

void TrackRenderer::renderChannel (ChannelState& state, Rotation& rotation, float* samples,
                                   const float* imaginaryInputs, int start, int end, float gain)
{
    const auto L = lookahead;
    const auto D = imagDelay;
    const auto delayCapacity = state.delay.capacity();
    const auto imagCapacity = state.imaginary.capacity();

    // Once the rings hold written samples wherever the reads reach, slot
    // arithmetic replaces the checked reads; the first samples after a
    // reset take the checked way.
    const bool direct = (delayCapacity & (delayCapacity - 1)) == 0 && L <= delayCapacity && D - L < 0
                        && state.delay.reachesWrittenSlots (L) && state.imaginary.hasWrapped() && D <= imagCapacity;

    if (direct)
        rotateSamples<true> (state, rotation, samples, imaginaryInputs, start, end, gain);
    else
        rotateSamples<false> (state, rotation, samples, imaginaryInputs, start, end, gain);
}

template <bool Direct>
void TrackRenderer::rotateSamples (ChannelState& state, Rotation& rotation, float* samples,
                                   const float* imaginaryInputs, int start, int end, float gain)
{
    const auto L = lookahead;
    const auto D = imagDelay;
    const auto h = fadeHalf;
    const auto C = fadeLength;

    auto cc = rotation.cc;
    auto sc = rotation.sc;
    auto prevRe = rotation.prevRe;
    auto prevIm = rotation.prevIm;

    float* const delaySlots = state.delay.slots();
    const int delayMask = state.delay.capacity() - 1;
    int delayPos = state.delay.position();

    float* const imagSlots = state.imaginary.slots();
    const int imagCapacity = state.imaginary.capacity();
    const auto wrapImag = [imagCapacity] (int index)
    { return index < 0 ? index + imagCapacity : (index >= imagCapacity ? index - imagCapacity : index); };
    int imagPos = state.imaginary.position();
    int imagNow = wrapImag (imagPos - D);

    int i = start;

    // Steady (no crossfade, and none can start while the angle is the
    // target): a plain rotation, four samples at a time wherever no ring
    // wraps. The last sample takes the full way below, which leaves the
    // look-ahead samples for the next chunk.
    if constexpr (Direct)
    {
        if (!state.fading && double (state.currentAngle) == double (targetAngle) && L >= 4)
        {
            const auto delayCapacity = delayMask + 1;
            const auto cosine = double (cc);
            const auto sine = double (sc);
            const auto advance = [imagCapacity] (int index, int count)
            { return index + count >= imagCapacity ? index + count - imagCapacity : index + count; };

            while (i < end - 1)
            {
                const auto delayRead = (delayPos - L) & delayMask;

                if (i + 4 <= end - 1 && delayRead + 4 <= delayCapacity && delayPos + 4 <= delayCapacity
                    && imagNow + 4 <= imagCapacity && imagPos + 4 <= imagCapacity)
                {
                    using Lanes::Float4;
                    const auto re = Lanes::load<Float4> (delaySlots + delayRead);
                    const auto im = Lanes::load<Float4> (imagSlots + imagNow);
                    const auto x = Lanes::load<Float4> (samples + i);
                    const auto u = Lanes::load<Float4> (imaginaryInputs + (i - start));

                    // Two samples at a time in double, as the scalar rotation.
                    const auto low = Lanes::narrow (cosine * Lanes::widenLow (re) + sine * Lanes::widenLow (im));
                    const auto high = Lanes::narrow (cosine * Lanes::widenHigh (re) + sine * Lanes::widenHigh (im));
                    const auto rotated = __builtin_shufflevector (low, high, 0, 1, 4, 5);
                    Lanes::store (samples + i, rotated * gain);

                    Lanes::store (delaySlots + delayPos, x);
                    Lanes::store (imagSlots + imagPos, u);
                    delayPos = (delayPos + 4) & delayMask;
                    imagPos = advance (imagPos, 4);
                    imagNow = advance (imagNow, 4);
                    i += 4;
                }
                else
                {
                    const auto x = samples[i];
                    samples[i] = rotate (cc, sc, delaySlots[delayRead], imagSlots[imagNow]) * gain;
                    delaySlots[delayPos] = x;
                    imagSlots[imagPos] = imaginaryInputs[i - start];
                    delayPos = (delayPos + 1) & delayMask;
                    imagPos = advance (imagPos, 1);
                    imagNow = advance (imagNow, 1);
                    ++i;
                }
            }
        }
    }

    for (; i < end; ++i)
    {
        const auto x = samples[i];

        // A target that changes during a crossfade stops it where it is.
        if (!(double (state.toAngle) == double (targetAngle)))
            state.fading = false;

        if (state.fading)
        {
            const auto p = ++state.fadeElapsed;
            float g;

            if (p < h)
                g = static_cast<float> (static_cast<std::int64_t> (p) * p) * curve;
            else if (p < C)
                g = 1.0f - static_cast<float> (static_cast<std::int64_t> (C - p) * (C - p)) * curve;
            else
            {
                g = 1.0f;
                state.fading = false;
            }

            state.currentAngle = static_cast<float> ((1.0 - double (g)) * double (state.fromAngle)
                                                     + double (g) * double (state.toAngle));
            cc = cosOf (state.currentAngle);
            sc = sinOf (state.currentAngle);
        }

        // The look-ahead pair is the analytic sample D ahead of the output:
        // the delayed input there, and the imaginary part just computed, the
        // newest the imaginary ring will hold. Half a crossfade ahead, to
        // the sample where the crossfade's length is even; a sample short
        // of it where it is odd, for the imaginary part of that sample is
        // not made yet.
        float re, im, nextRe, nextIm;
        const auto u = imaginaryInputs[i - start];

        if constexpr (Direct)
        {
            re = delaySlots[(delayPos - L) & delayMask];
            im = imagSlots[imagNow];
            samples[i] = rotate (cc, sc, re, im) * gain;

            nextRe = delaySlots[(delayPos + D - L) & delayMask];
            nextIm = u;

            delaySlots[delayPos] = x;
            delayPos = (delayPos + 1) & delayMask;
            imagSlots[imagPos] = u;
            imagPos = imagPos + 1 == imagCapacity ? 0 : imagPos + 1;
            imagNow = imagNow + 1 == imagCapacity ? 0 : imagNow + 1;
        }
        else
        {
            re = state.delay.read (-L);
            im = state.imaginary.read (-D);
            samples[i] = rotate (cc, sc, re, im) * gain;

            nextRe = state.delay.read (D - L);
            nextIm = u;

            state.delay.write (x);
            state.imaginary.write (u);
        }

        // Wait for the old and the new rotation to cross half a crossfade
        // ahead, so the glide is centred where both give the same output.
        if (!state.fading && !(double (state.currentAngle) == double (targetAngle)))
        {
            const bool aboveBefore = rotate (cc, sc, prevRe, prevIm) > rotate (targetCos, targetSin, prevRe, prevIm);
            const bool aboveAfter = rotate (cc, sc, nextRe, nextIm) > rotate (targetCos, targetSin, nextRe, nextIm);

            if (aboveBefore != aboveAfter)
            {
                // Take the shorter way round the circle.
                auto from = state.currentAngle;

                if (double (from) - double (targetAngle) >= pi)
                    from = static_cast<float> (double (from) - twoPi);

                if (double (from) - double (targetAngle) < -pi)
                    from = static_cast<float> (double (from) + twoPi);

                state.fromAngle = from;
                state.toAngle = targetAngle;
                state.fading = true;
                state.fadeElapsed = 0;
            }
        }

        prevRe = nextRe;
        prevIm = nextIm;
    }

    if constexpr (Direct)
    {
        state.delay.advance (end - start);
        state.imaginary.advance (end - start);
    }

    rotation.cc = cc;
    rotation.sc = sc;
    rotation.prevRe = prevRe;
    rotation.prevIm = prevIm;
}
} // namespace Tavo
