/*
 * Keeps a table of the Hermitian product kernels this processor can run and sends each product to
 * one of them. The table is built on first use, and an atomic pointer into it marks the kernel in
 * use, at first the last entry. compute reads that pointer on every call, so choose affects only
 * products begun after it.
 */
#include "analysis/GramProduct.h"

#include "dsp/Lanes.h"

#include <atomic>
#include <cstring>

namespace Tavo
{
namespace GramKernels
{
    namespace baseline
    {
        void run (const std::complex<float>*, long, long, std::complex<float>*);
    } // namespace baseline
#if TAVO_X86_KERNELS
    namespace avx2
    {
        void run (const std::complex<float>*, long, long, std::complex<float>*);
    } // namespace avx2
    namespace avx512
    {
        void run (const std::complex<float>*, long, long, std::complex<float>*);
    } // namespace avx512
#endif
} // namespace GramKernels

namespace GramProduct
{
    namespace
    {
#if TAVO_X86_KERNELS
        // Both features must be present: a processor with AVX2 but no FMA stays on the baseline.
        bool runsAvx2()
        {
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
        }

        bool runsAvx512()
        {
            __builtin_cpu_init();
            return runsAvx2() && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
                   && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512bw");
        }
#endif

        const std::vector<Variant>& variants()
        {
            // Never changed once built, so pointers to its entries stay valid for inUse.
            static const std::vector<Variant> supported = []
            {
                std::vector<Variant> list{ { "baseline", GramKernels::baseline::run } };

#if TAVO_X86_KERNELS
                // Order matters, as inUse starts at the back: with AVX2 but not AVX512 the list is
                // baseline, avx2, and avx2 is used.
                if (runsAvx2())
                    list.push_back ({ "avx2", GramKernels::avx2::run });

                if (runsAvx512())
                    list.push_back ({ "avx512", GramKernels::avx512::run });
#endif

                return list;
            }();
            return supported;
        }

        std::atomic<const Variant*>& inUse()
        {
            static std::atomic<const Variant*> variant{ &variants().back() };
            return variant;
        }
    } // namespace

    std::vector<Variant> supportedVariants()
    {
        return variants();
    }

    const Variant& chosen()
    {
        return *inUse().load (std::memory_order_acquire);
    }

    bool choose (const char* name)
    {
        // An unmatched name leaves the current choice in place.
        for (const auto& variant : variants())
            if (std::strcmp (variant.name, name) == 0)
            {
                inUse().store (&variant, std::memory_order_release);
                return true;
            }

        return false;
    }

    void compute (const std::complex<float>* x, long rows, long columns, std::complex<float>* c)
    {
        // c needs room for rows * rows values, 9 for three tracks; the kernel clears it first, so
        // nothing accumulates between calls.
        chosen().run (x, rows, columns, c);
    }
} // namespace GramProduct
} // namespace Tavo
