#pragma once

#include <cstring>

// The x86 kernels (AVX, AVX-512) are built, and chosen at run time, on
// x86-64 unless the build asks for the generic path alone.
#if defined(__x86_64__) && !defined(TAVO_GENERIC_DSP)
#define TAVO_X86_KERNELS 1
#include <immintrin.h>
#else
#define TAVO_X86_KERNELS 0
#endif

/** Lane types for the filters: each recurrence is written once over a lane
    type (a plain float or double, or a vector of them, one channel or chain
    per lane). */
namespace Tavo::Lanes
{
// The compiler's vector extension: + - * act lane by lane, each rounded as
// the scalar operation is, in whatever instructions the target has (SSE on
// x86-64, NEON on Arm, plain code elsewhere). The engine is built without
// floating-point contraction, so no width fuses a multiply and an add.
using Float4 = float __attribute__ ((vector_size (16)));
using Float8 = float __attribute__ ((vector_size (32)));
using Float16 = float __attribute__ ((vector_size (64)));
using Double2 = double __attribute__ ((vector_size (16)));

template <typename V>
constexpr int widthOf = int (sizeof (V) / sizeof (float));

template <typename V>
[[gnu::always_inline]] inline V load (const float* source)
{
    V v;
    std::memcpy (&v, source, sizeof v);
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void store (float* destination, V v)
{
    std::memcpy (destination, &v, sizeof v);
}

// pairAt, widenLow and narrow take on x86 the single instructions that the
// compiler does not find for their generic form (it would convert and
// shuffle lane by lane); the results are the same.

/** Lanes 0 and 1 loaded from a and b, the others zero: one channel per
    lane, as the filters' inputs come. */
[[gnu::always_inline]] inline Float4 pairAt (const float* a, const float* b)
{
#if TAVO_X86_KERNELS
    return Float4 (_mm_unpacklo_ps (_mm_load_ss (a), _mm_load_ss (b)));
#else
    return Float4{ *a, *b, 0.0f, 0.0f };
#endif
}

/** Lanes 0 and 1 of v, in double. */
[[gnu::always_inline]] inline Double2 widenLow (Float4 v)
{
#if TAVO_X86_KERNELS
    return Double2 (_mm_cvtps_pd (__m128 (v)));
#else
    return Double2{ v[0], v[1] };
#endif
}

/** Lanes 2 and 3 of v, in double. */
[[gnu::always_inline]] inline Double2 widenHigh (Float4 v)
{
    return widenLow (__builtin_shufflevector (v, v, 2, 3, 2, 3));
}

/** v rounded to float in lanes 0 and 1, the others zero. */
[[gnu::always_inline]] inline Float4 narrow (Double2 v)
{
#if TAVO_X86_KERNELS
    return Float4 (_mm_cvtpd_ps (__m128d (v)));
#else
    return Float4{ float (v[0]), float (v[1]), 0.0f, 0.0f };
#endif
}

/** Every lane set to x. */
template <typename V, typename Scalar>
[[gnu::always_inline]] inline V splat (Scalar x)
{
    return V{} + x;
}
} // namespace Tavo::Lanes
