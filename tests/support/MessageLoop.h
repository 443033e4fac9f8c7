#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace Tavo::Testing
{
/** Runs the message loop until the condition holds or the time is up. */
inline bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

/** Message thread: runs the message loop until every message posted before
    the call (clicks, asynchronous notifications) has been delivered. A marker
    posted behind them says when: the queue is delivered in order. False only
    if the loop stops delivering, after a deadline far above any run. */
inline bool deliverPostedMessages()
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return dispatchUntil ([&] { return *delivered; }, 60000);
}
} // namespace Tavo::Testing
