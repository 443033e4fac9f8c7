/*
 * Tests how the master passes shared values between instances and when it analyses captured audio,
 * by driving real processors in a fake host. Most tests change a parameter, edit a model or play
 * blocks, then call runOnePass by hand, so the moment of each exchange is fixed. A change made on
 * one instance gets at least two passes before another instance is checked for it. The analysis
 * tests follow the position of the next window against the capture position, both in samples on
 * the timeline. The master is shared by the tests and outlives them, while the processors belong
 * to each test.
 */
#include "host/TimelinePlayHead.h"
#include "model/ModelRules.h"
#include "model/StateBlock.h"
#include "processor/TavoAudioProcessor.h"
#include "support/FakeHost.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace Tavo
{
namespace
{
    struct MasterSchedule : ::testing::Test
    {
        // The reference must be bound in the initialiser list, so the comma operator puts entering
        // the host there too, ahead of fetching the master.
        MasterSchedule()
            : master ((Testing::enterHost ({}), Testing::manualMaster()))
        {
        }

        TavoMaster& master;

        // Takes the plain value, such as 6 for a gain, and converts it, because JUCE's setValue
        // expects 0..1. This is the call a host makes when it automates a parameter.
        static void setParameter (TavoAudioProcessor& processor, ParamSlot slot, float plainValue)
        {
            const auto index = processor.getParamTable().indexOf (slot);
            processor.getParameters()[index]->setValue (processor.normalisedFromValue (index, plainValue));
        }

        static float parameter (TavoAudioProcessor& processor, ParamSlot slot)
        {
            return processor.getParameterValue (processor.getParamTable().indexOf (slot));
        }

        // Plays one silent stereo block at the given position. Each call has its own play head, so
        // the stream is continuous only if the caller advances `from` by numSamples.
        static void play (TavoAudioProcessor& processor, std::int32_t from, int numSamples)
        {
            TimelinePlayHead head;
            head.position = from;
            processor.setPlayHead (&head);
            juce::AudioBuffer<float> buffer (2, numSamples);
            buffer.clear();
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            // The head is a local, so it must be detached before it goes out of scope.
            processor.setPlayHead (nullptr);
        }
    };
} // namespace

// An instance whose every block starts a stream over (the play head jumps)
// while the master reads: the master must never pair one stream's capture
// end with another stream's start.
TEST_F (MasterSchedule, ACaptureEndIsNeverReadWithAnotherStreamsStart)
{
    constexpr int blockSize = 64, blocks = 4000;
    TavoAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);
    auto& link = processor.link();
    std::atomic<bool> done{ false };
    std::thread audio (
        [&]
        {
            Testing::BlockPlayer player (processor, 2, blockSize);

            for (int k = 1; k <= blocks; ++k)
            {
                // Block 1 covers 1000 to 1064 and block 2 starts at 2000, so no block continues
                // the one before it.
                player.playHead.position = std::int64_t (k) * 1000;
                player.play();
            }

            done.store (true);
        });

    int pairs = 0, torn = 0;

    while (!done.load())
    {
        std::int32_t end = -1, start = -1;

        // The player's starts are multiples of 1000, so -1 cannot be one of them and is left out
        // of the count.
        if (link.readCapture (end, start) && start != -1)
        {
            ++pairs;
            // A start of 2000 belongs with an end of 2064; 3064 beside it would be a torn pair.
            torn += end == start + blockSize ? 0 : 1;
        }
    }

    // Joined before the assertions, because a failed ASSERT returns at once and destroying a
    // joinable std::thread terminates the process. After the join nothing writes any more, so the
    // last block must read back exactly.
    audio.join();
    EXPECT_EQ (torn, 0) << "of " << pairs << " pairs read";

    std::int32_t end = -1, start = -1;
    ASSERT_TRUE (link.readCapture (end, start));
    EXPECT_EQ (start, blocks * 1000);
    EXPECT_EQ (end, blocks * 1000 + blockSize);
}

