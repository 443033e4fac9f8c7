#include "dsp/WideCaptureLanes.h"

#include <atomic>
#include <immintrin.h>

namespace Tavo
{
namespace
{
    constexpr int lanes = 8;
    constexpr int chainsInUse = 6;

    // -1 until use() chooses: the lanes are used wherever the processor
    // has AVX. Constant-initialised, so it holds before any static
    // constructor runs.
    std::atomic<int> wideChoice{ -1 };
} // namespace

// The operations of AllpassChain::process, eight lanes at a time; no fused
// multiply-add (the target adds AVX only, and the engine is built without
// contraction).
template <int Sections>
__attribute__ ((target ("avx"))) void WideCaptureLanes::runSections (const Chunk& chunk, int sections)
{
    const int n = Sections > 0 ? Sections : sections;
    alignas (32) float gathered[AllpassChain::maxSections][2][lanes]{};
    alignas (32) float firstInputs[lanes]{};

    for (int k = 0; k < chainsInUse; ++k)
        if (const auto* chain = chunk.chains[k])
        {
            for (int s = 0; s < n; ++s)
            {
                gathered[s][0][k] = chain->coefficient[size_t (s)];
                gathered[s][1][k] = chain->previousOutput[size_t (s)];
            }
            firstInputs[k] = chain->previousInput[0];
        }

    __m256 c[AllpassChain::maxSections]{};
    __m256 y1[AllpassChain::maxSections]{};

#pragma GCC unroll 16
    for (int s = 0; s < n; ++s)
    {
        c[s] = _mm256_load_ps (gathered[s][0]);
        y1[s] = _mm256_load_ps (gathered[s][1]);
    }

    __m256 x1 = _mm256_load_ps (firstInputs);

    const bool stereo = chunk.preFilterOutput[1] != nullptr;
    const float* in0 = chunk.input[0];
    const float* in1 = stereo ? chunk.input[1] : chunk.input[0];
    const float* rev0 = chunk.reverse[0];
    const float* rev1 = stereo ? chunk.reverse[1] : chunk.reverse[0];

    // The first-order pre-filter of both channels in double, as the
    // formula processor runs this shape.
    const auto b0 = _mm_set1_pd (chunk.design.b0);
    const auto a1 = _mm_set1_pd (chunk.design.a1);
    const auto g = _mm_set1_pd (chunk.design.normaliser);
    auto previous = _mm_setr_pd (*chunk.preFilterOutput[0], stereo ? *chunk.preFilterOutput[1] : 0.0);

    for (int i = 0; i < chunk.count; ++i)
    {
        const auto x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (in0 + i), _mm_load_ss (in1 + i)));
        auto sum = _mm_add_pd (_mm_setzero_pd(), _mm_mul_pd (b0, x));
        sum = _mm_sub_pd (sum, _mm_mul_pd (a1, previous));
        previous = _mm_mul_pd (g, sum);
        const auto filtered = _mm_cvtpd_ps (previous);
        const auto captureInput = _mm_unpacklo_ps (filtered, filtered);
        const auto renderInput = _mm_unpacklo_ps (_mm_load_ss (rev0 + i), _mm_load_ss (rev1 + i));

        __m256 v = _mm256_insertf128_ps (_mm256_castps128_ps256 (captureInput), renderInput, 1);
        __m256 previousInput = x1;
        x1 = v;

#pragma GCC unroll 16
        for (int s = 0; s < n; ++s)
        {
            __m256 y = _mm256_sub_ps (v, y1[s]);
            y = _mm256_mul_ps (y, c[s]);
            y = _mm256_add_ps (y, previousInput);
            previousInput = y1[s];
            y1[s] = y;
            v = y;
        }

        _mm_store_ps (chunk.captured[i], _mm256_castps256_ps128 (v));
        const auto rendered = _mm256_extractf128_ps (v, 1);
        _mm_store_ss (chunk.imaginary[0] + i, rendered);

        if (stereo)
            _mm_store_ss (chunk.imaginary[1] + i, _mm_shuffle_ps (rendered, rendered, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    alignas (32) float outputs[AllpassChain::maxSections][lanes];
    alignas (32) float inputs[lanes];

    for (int s = 0; s < n; ++s)
        _mm256_store_ps (outputs[s], y1[s]);

    _mm256_store_ps (inputs, x1);

    // x1 of section s > 0 is y1 of section s - 1: the value that passed
    // between them one sample ago.
    for (int k = 0; k < chainsInUse; ++k)
        if (auto* chain = chunk.chains[k])
            for (int s = 0; s < n; ++s)
            {
                chain->previousOutput[size_t (s)] = outputs[s][k];
                chain->previousInput[size_t (s)] = s == 0 ? inputs[k] : outputs[s - 1][k];
            }

    alignas (16) double filtered[2];
    _mm_store_pd (filtered, previous);
    *chunk.preFilterOutput[0] = filtered[0];

    if (stereo)
        *chunk.preFilterOutput[1] = filtered[1];
}

bool WideCaptureLanes::available()
{
    // The runtime fills in the processor's features before any constructor
    // runs; reading them is one load, with no first-time guard.
    return __builtin_cpu_supports ("avx") != 0;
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
}
} // namespace Tavo
