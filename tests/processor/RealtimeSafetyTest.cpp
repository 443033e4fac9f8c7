#include "master/TavoMaster.h"
#include "model/ModelRules.h"
#include "model/StateBlock.h"
#include "processor/TavoAudioProcessor.h"
#include "support/AllocationGuard.h"
#include "support/FakeHost.h"
#include "support/LockCounter.h"
#include "support/TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace Tavo
{
namespace
{
    // A state as the plug-in saves one, in a group, every parameter's field present.
    std::string savedGroupState()
    {
        Model saved = makeDefaultModel();
        saved.mutable_param_set (0)->set_group (4);
        saved.mutable_param_set (0)->mutable_group_params()->set_gain (3.0);
        saved.mutable_param_set (0)->mutable_group_params()->set_enable_mode (GROUP_PHASE_LOCK);
        saved.mutable_param_set (0)->mutable_global_params()->set_is_enabled (true);
        saved.mutable_global_config()->set_lookahead_buffer_ms (350);
        return StateBlock::serialise (saved);
    }

    float modelValue (TavoAudioProcessor& processor, int index)
    {
        return static_cast<float> (
            processor.getParamTable().entry (index).path.read (activeSet (processor.copyModel())));
    }

    /** What the host's audio thread did: heap allocations, model-lock
        acquisitions and mutexes of any kind locked while it automated and
        played. */
    struct AudioThreadRecord
    {
        std::size_t allocations = 0;
        std::size_t lockAcquisitions = 0;
        std::size_t mutexLocks = 0;
    };

    /** Runs a host's audio thread from its very first block: every parameter
        automated in turn, a block played after every few writes. Nothing is
        warmed up first, so a first-time allocation counts too. */
    AudioThreadRecord automateOnAnAudioThread (TavoAudioProcessor& processor, int writes,
                                               std::function<float (int)> valueOfWrite, bool transportRuns)
    {
        AudioThreadRecord record;

        std::thread audio (
            [&]
            {
                Testing::BlockPlayer player (processor, 2, 256);
                player.playHead.playing = transportRuns;
                const auto& parameters = processor.getParameters();
                const ModelLock::WatchThisThread watch;
                const auto locksBefore = ModelLock::acquisitionsOnWatchedThreads();
                const Testing::AllocationGuard guard;
                const Testing::LockCounter mutexes;

                for (int i = 0; i < writes; ++i)
                {
                    auto* parameter = parameters[i % parameters.size()];
                    parameter->setValue (valueOfWrite (i));
                    static_cast<void> (parameter->getValue());

                    if (i % 3 == 0)
                        player.play (i % 7 == 0);
                }

                record.allocations = guard.allocations();
                record.mutexLocks = mutexes.locks();
                record.lockAcquisitions = ModelLock::acquisitionsOnWatchedThreads() - locksBefore;
            });

        audio.join();
        return record;
    }
} // namespace

struct AutomationCase
{
    const char* name;
    bool loadedState;  // a state from a project, in a group; otherwise a fresh group-0 instance
    bool lockHeldLong; // another thread holds the model lock for long stretches
    bool timeAligned;  // time alignment on, the master asking for shift after shift
    bool stopped;      // the transport stands: values between a parameter's steps are reported back
};

struct AudioThreadAutomation : ::testing::TestWithParam<AutomationCase>
{
};

TEST_P (AudioThreadAutomation, NeitherLocksNorAllocatesAndTheModelEndsWithTheLastValue)
{
    const auto& row = GetParam();
    Testing::enterHost ({});
    TavoMaster::getInstance().setAutomaticThread (true);

    TavoAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    if (row.loadedState)
    {
        const auto block = savedGroupState();
        processor.setStateInformation (block.data(), static_cast<int> (block.size()));
    }

    auto& config = TavoMaster::getInstance().sharedConfig();
    config.setTimeAlignment (row.timeAligned);

    // A shift that applies from the first blocks on, so that the audio
    // thread takes it, waits for quiet and glides while it is watched.
    if (row.timeAligned)
        processor.link().timeShift.publish ({ 300, 12.5, true });

    std::atomic<bool> stop{ false };
    std::thread holder (
        [&]
        {
            for (int request = 0; row.timeAligned && !stop.load(); ++request)
            {
                processor.link().timeShift.publish (
                    { 300 * request, request % 2 == 0 ? -7.25 : 30.0, request % 3 == 0 });
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }

            while (row.lockHeldLong && !stop.load())
            {
                {
                    const ScopedModelLock lock (processor.link().modelLock);
                    std::this_thread::sleep_for (std::chrono::milliseconds (20));
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    const int writes = 700; // every parameter a hundred times
    const auto valueOfWrite = [] (int i) { return float ((i * 7) % 11) / 10.0f; };
    const auto record = automateOnAnAudioThread (processor, writes, valueOfWrite, !row.stopped);

    stop.store (true);
    holder.join();
    config.setTimeAlignment (false);

    EXPECT_EQ (record.allocations, 0u);
    EXPECT_EQ (record.lockAcquisitions, 0u);
    EXPECT_EQ (record.mutexLocks, 0u);

    const auto numParameters = processor.getParameters().size();

    for (int index = 0; index < numParameters; ++index)
    {
        int last = writes - 1;

        while (last % numParameters != index)
            --last;

        const auto expected = processor.legalValue (index, processor.valueFromNormalised (index, valueOfWrite (last)));
        EXPECT_EQ (processor.getParameterValue (index), expected) << index;
        EXPECT_EQ (modelValue (processor, index), expected) << index;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, AudioThreadAutomation,
                          ::testing::Values (AutomationCase{ "FreshInstance", false, false, false, false },
                                             AutomationCase{ "LoadedInstance", true, false, false, false },
                                             AutomationCase{ "FreshInstanceLockHeld", false, true, false, false },
                                             AutomationCase{ "LoadedInstanceLockHeld", true, true, false, false },
                                             AutomationCase{ "TimeAlignedInstance", false, false, true, false },
                                             AutomationCase{ "TransportStopped", false, false, false, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (RealtimeSafety, AutomationRacesMessageThreadWritesAndStateLoads)
{
    Testing::enterHost ({});
    TavoMaster::getInstance().setAutomaticThread (true);

    TavoAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    const auto block = savedGroupState();

    std::atomic<bool> stop{ false };
    std::thread messageThread (
        [&]
        {
            for (int round = 0; !stop.load(); ++round)
            {
                for (auto* parameter : processor.getParameters())
                    parameter->setValueNotifyingHost (float (round % 10) / 10.0f);

                processor.setStateInformation (block.data(), static_cast<int> (block.size()));
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
            }
        });

    const auto raced = automateOnAnAudioThread (
        processor, 3000, [] (int i) { return float (i % 9) / 8.0f; }, true);
    stop.store (true);
    messageThread.join();

    EXPECT_EQ (raced.allocations, 0u);
    EXPECT_EQ (raced.lockAcquisitions, 0u);

    // Once the message thread is quiet, the audio thread's last writes are
    // what the model keeps, whoever lands them.
    const auto final = automateOnAnAudioThread (
        processor, 7, [] (int i) { return i % 2 == 0 ? 1.0f : 0.0f; }, true);
    EXPECT_EQ (final.allocations, 0u);

    for (int index = 0; index < 7; ++index)
    {
        const auto expected =
            processor.legalValue (index, processor.valueFromNormalised (index, index % 2 == 0 ? 1.0f : 0.0f));
        EXPECT_EQ (modelValue (processor, index), expected) << index;
    }
}
} // namespace Tavo

namespace Tavo
{
// The counter the tests above rest on: it sees every kind of mutex this
// thread locks, and no other thread's.
TEST (LockCounter, SeesEveryMutexThisThreadLocksAndNoOthers)
{
    std::mutex standard;
    std::shared_mutex shared;
    juce::CriticalSection critical;
    const Testing::LockCounter counter;

    std::thread ([&] { const std::lock_guard<std::mutex> lock (standard); }).join();
    EXPECT_EQ (counter.locks(), 0u) << "another thread's lock";

    {
        const std::lock_guard<std::mutex> lock (standard);
    }
    {
        const juce::ScopedLock lock (critical);
    }
    {
        const std::shared_lock<std::shared_mutex> lock (shared);
    }
    EXPECT_EQ (counter.locks(), 3u);

    static_cast<void> (juce::MessageManager::existsAndIsCurrentThread());
    EXPECT_EQ (counter.locks(), juce::MessageManager::getInstanceWithoutCreating() != nullptr ? 4u : 3u)
        << "asking for the message thread takes a mutex";
}
} // namespace Tavo
