#include "testing/MessagePump.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <memory>
#include <thread>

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

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        const auto now = Clock::now();
        if (now > deadline)
            return condition();
        // Spins briefly, so a stress loop that waits a block at a time stays fast,
        // then sleeps, so a long wait leaves the cores to the threads it waits for.
        if (now - start < std::chrono::milliseconds (1))
            std::this_thread::yield();
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
void MessageThreadWaiter::waitForMessageThreadOnce()
{
    if (entered.exchange (true))
        return;
    auto answer = std::make_shared<juce::WaitableEvent>();
    juce::MessageManager::callAsync ([answer] { answer->signal(); });
    answered = answer->wait (5000);
    done = true;
}
} // namespace quelbrane_testing
