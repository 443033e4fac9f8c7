/*
 * Plays three processors on one audio thread while the main thread opens, operates and closes an
 * editor for each of them, round after round. The audio thread counts its own allocations and
 * locks and hands the totals over as it ends. The main thread then stops it, joins it and only
 * after that compares the totals with zero.
 */
#include "EditorFixture.h"
#include "support/AllocationGuard.h"
#include "support/LockCounter.h"
#include "support/TestHost.h"

#include <atomic>
#include <thread>

namespace Tavo
{
using EditorHosting = Testing::EditorFixture;

// Editors of several instances open and close again and again while a host's
// audio thread plays every instance and automates every parameter. The audio
// thread is watched from its first block: it must neither allocate nor take
// a lock of any kind, whatever the editors do.
TEST_F (EditorHosting, EditorsOpenAndCloseFiftyTimesWhileAudioRunsAndParametersAreAutomated)
{
    // The audio thread walks this vector without a lock, so it is filled before the thread starts
    // and not changed until after the join.
    for (int i = 0; i < 3; ++i)
        addProcessor();

    std::atomic<bool> stop{ false };
    std::atomic<int> blocks{ 0 };
    std::size_t allocations = 0, lockAcquisitions = 0, mutexLocks = 0;

    std::thread audio (
        [&]
        {
            // Building the players allocates, so it has to come before the guards below start to
            // count.
            std::vector<std::unique_ptr<Testing::BlockPlayer>> players;
            for (auto& processor : processors)
                players.push_back (std::make_unique<Testing::BlockPlayer> (*processor, 2, 256));

            const ModelLock::WatchThisThread watch;
            const auto locksBefore = ModelLock::acquisitionsOnWatchedThreads();
            const Testing::AllocationGuard guard;
            const Testing::LockCounter mutexes;

            for (int block = 0; !stop.load(); ++block)
            {
                for (size_t k = 0; k < players.size(); ++k)
                {
                    const auto& parameters = processors[k]->getParameters();
                    auto* parameter = parameters[(block + int (k)) % parameters.size()];
                    // Block 5 on instance 2 gives (185 + 22) % 101 = 5, so 0.05; the values stay
                    // within 0 to 1.
                    parameter->setValue (float ((block * 37 + int (k) * 11) % 101) / 100.0f);
                    players[k]->play();
                }
                blocks.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }

            allocations = guard.allocations();
            mutexLocks = mutexes.locks();
            lockAcquisitions = ModelLock::acquisitionsOnWatchedThreads() - locksBefore;
        });

    for (int round = 0; round < 50; ++round)
    {
        for (auto& processor : processors)
            openEditor (*processor);

        for (auto& editor : editors)
        {
            editor->refresh();
            editor->settingsButton.triggerClick();
            // Items 1, 2 and 3 in turn, so each round picks a different one from the round before.
            editor->groupSelector.setSelectedItemIndex (1 + round % 3, juce::sendNotificationSync);
            editor->gainKnob.setValue (double (round % 10) / 10.0, juce::sendNotificationSync);
        }

        deliverMessages();

        for (auto& editor : editors)
        {
            editor->refresh();
            editor->aboutButton.triggerClick();
        }

        deliverMessages();
        editors.clear();
    }

    stop.store (true);
    // The counters are plain variables; the join makes the audio thread's writes visible here.
    audio.join();

    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (lockAcquisitions, 0u);
    EXPECT_EQ (mutexLocks, 0u);

    for (auto& processor : processors)
        EXPECT_FALSE (processor->link().isEditorOpen());
}
} // namespace Tavo
