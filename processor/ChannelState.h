#pragma once

#include "dsp/AllpassChain.h"
#include "dsp/HilbertCoefficients.h"
#include "dsp/ReverseFilter.h"
#include "dsp/SampleRing.h"

#include <cstdint>

namespace Tavo
{
/** Everything one audio channel of a processor keeps between samples: the
    delay line, the capture chains, the Hilbert path and the crossfade.
    Created at prepare time with room for the longest lookahead; the audio
    thread reconfigures and resets it without allocating. */
struct ChannelState
{
    /** Room for lookaheads up to maxLookahead samples; only what the
        lookahead in use reaches takes memory. */
    ChannelState (int maxLookahead, int imagDelayCapacity);

    /** The delay ring's capacity for a lookahead: the power of two above it,
        so the ring is indexed by a mask. */
    static int delayCapacityFor (int lookahead);

    /** Loads the coefficients and sizes the delay and the Hilbert path for
        the lookahead, then resets. */
    void configure (const HilbertCoefficients& coefficients, int lookahead, int imagDelay, int reverseBlock,
                    int startOffset);

    /** Empty rings and filters, angle 0, no crossfade. */
    void reset();

    SampleRing delay;
    double preFilterOutput = 0.0; // y[n-1] of the capture's pre-filter
    AllpassChain captureA;
    AllpassChain captureB;
    AllpassChain renderChain;
    ReverseFilter reverse;
    SampleRing imaginary;

    float currentAngle = 0.0f;
    float fromAngle = 0.0f;
    float toAngle = 0.0f;
    bool fading = false;
    // Output samples since the crossfade's first, counted rather than read off
    // the timeline: a host holding its play head still repeats the positions.
    std::int32_t fadeElapsed = 0;
};
} // namespace Tavo