// Counts from the first instance's number, so instances made by earlier tests do not matter. With
// both gone, the third must still get base + 2 and not base again.
TEST_F (MasterSchedule, InstanceNumbersAreNeverReused)
{
    auto first = std::make_unique<TavoAudioProcessor>();
    const auto base = first->link().getInstanceNumber();
    auto second = std::make_unique<TavoAudioProcessor>();
    EXPECT_EQ (second->link().getInstanceNumber(), base + 1);

    first.reset();
    second.reset();

    TavoAudioProcessor third;
    EXPECT_EQ (third.link().getInstanceNumber(), base + 2);
}

TEST_F (MasterSchedule, TracksOfOneGroupShareItsGainAndDescription)
{
    TavoAudioProcessor a, b;
    setParameter (a, ParamSlot::group, 3);
    setParameter (b, ParamSlot::group, 3);
    master.runOnePass(); // both join group 3; joining does not push
    master.runOnePass(); // both pull the new entry

    // Joining group 3 gives a table of four entries, 0 to 3. Entry 1, which neither track joined,
    // has the default description as well.
    ASSERT_EQ (master.getGroupTable().size(), 4u);
    EXPECT_EQ (master.getGroupTable()[1].description(), "Untitled");
    EXPECT_EQ (activeSet (b.copyModel()).group_params().description(), "Untitled");

    setParameter (a, ParamSlot::groupGain, 6.0f);
    master.runOnePass();
    master.runOnePass();
    EXPECT_FLOAT_EQ (parameter (b, ParamSlot::groupGain), 6.0f);

    // The description is text in the model and has no parameter, so it is changed through
    // editModel. It must reach b just as the gain did.
    a.editModel ([] (Model& model) { activeSet (model).mutable_group_params()->set_description ("Drums"); });
    master.runOnePass();
    master.runOnePass();
    EXPECT_EQ (activeSet (b.copyModel()).group_params().description(), "Drums");
}

TEST_F (MasterSchedule, ATrackOfAnotherGroupKeepsItsOwnGroupGain)
{
    TavoAudioProcessor a, b;
    setParameter (a, ParamSlot::group, 1);
    setParameter (b, ParamSlot::group, 2);
    master.runOnePass();
    master.runOnePass();

    setParameter (a, ParamSlot::groupGain, -8.0f);
    master.runOnePass();
    master.runOnePass();
    EXPECT_EQ (parameter (b, ParamSlot::groupGain), 0.0f);
}

TEST_F (MasterSchedule, GlobalSwitchesReachEveryInstance)
{
    // The switches are set on b, which was made after a and before c, so the values have to spread
    // to older and newer instances alike.
    TavoAudioProcessor a, b, c;
    master.runOnePass();

    setParameter (b, ParamSlot::isEnabled, 0.0f);
    setParameter (b, ParamSlot::isLowFreqFocus, 1.0f);
    master.runOnePass();
    master.runOnePass();

    for (auto* processor : { &a, &c })
    {
        EXPECT_EQ (parameter (*processor, ParamSlot::isEnabled), 0.0f);
        EXPECT_EQ (parameter (*processor, ParamSlot::isLowFreqFocus), 1.0f);
    }
}

TEST_F (MasterSchedule, ALoadedStateSpreadsItsGroupAndGlobalValues)
{
    // The other track joins group 5 first, so the loaded values meet a group that is already in
    // use and must replace what it holds. Loading therefore pushes shared values, unlike merely
    // joining a group.
    TavoAudioProcessor loader, other;
    setParameter (other, ParamSlot::group, 5);
    master.runOnePass();

    Model saved = makeDefaultModel();
    auto* set = saved.mutable_param_set (0);
    set->set_group (5);
    set->mutable_group_params()->set_description ("Overheads");
    set->mutable_group_params()->set_gain (-3);
    set->mutable_global_params()->set_is_low_freq_focus (true);
    const auto block = StateBlock::serialise (saved);
    loader.setStateInformation (block.data(), static_cast<int> (block.size()));

    master.runOnePass();
    master.runOnePass();

    const auto received = activeSet (other.copyModel());
    EXPECT_EQ (received.group_params().description(), "Overheads");
    EXPECT_NEAR (received.group_params().gain(), -3, 1e-6); // through a single-precision parameter
    EXPECT_TRUE (received.global_params().is_low_freq_focus());
}

