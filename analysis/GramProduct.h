#pragma once

#include <complex>
#include <vector>

namespace Tavo
{
/** The analysis's hot loops: the Hermitian product C = X X^H, X being
    `rows` tracks by `columns` samples (row-major: each track's samples
    together) and C rows by rows (column-major, both triangles filled), built
    for several instruction sets; the widest this processor runs is chosen at start-up. Only raw pointers
    cross into a variant, so each keeps its own copy of the matrix code. */
namespace GramProduct
{
    using Kernel = void (*) (const std::complex<float>* x, long rows, long columns, std::complex<float>* c);

    struct Variant
    {
        const char* name; // "baseline", "avx2", "avx512"
        Kernel run;
    };

    /** Every variant this processor can run, the baseline first. */
    std::vector<Variant> supportedVariants();

    /** The variant the analysis uses: the last of supportedVariants(). */
    const Variant& chosen();

    /** Makes the analysis use the named supported variant (benchmarks and
        tests compare them); false for a name it cannot run. Not while an
        analysis runs. */
    bool choose (const char* name);

    /** C = X X^H with the chosen variant. */
    void compute (const std::complex<float>* x, long rows, long columns, std::complex<float>* c);
} // namespace GramProduct
} // namespace Tavo
