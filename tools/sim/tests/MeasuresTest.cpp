#include "Measures.h"
#include "Analytic.h"
#include "CommonPhase.h"
#include "Dsp.h"
#include "SimError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

namespace Tavo::Sim
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int length = int (4 * rate);

    std::vector<float> noise (std::uint64_t seed)
    {
        Random random (seed, 0);
        std::vector<float> x (static_cast<size_t> (length));

        for (auto& v : x)
            v = float (0.1 * random.gaussian());

        return x;
    }

    /** The signal turned by an angle (the same at every frequency) that may change over time. */
    std::vector<float> turned (const std::vector<float>& x, const std::function<double (int)>& degreesAt)
    {
        const AnalyticTransform transform (length, rate);
        const auto z = transform.analytic (x, measureBands().front());
        std::vector<float> y (x.size());

        for (int t = 0; t < length; ++t)
            y[size_t (t)] = float (
                std::real (std::polar (1.0, degreesAt (t) * M_PI / 180.0) * std::complex<double> (z[size_t (t)])));

        return y;
    }

    Audio track (const std::string& name, std::vector<float> samples)
    {
        Audio audio;
        audio.path = name;
        audio.sampleRate = rate;
        audio.channels.push_back (std::move (samples));
        return audio;
    }
} // namespace

TEST (Measures, bestConstantAnglesUndoAKnownRotation)
{
    const auto x = noise (1);
    const auto y = turned (x, [] (int) { return 70.0; });

    // Turned back, the second track doubles the first; as they are, they add to 2 + 2 cos 70.
    const auto measures =
        measureAlignment ({ track ("a", x), track ("b", y) }, { track ("a", x), track ("b", x) }, 0.0);
    const auto theoretical = 10.0 * std::log10 (4.0 / (2.0 + 2.0 * std::cos (70.0 * M_PI / 180.0)));

    EXPECT_NEAR (measures.bestConstantDb, theoretical, 0.05);
    EXPECT_NEAR (measures.alignedDb, theoretical, 0.05);
    EXPECT_NEAR (std::remainder (measures.bestConstantDegrees[1] - measures.bestConstantDegrees[0], 360.0), -70.0, 0.5);

    // One angle at every frequency: each band gains as much.
    for (const auto& band : measures.bands)
    {
        SCOPED_TRACE (band.band);
        EXPECT_NEAR (band.bestConstantDb, theoretical, 0.1);
        EXPECT_NEAR (band.alignedDb, theoretical, 0.1);
    }

    EXPECT_GE (measures.blockBoundDb, measures.bestConstantDb - 1e-9);
    EXPECT_GE (measures.windowBoundDb, measures.blockBoundDb - 1e-9);
    EXPECT_NEAR (measures.windowBoundDb, theoretical, 0.05); // nothing to gain from turning more often
}

TEST (Measures, theFilesConstantAnglesAreOneSetForEveryBand)
{
    // The second track agrees with the first below 300 Hz and is 90 degrees
    // ahead above: each band on its own could be aligned, but one rotation
    // serves the wide upper bands, where most of the noise lies, and leaves
    // the low band at |1 + e^(-i90)|^2 = 2 against the 4 it has as it is.
    const auto x = noise (3);
    const AnalyticTransform transform (length, rate);
    const auto realOf = [&] (const std::vector<float>& signal, const Band& band)
    {
        const auto z = transform.analytic (signal, band);
        std::vector<float> r (z.size());

        for (size_t t = 0; t < z.size(); ++t)
            r[t] = z[t].real();

        return r;
    };
    const auto& bands = measureBands();
    const auto low = realOf (x, bands[1]);
    const auto middle = realOf (x, bands[2]);
    const auto high = realOf (x, bands[3]);
    std::vector<float> upper (x.size()), y (x.size());

    for (size_t t = 0; t < x.size(); ++t)
        upper[t] = middle[t] + high[t];

    const auto upperTurned = turned (upper, [] (int) { return 90.0; });

    for (size_t t = 0; t < x.size(); ++t)
        y[t] = low[t] + upperTurned[t];

    const auto measures =
        measureAlignment ({ track ("a", x), track ("b", y) }, { track ("a", x), track ("b", y) }, 0.0);
    const auto halved = 10.0 * std::log10 (0.5);
    ASSERT_EQ (measures.bands.size(), 3u);
    EXPECT_NEAR (measures.bands[0].bestConstantDb, 0.0, 0.1);
    EXPECT_NEAR (measures.bands[0].fileConstantDb, halved, 0.3);

    for (size_t b = 1; b < 3; ++b)
    {
        SCOPED_TRACE (measures.bands[b].band);
        EXPECT_NEAR (measures.bands[b].bestConstantDb, -halved, 0.1);
        EXPECT_NEAR (measures.bands[b].fileConstantDb, -halved, 0.1);
    }
}

TEST (Measures, finerStretchesReachFurtherWhenTheRotationWanders)
{
    // In phase for two seconds, 150 degrees apart for two.
    const auto x = noise (2);
    const auto y = turned (x, [] (int t) { return t < length / 2 ? 0.0 : 150.0; });
    const auto measures =
        measureAlignment ({ track ("a", x), track ("b", y) }, { track ("a", x), track ("b", y) }, 0.0);

    // Constant: the best compromise, 4 + 4 cos 75 against the plain 4 + (2 + 2 cos 150);
    // per block: 4 in both halves.
    const auto cos = [] (double degrees) { return std::cos (degrees * M_PI / 180.0); };
    const auto plain = 4.0 + 2.0 + 2.0 * cos (150.0);
    EXPECT_NEAR (measures.alignedDb, 0.0, 1e-6);
    EXPECT_NEAR (measures.bestConstantDb, 10.0 * std::log10 ((4.0 + 4.0 * cos (75.0)) / plain), 0.1);
    EXPECT_NEAR (measures.blockBoundDb, 10.0 * std::log10 (8.0 / plain), 0.1);
    EXPECT_GE (measures.windowBoundDb, measures.blockBoundDb - 1e-9);
}

