#pragma once

#include <complex>
#include <vector>

namespace Tavo
{
/** The analysis's hot loops: the Hermitian product C = X X^H, X being
    `rows` tracks by `columns` samples (row-major: each track's samples
    together) and C rows by rows (column-major, both triangles filled), and
    the iterations' pull sums. Both are built for several instruction sets;
    the widest this processor runs is chosen at start-up. Only raw pointers
    cross into a variant, so each keeps its own copy of the matrix code. */
namespace GramProduct
{
    using Kernel = void (*) (const std::complex<float>* x, long rows, long columns, std::complex<float>* c);

    /** One step of the iterations for several tracks V of different groups
        at once: over the tracks X that pull other groups, in order, adds
        part = (c(V, X) phasor(X)) conj(phasor(V)) to V's group turn and
        |Re part| + |Im part| to its pull, each product formed in double and
        rounded to float, exactly as one track at a time would. */
    struct PullLanes
    {
        static constexpr int width = 8;

        const std::complex<float>* c = nullptr; // the correlations, size by size, column-major
        long size = 0;
        const int* xRows = nullptr;
        const std::complex<float>* xPhasors = nullptr;
        int xCount = 0;
        int count = 0; // tracks V, 1..width
        const int* vRows = nullptr;
        const std::complex<float>* conjV = nullptr;
        std::complex<float>* turn = nullptr; // in and out, one per V
        double* pull = nullptr;              // in and out, one per V
    };

    using PullKernel = void (*) (const PullLanes&);

    struct Variant
    {
        const char* name; // "baseline", "avx2", "avx512"
        Kernel run;
        PullKernel sumPulls;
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

    /** The iterations' pull sums with the chosen variant. */
    void sumPulls (const PullLanes& lanes);
} // namespace GramProduct
} // namespace Tavo
