/*
 * Plays whole tracks through a multitrack session and judges the audio that comes out. The first
 * test compares the energy of the output mix with the best the inputs could reach and with their
 * plain sum. The second plays the same inputs twice, first with the master driven by hand and then
 * with its own thread, and expects identical samples.
 */
#include "support/FakeHost.h"
#include "support/MultitrackSession.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Tavo
{
namespace
{
    using Testing::rate;
    constexpr int lookahead = 9600; // 200 ms

    struct EndToEnd : ::testing::Test
    {
        EndToEnd()
        {
            Testing::enterHost ({});
            Testing::manualMaster();
        }

        Testing::MultitrackSession session{ rate, 512 };

        static double decibels (double ratio) { return 10.0 * std::log10 (ratio); }

        // Takes its length from the first track, so the list must not be empty and no other track
        // may be shorter.
        static std::vector<float> mix (const std::vector<std::vector<float>>& tracks)
        {
            std::vector<float> sum (tracks.front().size(), 0.0f);

            for (const auto& track : tracks)
                for (size_t i = 0; i < sum.size(); ++i)
                    sum[i] += track[i];

            return sum;
        }
    };
} // namespace

TEST_F (EndToEnd, TracksOfOneSourceComeOutInPhaseWithinASecond)
{
    const int length = int (rate * 2.5);
    const auto source = Testing::Signals::bandLimitedNoise (length, rate, 80.0, 12000.0, 11);
    const std::vector<std::vector<float>> inputs{
        source, Testing::Signals::rotated (source, 1.2), Testing::Signals::rotated (source, M_PI), // polarity inverted
    };

    for (size_t k = 0; k < inputs.size(); ++k)
        session.addTrack (k == 1 ? 2 : 1);

    const auto outputs = session.play (inputs);

    // From one second of audio on, the output mix against the inputs' best.
    const int from = int (rate * 1.0) + lookahead, to = length;
    const auto aligned = Testing::Signals::energy (mix (outputs), from, to);
    // The outputs lag the inputs by the lookahead, so the input range is moved back by 9600
    // samples to cover the same stretch of audio.
    const auto best = Testing::Signals::bestAlignedEnergy (inputs, from - lookahead, to - lookahead);
    const auto unaligned = Testing::Signals::energy (mix (inputs), from - lookahead, to - lookahead);

    EXPECT_NEAR (decibels (aligned / best), 0.0, 0.1);
    // In the plain sum the source and its inverted copy cancel, leaving the energy of one track.
    // Three tracks in phase have 9 times that, about 9.5 dB more, so 6 dB leaves a margin.
    EXPECT_GT (decibels (aligned / unaligned), 6.0);
}

TEST_F (EndToEnd, AnOfflineRenderEqualsTheScheduleDrivenBlockByBlock)
{
    const int length = int (rate * 2);
    const auto source = Testing::Signals::bandLimitedNoise (length, rate, 80.0, 12000.0, 13);
    const std::vector<std::vector<float>> inputs{ source, Testing::Signals::rotated (source, -2.2) };

    session.addTrack();
    session.addTrack();
    const auto byHand = session.play (inputs);
    // The first session's tracks are removed before the master's thread starts, leaving only the
    // offline session's tracks to be rendered.
    session.tracks.clear();

    // The same tracks rendered as fast as they go, the master on its thread:
    // each block waits for the corrections it needs.
    TavoMaster::getInstance().setAutomaticThread (true);
    Testing::MultitrackSession offline (rate, 512);
    offline.useMasterThread (true);
    offline.addTrack();
    offline.addTrack();
    const auto rendered = offline.play (inputs);

    for (size_t k = 0; k < inputs.size(); ++k)
    {
        // Samples are compared for exact equality, without a tolerance, and a failure reports the
        // first index that differs.
        const auto firstDifference = std::mismatch (rendered[k].begin(), rendered[k].end(), byHand[k].begin()).first;
        EXPECT_EQ (firstDifference, rendered[k].end())
            << "track " << k << " differs from sample " << (firstDifference - rendered[k].begin());
    }
}
} // namespace Tavo
