#pragma once

#include "dsp/AllpassChain.h"
#include "dsp/Lanes.h"

namespace Tavo
{
/** AllpassChains with the same number of sections, run side by side in the
    lanes of one vector V: lane k belongs to chain k. Every lane performs its
    chain's recurrence (allpassCascade), so the results are the same bits as
    the chain's own process().

    Audio thread: gather() before a run, scatter() after it; idle lanes
    compute on zeros and are never written back. */
template <typename V>
struct ChainLanes
{
    static constexpr int maxLanes = Lanes::widthOf<V>;

    /** Loads lane k from chains[k] (null: an idle lane). All chains must
        have the same number of sections. */
    void gather (AllpassChain* const* chains, int numLanes)
    {
        sections = 0;

        for (int k = 0; k < numLanes; ++k)
            if (chains[k] != nullptr)
                sections = chains[k]->numSections;

        for (int s = 0; s < sections; ++s)
        {
            coefficient[s] = V{};
            previousOutput[s] = V{};
        }

        firstInput = V{};

        for (int k = 0; k < numLanes && k < maxLanes; ++k)
            if (const auto* chain = chains[k])
            {
                for (int s = 0; s < sections; ++s)
                {
                    coefficient[s][k] = chain->coefficient[size_t (s)];
                    previousOutput[s][k] = chain->previousOutput[size_t (s)];
                }

                firstInput[k] = chain->firstInput;
            }
    }

    /** Zero state in every lane, keeping the coefficients. */
    void clearState()
    {
        for (int s = 0; s < sections; ++s)
            previousOutput[s] = V{};

        firstInput = V{};
    }

    /** Writes each lane's state back into chains[k] (null: skipped). */
    void scatter (AllpassChain* const* chains, int numLanes) const
    {
        for (int k = 0; k < numLanes && k < maxLanes; ++k)
            if (auto* chain = chains[k])
            {
                for (int s = 0; s < sections; ++s)
                    chain->previousOutput[size_t (s)] = previousOutput[s][k];

                chain->firstInput = firstInput[k];
            }
    }

    int sections = 0;
    V coefficient[AllpassChain::maxSections];
    V previousOutput[AllpassChain::maxSections];
    V firstInput;
};

/** Up to four chains in the lanes of one 128-bit vector. */
using AllpassLanes = ChainLanes<Lanes::Float4>;

namespace LanesDetail
{
    template <int Sections, typename V, typename Source, typename Sink>
    [[gnu::always_inline]] inline void run (ChainLanes<V>& lanes, int numSamples, Source&& source, Sink&& sink)
    {
        const int n = Sections > 0 ? Sections : lanes.sections;
        V c[AllpassChain::maxSections]{};
        V y1[AllpassChain::maxSections]{};

#pragma GCC unroll 16
        for (int s = 0; s < n; ++s)
        {
            c[s] = lanes.coefficient[s];
            y1[s] = lanes.previousOutput[s];
        }

        V x1 = lanes.firstInput;

        for (int i = 0; i < numSamples; ++i)
            sink (i, allpassCascade<Sections> (source (i), c, y1, x1, n));

#pragma GCC unroll 16
        for (int s = 0; s < n; ++s)
            lanes.previousOutput[s] = y1[s];

        lanes.firstInput = x1;
    }
} // namespace LanesDetail

/** Runs numSamples samples through the lanes: source(i) gives the input
    vector of sample i, sink(i, v) takes its output. The section counts of
    the Hilbert tables get loops unrolled into registers. */
template <typename V, typename Source, typename Sink>
[[gnu::always_inline]] inline void runAllpassLanes (ChainLanes<V>& lanes, int numSamples, Source&& source, Sink&& sink)
{
    switch (lanes.sections)
    {
        case 8:
            LanesDetail::run<8> (lanes, numSamples, source, sink);
            break;
        case 9:
            LanesDetail::run<9> (lanes, numSamples, source, sink);
            break;
        case 10:
            LanesDetail::run<10> (lanes, numSamples, source, sink);
            break;
        default:
            LanesDetail::run<0> (lanes, numSamples, source, sink);
            break;
    }
}
} // namespace Tavo
