#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <memory>

namespace Tavo::Testing
{
/** Message thread: runs the message loop until every message posted before
    the call (clicks, asynchronous notifications) has been delivered. A marker
    posted behind them says when: the queue is delivered in order. False only
    if the loop stops delivering, after a deadline far above any run. */
inline bool deliverPostedMessages()
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });

    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (!*delivered && std::chrono::steady_clock::now() < giveUpAt)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    return *delivered;
}
} // namespace Tavo::Testing