TEST_F (MasterSchedule, FieldsOfLaterVersionsInSharedValuesStayOnceWithTheirInstance)
{
    // Counts the unknown fields of this message alone; those of nested messages are not included.
    const auto unknownCount = [] (const google::protobuf::Message& message)
    { return message.GetReflection()->GetUnknownFields (message).field_count(); };

    // Adds field number 99 with the value 7, which is how protobuf keeps a field that its schema
    // does not know.
    const auto addUnknown = [] (google::protobuf::Message* message)
    { message->GetReflection()->MutableUnknownFields (message)->AddVarint (99, 7); };

    Model saved = makeDefaultModel();
    auto* set = saved.mutable_param_set (0);
    set->set_group (2);
    addUnknown (set->mutable_global_params());
    addUnknown (set->mutable_group_params());
    addUnknown (saved.mutable_global_config());
    const auto block = StateBlock::serialise (saved);

    TavoAudioProcessor loader, other;
    setParameter (other, ParamSlot::group, 2);
    loader.setStateInformation (block.data(), static_cast<int> (block.size()));

    // The host automates the loaded track's gain in every pass.
    for (int pass = 0; pass < 12; ++pass)
    {
        // The write makes the loader take part in each of the 12 passes. Merging protobuf messages
        // appends unknown fields, so copying shared values back by a plain merge would raise the
        // counts below above 1 pass by pass.
        setParameter (loader, ParamSlot::gain, float (pass));
        master.runOnePass();
    }

    const auto loaded = loader.copyModel();
    EXPECT_EQ (unknownCount (activeSet (loaded).global_params()), 1);
    EXPECT_EQ (unknownCount (activeSet (loaded).group_params()), 1);
    EXPECT_EQ (unknownCount (loaded.global_config()), 1);

    // The other track shares group 2 and the process-wide values, yet must receive only the fields
    // that are known.
    const auto received = other.copyModel();
    EXPECT_EQ (unknownCount (activeSet (received).global_params()), 0);
    EXPECT_EQ (unknownCount (activeSet (received).group_params()), 0);
    EXPECT_EQ (unknownCount (received.global_config()), 0);
}

TEST_F (MasterSchedule, AutomationOnOneTrackDoesNotUndoWhatIsSetOnAnother)
{
    TavoAudioProcessor a, b, c;
    setParameter (a, ParamSlot::group, 1);
    setParameter (b, ParamSlot::group, 1);
    master.runOnePass();
    master.runOnePass();

    // Every instance shows every shared value, as after loading a session.
    setParameter (a, ParamSlot::isLowFreqFocus, 0.0f);
    setParameter (a, ParamSlot::groupGain, 0.0f);
    master.runOnePass();
    master.runOnePass();

    // The user sets a switch and a group gain on a while the host automates
    // b's own gain in every pass.
    setParameter (a, ParamSlot::isLowFreqFocus, 1.0f);
    setParameter (a, ParamSlot::groupGain, 6.0f);

    for (int pass = 0; pass < 3; ++pass)
    {
        // This write makes b exchange with the master while it may still hold the old switch and
        // group gain. Only its own gain counts as changed, so the older copies must not win over
        // what a has set.
        setParameter (b, ParamSlot::gain, float (pass));
        master.runOnePass();
    }

    for (auto* processor : { &a, &b, &c })
        EXPECT_EQ (parameter (*processor, ParamSlot::isLowFreqFocus), 1.0f);

    EXPECT_FLOAT_EQ (parameter (b, ParamSlot::groupGain), 6.0f);
    // The last pass wrote 2, and taking in the shared values must leave b's own gain alone.
    EXPECT_FLOAT_EQ (parameter (b, ParamSlot::gain), 2.0f);
}