TEST (Measures, windowsBelowThePlainSumAreCountedAndSilenceIsSkipped)
{
    auto x = noise (3);

    for (auto t = int (3.0 * rate); t < int (3.5 * rate); ++t)
        x[size_t (t)] = 0.0f; // both tracks silent: ten windows skipped

    auto inverted = x;

    for (auto t = int (2.0 * rate); t < int (2.5 * rate); ++t)
        inverted[size_t (t)] = -x[size_t (t)]; // the aligned mix cancels in ten windows

    const auto measures =
        measureAlignment ({ track ("a", x), track ("b", x) }, { track ("a", x), track ("b", inverted) }, 1.0);

    EXPECT_EQ (measures.windows.size(), 60u);
    EXPECT_EQ (measures.measuredWindows, 50);
    EXPECT_EQ (measures.belowPlain, 10);
    EXPECT_EQ (measures.belowPlainByHalfDb, 10);
    ASSERT_TRUE (measures.worstVsPlain.has_value());
    EXPECT_GE (measures.worstVsPlain->seconds, 2.0 - 1e-9);
    EXPECT_LT (measures.worstVsPlain->seconds, 2.5);
}

TEST (Measures, tracksThatDoNotFitAreNamed)
{
    const auto x = noise (4);
    auto shorter = x;
    shorter.resize (x.size() - 1);
    auto otherRate = track ("aligned/b.wav", x);
    otherRate.sampleRate = 44100.0;

    const std::pair<Audio, std::string> cases[] = {
        { track ("aligned/b.wav", shorter), "aligned/b.wav: has 191999 samples but a.wav has 192000" },
        { otherRate, "aligned/b.wav: has a sample rate of 44100 Hz but a.wav has 48000 Hz" },
    };

    for (const auto& [aligned, message] : cases)
    {
        try
        {
            measureAlignment ({ track ("a.wav", x), track ("b.wav", x) }, { track ("aligned/a.wav", x), aligned }, 0.0);
            ADD_FAILURE() << "no error";
        }
        catch (const SimError& error)
        {
            EXPECT_EQ (error.exitCode(), 1);
            EXPECT_EQ (error.what(), message);
        }
    }
}

TEST (CommonPhase, followsTheEnergyWeightedAnglesAcrossTheWrap)
{
    // The loud track turns from 150 to 210 degrees, past the wrap; the quiet one stays at 0; the
    // reference, never turned, does not count.
    const auto report = std::filesystem::temp_directory_path() / "tavo-sim-common-phase-report.json";
    std::ofstream (report) << R"({ "tracks": [
        { "file": "loud.wav", "windows": [
            { "time_s": 0.0, "angle_deg": 150 }, { "time_s": 1.0, "angle_deg": 170 },
            { "time_s": 2.0, "angle_deg": -170 }, { "time_s": 3.0, "angle_deg": -150 } ] },
        { "file": "quiet.wav", "windows": [
            { "time_s": 0.0, "angle_deg": 0 }, { "time_s": 1.0, "angle_deg": 0 },
            { "time_s": 2.0, "angle_deg": 0 }, { "time_s": 3.0, "angle_deg": 0 } ] },
        { "file": "reference.wav", "reference": true, "windows": [
            { "time_s": 0.0, "angle_deg": 90 }, { "time_s": 1.0, "angle_deg": 90 },
            { "time_s": 2.0, "angle_deg": 90 }, { "time_s": 3.0, "angle_deg": 90 } ] } ] })";

    // With no quiet track, the common phase is the loud one's, unwrapped.
    const auto alone = commonPhase (report.string(), { { "loud.wav", 1.0 }, { "quiet.wav", 0.0 } }, 1.0, 4.0);
    EXPECT_EQ (alone.degrees.size(), 3u);
    EXPECT_NEAR (alone.degrees.back(), 210.0, 1e-9);
    EXPECT_NEAR (alone.rangeDegrees, 40.0, 1e-9);
    EXPECT_NEAR (alone.maxDeviation, 40.0, 1e-9);
    EXPECT_NEAR (alone.lastHalfDeviation, 20.0, 1e-9);

    // From 1 s on the loud track travels 20 + 20 degrees in 2 s, past the
    // wrap the short way; the quiet one not at all.
    EXPECT_NEAR (alone.trackTravel.at ("loud.wav"), 20.0, 1e-9);
    EXPECT_NEAR (alone.trackTravel.at ("quiet.wav"), 0.0, 1e-9);
    EXPECT_NEAR (alone.travel, 20.0, 1e-9);
    EXPECT_EQ (alone.trackTravel.count ("reference.wav"), 0u);

    // A quiet track pulls it towards its own angle by its share of the energy.
    const auto both = commonPhase (report.string(), { { "loud.wav", 3.0 }, { "quiet.wav", 1.0 } }, 0.0, 4.0);
    const auto expected = std::arg (3.0 * std::polar (1.0, 150.0 * M_PI / 180.0) + 1.0) * 180.0 / M_PI;
    EXPECT_NEAR (both.degrees.front(), expected, 1e-9);
    EXPECT_NEAR (both.travel, 0.75 * 20.0, 1e-9); // 60 degrees in 3 s, three quarters of the energy

    EXPECT_THROW (commonPhase (report.string(), { { "loud.wav", 1.0 } }, 0.0, 4.0), SimError);
    std::filesystem::remove (report);
}
} // namespace Tavo::Sim
