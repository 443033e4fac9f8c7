#pragma once

#include "dsp/AllpassChain.h"
#include "dsp/OnePoleLowPass.h"

namespace Tavo
{
/** The capture chains (A and B of both channels) and the render chains of
    both channels, run side by side in the eight lanes of one AVX register:
    six recursions in one pass instead of two passes of four and two. Each
    lane runs its chain's recurrence, so the samples are the same bits as the
    four-lane and scalar paths give. Only on x86-64 with AVX.

    Audio thread; never allocates. */
struct WideCaptureLanes
{
    /** True when this processor runs AVX (checked at start-up). */
    static bool available();

    /** True when the audio path takes these lanes: where available, unless
        use (false) chose the narrower lanes (benchmarks and tests compare
        the two). */
    static bool inUse();
    static void use (bool wide);

    struct Chunk
    {
        // A0, B0, A1, B1 (the capture chains) and R0, R1 (the render
        // chains); the second channel's are null for mono.
        AllpassChain* chains[6]{};
        OnePoleLowPass design;
        double* preFilterOutput[2]{}; // y[n-1] of each channel's pre-filter; [1] null for mono
        const float* input[2]{};      // the block's input per channel
        const float* reverse[2]{};    // the reverse filter's output per channel
        int count = 0;

        float (*captured)[4] = nullptr; // out: A0, B0, A1, B1 of every sample
        float* imaginary[2]{};          // out: the render chains' output per channel
    };

    /** Runs one chunk; only where available(). */
    static void run (const Chunk& chunk);

private:
    template <int Sections>
    static void runSections (const Chunk& chunk, int sections);
};
} // namespace Tavo
