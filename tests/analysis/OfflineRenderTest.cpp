#include "support/FakeHost.h"
#include "support/MultitrackSession.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <future>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace Tavo
{
namespace
{
    struct BlockPattern
    {
        const char* name;
        std::vector<int> sizes;
    };

    std::vector<int> randomSizes()
    {
        std::mt19937 generator (7);
        std::uniform_int_distribution<int> size (1, 8192);
        std::vector<int> sizes (64);

        for (auto& s : sizes)
            s = size (generator);

        return sizes;
    }

    struct OfflineRender : ::testing::TestWithParam<BlockPattern>
    {
        static constexpr double rate = Testing::rate;

        static std::vector<std::vector<float>> render (const std::vector<std::vector<float>>& inputs,
                                                       const std::vector<int>& sizes, bool masterThread)
        {
            TavoMaster::getInstance().setAutomaticThread (masterThread);
            Testing::MultitrackSession session (rate, *std::max_element (sizes.begin(), sizes.end()));
            session.setBlockSizes (sizes);
            session.useMasterThread (masterThread);

            for (size_t k = 0; k < inputs.size(); ++k)
                session.addTrack();

            return session.play (inputs);
        }

        static void expectIdentical (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b,
                                     const char* what)
        {
            for (size_t k = 0; k < a.size(); ++k)
            {
                const auto difference = std::mismatch (a[k].begin(), a[k].end(), b[k].begin()).first;
                EXPECT_EQ (difference, a[k].end())
                    << what << ": track " << k << " differs from sample " << (difference - a[k].begin());
            }
        }
    };
} // namespace

// An export of one session, repeated, at the block sizes hosts use: with the
// master on its own thread every render equals the others and the schedule
// that tavo-align runs block by block, bit for bit.
TEST_P (OfflineRender, RepeatsBitForBitAndEqualsTheAlignersSchedule)
{
    Testing::enterHost ({});
    const auto missedBefore = TavoMaster::getInstance().getMissedOfflineDeadlines(); // counted per process
    const auto& sizes = GetParam().sizes;
    const int length = int (rate * 2);
    const auto source = Testing::Signals::bandLimitedNoise (length, rate, 80.0, 12000.0, 21);
    const std::vector<std::vector<float>> inputs{ source, Testing::Signals::rotated (source, 1.9),
                                                  Testing::Signals::rotated (source, -2.6) };

    const auto aligner = render (inputs, sizes, false);
    const auto first = render (inputs, sizes, true);
    const auto second = render (inputs, sizes, true);

    expectIdentical (first, aligner, "first render against the aligner's schedule");
    expectIdentical (second, first, "second render against the first");
    EXPECT_EQ (TavoMaster::getInstance().getMissedOfflineDeadlines(), missedBefore);
}

INSTANTIATE_TEST_SUITE_P (Blocks, OfflineRender,
                          ::testing::Values (BlockPattern{ "Of32", { 32 } }, BlockPattern{ "Of512", { 512 } },
                                             BlockPattern{ "Of4096", { 4096 } }, BlockPattern{ "Of8192", { 8192 } },
                                             BlockPattern{ "OfRandomSizes", randomSizes() },
                                             // Past the lookahead before the master's first pass: the
                                             // first blocks need no correction, so they do not wait.
                                             BlockPattern{ "LongFirstBlocks", { 4513, 580, 5802, 6881, 2384 } }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace Tavo

namespace Tavo
{
namespace
{
    /** One track rendering offline in blocks of 4096, the master on its own thread. */
    struct OfflineDeadline : ::testing::Test
    {
        OfflineDeadline()
        {
            track.setNonRealtime (true);
            track.prepareToPlay (48000.0, 4096);
        }

        // Before the track exists, whose registration starts the thread.
        static TavoMaster& automaticMaster()
        {
            Testing::enterHost ({});
            auto& master = TavoMaster::getInstance();
            master.setAutomaticThread (true);
            return master;
        }

        TavoMaster& master = automaticMaster();
        const int missedBefore = master.getMissedOfflineDeadlines(); // counted per process
        TavoAudioProcessor track;
        Testing::BlockPlayer player{ track, 2, 4096 };
    };
} // namespace

// A master that cannot keep up (here: stuck on an instance's lock) costs an
// offline block at most the deadline; the miss is counted and shown as lagging.
TEST_F (OfflineDeadline, AMissedDeadlineIsCountedAndShown)
{
    player.play();
    player.play();

    // The lock is held until the blocks have played and been checked.
    std::promise<void> held, release;
    std::thread holder (
        [&, done = release.get_future()]
        {
            const ScopedModelLock lock (track.link().modelLock);
            held.set_value();
            done.wait();
        });

    held.get_future().wait();

    track.setParameterValue (track.getParamTable().indexOf (ParamSlot::gain),
                             -3.0f); // the master's next pass waits for the lock

    for (int block = 0; block < 2; ++block)
        player.play();

    EXPECT_GT (master.getMissedOfflineDeadlines(), missedBefore);
    EXPECT_EQ (master.getStatus(), STATUS_LAGGING);
    release.set_value();
    holder.join();
}

// After playback, an export from where playback began is a new stream at
// positions the analysis has passed already on the stream played before:
// its blocks wait until the schedule has taken the new stream up, or they
// would render before their windows are analysed, as far as the render
// outruns the master.
TEST_F (OfflineDeadline, AnExportAfterPlaybackWaitsForTheScheduleToTakeItsStreamUp)
{
    for (int block = 0; block < 36; ++block) // 3 s, every window analysed as it plays
        player.play();

    const auto playedTo = master.getAnalysisPosition();
    ASSERT_GT (playedTo, 48000);

    player.playHead.position = 0;
    player.play(); // starts the export's stream
    player.play(); // waits for it

    EXPECT_TRUE (track.link().scheduleFollowsThisStream());
    EXPECT_LT (master.getAnalysisPosition(), playedTo) << "the schedule is on the export's stream";
    EXPECT_EQ (master.getMissedOfflineDeadlines(), missedBefore);
}
} // namespace Tavo
