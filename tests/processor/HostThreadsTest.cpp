#include "model/ModelRules.h"
#include "model/StateBlock.h"
#include "processor/TavoAudioProcessor.h"
#include "support/AllocationGuard.h"
#include "support/FakeHost.h"
#include "support/LockCounter.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace Tavo
{
namespace
{
    std::vector<std::uint8_t> stateWithLookahead (double milliseconds)
    {
        auto model = makeDefaultModel();
        model.mutable_global_config()->set_lookahead_buffer_ms (milliseconds);
        const auto text = StateBlock::serialise (model);
        return { text.begin(), text.end() };
    }

    /** Arms once the write that should be echoed has been made, then stands
        in for a host's listener that is slow to return. */
    struct SlowListener : juce::AudioProcessorParameter::Listener
    {
        std::atomic<bool> armed{ false };
        juce::WaitableEvent entered, destroyerStarted;
        juce::WaitableEvent destroyed{ true }; // stays signalled: both threads look at it
        bool destroyedWhileInside = false;

        void parameterValueChanged (int, float) override
        {
            if (!armed.exchange (false))
                return;

            entered.signal();
            destroyerStarted.wait (-1);
            // The destruction must wait for this callback to return: it may
            // not finish while the callback is inside. Proving that it did
            // not takes a bound; it can only let the old fault pass, never
            // fail the mended code.
            destroyedWhileInside = destroyed.wait (200);
        }

        void parameterGestureChanged (int, bool) override {}
    };
} // namespace

// A host loads states on its own thread while the master asks, through the
// message thread, for the latency the lookahead gives: the host is told the
// newest request last, and both never tell it at once (ThreadSanitizer sees
// the framework's latency written from both threads otherwise).
TEST (HostThreads, TheHostIsToldTheNewestLatencyWhoeverTellsItLast)
{
    Testing::enterHost ({});
    auto& master = Testing::manualMaster();
    TavoAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    const auto shorter = stateWithLookahead (200), longer = stateWithLookahead (300);

    std::atomic<bool> loading{ true };
    std::thread host (
        [&]
        {
            for (int k = 0; k < 200; ++k)
            {
                const auto& block = k % 2 == 0 ? shorter : longer; // ends on the longer
                processor.setStateInformation (block.data(), static_cast<int> (block.size()));
            }

            loading.store (false);
        });

    while (loading.load())
    {
        master.runOnePass();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    host.join();
    master.runOnePass();
    ASSERT_TRUE (Testing::deliverPostedMessages());
    EXPECT_EQ (processor.getLatencySamples(), 14400);
}

// Hosts may destroy an instance on a thread of their own while the message
// thread is inside that instance's update, here echoing a stepped value to
// a listener: the destruction waits for the update to return, and no update
// runs into the destroyed instance.
TEST (HostThreads, AnInstanceDestroyedOnAnotherThreadWaitsForItsUpdate)
{
    Testing::enterHost ({});
    Testing::manualMaster();
    auto processor = std::make_unique<TavoAudioProcessor>();
    SlowListener listener;
    auto* group = processor->getParameters()[2];
    group->addListener (&listener);

    // A group between two steps is echoed as the step it keeps, from the
    // message thread, after the write.
    group->setValueNotifyingHost (2.4f / 64.0f);
    listener.armed.store (true);

    std::thread destroyer (
        [&]
        {
            listener.entered.wait (-1);
            listener.destroyerStarted.signal();
            processor.reset();
            listener.destroyed.signal();
        });

    std::atomic<bool> done{ false };
    const auto delivered = Testing::dispatchUntil (
        [&]
        {
            if (listener.destroyed.wait (0))
                done.store (true);
            return done.load();
        },
        60000);

    destroyer.join();
    ASSERT_TRUE (delivered);
    EXPECT_FALSE (listener.destroyedWhileInside);
}
} // namespace Tavo

namespace Tavo
{
// The message thread the instances learnt is forgotten as it ends: a thread
// made later may be given its ID (the system reuses an ended thread's), and
// that thread's writes must not pass for the message thread's, or host
// automation on an audio thread would post a message from there.
TEST (HostThreads, AnEndedMessageThreadIsNotTakenForALaterThreadWithItsId)
{
    Testing::enterHost ({});
    Testing::manualMaster();
    std::unique_ptr<TavoAudioProcessor> processor;
    juce::Thread::ThreadID ended = nullptr, later = nullptr;

    std::thread lent (
        [&]
        {
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            processor = std::make_unique<TavoAudioProcessor>(); // learns this thread
            ended = juce::Thread::getCurrentThreadId();
        });
    lent.join();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    std::size_t allocations = 1, locks = 1;
    std::thread audio (
        [&]
        {
            later = juce::Thread::getCurrentThreadId();
            const Testing::AllocationGuard allocating;
            const Testing::LockCounter locking;
            // A group between two steps is echoed from the message thread:
            // posted from here, it would allocate and lock.
            processor->getParameters()[2]->setValue (2.4f / 64.0f);
            allocations = allocating.allocations();
            locks = locking.locks();
        });
    audio.join();

    SCOPED_TRACE (ended == later ? "the later thread has the ended one's ID" : "the IDs differ");
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
    processor.reset();
}
} // namespace Tavo
