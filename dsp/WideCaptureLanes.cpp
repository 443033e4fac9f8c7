#include "dsp/WideCaptureLanes.h"

#include "dsp/AllpassLanes.h"

#include <atomic>
#include <cstring>

namespace Tavo
{
namespace
{
    constexpr int chainsInUse = 6;

    // -1 until use() chooses: the lanes are used wherever the processor
    // has AVX. Constant-initialised, so it holds before any static
    // constructor runs.
    std::atomic<int> wideChoice{ -1 };
} // namespace

#if TAVO_X86_KERNELS
// Six chains in the lanes of one 256-bit vector, compiled for AVX; no fused
// multiply-add (the target adds AVX only, and the engine is built without
// contraction).
template <int Sections>
__attribute__ ((target ("avx"))) void WideCaptureLanes::runSections (const Chunk& chunk, int sections)
{
    using Lanes::Double2;
    using Lanes::Float8;

    ChainLanes<Float8> chains;
    chains.gather (chunk.chains, chainsInUse);

    const bool stereo = chunk.preFilterOutput[1] != nullptr;
    const float* in0 = chunk.input[0];
    const float* in1 = stereo ? chunk.input[1] : chunk.input[0];
    const float* rev0 = chunk.reverse[0];
    const float* rev1 = stereo ? chunk.reverse[1] : chunk.reverse[0];

    // The pre-filter of both channels in double, one channel per lane.
    Double2 previous{ *chunk.preFilterOutput[0], stereo ? *chunk.preFilterOutput[1] : 0.0 };

    // A copy the stores below cannot alias, so it stays in registers.
    const auto design = chunk.design;

    // Lambdas are not compiled for AVX themselves: inlined, they are.
    LanesDetail::run<Sections> (
        chains, chunk.count,
        [&](int i) __attribute__ ((always_inline)) {
            const auto filtered =
                Lanes::narrow (design.step (Lanes::widenLow (Lanes::pairAt (in0 + i, in1 + i)), previous));
            const auto capture = __builtin_shufflevector (filtered, filtered, 0, 0, 1, 1);
            const auto render = Lanes::pairAt (rev0 + i, rev1 + i);
            return __builtin_shufflevector (capture, render, 0, 1, 2, 3, 4, 5, 6, 7);
        },
        [&](int i, Float8 v) __attribute__ ((always_inline)) {
            std::memcpy (chunk.captured[i], &v, sizeof chunk.captured[i]); // lanes 0-3: A0, B0, A1, B1
            chunk.imaginary[0][i] = v[4];

            if (stereo)
                chunk.imaginary[1][i] = v[5];
        });

    chains.scatter (chunk.chains, chainsInUse);
    *chunk.preFilterOutput[0] = previous[0];

    if (stereo)
        *chunk.preFilterOutput[1] = previous[1];
}
#endif

bool WideCaptureLanes::available()
{
#if TAVO_X86_KERNELS
    // The runtime fills in the processor's features before any constructor
    // runs; reading them is one load, with no first-time guard.
    return __builtin_cpu_supports ("avx") != 0;
#else
    return false;
#endif
}

bool WideCaptureLanes::inUse()
{
    const auto choice = wideChoice.load (std::memory_order_relaxed);
    return choice < 0 ? available() : choice == 1;
}

void WideCaptureLanes::use (bool wide)
{
    wideChoice.store (wide && available() ? 1 : 0, std::memory_order_relaxed);
}

void WideCaptureLanes::run (const Chunk& chunk)
{
#if TAVO_X86_KERNELS
    const auto sections = chunk.chains[0]->getNumSections();

    switch (sections)
    {
        case 8:
            runSections<8> (chunk, sections);
            break;
        case 9:
            runSections<9> (chunk, sections);
            break;
        case 10:
            runSections<10> (chunk, sections);
            break;
        default:
            runSections<0> (chunk, sections);
            break;
    }
#else
    (void) chunk; // never called where available() is false
#endif
}
} // namespace Tavo
