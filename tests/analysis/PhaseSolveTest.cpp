#include "analysis/PhaseSolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace Tavo
{
namespace
{
    using Cd = std::complex<double>;

    /** The correlation matrix of tracks that all carry one source, track k
        turned by turns[k] (its capture is the source times e^(i turn)) at
        amplitude levels[k]: C(r, s) = a_r a_s e^(i (turn_r - turn_s)). */
    Eigen::MatrixXcf oneSource (const std::vector<double>& turns, const std::vector<double>& levels)
    {
        const auto n = Eigen::Index (turns.size());
        Eigen::MatrixXcf c (n, n);

        for (Eigen::Index r = 0; r < n; ++r)
            for (Eigen::Index s = 0; s < n; ++s)
                c (r, s) = std::complex<float> (
                    std::polar (levels[size_t (r)] * levels[size_t (s)], turns[size_t (r)] - turns[size_t (s)]));

        return c;
    }

    std::vector<PhaseSolve::Track> tracksOfGroupZero (size_t n, float rate = 1.0f)
    {
        std::vector<PhaseSolve::Track> tracks (n);

        for (size_t k = 0; k < n; ++k)
        {
            tracks[k].row = int (k);
            tracks[k].groupIndex = int (k);
            tracks[k].rate = rate;
            tracks[k].level = 1.0;
        }

        return tracks;
    }

    double degrees (const PhaseSolve::Track& track)
    {
        return std::arg (Cd (track.phasor)) * 180.0 / M_PI;
    }

    /** How much of the largest possible sum the corrected tracks reach, in dB. */
    double lossDb (const std::vector<PhaseSolve::Track>& tracks, const std::vector<double>& turns,
                   const std::vector<double>& levels)
    {
        Cd sum;
        double largest = 0.0;

        for (size_t k = 0; k < tracks.size(); ++k)
        {
            sum += std::polar (levels[k], turns[k]) * std::conj (Cd (tracks[k].phasor));
            largest += levels[k];
        }

        return 20.0 * std::log10 (std::abs (sum) / largest);
    }
} // namespace

TEST (PhaseSolve, OneWindowAlignsEveryTrackOfOneSource)
{
    struct Case
    {
        const char* what;
        std::vector<double> turns, levels;
    };

    const Case cases[] = {
        { "an inverted copy", { 0.0, M_PI }, { 1.0, 1.0 } },
        { "three turned copies", { 0.0, 2.0, -2.5 }, { 1.0, 0.7, 0.5 } },
        { "a kick inside and outside with an overhead", { 0.3, 0.3 + M_PI, 1.2 }, { 1.0, 0.8, 0.3 } },
    };

    for (const auto& c : cases)
    {
        auto tracks = tracksOfGroupZero (c.turns.size());
        PhaseSolve::solve (tracks, oneSource (c.turns, c.levels), int (tracks.size()));
        EXPECT_GT (lossDb (tracks, c.turns, c.levels), -0.001) << c.what;
    }
}

TEST (PhaseSolve, TheCommonRotationStaysWhereItWas)
{
    // Two equal tracks a radian apart meet half way; a louder one moves less:
    // the level-weighted sum of the phasors keeps its angle.
    struct Case
    {
        std::vector<double> levels;
        double first, second; // degrees
    };

    const Case cases[] = { { { 1.0, 1.0 }, -28.65, 28.65 }, { { 1.0, 0.5 }, -10.50, 46.80 } };

    for (const auto& c : cases)
    {
        auto tracks = tracksOfGroupZero (2);

        for (size_t k = 0; k < 2; ++k)
            tracks[k].level = c.levels[k] * c.levels[k];

        PhaseSolve::solve (tracks, oneSource ({ 0.0, 1.0 }, c.levels), 2);
        EXPECT_NEAR (degrees (tracks[0]), c.first, 0.01);
        EXPECT_NEAR (degrees (tracks[1]), c.second, 0.01);
    }
}

// Between its hits a kick's inside microphone hears little but what its
// outside one hears loudly, and the two, one group, meet on it: the inside
// one, which weighs most over the song, holds its place and the outside one
// comes to it. Were they to meet by this window's levels, the inside one
// would swing, and with it, through the common rotation, an unrelated track.
TEST (PhaseSolve, AGroupsMembersMeetWhereTheOneThatWeighsMostOverTheSongStands)
{
    auto tracks = tracksOfGroupZero (3);
    tracks[1].groupIndex = tracks[0].groupIndex; // inside and outside, one group; an unrelated track beside them
    tracks[2].groupIndex = 1;
    tracks[0].level = 10.0;
    tracks[1].level = 1.0;
    tracks[2].level = 10.0;

    // In this window the outside microphone is the louder, and hears the
    // inside one's sound a right angle later; the third relates to neither.
    Eigen::MatrixXcf c = Eigen::MatrixXcf::Zero (3, 3);
    c.topLeftCorner (2, 2) = oneSource ({ 0.0, M_PI / 2 }, { 1.0, 2.0 });
    c (2, 2) = 1.0f;

    // The members meet, the inside one taking a tenth of the way the
    // outside one takes (1 / 11 of the right angle), against the unrelated
    // track, which stays within two degrees. By this window's levels the
    // inside one took four fifths: -39 and +51 degrees, the unrelated one +33.
    PhaseSolve::solve (tracks, c, 2);
    EXPECT_NEAR (degrees (tracks[1]) - degrees (tracks[0]), 90.0, 0.5);
    EXPECT_NEAR (degrees (tracks[0]) - degrees (tracks[2]), -90.0 / 11.0, 0.05);
    EXPECT_NEAR (degrees (tracks[2]), 0.0, 2.0);
}

TEST (PhaseSolve, AReferenceNeverTurnsAndTheOthersAlignToIt)
{
    const std::vector<double> turns{ 0.4, 2.0, -1.0 }, levels{ 0.3, 1.0, 1.0 };

    for (int group : { 0, 1 }) // alone, or in a group with the others
    {
        auto tracks = tracksOfGroupZero (3);

        for (auto& track : tracks)
        {
            track.phasor = std::polar (1.0f, 0.7f); // where an earlier window left them
            track.groupIndex = group == 0 ? track.groupIndex : 1;
        }

        tracks[0].reference = true;
        PhaseSolve::solve (tracks, oneSource (turns, levels), 3);

        EXPECT_EQ (tracks[0].phasor, std::complex<float> (1.0f, 0.0f)) << "group " << group;
        EXPECT_NEAR (degrees (tracks[1]), (turns[1] - turns[0]) * 180.0 / M_PI, 0.01) << "group " << group;
        EXPECT_NEAR (degrees (tracks[2]), (turns[2] - turns[0]) * 180.0 / M_PI, 0.01) << "group " << group;
    }
}

TEST (PhaseSolve, EvidenceDecidesHowFarAGroupTurns)
{
    for (float rate : { 0.0f, 0.5f })
    {
        auto tracks = tracksOfGroupZero (2, rate);
        tracks[0].reference = true;
        PhaseSolve::solve (tracks, oneSource ({ 0.0, 1.0 }, { 1.0, 1.0 }), 2);
        EXPECT_NEAR (degrees (tracks[1]), rate * 57.2958, 0.01) << "rate " << rate;
    }
}

TEST (PhaseSolve, GroupModesDecideWhatTurns)
{
    // Track 0 alone; tracks 1 and 2, copies of it turned by one radian, in group 1.
    const std::vector<double> turns{ 0.0, 1.0, 1.0 }, levels{ 1.0, 1.0, 1.0 };

    struct Case
    {
        GroupEnableMode mode;
        bool membersMeetTheSingleTrack;
    };

    for (const auto& c : { Case{ GROUP_FULL, true }, Case{ GROUP_PHASE_LOCK, true }, Case{ GROUP_INTERNAL_ONLY, false },
                           Case{ GROUP_OFF, false } })
    {
        auto tracks = tracksOfGroupZero (3);

        for (size_t k : { size_t (1), size_t (2) })
        {
            tracks[k].groupIndex = 1;
            tracks[k].mode = c.mode;
            tracks[k].off = c.mode == GROUP_OFF;
        }

        tracks[0].groupIndex = 2;
        PhaseSolve::solve (tracks, oneSource (turns, levels), 3);

        EXPECT_EQ (tracks[1].phasor, tracks[2].phasor) << c.mode;
        const auto apart = degrees (tracks[1]) - degrees (tracks[0]);
        EXPECT_NEAR (apart, c.membersMeetTheSingleTrack ? 57.2958 : 0.0, 0.01) << c.mode;
    }
}

TEST (PhaseSolve, SilentAndQuietTracksKeepTheirAngle)
{
    auto tracks = tracksOfGroupZero (3);
    tracks[1].quiet = true;
    tracks[2].row = -1;
    tracks[1].phasor = tracks[2].phasor = std::polar (1.0f, 0.5f);
    Eigen::MatrixXcf c = oneSource ({ 0.0, 2.0 }, { 1.0, 0.05 });

    PhaseSolve::solve (tracks, c, 3);
    // All may turn together (back towards the untreated phase); against the others they keep their angle.
    EXPECT_NEAR (degrees (tracks[1]) - degrees (tracks[0]), 28.648, 1e-3);
    EXPECT_NEAR (degrees (tracks[2]) - degrees (tracks[0]), 28.648, 1e-3);
}
} // namespace Tavo