// The process-wide settings are written where the user sets them: a track
// the host automates meanwhile must not give back its older copy of them.
TEST_F (MasterSchedule, AutomationOnOneTrackDoesNotUndoAProcessWideSetting)
{
    // `holds` reads from a GlobalConfig, so one check serves both the master's copy and the copies
    // in the instances' models.
    struct Case
    {
        const char* what;
        std::function<void (SharedConfig&)> set;
        std::function<bool (const GlobalConfig&)> holds;
    };

    const Case cases[] = {
        { "lookahead", [] (SharedConfig& c) { c.setLookaheadMilliseconds (400); },
          [] (const GlobalConfig& c) { return c.lookahead_buffer_ms() == 400; } },
        { "latency reporting", [] (SharedConfig& c) { c.setReportLatency (false); },
          [] (const GlobalConfig& c) { return !c.report_latency(); } },
        { "time alignment", [] (SharedConfig& c) { c.setTimeAlignment (true); },
          [] (const GlobalConfig& c) { return c.time_alignment(); } },
    };

    for (const auto& test : cases)
    {
        // The fixture enters the host once per test, so each further case has to do it again
        // before making its instances.
        Testing::enterHost ({});
        TavoAudioProcessor a, b;
        master.runOnePass();
        master.runOnePass();

        test.set (master.sharedConfig());

        for (int pass = 0; pass < 3; ++pass)
        {
            setParameter (b, ParamSlot::gain, float (pass));
            master.runOnePass();
        }

        EXPECT_TRUE (test.holds (master.sharedConfig().config())) << test.what;
        EXPECT_TRUE (test.holds (a.copyModel().global_config())) << test.what;
        EXPECT_TRUE (test.holds (b.copyModel().global_config())) << test.what;
    }
}

TEST_F (MasterSchedule, WithoutPreparedTracksNothingIsAnalysed)
{
    const bool freshProcess = master.getSampleRate() == 0.0; // the rate outlives runs of the schedule
    TavoAudioProcessor processor;
    master.runOnePass();
    master.runOnePass();

    // The hop size is 1 only until the master has first been given a rate, which an earlier test
    // in the same process may have done. The analysis position must be 0 either way.
    if (freshProcess)
        EXPECT_EQ (master.getHopSize(), 1);

    EXPECT_EQ (master.getAnalysisPosition(), 0);
}

TEST_F (MasterSchedule, AWindowIsAnalysedAMarginBeforeTheDelayedOutputReachesIt)
{
    TavoAudioProcessor processor;
    processor.prepareToPlay (48000.0, 480);
    master.runOnePass();

    // The output trails the capture by the lookahead (9600 samples at 200 ms);
    // a window is analysed 75 ms (3600 samples) before the output reaches it.
    std::vector<std::int32_t> captureEndsAtAnalysis;
    std::int32_t position = 0;

    while (position < 12000)
    {
        // The analysis position is that of the next window, so a change during the pass means that
        // a window has just been analysed.
        const auto before = master.getAnalysisPosition();
        play (processor, position, 480);
        position += 480;
        master.runOnePass();

        if (master.getAnalysisPosition() != before)
            captureEndsAtAnalysis.push_back (position);
    }

    EXPECT_EQ (master.getHopSize(), 2400);
    // A window at W is due once the capture reaches W + 9600 - 3600 = W + 6000. The windows at 0,
    // 2400 and 4800 are due at 6000, 8400 and 10800, and the first block ends at or after those
    // are 6240, 8640 and 11040.
    EXPECT_EQ (captureEndsAtAnalysis, (std::vector<std::int32_t>{ 6240, 8640, 11040 }));
}

TEST_F (MasterSchedule, TransportJumpsMoveTheWindowToTheFirstHopOfTheNewStream)
{
    TavoAudioProcessor processor;
    processor.prepareToPlay (48000.0, 480);
    master.runOnePass();

    play (processor, 96000, 480);
    master.runOnePass();
    // 96000 is 40 hops of 2400, so the window starts right there. After the jump to 1000 it moves
    // up to the next hop, 2400. One block of 480 samples is too short for a window to fall due, so
    // the position shows the jump alone.
    EXPECT_EQ (master.getAnalysisPosition(), 96000);

    play (processor, 1000, 480); // looped back
    master.runOnePass();
    EXPECT_EQ (master.getAnalysisPosition(), 2400);
}

