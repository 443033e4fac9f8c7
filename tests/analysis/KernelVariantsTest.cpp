#include "AnalysisFixture.h"
#include "master/GramProduct.h"
#include "master/SingleComplex.h"

#include <cmath>
#include <complex>
#include <random>

namespace Tavo::Testing
{
namespace
{
    /** Brings back the variant in use when a test ends, whatever it chose. */
    struct ChosenVariant
    {
        std::string name = GramProduct::chosen().name;
        ~ChosenVariant() { GramProduct::choose (name.c_str()); }
    };
} // namespace

// The baseline computes X X^H, and every variant this processor runs gives
// its product to within float rounding, with both triangles filled and
// Hermitian.
TEST (GramProduct, EveryVariantAgreesWithTheBaseline)
{
    const auto variants = GramProduct::supportedVariants();
    ASSERT_STREQ (variants.front().name, "baseline");
    EXPECT_STREQ (GramProduct::chosen().name, variants.back().name);

    // Odd sizes, so every variant's edge handling runs.
    for (const auto [rows, columns] : { std::pair{ 1L, 4800L }, std::pair{ 37L, 4800L }, std::pair{ 130L, 4799L } })
    {
        std::mt19937 random (3);
        std::normal_distribution<float> noise;
        std::vector<std::complex<float>> x (size_t (rows * columns));

        for (auto& z : x)
            z = { noise (random), noise (random) };

        std::vector<std::complex<float>> expected (size_t (rows * rows));
        variants.front().run (x.data(), rows, columns, expected.data());

        // The baseline itself against the definition, X row-major.
        for (long r = 0; r < rows; r += 12)
            for (long s = 0; s < rows; s += 5)
            {
                std::complex<double> sum;

                for (long t = 0; t < columns; ++t)
                    sum += std::complex<double> (x[size_t (r * columns + t)])
                           * std::conj (std::complex<double> (x[size_t (s * columns + t)]));

                EXPECT_LT (std::abs (std::complex<double> (expected[size_t (r + s * rows)]) - sum),
                           1e-5 * 2.0 * double (columns))
                    << r << "," << s;
            }

        for (const auto& variant : variants)
        {
            std::vector<std::complex<float>> c (size_t (rows * rows), { 1e9f, 1e9f });
            variant.run (x.data(), rows, columns, c.data());
            double largestError = 0.0;

            for (long r = 0; r < rows; ++r)
                for (long s = 0; s < rows; ++s)
                {
                    const auto at = size_t (r + s * rows);
                    largestError = std::max (largestError, double (std::abs (c[at] - expected[at])));
                    ASSERT_EQ (c[at], std::conj (c[size_t (s + r * rows)])) << variant.name << " " << r << "," << s;
                }

            // Diagonal entries are about `columns` times 2.
            EXPECT_LT (largestError, 1e-5 * 2.0 * double (columns)) << variant.name << ", " << rows << " rows";
        }
    }
}

// Every variant's pull sums equal, bit for bit, those of one track at a
// time in the analysis's scalar arithmetic, for partly filled lane sets and
// with the diagonal among the pulls (where an unrounded product cancels).
TEST (GramProduct, EveryVariantSumsPullsAsTheScalarArithmetic)
{
    using namespace SingleComplex;
    constexpr long size = 37;
    std::mt19937 random (11);
    std::normal_distribution<float> noise (0.0f, 300.0f);
    std::uniform_real_distribution<float> angle (-3.14f, 3.14f);
    const auto phasorAt = [] (float a) { return std::complex<float> (std::cos (a), std::sin (a)); };

    std::vector<std::complex<float>> c (static_cast<size_t> (size * size));

    for (long r = 0; r < size; ++r)
        for (long s = 0; s <= r; ++s)
        {
            c[size_t (r + s * size)] = r == s ? std::complex<float> (std::abs (noise (random)), 0.0f)
                                              : std::complex<float> (noise (random), noise (random));
            c[size_t (s + r * size)] = std::conj (c[size_t (r + s * size)]);
        }

    std::vector<int> xRows;
    std::vector<std::complex<float>> xPhasors;
    std::vector<std::complex<float>> phasorOfRow (static_cast<size_t> (size));

    for (long r = 0; r < size; ++r)
        phasorOfRow[size_t (r)] = phasorAt (angle (random));

    for (int r = 0; r < int (size); r += 2)
    {
        xRows.push_back (r);
        xPhasors.push_back (phasorOfRow[size_t (r)]);
    }

    for (const int count : { 1, 5, GramProduct::PullLanes::width })
    {
        std::vector<int> vRows;
        std::vector<std::complex<float>> conjV, startTurn;
        std::vector<double> startPull;

        for (int l = 0; l < count; ++l)
        {
            vRows.push_back (2 * l + (l % 3 == 0 ? 0 : 1)); // some are among the pulling rows
            conjV.push_back (std::conj (phasorOfRow[size_t (vRows.back())]));
            startTurn.push_back ({ noise (random), noise (random) });
            startPull.push_back (std::abs (double (noise (random))));
        }

        std::vector<std::complex<float>> expectedTurn (startTurn);
        std::vector<double> expectedPull (startPull);

        for (int l = 0; l < count; ++l)
            for (size_t x = 0; x < xRows.size(); ++x)
            {
                const auto part = multiply (multiply (c[size_t (vRows[size_t (l)] + xRows[x] * size)], xPhasors[x]),
                                            conjV[size_t (l)]);
                expectedTurn[size_t (l)] = add (expectedTurn[size_t (l)], part);
                expectedPull[size_t (l)] += std::abs (double (part.real())) + std::abs (double (part.imag()));
            }

        for (const auto& variant : GramProduct::supportedVariants())
        {
            auto turn = startTurn;
            auto pull = startPull;
            GramProduct::PullLanes lanes;
            lanes.c = c.data();
            lanes.size = size;
            lanes.xRows = xRows.data();
            lanes.xPhasors = xPhasors.data();
            lanes.xCount = int (xRows.size());
            lanes.count = count;
            lanes.vRows = vRows.data();
            lanes.conjV = conjV.data();
            lanes.turn = turn.data();
            lanes.pull = pull.data();
            variant.sumPulls (lanes);

            for (int l = 0; l < count; ++l)
            {
                EXPECT_EQ (turn[size_t (l)], expectedTurn[size_t (l)])
                    << variant.name << ", lane " << l << " of " << count;
                EXPECT_EQ (pull[size_t (l)], expectedPull[size_t (l)])
                    << variant.name << ", lane " << l << " of " << count;
            }
        }
    }
}

struct KernelVariants : AnalysisFixture
{
    /** Six stereo tracks, two groups, each a mixture of a shared source
        (turned its own way) and its own noise; the angles of four windows. */
    std::vector<double> anglesOfScene()
    {
        tracks.clear();
        const auto shared = Signals::bandLimitedNoise (hop, rate, 40.0, 12000.0, 5);

        for (int k = 0; k < 6; ++k)
        {
            auto& track = addTrack();
            setParameter (track, 2, float (k % 2 + 1));
        }

        exchange();
        std::vector<double> angles;

        for (int window = 0; window < 4; ++window)
        {
            for (int k = 0; k < 6; ++k)
            {
                auto mixture = Signals::rotated (shared, 0.9 * k + 0.2 * window);
                const auto own = Signals::bandLimitedNoise (hop, rate, 100.0, 8000.0, 100 + 10 * k + window);

                for (size_t t = 0; t < mixture.size(); ++t)
                    mixture[t] += 0.4f * own[t];

                writeSignal (*tracks[size_t (k)], mixture);
            }

            analyse();

            for (auto& track : tracks)
                angles.push_back (track->phaseResults.newest().phase);
        }

        return angles;
    }
};

// The analysis with each variant turns every track by the baseline's angle,
// to within 1e-5 rad in every window.
TEST_F (KernelVariants, TheAnalysisGivesTheBaselinesAngles)
{
    const ChosenVariant restore;
    ASSERT_TRUE (GramProduct::choose ("baseline"));
    const auto expected = anglesOfScene();

    for (const auto& variant : GramProduct::supportedVariants())
    {
        ASSERT_TRUE (GramProduct::choose (variant.name));
        const auto angles = anglesOfScene();
        ASSERT_EQ (angles.size(), expected.size());

        for (size_t i = 0; i < angles.size(); ++i)
        {
            const auto difference = std::remainder (angles[i] - expected[i], 2.0 * M_PI);
            EXPECT_LT (std::abs (difference), 1e-5) << variant.name << ", window " << i / 6 << ", track " << i % 6;
        }
    }

    EXPECT_FALSE (GramProduct::choose ("nonesuch"));
}
} // namespace Tavo::Testing
