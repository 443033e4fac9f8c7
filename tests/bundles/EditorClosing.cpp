#include "bundles/EditorClosing.h"
#include "support/MessageLoop.h"

namespace Tavo::Testing
{
bool closeEditorsSafely (std::vector<std::unique_ptr<juce::AudioProcessorEditor>>& editors)
{
    // The message queue is delivered in one go, in order, until it is empty,
    // with no window event handled in between. A call queued from a first
    // message therefore runs after every call the hosts queued before it, and
    // before the hosts can handle another window event and queue more: at
    // that moment nothing is waiting for the editors.
    //
    // The calls own the editors, so a loop that stops delivering leaves no
    // call behind that points into the caller.
    auto owned = std::make_shared<std::vector<std::unique_ptr<juce::AudioProcessorEditor>>> (std::move (editors));
    editors.clear();
    auto closed = std::make_shared<bool> (false);

    juce::MessageManager::callAsync (
        [owned, closed]
        {
            juce::MessageManager::callAsync (
                [owned, closed]
                {
                    owned->clear();
                    *closed = true;
                });
        });

    // A deadline far above what any run needs: only a message loop that no
    // longer delivers reaches it.
    return dispatchUntil ([&] { return *closed; }, 60000);
}
} // namespace Tavo::Testing