TEST_F (MasterSchedule, ANewStreamGetsTheSameWindowsHoweverLateTheMasterNoticesIt)
{
    // An offline render runs ahead of the master by a varying number of
    // blocks; the windows, and so the render, must not depend on it.
    for (const int blocksBeforeThePass : { 1, 3, 7, 19 })
    {
        master.beginRun();
        TavoAudioProcessor processor;
        processor.prepareToPlay (48000.0, 480);
        master.runOnePass();

        for (int block = 0; block < 24; ++block)
        {
            play (processor, 50123 + 480 * block, 480);

            // Holds the master back for the first blocks, then runs one pass per block. With 19
            // blocks the capture stands at 59243 at the first pass, where the windows at 50400 and
            // 52800 are both already due; the first must not be skipped.
            if (block + 1 >= blocksBeforeThePass)
                master.runOnePass();
        }

        // The first window is the first hop of the timeline after the jump,
        // published its lead (half a hop, 1200 samples) early.
        ASSERT_GT (processor.link().phaseResults.writeCount(), 0);
        // 50123 lies between hops 20 and 21, and 21 * 2400 = 50400.
        EXPECT_EQ (processor.link().phaseResults.entry (0).position, 50400 - 1200) << blocksBeforeThePass << " blocks";
    }
}

TEST_F (MasterSchedule, ATrackWhoseNewStreamPassesItsOldPositionIsStillAnalysed)
{
    TavoAudioProcessor first, second;
    first.prepareToPlay (48000.0, 600);
    second.prepareToPlay (48000.0, 600);
    master.runOnePass();

    // Both play to 25200, then loop back; the master notices the loop while
    // the second track still stands at 25200.
    for (int block = 0; block < 42; ++block)
    {
        // 42 blocks of 600 samples end at 25200.
        play (first, 600 * block, 600);
        play (second, 600 * block, 600);
        master.runOnePass();
    }

    play (first, 0, 600);
    master.runOnePass();
    ASSERT_EQ (master.getAnalysisPosition(), 0);
    // The second track starts over only after the master has moved its window back to 0. Its new
    // stream later reaches the same 25200 as the old one, so position alone cannot tell the two
    // apart.
    play (second, 0, 600);
    master.runOnePass();

    // At 25200 again the window at 19200 is due, with both tracks in it.
    for (int block = 1; block < 42; ++block)
    {
        play (first, 600 * block, 600);
        play (second, 600 * block, 600);
        master.runOnePass();
    }

    // The window at 19200 is due at 19200 + 6000 = 25200, the end of the last block, which leaves
    // 21600 as the next one.
    EXPECT_EQ (master.getAnalysisPosition(), 21600);
    // Equal counts and an equal newest position show that the second track was in the same windows
    // as the first, before the loop and after it.
    EXPECT_EQ (second.link().phaseResults.writeCount(), first.link().phaseResults.writeCount());
    EXPECT_EQ (second.link().phaseResults.newest().position, first.link().phaseResults.newest().position);
}

TEST_F (MasterSchedule, TheThreadRunsWhileInstancesExist)
{
    master.setAutomaticThread (true);
    EXPECT_FALSE (master.isThreadRunning());

    // More than one round, so that the thread must also start again after it has stopped. It is
    // checked straight after the reset without waiting, so it has to be gone when the last
    // instance's destructor returns.
    for (int round = 0; round < 3; ++round)
    {
        auto processor = std::make_unique<TavoAudioProcessor>();
        EXPECT_TRUE (master.isThreadRunning());
        processor.reset();
        EXPECT_FALSE (master.isThreadRunning());
    }
}

TEST_F (MasterSchedule, InstancesComingAndGoingFastNeverRaceTheThread)
{
    master.setAutomaticThread (true);
    std::vector<std::unique_ptr<TavoAudioProcessor>> keep;
    // This instance lives through the whole loop, so the thread keeps running while the others
    // come and go. The loop checks no values: a race would show as a crash, a hang or a sanitizer
    // report.
    keep.push_back (std::make_unique<TavoAudioProcessor>());
    keep.back()->prepareToPlay (44100.0, 256);

    for (int i = 0; i < 40; ++i)
    {
        auto transient = std::make_unique<TavoAudioProcessor>();
        transient->prepareToPlay (44100.0, 256);
        setParameter (*transient, ParamSlot::group, float (i % 4));
        std::this_thread::yield(); // lets the master's pass fall anywhere among the births and deaths
    }

    keep.clear();
    EXPECT_FALSE (master.isThreadRunning());
}
} // namespace Tavo

