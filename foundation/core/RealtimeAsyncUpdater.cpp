#include "foundation/core/RealtimeAsyncUpdater.h"

#include "foundation/core/RealtimeChecks.h"
#include "foundation/core/Singleton.h"
#include "foundation/core/TimerSource.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace core
{
namespace
{
/** The message-thread timer that delivers the updaters' raised flags. Updaters register
    while they live (off the audio thread, under the registry lock, which the audio thread
    never takes). The lock is held through a delivery round, so an updater deleted on
    another thread waits for its delivery to end; it is recursive, so a delivery may make
    or delete updaters (a deleted one's place is emptied and dropped after the round). */
class UpdateRelay final : public Singleton<UpdateRelay>, private PumpedTimer
{
public:
    ~UpdateRelay() override { stopTimerForGood(); }

    void add (RealtimeAsyncUpdater& updater)
    {
        const juce::ScopedLock lock (registryLock);
        registered.push_back (&updater);
        if (! isTimerRunning() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            startTimer (RealtimeAsyncUpdater::relayIntervalMs);
    }

    void remove (RealtimeAsyncUpdater& updater)
    {
        const juce::ScopedLock lock (registryLock);
        const auto found = std::find (registered.begin(), registered.end(), &updater);
        if (found == registered.end())
            return;
        if (delivering)
            *found = nullptr;
        else
            registered.erase (found);
        if (std::none_of (registered.begin(), registered.end(), [] (auto* u) { return u != nullptr; }))
            stopTimer();
    }

private:
    friend class Singleton<UpdateRelay>;
    // Real time on the message thread, in the rounds of the program's other timers.
    UpdateRelay() : PumpedTimer (TimerSource::getReal()) {}

    void timerCallback() override
    {
        const juce::ScopedLock lock (registryLock);
        if (delivering)
            return; // a modal loop inside a delivery: the outer round goes on
        delivering = true;
        // By index: a delivery may register updaters, which may move the list.
        for (std::size_t i = 0; i < registered.size(); ++i)
            if (auto* updater = registered[i])
                updater->handleUpdateNowIfNeeded();
        delivering = false;
        std::erase (registered, nullptr);
    }

    juce::CriticalSection registryLock;
    std::vector<RealtimeAsyncUpdater*> registered;
    bool delivering = false;
};
} // namespace

RealtimeAsyncUpdater::RealtimeAsyncUpdater (std::function<void()> onUpdate) : callback (std::move (onUpdate))
{
    jassert (! isRealtimeThread());
    UpdateRelay::getInstance().add (*this);
}

RealtimeAsyncUpdater::~RealtimeAsyncUpdater()
{
    jassert (! isRealtimeThread());
    if (auto* relay = UpdateRelay::getInstanceWithoutCreating())
        relay->remove (*this);
}

void RealtimeAsyncUpdater::handleUpdateNowIfNeeded()
{
    jassert (! isRealtimeThread());
    // Acquire: pairs with the trigger's release.
    if (pending.exchange (false, std::memory_order_acq_rel))
        callback();
}
} // namespace core
