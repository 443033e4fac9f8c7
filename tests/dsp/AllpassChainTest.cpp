/*
 * Tests a chain of first-order allpass sections one sample at a time, comparing outputs exactly
 * rather than within a tolerance. A chain takes its coefficients through load, then returns one
 * output per input from process, carrying state from call to call. The tests therefore cover both
 * the arithmetic and the forgetting of that state.
 */
#include "dsp/AllpassChain.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace Tavo
{
namespace
{

    // Does not clear the chain first, so state left from earlier input shows up in the result;
    // ClearAndLoadForgetThePast relies on this.
    std::vector<float> impulseResponse (AllpassChain& chain, int length)
    {
        std::vector<float> response;

        for (int n = 0; n < length; ++n)
            response.push_back (chain.process (n == 0 ? 1.0f : 0.0f));

        return response;
    }

    TEST (AllpassChainTest, EmptyChainPassesInputUnchanged)
    {
        AllpassChain chain;
        chain.load ({});

        for (float sample : Testing::Signals::whiteNoise (64, 1))
            EXPECT_EQ (chain.process (sample), sample);
    }

    TEST (AllpassChainTest, ZeroCoefficientSectionIsOneSampleDelay)
    {
        AllpassChain chain;
        // With c = 0 the section (c + z^-1) / (1 + c z^-1) reduces to z^-1.
        chain.load ({ 0.0f });

        float previous = 0.0f;

        for (float sample : Testing::Signals::whiteNoise (64, 2))
        {
            EXPECT_EQ (chain.process (sample), previous);
            previous = sample;
        }
    }

    TEST (AllpassChainTest, SectionHasAllpassImpulseResponse)
    {
        // (c + z^-1) / (1 + c z^-1) has h[0] = c and h[n] = (1 - c^2) (-c)^(n-1);
        // with c = 0.5 every value is exact in single precision.
        AllpassChain chain;
        chain.load ({ 0.5f });

        // h[1] is 1 - 0.25 = 0.75, and each later value is the one before times -0.5.
        const std::vector<float> expected{ 0.5f, 0.75f, -0.375f, 0.1875f, -0.09375f };
        EXPECT_EQ (impulseResponse (chain, (int) expected.size()), expected);
    }

    TEST (AllpassChainTest, ClearAndLoadForgetThePast)
    {
        const std::vector<float> coefficients{ -0.9f, -0.4f, 0.2f, 0.7f };

        AllpassChain fresh;
        fresh.load (coefficients);
        const auto expected = impulseResponse (fresh, 32);

        AllpassChain used;
        used.load (coefficients);

        for (float sample : Testing::Signals::whiteNoise (100, 3))
            used.process (sample);

        used.clear();
        EXPECT_EQ (impulseResponse (used, 32), expected);

        for (float sample : Testing::Signals::whiteNoise (100, 4))
            used.process (sample);

        // The coefficients are the same as before, so load has to reset the state even when
        // nothing else changes.
        used.load (coefficients);
        EXPECT_EQ (impulseResponse (used, 32), expected);
    }

} // namespace
} // namespace Tavo
