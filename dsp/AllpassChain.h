#pragma once

#include "dsp/Lanes.h"

#include <array>
#include <cstddef>
#include <vector>

namespace Tavo
{
template <typename V>
struct ChainLanes;

/** The recurrence of every all-pass cascade in the engine, over any lane type
    (a float, or a vector with one chain per lane): one sample v through `n`
    sections (Sections when it is not 0, so loops unroll into registers), each
    y = (v - y1) * c + x1 with every step rounded in this order, so every
    width gives the same bits. x1 of section s > 0 is always y1 of section
    s - 1 (the value that passed between them one sample ago), so only the
    first section keeps its own. */
template <int Sections, typename V>
[[gnu::always_inline]] inline V allpassCascade (V v, const V* c, V* y1, V& firstInput, int n)
{
    if constexpr (Sections > 0)
        n = Sections;

    V previousInput = firstInput;
    firstInput = v;

#pragma GCC unroll 16
    for (int s = 0; s < n; ++s)
    {
        V y = v - y1[s];
        y = y * c[s];
        y = y + previousInput;
        previousInput = y1[s];
        y1[s] = y;
        v = y;
    }

    return v;
}

/** A cascade of up to 16 first-order all-pass sections, each
    H(z) = (c + z^-1) / (1 + c z^-1), in single precision.

    Loaded at configuration time (message thread, or the audio thread when a
    channel state is reconfigured); process() and clear() run on the audio
    thread and never allocate.
*/
class AllpassChain
{
public:
    static constexpr int maxSections = 16;

    AllpassChain() = default;

    /** Installs the section coefficients and zeroes the state. Lists longer
        than maxSections are a programming error; the surplus is ignored.
    */
    void load (const std::vector<float>& coefficients);

    /** Zeroes the state of every section, keeping the coefficients. */
    void clear();

    /** Filters one sample through all sections in order. */
    float process (float input);

    int getNumSections() const { return numSections; }

private:
    template <typename V>
    friend struct ChainLanes;

    int numSections = 0;
    std::array<float, maxSections> coefficient{};
    std::array<float, maxSections> previousOutput{}; // y1 of each section
    float firstInput = 0.0f;                         // x1 of section 0
};

} // namespace Tavo
