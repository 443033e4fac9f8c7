// The iterations' pull sums, included once per instruction set by a source
// compiled for it, with TAVO_PULL_VARIANT naming the variant. Built without
// fused multiply-adds: every variant rounds as the scalar arithmetic does.
#ifndef TAVO_PULL_VARIANT
#error "define TAVO_PULL_VARIANT before including this file"
#endif

#include "master/GramProduct.h"

#include <cmath>

namespace Tavo::GramKernels::TAVO_PULL_VARIANT
{
void sumPulls (const GramProduct::PullLanes& p)
{
    constexpr int lanes = GramProduct::PullLanes::width;
    long row[lanes];
    double vRe[lanes], vIm[lanes], pull[lanes];
    float tRe[lanes], tIm[lanes];

    for (int l = 0; l < lanes; ++l)
    {
        // Lanes beyond `count` repeat the first and are not written back.
        const auto from = l < p.count ? l : 0;
        row[l] = p.vRows[from];
        vRe[l] = p.conjV[from].real();
        vIm[l] = p.conjV[from].imag();
        tRe[l] = p.turn[from].real();
        tIm[l] = p.turn[from].imag();
        pull[l] = p.pull[from];
    }

    for (int x = 0; x < p.xCount; ++x)
    {
        const auto* column = p.c + long (p.xRows[x]) * p.size; // c(V, X) for every V
        const double pRe = p.xPhasors[x].real(), pIm = p.xPhasors[x].imag();

        for (int l = 0; l < lanes; ++l)
        {
            // part = (c(V, X) * phasor(X)) * conj(phasor(V)), each product
            // formed in double and rounded to float.
            const double cRe = column[row[l]].real(), cIm = column[row[l]].imag();
            const double pulledRe = static_cast<float> (cRe * pRe - cIm * pIm);
            const double pulledIm = static_cast<float> (cRe * pIm + cIm * pRe);
            const auto partRe = static_cast<float> (pulledRe * vRe[l] - pulledIm * vIm[l]);
            const auto partIm = static_cast<float> (pulledRe * vIm[l] + pulledIm * vRe[l]);
            tRe[l] = static_cast<float> (double (tRe[l]) + double (partRe));
            tIm[l] = static_cast<float> (double (tIm[l]) + double (partIm));
            pull[l] += std::abs (double (partRe)) + std::abs (double (partIm));
        }
    }

    for (int l = 0; l < p.count; ++l)
    {
        p.turn[l] = { tRe[l], tIm[l] };
        p.pull[l] = pull[l];
    }
}
} // namespace Tavo::GramKernels::TAVO_PULL_VARIANT
