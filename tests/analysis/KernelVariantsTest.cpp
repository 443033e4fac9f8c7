#include "AnalysisFixture.h"
#include "analysis/GramProduct.h"
#include "analysis/SingleComplex.h"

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
            setParameter (track, ParamSlot::group, float (k % 2 + 1));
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
                angles.push_back (track->link().phaseResults.newest().phase);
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