namespace Tavo
{
TEST_F (MasterSchedule, AnIdleMasterTakesNoInstancesLockAndGoesQuiet)
{
    std::vector<std::unique_ptr<TavoAudioProcessor>> tracks;

    for (int i = 0; i < 4; ++i)
    {
        tracks.push_back (std::make_unique<TavoAudioProcessor>());
        tracks.back()->prepareToPlay (48000.0, 512);
        setParameter (*tracks.back(), ParamSlot::group, float (i % 2 + 1));
        // 512 captured samples are far fewer than the 6000 the first window needs, so no analysis
        // falls due here.
        play (*tracks.back(), 0, 512);
    }

    master.runUntilCaughtUp();
    master.runOnePass(); // the instances that joined groups take in their groups

    // The transport stands: nothing to exchange, nothing captured, nothing analysed.
    const ModelLock::WatchThisThread watch;
    // The passes run on this thread, so the watch sees their locks. The count is compared with
    // this starting value and not with zero.
    const auto locksBefore = ModelLock::acquisitionsOnWatchedThreads();

    for (int pass = 0; pass < 10; ++pass)
        EXPECT_FALSE (master.runOnePass()) << pass;

    EXPECT_EQ (ModelLock::acquisitionsOnWatchedThreads() - locksBefore, 0u);

    // A write wakes it, and only the instance written to is locked.
    setParameter (*tracks[0], ParamSlot::gain, -3.0f);
    EXPECT_TRUE (master.runOnePass());
    // The parameter write ran on the watched thread too, so the single lock is the total for the
    // write and the pass together.
    EXPECT_EQ (ModelLock::acquisitionsOnWatchedThreads() - locksBefore, 1u);
}
} // namespace Tavo

namespace Tavo
{
TEST_F (MasterSchedule, EditorsReadTheirInstanceAndTheGroupsFromSnapshots)
{
    TavoAudioProcessor a, b;
    setParameter (a, ParamSlot::group, 5);
    setParameter (b, ParamSlot::group, 5);
    master.runOnePass();
    master.runOnePass();

    a.editModel ([] (Model& model) { activeSet (model).mutable_group_params()->set_description ("Toms"); });
    master.runOnePass();
    master.runOnePass();

    // b shows what a wrote, without anyone reading b's model.
    TrackView shown;
    // readIfChanged compares this with the snapshot's revision and brings it up to date. A reader
    // must keep it between calls, or it could not tell a new snapshot from one it has already
    // read.
    std::uint64_t revision = 0;
    ASSERT_TRUE (b.link().view.readIfChanged (shown, revision));
    EXPECT_EQ (shown.group, 5);
    EXPECT_EQ (shown.description, "Toms");
    EXPECT_FALSE (b.link().view.readIfChanged (shown, revision)); // nothing new since

    ProcessView process;
    std::uint64_t processRevision = 0;
    ASSERT_TRUE (master.processView().readIfChanged (process, processRevision));
    EXPECT_TRUE (process.groups[5].exists);
    EXPECT_EQ (process.groups[5].description, "Toms");
    // The view can be asked about a group that no track has joined; `exists` tells the two apart.
    EXPECT_FALSE (process.groups[6].exists);

    setParameter (a, ParamSlot::isEnabled, 0.0f); // "Global Enabled" off reaches b's snapshot after a pass
    master.runOnePass();
    master.runOnePass();
    // The revision is still the one from the earlier read, so success here means that a new
    // snapshot was published in between.
    ASSERT_TRUE (b.link().view.readIfChanged (shown, revision));
    EXPECT_FALSE (shown.isEnabled);
}
} // namespace Tavo
