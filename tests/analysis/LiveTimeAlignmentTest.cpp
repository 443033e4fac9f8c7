#include "support/FakeHost.h"
#include "support/MultitrackSession.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace Tavo
{
namespace
{
    using Testing::Signals;

    using Testing::rate;

    struct LiveTimeAlignment : ::testing::Test
    {
        LiveTimeAlignment()
        {
            Testing::enterHost ({});
            Testing::manualMaster();
            TavoMaster::getInstance().sharedConfig().setTimeAlignment (true);
        }

        ~LiveTimeAlignment() override { TavoMaster::getInstance().sharedConfig().setTimeAlignment (false); }

        static void joinGroup (TavoAudioProcessor& processor, int group)
        {
            const auto index = processor.getParamTable().indexOf (ParamSlot::group);
            processor.getParameters()[index]->setValue (processor.normalisedFromValue (index, float (group)));
        }

        /** A drum heard by three microphones at 0, 1.37 and 3.9 ms, the
            middle one wired inverted, each with noise of its own. */
        static std::vector<std::vector<float>> drumMicrophones (int length, const std::vector<double>& delays)
        {
            std::vector<std::pair<double, double>> hits;

            for (double t = 0.05; t < length / rate; t += 0.25)
                hits.push_back ({ t, t + 0.1 });

            const auto source =
                Signals::gated (Signals::bandLimitedNoise (length, rate, 50.0, 12000.0, 21), rate, hits);
            std::vector<std::vector<float>> inputs;

            for (size_t k = 0; k < delays.size(); ++k)
                inputs.push_back (
                    Signals::sum (Signals::scaled (Signals::delayed (source, delays[k]), k == 1 ? -0.8f : 0.8f),
                                  Signals::scaled (Signals::whiteNoise (length, unsigned (k) + 30), 0.002f)));

            return inputs;
        }
    };
} // namespace

// Grouped, the microphones of one drum move into time as the session plays:
// once the group's reference is chosen, two seconds in, every member's shift
// stands within a tenth of a sample of its delay behind the reference, with
// its polarity, on the evidence of those first two seconds; the reference
// does not move; a track of no group is left alone. Each editor's read-out
// says so.
TEST_F (LiveTimeAlignment, GroupedMicrophonesMoveIntoTime)
{
    using State = TimeAlignmentReadout::State;
    const std::vector<double> delays{ 0.0, 65.76, 187.2 };
    auto inputs = drumMicrophones (int (2.5 * rate), delays);
    inputs.push_back (Signals::scaled (inputs.front(), 0.5f));
    Testing::MultitrackSession session (rate, 512);

    for (size_t k = 0; k < inputs.size(); ++k)
        joinGroup (session.addTrack(), k < delays.size() ? 1 : 0);

    session.play (inputs);
    EXPECT_EQ (session.displayOf (session.tracks.size() - 1).timeAlignment.state, State::ungrouped);

    const auto& alignment = TavoMaster::getInstance().groupTimeAlignment();
    const auto* reference = alignment.referenceOf (&session.tracks.front()->link());
    ASSERT_NE (reference, nullptr);
    size_t referenceIndex = 0;

    while (&session.tracks[referenceIndex]->link() != reference)
        ++referenceIndex;

    for (size_t k = 0; k < delays.size(); ++k)
    {
        SCOPED_TRACE (k);
        TimeShiftSlot::Request request;
        std::uint64_t stamp = 0;
        const bool asked = session.tracks[k]->link().timeShift.read (request, stamp);
        const auto& readout = session.displayOf (k).timeAlignment;
        EXPECT_EQ (readout.referenceInstance, reference->getInstanceNumber());

        if (k == referenceIndex)
        {
            EXPECT_TRUE (!asked || request.samples == 0.0);
            EXPECT_EQ (readout.state, State::reference);
            continue;
        }

        ASSERT_TRUE (asked);
        EXPECT_NEAR (request.samples, delays[k] - delays[referenceIndex], 0.1);
        EXPECT_EQ (request.inverted, (k == 1) != (referenceIndex == 1));
        EXPECT_EQ (readout.state, State::moved);
        EXPECT_NEAR (readout.samples, request.samples, 0.01);
        EXPECT_EQ (readout.inverted, request.inverted);
    }
}

// A microphone moved 10 cm further away in mid-session (14 samples at
// 48 kHz, in a pause between hits): the new delay is asked for within three
// seconds, and while the track moves no 50 ms window of the group's mix
// falls more than 0.5 dB below the unaligned mix (windows inside the hits,
// where both mixes hold the whole of each microphone's sound).
TEST_F (LiveTimeAlignment, AMovedMicrophoneIsFollowedWithinThreeSeconds)
{
    const auto before = 65.76, after = before + 0.1 / 343.0 * rate;
    const auto move = int (4.0 * rate); // between the hits at 3.80 and 4.05 s
    const auto atFirst = drumMicrophones (2 * move, { 0.0, before });
    const auto atSecond = drumMicrophones (2 * move, { 0.0, after });
    auto inputs = atFirst;
    std::copy (atSecond[1].begin() + move, atSecond[1].end(), inputs[1].begin() + move);

    Testing::MultitrackSession session (rate, 512);

    for (size_t k = 0; k < inputs.size(); ++k)
        joinGroup (session.addTrack(), 1);

    session.tracks.front()->setReference (true);
    std::int32_t followedAt = -1;
    session.afterEachBlock = [&]
    {
        TimeShiftSlot::Request request;
        std::uint64_t stamp = 0;

        if (followedAt < 0 && session.tracks[1]->link().timeShift.read (request, stamp)
            && std::abs (request.samples - after) < 0.1)
            followedAt = request.position;
    };

    const auto outputs = session.play (inputs);
    ASSERT_GE (followedAt, move) << "the new place is only known once the microphone has moved";
    EXPECT_LE (followedAt - move, int (3.0 * rate));

    const auto latency = session.tracks.front()->getLatencySamples();
    const auto window = int (0.05 * rate);

    // The hits start every quarter second from 0.05 s and last 0.1 s.
    for (auto hit = 0.05 + 0.25 * 16; hit + 0.1 < double (2 * move - latency) / rate; hit += 0.25)
    {
        const auto start = int ((hit + 0.025) * rate);
        double aligned = 0.0, unaligned = 0.0;

        for (int i = start; i < start + window; ++i)
        {
            const auto y = double (outputs[0][size_t (i + latency)]) + outputs[1][size_t (i + latency)];
            const auto x = double (inputs[0][size_t (i)]) + inputs[1][size_t (i)];
            aligned += y * y;
            unaligned += x * x;
        }

        EXPECT_GE (10.0 * std::log10 (aligned / unaligned), -0.5) << "window at " << start / rate << " s";
    }
}

// An offline render with time alignment on repeats sample for sample, and
// equals the schedule tavo-align runs block by block, at the block sizes
// hosts use, and at sizes that change from block to block.
TEST_F (LiveTimeAlignment, OfflineRendersRepeat)
{
    const auto inputs = drumMicrophones (int (3.0 * rate), { 0.0, 65.76, 187.2 });
    std::vector<int> randomSizes;
    std::mt19937 generator (3);

    for (int i = 0; i < 64; ++i)
        randomSizes.push_back (std::uniform_int_distribution<int> (1, 8192) (generator));

    for (const auto& sizes : { std::vector<int>{ 512 }, std::vector<int>{ 8192 }, randomSizes })
    {
        SCOPED_TRACE (sizes.size() > 1 ? "random sizes" : std::to_string (sizes.front()));
        std::vector<std::vector<std::vector<float>>> renders;

        for (const bool masterThread : { false, true })
        {
            TavoMaster::getInstance().setAutomaticThread (masterThread);
            Testing::MultitrackSession session (rate, *std::max_element (sizes.begin(), sizes.end()));
            session.setBlockSizes (sizes);
            session.useMasterThread (masterThread);

            for (size_t k = 0; k < inputs.size(); ++k)
                joinGroup (session.addTrack(), 1);

            renders.push_back (session.play (inputs));
        }

        TavoMaster::getInstance().setAutomaticThread (false);

        for (size_t k = 0; k < inputs.size(); ++k)
        {
            const auto difference = std::mismatch (renders[0][k].begin(), renders[0][k].end(), renders[1][k].begin());
            EXPECT_EQ (difference.first, renders[0][k].end())
                << "track " << k << " differs from sample " << (difference.first - renders[0][k].begin());
        }
    }
}
} // namespace Tavo
