#include "bundles/EditorClosing.h"

#include <atomic>
#include <chrono>

namespace Tavo::Testing
{
bool closeEditorsSafely (std::vector<std::unique_ptr<juce::AudioProcessorEditor>>& editors)
{
    // The message queue is delivered in one go, in order, until it is empty,
    // with no window event handled in between. A call queued from a first
    // message therefore runs after every call the hosts queued before it, and
    // before the hosts can handle another window event and queue more: at
    // that moment nothing is waiting for the editors.
    auto closed = std::make_shared<std::atomic<bool>> (false);

    juce::MessageManager::callAsync (
        [&editors, closed]
        {
            juce::MessageManager::callAsync (
                [&editors, closed]
                {
                    editors.clear();
                    closed->store (true);
                });
        });

    // A deadline far above what any run needs: only a message loop that no
    // longer delivers reaches it.
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (!closed->load() && std::chrono::steady_clock::now() < giveUpAt)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return closed->load();
}
} // namespace Tavo::Testing
