#include "support/AlignedScene.h"
#include "support/FakeHost.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace Tavo
{
namespace
{
    using Testing::SceneTrack;
    using Testing::Signals;

    using Testing::rate;

    struct CommonPhase : ::testing::Test
    {
        CommonPhase() { Testing::enterHost ({}); }
    };

    double decibels (double ratio)
    {
        return 10.0 * std::log10 (ratio);
    }

    /** Drum hits heard by several microphones, each with its own turn, a
        little later and with noise of its own, as close and far microphones
        of one kit hear them. */
    std::vector<SceneTrack> microphonesOfOneKit (const std::vector<double>& turns, int length)
    {
        const auto hits = Signals::sum (Signals::drumHits (length, rate, 0.05, 0.25),
                                        Signals::bandLimitedNoise (length, rate, 60.0, 8000.0, 9));
        std::vector<SceneTrack> tracks;

        for (size_t k = 0; k < turns.size(); ++k)
        {
            auto heard = Signals::rotated (Signals::delayed (hits, 7.0 * double (k)), turns[k]);
            heard = Signals::sum (heard, Signals::scaled (Signals::whiteNoise (length, unsigned (30 + k)), 0.01f));
            tracks.push_back ({ "mic " + std::to_string (k), { heard } });
        }

        return tracks;
    }

    /** The treated tracks' common phase in every window from 1 s, each
        track weighed by its energy over the whole file, as it sounds in
        the mix. */
    std::vector<double> commonPhaseFromOneSecond (const std::vector<SceneTrack>& scene,
                                                  const Align::AlignResult& result, int length)
    {
        std::vector<double> energy;

        for (const auto& track : scene)
            energy.push_back (Signals::energy (track.channels[0], 0, length));

        std::vector<double> common;

        for (size_t w = 0; w < result.tracks[0].corrections.size(); ++w)
        {
            std::complex<double> sum;

            for (size_t k = 0; k < scene.size(); ++k)
                sum += std::polar (energy[k], double (result.tracks[k].corrections[w].degrees) * M_PI / 180.0);

            if (result.tracks[0].corrections[w].seconds >= 1.0)
                common.push_back (std::arg (sum) * 180.0 / M_PI);
        }

        return common;
    }

    double largestDeviationFromTheEnd (const std::vector<double>& common)
    {
        double largest = 0.0;

        for (const auto angle : common)
            largest = std::max (largest, std::abs (std::remainder (angle - common.back(), 360.0)));

        return largest;
    }
} // namespace

// The track marked as the reference keeps its phase exactly; the others
// come to it, whatever the angle they start at.
TEST_F (CommonPhase, AReferenceNeverTurnsAndTheOthersComeToIt)
{
    const int length = int (rate * 3);
    const auto source = Signals::bandLimitedNoise (length, rate, 80.0, 12000.0, 4);
    std::vector<SceneTrack> scene{ { "overheads", { source } },
                                   { "close", { Signals::rotated (source, 1.2) } },
                                   { "under", { Signals::scaled (Signals::rotated (source, -2.0), 0.7f) } } };
    scene[0].reference = true;

    const auto result = Testing::alignScene (scene, rate);

    for (const auto& correction : result.tracks[0].corrections)
        EXPECT_EQ (correction.degrees, 0.0f);

    // Turned back by exactly their turn against the reference.
    EXPECT_NEAR (result.tracks[1].applied.meanDegrees, -1.2 * 180.0 / M_PI, 2.0);
    EXPECT_NEAR (result.tracks[2].applied.meanDegrees, 2.0 * 180.0 / M_PI, 2.0);

    const auto inputs =
        std::vector<std::vector<float>>{ scene[0].channels[0], scene[1].channels[0], scene[2].channels[0] };
    const auto from = int (rate), to = length;
    EXPECT_NEAR (
        decibels (Testing::energyOf (result.mixAfter, from, to) / Signals::bestAlignedEnergy (inputs, from, to)), 0.0,
        0.1);
}

// A track left without the plug-in (a room microphone, a reverb return)
// hears the treated tracks as one: their level-weighted common phase must
// not drift once they are aligned, or the untreated track slides in and out
// of phase with them.
TEST_F (CommonPhase, AnUntreatedCopyKeepsItsPhaseAgainstTheTreatedTracks)
{
    const int length = int (rate * 8);
    const auto scene = microphonesOfOneKit ({ 0.0, 2.5, -1.0, 0.6 }, length);
    const auto result = Testing::alignScene (scene, rate);
    const auto common = commonPhaseFromOneSecond (scene, result, length);

    ASSERT_GT (common.size(), 100u);
    EXPECT_LE (largestDeviationFromTheEnd (common), 5.0);

    // And the tracks are aligned meanwhile.
    std::vector<std::vector<float>> inputs;

    for (const auto& track : scene)
        inputs.push_back (track.channels[0]);

    EXPECT_GT (decibels (Testing::energyOf (result.mixAfter, int (rate), length)
                         / Signals::bestAlignedEnergy (inputs, int (rate), length)),
               -0.2);
}

// A bright microphone (a hi-hat's, a cymbal's) weighs in the common phase
// by all it puts into the mix, its top octave included, though the analysis
// hears that octave through its capture's pre-filter: when the kit's
// relations change (a microphone moved), the common phase holds.
TEST_F (CommonPhase, ABrightMicrophoneCountsByAllItPutsIntoTheMix)
{
    const int length = int (rate * 8), change = int (rate * 4);
    const auto hits = Signals::sum (Signals::drumHits (length, rate, 0.05, 0.25),
                                    Signals::bandLimitedNoise (length, rate, 60.0, 20000.0, 5));
    const std::vector<std::vector<float>> heard{
        Signals::bandPassed (hits, rate, 40.0, 1500.0), hits,
        Signals::scaled (Signals::bandPassed (hits, rate, 8000.0, 20000.0), 4.0f), hits
    };
    const std::vector<double> before{ 0.0, 2.5, -1.0, 0.6 }, after{ 0.0, 2.5, 1.8, -0.8 };
    std::vector<SceneTrack> scene;

    for (size_t k = 0; k < heard.size(); ++k)
    {
        auto channel = Signals::rotated (heard[k], before[k]);
        const auto moved = Signals::rotated (heard[k], after[k]);
        std::copy (moved.begin() + change, moved.end(), channel.begin() + change);
        channel = Signals::sum (channel, Signals::scaled (Signals::whiteNoise (length, unsigned (40 + k)), 0.01f));
        scene.push_back ({ "mic " + std::to_string (k), { channel } });
    }

    const auto result = Testing::alignScene (scene, rate);
    const auto common = commonPhaseFromOneSecond (scene, result, length);
    ASSERT_GT (common.size(), 100u);
    EXPECT_LE (largestDeviationFromTheEnd (common), 2.0);
}
} // namespace Tavo
