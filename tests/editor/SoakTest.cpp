#include "EditorFixture.h"
#include "model/ModelRules.h"
#include "model/StateBlock.h"
#include "support/AllocationGuard.h"
#include "support/LockCounter.h"
#include "support/TestHost.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace Tavo
{
namespace
{
    constexpr int slotCount = 64;
    constexpr int blockSize = 256;

    /** A small generator that neither locks nor allocates, for the audio threads. */
    struct XorShift
    {
        std::uint32_t state;

        std::uint32_t next()
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state;
        }

        float unit() { return float (next() % 10001) / 10000.0f; }
    };

    /** One instance as a host holds it, with the block player its audio
        thread plays it through. */
    struct Track
    {
        Track()
        {
            processor.setPlayConfigDetails (2, 2, 48000.0, blockSize);
            processor.prepareToPlay (48000.0, blockSize);
        }

        TavoAudioProcessor processor;
        Testing::BlockPlayer player{ processor, 2, blockSize };
        std::unique_ptr<MainView> editor;
    };

    /** The host's table of instances. The message thread publishes and
        withdraws tracks; an audio thread marks a slot busy while it plays it,
        and a withdrawn track is deleted only once its slot is idle. */
    struct Slot
    {
        std::atomic<Track*> track{ nullptr };
        std::atomic<bool> busy{ false };
    };

    /** The names of the process's threads. */
    juce::StringArray threadsInProcess()
    {
        juce::StringArray names;

        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            names.add (task.getChildFile ("comm").loadFileAsString().trim());

        names.sort (false);
        return names;
    }

    double soakSeconds()
    {
        const auto* text = std::getenv ("TAVO_SOAK_SECONDS");
        return text != nullptr ? std::atof (text) : 8.0;
    }

    struct AudioThreadRecord
    {
        std::size_t allocations = 0;
        std::size_t lockAcquisitions = 0;
        std::size_t mutexLocks = 0; // of any kind
        std::int64_t blocks = 0;
    };
} // namespace

