#include "support/AlignedScene.h"
#include "support/FakeHost.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <string>

namespace Tavo
{
namespace
{
    using Testing::SceneTrack;
    using Testing::Signals;

    using Testing::rate;
    constexpr int tenSeconds = int (rate * 10);

    double decibels (double ratio)
    {
        return 10.0 * std::log10 (ratio);
    }

    /** The angles of a track's corrections while it sounded, from `from` seconds on. */
    std::vector<double> soundingAngles (const Align::TrackResult& track, double from = 0.0)
    {
        std::vector<double> angles;

        for (const auto& correction : track.corrections)
            if (!correction.silent() && correction.seconds >= from)
                angles.push_back (correction.degrees);

        return angles;
    }

    struct TurnEvidence : ::testing::Test
    {
        TurnEvidence() { Testing::enterHost ({}); }
    };
} // namespace

// Tracks that share nothing have nothing to align: every track keeps (near
// enough) its angle of 0 rather than being turned at random window by window.
TEST_F (TurnEvidence, UnrelatedTracksStayUnrotated)
{
    struct Case
    {
        const char* scene;
        std::vector<SceneTrack> tracks;
    };

    const Case cases[] = {
        { "three independent noises: white, pink, brown",
          { { "white", { Signals::colouredNoise (tenSeconds, rate, 0.0, 20.0, 0.1, 1) } },
            { "pink", { Signals::colouredNoise (tenSeconds, rate, 1.0, 20.0, 0.1, 2) } },
            { "brown", { Signals::colouredNoise (tenSeconds, rate, 2.0, 20.0, 0.1, 3) } } } },
        // Few independent samples a window: each window's chance coherence
        // is large, and so is what it adds up to over the windows by chance.
        { "two low noises",
          { { "low", { Signals::bandLimitedNoise (tenSeconds, rate, 60.0, 150.0, 4) } },
            { "other low", { Signals::bandLimitedNoise (tenSeconds, rate, 60.0, 150.0, 5) } } } },
        { "a drum-like and a tone-like track",
          { { "drum", { Signals::drumHits (tenSeconds, rate, 0.1, 0.5) } },
            { "tone", { Signals::heldNotes (tenSeconds, rate) } } } },
    };

    for (const auto& c : cases)
    {
        const auto result = Testing::alignScene (c.tracks, rate);

        for (size_t k = 0; k < result.tracks.size(); ++k)
        {
            const auto angles = soundingAngles (result.tracks[k]);
            ASSERT_GT (angles.size(), 150u) << c.scene;
            double sum = 0.0, largest = 0.0;

            for (const auto angle : angles)
            {
                sum += std::abs (angle);
                largest = std::max (largest, std::abs (angle));
            }

            // A window whose chance correlation is rare enough to count may
            // turn a track a little; it never wanders.
            EXPECT_LE (sum / double (angles.size()), 2.0) << c.scene << ": " << c.tracks[k].name;
            EXPECT_LE (largest, 12.0) << c.scene << ": " << c.tracks[k].name;
        }
    }
}

// A second microphone that picks up a source faintly, under louder material
// of its own (pink noise): the copy is real evidence, but weak in any one
// window, and for a drum (few independent samples per window) weaker still.
TEST_F (TurnEvidence, WeakRealEvidenceAlignsWithoutWandering)
{
    const auto own = Signals::colouredNoise (tenSeconds, rate, 1.0, 40.0, 0.2, 5);

    struct Source
    {
        const char* what;
        std::vector<float> signal;
    };

    const Source sources[] = { { "drum", Signals::drumHits (tenSeconds, rate, 0.1, 0.5) },
                               { "noise", Signals::bandLimitedNoise (tenSeconds, rate, 60.0, 12000.0, 21) } };

    for (const auto& source : sources)
    {
        for (const auto down : { 20.0, 30.0 })
        {
            const auto copy =
                Signals::scaled (Signals::rotated (source.signal, 1.0), float (std::pow (10.0, -down / 20.0)));
            const std::vector<std::vector<float>> inputs{ source.signal, Signals::sum (own, copy) };
            const auto result =
                Testing::alignScene ({ { "source", { inputs[0] } }, { "with copy", { inputs[1] } } }, rate);
            const auto scene = std::string (source.what) + " " + std::to_string (int (down)) + " dB down";

            // Second by second, the mix never falls below the unaligned one.
            for (int second = 0; second < 10; ++second)
            {
                const auto from = int (rate) * second, to = from + int (rate);
                EXPECT_GT (decibels (Testing::energyOf (result.mixAfter, from, to)
                                     / Testing::energyOf (result.mixBefore, from, to)),
                           -0.01)
                    << scene << ", second " << second;
            }

            // Once found (the evidence of a faint copy takes seconds to add
            // up), each angle stays: 95 % of windows within 20 degrees of its mean.
            for (const auto& track : result.tracks)
            {
                const auto angles = soundingAngles (track, 5.0);
                std::complex<double> sum;

                for (const auto angle : angles)
                    sum += std::polar (1.0, angle * M_PI / 180.0);

                const auto mean = std::arg (sum) * 180.0 / M_PI;
                const auto near = std::count_if (angles.begin(), angles.end(),
                                                 [&] (double angle)
                                                 { return std::abs (std::remainder (angle - mean, 360.0)) <= 20.0; });
                EXPECT_GE (double (near), 0.95 * double (angles.size())) << scene;
            }

            if (down == 20.0)
                EXPECT_NEAR (decibels (result.energyAfter / Signals::bestAlignedEnergy (inputs, 0, tenSeconds)), 0.0,
                             0.2)
                    << scene;
        }
    }
}

// Where correlations are full, the evidence is overwhelming and the groups
// turn at the full rate: the scenes of the end-to-end tests come out as they
// did before turns were weighed by their evidence.
TEST_F (TurnEvidence, EndToEndScenesKeepTheirWholeFileMix)
{
    const auto delayed = [] (const std::vector<float>& signal, int samples)
    {
        std::vector<float> out (signal.size(), 0.0f);
        std::copy (signal.begin(), signal.end() - samples, out.begin() + samples);
        return out;
    };

    struct Case
    {
        const char* scene;
        std::function<std::vector<SceneTrack>()> tracks;
        double mixGainDb; // after against before, as aligned before turns were weighed
    };

    const Case cases[] = {
        { "three microphones of one source, one stereo, one inverted",
          []
          {
              const auto source = Signals::bandLimitedNoise (int (rate * 2.5), rate, 80.0, 12000.0, 11);
              const auto turned = Signals::rotated (source, 1.2);
              return std::vector<SceneTrack>{ { "a", { source } },
                                              { "b", { turned, turned } },
                                              { "c", { Signals::rotated (source, M_PI) } } };
          },
          9.5356 },
        { "a pair turned by -2.2 radians",
          []
          {
              const auto source = Signals::bandLimitedNoise (int (rate * 2), rate, 80.0, 12000.0, 13);
              return std::vector<SceneTrack>{ { "a", { source } }, { "b", { Signals::rotated (source, -2.2) } } };
          },
          6.8608 },
        { "close, far in stereo and under, inverted",
          []
          {
              const auto source = Signals::bandLimitedNoise (int (rate * 3), rate, 100.0, 8000.0, 3);
              const auto turned = Signals::rotated (source, 1.4);
              return std::vector<SceneTrack>{ { "close", { source } },
                                              { "far", { turned, turned } },
                                              { "under", { Signals::rotated (source, M_PI) } } };
          },
          9.5353 },
        { "kick in and out, a late inverted snare microphone, stereo overheads",
          [&]
          {
              const auto source = Signals::bandLimitedNoise (int (rate * 4), rate, 60.0, 3000.0, 7);
              const auto over = Signals::rotated (source, 140.0 * M_PI / 180.0);
              return std::vector<SceneTrack>{
                  { "kick in", { source } },
                  { "kick out", { Signals::scaled (Signals::rotated (source, 70.0 * M_PI / 180.0), 0.8f) } },
                  { "snare", { Signals::scaled (delayed (source, 3), -0.9f) } },
                  { "overheads", { Signals::scaled (over, 0.6f), Signals::scaled (over, 0.45f) } }
              };
          },
          5.9467 },
    };

    for (const auto& c : cases)
    {
        const auto result = Testing::alignScene (c.tracks(), rate);
        EXPECT_NEAR (decibels (result.energyAfter / result.energyBefore), c.mixGainDb, 0.05) << c.scene;
    }
}
} // namespace Tavo
