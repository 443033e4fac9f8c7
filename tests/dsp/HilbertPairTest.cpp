#include "dsp/AllpassChain.h"
#include "dsp/HilbertCoefficients.h"
#include "dsp/ReverseFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace Tavo
{
namespace
{

    constexpr double pi = 3.14159265358979323846;
    constexpr double degreesPerRadian = 180.0 / pi;

    /** Drives a chain with cos (omega n) and returns its complex gain, fitted over
        whole cycles once the slowest section has settled.
    */
    std::complex<double> measureChain (const std::vector<float>& coefficients, int cycles, int window)
    {
        AllpassChain chain;
        chain.load (coefficients);

        const double omega = 2.0 * pi * cycles / window;
        std::complex<double> sum;

        for (int n = 0; n < 2 * window; ++n)
        {
            const float y = chain.process ((float) std::cos (omega * n));

            if (n >= window)
                sum += (double) y * std::polar (1.0, -omega * n);
        }

        return sum * (2.0 / window);
    }

    //==============================================================================
    TEST (HilbertCoefficientsTest, SectionCountFollowsSampleRate)
    {
        struct Case
        {
            float sampleRate;
            std::size_t sections;
        };

        // One object throughout, so each computation must replace the previous one.
        HilbertCoefficients coefficients;

        for (const auto& c : { Case{ 192000.0f, 10 }, Case{ 44100.0f, 8 }, Case{ 59999.0f, 8 }, Case{ 60000.0f, 9 },
                               Case{ 96000.0f, 9 }, Case{ 119999.0f, 9 }, Case{ 120000.0f, 10 }, Case{ 48000.0f, 8 } })
        {
            SCOPED_TRACE (c.sampleRate);
            coefficients.compute (c.sampleRate);
            EXPECT_EQ (coefficients.getSetA().size(), c.sections);
            EXPECT_EQ (coefficients.getSetB().size(), c.sections);
        }
    }

    TEST (HilbertCoefficientsTest, LowRateSetAStartsAndEndsWithKnownValues)
    {
        HilbertCoefficients coefficients;
        coefficients.compute (44100.0f);

        EXPECT_FLOAT_EQ (coefficients.getSetA().front(), -0.99865425f);
        EXPECT_FLOAT_EQ (coefficients.getSetA().back(), 0.60729069f);
    }

    TEST (HilbertCoefficientsTest, SetBLeadsSetAByQuarterPeriodAcrossBand)
    {
        // A window of 2^16 samples settles even the slowest section at 192 kHz
        // (pole radius 0.99967) to below 1e-9, twice that at the highest
        // rates, and the test frequencies are snapped to whole cycles in the
        // window so the fit has no leakage. The designs keep the quarter
        // period from 30 Hz to 18 kHz; at the lowest rates the band ends at
        // 0.4 of the rate, and at the highest, whose sections are those of
        // 192 kHz, it starts an octave up, at 60 Hz.
        constexpr int frequencies = 16;

        for (float sampleRate :
             { 8000.0f, 11025.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f, 352800.0f, 384000.0f })
        {
            const int window = sampleRate > 200000.0f ? 1 << 17 : 1 << 16;
            const double top = std::min (18000.0, 0.4 * double (sampleRate));
            const double bottom = sampleRate > 200000.0f ? 60.0 : 30.0;
            HilbertCoefficients coefficients;
            coefficients.compute (sampleRate);

            for (int i = 0; i < frequencies; ++i)
            {
                const double hz = bottom * std::pow (top / bottom, i / (frequencies - 1.0));
                const int cycles = (int) std::lround (hz * window / sampleRate);
                SCOPED_TRACE (::testing::Message()
                              << sampleRate << " Hz rate, " << cycles * sampleRate / window << " Hz");

                const auto a = measureChain (coefficients.getSetA(), cycles, window);
                const auto b = measureChain (coefficients.getSetB(), cycles, window);

                EXPECT_NEAR (std::abs (a), 1.0, 1.0e-4);
                EXPECT_NEAR (std::abs (b), 1.0, 1.0e-4);
                EXPECT_NEAR (std::arg (b / a) * degreesPerRadian, 90.0, 1.5);
            }
        }
    }

    //==============================================================================
    /** The Hilbert path: set A run backwards in blocks of N, then set B forwards.
        Against an ideal transform of the input (each component advanced by 90
        degrees) delayed by exactly N samples.
    */
    struct HilbertPath
    {
        HilbertPath (float sampleRate, int blockLength)
        {
            coefficients.compute (sampleRate);
            reverse.loadChain (coefficients.getSetA());
            reverse.configure (blockLength / 3, blockLength);
            forward.load (coefficients.getSetB());
        }

        float process (float x) { return forward.process (reverse.push (x)); }

        HilbertCoefficients coefficients;
        ReverseFilter reverse;
        AllpassChain forward;
    };

    /** The block lengths are those of the shortest lookahead (150 ms less the
        15 ms crossfade delay), where truncating the reversed responses costs most.
    */
    struct PathCase
    {
        float sampleRate;
        int blockLength;
    };
    const PathCase pathCases[]{ { 44100.0f, 5954 }, { 48000.0f, 6480 }, { 96000.0f, 12960 }, { 192000.0f, 25920 } };

    TEST (HilbertPathTest, MatchesDelayedIdealTransformOfMultitone)
    {
        struct Tone
        {
            double hz, amplitude, phase;
        };
        const Tone tones[]{
            { 200.0, 0.2, 0.3 }, { 440.0, 0.2, 1.1 }, { 1000.0, 0.2, 2.0 }, { 5000.0, 0.2, -0.7 }, { 15000.0, 0.2, 2.5 }
        };

        for (const auto& c : pathCases)
        {
            SCOPED_TRACE (c.sampleRate);
            HilbertPath path (c.sampleRate, c.blockLength);
            const int settled = 3 * c.blockLength;
            double worstError = 0.0;

            for (int n = 0; n < 6 * c.blockLength; ++n)
            {
                double input = 0.0;
                double ideal = 0.0;

                for (const auto& tone : tones)
                {
                    const double omega = 2.0 * pi * tone.hz / c.sampleRate;
                    input += tone.amplitude * std::cos (omega * n + tone.phase);
                    ideal += tone.amplitude * std::cos (omega * (n - c.blockLength) + tone.phase + pi / 2.0);
                }

                const float output = path.process ((float) input);

                if (n >= settled)
                    worstError = std::max (worstError, std::abs (output - ideal));
            }

            // Measured worst errors are 0.0048 to 0.0057. The bound: the pair's
            // phase ripple (at most 1.5 degrees) allows 2 sin (0.75 deg) = 0.026
            // per unit of amplitude; cutting the reversed responses off at the
            // block end costs up to 0.016 per unit at 200 Hz and less above, and
            // only one fifth of the amplitude sits that low.
            EXPECT_LT (worstError, 0.03);
        }
    }

    TEST (HilbertPathTest, LeadsDelayedInputByQuarterPeriodAcrossBand)
    {
        // Fitted over whole cycles after start-up, the response to each tone must
        // be the input delayed by N and advanced by 90 degrees: within the pair's
        // 1.5 degrees in phase (measured: at most 1.0), and within 3 % in gain.
        // Gain is lost where the block end cuts off the long responses of the
        // slowest sections: measured 1.2 % at 40 Hz and under 0.12 % from 150 Hz
        // up; at 30 Hz, a multiple of half the pass rate, the loss depends on how
        // the passes fall on the tone and reaches 2.2 % over all start offsets.
        for (const auto& c : pathCases)
        {
            const int window = 3 * c.blockLength;

            for (double hz : { 30.0, 40.0, 70.0, 150.0, 500.0, 2000.0, 8000.0, 18000.0 })
            {
                const int cycles = (int) std::lround (hz * window / c.sampleRate);
                const double omega = 2.0 * pi * cycles / window;
                SCOPED_TRACE (::testing::Message() << c.sampleRate << " Hz rate, " << hz << " Hz");

                HilbertPath path (c.sampleRate, c.blockLength);
                std::complex<double> sum;

                for (int n = 0; n < 2 * window; ++n)
                {
                    const float output = path.process ((float) std::cos (omega * n));

                    if (n >= window)
                        sum += (double) output * std::polar (1.0, -omega * (n - c.blockLength));
                }

                const auto response = sum * (2.0 / window);
                EXPECT_NEAR (std::abs (response), 1.0, 0.03);
                EXPECT_NEAR (std::arg (response) * degreesPerRadian, 90.0, 1.5);
            }
        }
    }

} // namespace
} // namespace Tavo