// Instances come and go at random while two audio threads play the live ones,
// with automation, transport jumps and loops; the message thread writes
// parameters, saves and loads states and opens and closes editors; the
// master runs throughout. Run longer with TAVO_SOAK_SECONDS (scripts/soak.sh).
TEST (Soak, InstancesComeAndGoWhileTwoAudioThreadsPlay)
{
    // The software graph: an OpenGL driver keeps worker threads for the
    // process's life, which would hide a thread of ours left over.
    setenv ("TAVO_SOFTWARE_GRAPH", "1", 1);
    // The framework's timer thread lives as long as its message manager:
    // started before the count, so only threads of ours can differ.
    struct Idle : juce::Timer
    {
        void timerCallback() override {}
    } idle;
    idle.startTimer (1000);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    const auto threadsBefore = threadsInProcess();
    std::array<Slot, slotCount> slots;
    std::atomic<bool> stop{ false };
    std::array<AudioThreadRecord, 2> records;
    std::vector<std::thread> audioThreads;

    for (int t = 0; t < 2; ++t)
    {
        audioThreads.emplace_back (
            [&, t]
            {
                // Watched from the first block: nothing warms up first.
                const ModelLock::WatchThisThread watch;
                const auto locksBefore = ModelLock::acquisitionsOnWatchedThreads();
                const Testing::AllocationGuard guard;
                const Testing::LockCounter mutexes;
                XorShift random{ 0x9e3779b9u + std::uint32_t (t) };
                auto& record = records[size_t (t)];

                while (!stop.load())
                {
                    // Each audio thread plays its half of the slots, as a
                    // host gives an instance's blocks to one thread at a time.
                    for (int s = t; s < slotCount; s += 2)
                    {
                        auto& slot = slots[size_t (s)];
                        slot.busy.store (true);

                        if (auto* track = slot.track.load())
                        {
                            const auto& parameters = track->processor.getParameters();
                            parameters[int (random.next() % unsigned (parameters.size()))]->setValue (random.unit());

                            auto& position = track->player.playHead.position;
                            const auto dice = random.next() % 100;

                            if (dice == 0)
                                position = std::int64_t (random.next() % 480000); // a jump
                            else if (dice == 1)
                                position = std::max<std::int64_t> (0, position - 48000); // a loop back

                            track->player.play (dice == 2);
                            ++record.blocks;
                        }

                        slot.busy.store (false);
                    }

                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                }

                record.allocations = guard.allocations();
                record.mutexLocks = mutexes.locks();
                record.lockAcquisitions = ModelLock::acquisitionsOnWatchedThreads() - locksBefore;
            });
    }

    auto withdraw = [&] (Slot& slot)
    {
        std::unique_ptr<Track> track (slot.track.exchange (nullptr));

        while (slot.busy.load())
            std::this_thread::yield();

        if (track != nullptr && track->editor != nullptr)
            track->editor.reset();

        return track != nullptr;
    };

    juce::Random random (7);
    int created = 0, states = 0, editorsOpened = 0, liveEditors = 0;
    const auto started = std::chrono::steady_clock::now();
    const auto duration = std::chrono::duration<double> (soakSeconds());

    while (std::chrono::steady_clock::now() - started < duration)
    {
        // Half the actions go to a live instance where there is one.
        auto* slot = &slots[size_t (random.nextInt (slotCount))];

        const auto wantsLive = random.nextBool();

        for (int tries = 0; wantsLive && slot->track.load() == nullptr && tries < slotCount; ++tries)
            slot = &slots[size_t (random.nextInt (slotCount))];

        auto* track = slot->track.load();
        const auto action = random.nextInt (100);

        if (track == nullptr && action < 60)
        {
            slot->track.store (new Track());
            ++created;
        }
        else if (track != nullptr && action < 20)
        {
            liveEditors -= track->editor != nullptr ? 1 : 0;
            withdraw (*slot);
        }
        else if (track != nullptr && action < 50)
        {
            // A saved state loads again to the parameter values it holds.
            juce::MemoryBlock saved;
            track->processor.getStateInformation (saved);
            const auto model = StateBlock::parse (saved.getData(), int (saved.getSize()));
            ASSERT_TRUE (model.has_value());

            TavoAudioProcessor probe;
            probe.setStateInformation (saved.getData(), int (saved.getSize()));
            const auto& table = probe.getParamTable();

            // The instance's own values; the global and group values are the
            // ones its peers share, which the master merges in at any time.
            for (const auto slot : { ParamSlot::group, ParamSlot::gain, ParamSlot::weight })
            {
                const auto i = table.indexOf (slot);
                const auto held = table.entry (i).path.read (activeSet (*model));
                ASSERT_NEAR (probe.getParameterValue (i), held, 1e-5 * std::max (1.0, std::abs (held)))
                    << probe.parameterName (i);
            }

            // And it goes into another live instance, as a user pastes one.
            if (auto* other = slots[size_t (random.nextInt (slotCount))].track.load())
                other->processor.setStateInformation (saved.getData(), int (saved.getSize()));

            ++states;
        }
        else if (track != nullptr && action < 65)
        {
            const auto& parameters = track->processor.getParameters();
            auto* parameter = parameters[random.nextInt (parameters.size())];
            parameter->setValueNotifyingHost (random.nextFloat());
        }
        else if (track != nullptr && action < 75)
        {
            if (track->editor == nullptr && liveEditors < 3)
            {
                track->editor = std::make_unique<MainView> (track->processor);
                ++editorsOpened;
                ++liveEditors;
            }
            else if (track->editor != nullptr)
            {
                track->editor.reset();
                --liveEditors;
            }
        }

        for (auto& s : slots)
            if (auto* live = s.track.load(); live != nullptr && live->editor != nullptr)
                live->editor->refresh();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    for (auto& slot : slots)
        withdraw (slot);

    stop.store (true);

    for (auto& thread : audioThreads)
        thread.join();

    // The master's thread ends with the last instance; the framework's own
    // threads with theirs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

    while (threadsInProcess() != threadsBefore && std::chrono::steady_clock::now() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (threadsInProcess().joinIntoString (", "), threadsBefore.joinIntoString (", "));
    EXPECT_FALSE (TavoMaster::getInstance().isThreadRunning());

    std::int64_t blocks = 0;

    for (const auto& record : records)
    {
        EXPECT_EQ (record.allocations, 0u);
        EXPECT_EQ (record.lockAcquisitions, 0u);
        EXPECT_EQ (record.mutexLocks, 0u);
        blocks += record.blocks;
    }

    EXPECT_GT (created, 0);
    EXPECT_GT (blocks, 0);

    std::printf ("soak: %.1f minutes, %d instances created, %lld blocks, %d states saved and loaded, "
                 "%d editors opened\n",
                 soakSeconds() / 60.0, created, (long long) blocks, states, editorsOpened);
}
} // namespace Tavo
