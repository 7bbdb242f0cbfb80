#include "testing/MessagePump.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace quelbrane_testing
{
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    auto* mm = juce::MessageManager::getInstance();
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();
        mm->runDispatchLoopUntil (5);
    }
    return true;
}

void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool flushPostedMessages (int rounds)
{
    for (int round = 0; round < rounds; ++round)
    {
        // Shared, so a message delivered after a time-out finds its flag alive.
        auto reached = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([reached] { *reached = true; });
        if (! pumpUntil ([reached] { return *reached; }))
            return false;
    }
    return true;
}
} // namespace quelbrane_testing
