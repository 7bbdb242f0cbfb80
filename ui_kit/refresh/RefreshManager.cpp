#include "ui_kit/refresh/RefreshManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace kelt
{
namespace
{
void insertSorted (std::vector<Refreshable*>& set, Refreshable* r)
{
    auto it = std::lower_bound (set.begin(), set.end(), r);
    if (it == set.end() || *it != r)
        set.insert (it, r);
}

bool eraseSorted (std::vector<Refreshable*>& set, Refreshable* r)
{
    auto it = std::lower_bound (set.begin(), set.end(), r);
    if (it == set.end() || *it != r)
        return false;
    set.erase (it);
    return true;
}

bool containsSorted (const std::vector<Refreshable*>& set, Refreshable* r)
{
    return std::binary_search (set.begin(), set.end(), r);
}

RefreshManager& processManager()
{
    auto* m = RefreshManager::getInstance();
    jassert (m != nullptr); // a refreshable built inside the manager's own constructor
    return *m;
}
} // namespace

//==============================================================================
Refreshable::Refreshable (const juce::String& n) : Refreshable (n, processManager()) {}

Refreshable::Refreshable (const juce::String& n, RefreshManager& m) : manager (m), name (n)
{
    manager.registerRefreshable (this);
}

Refreshable::~Refreshable()
{
    manager.unregisterRefreshable (this);
}

void Refreshable::refresh (double)
{
    if (auto* component = dynamic_cast<juce::Component*> (this))
        if (component->isShowing())
            component->repaint();
}

void Refreshable::requestRefresh()
{
    // Inside a tick on the message thread the refresh can join the tick at once;
    // one that joined during the tick waits for its first tick like any other.
    if (manager.isInTick() && juce::MessageManager::existsAndIsCurrentThread() && manager.isRegistered (this))
    {
        refresh (manager.getCurrentTickTime());
    }
    else
    {
        dirty = true;
        manager.wake();
    }
}

//==============================================================================
JUCE_IMPLEMENT_SINGLETON (RefreshManager)

RefreshManager::RefreshManager (std::function<double()> c, bool startTicking) : clock (std::move (c)), ticksItself (startTicking)
{
    if (! clock)
        clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
}

void RefreshManager::wake()
{
    if (ticksItself && ! isTimerRunning())
        startTimer (juce::roundToInt (1000.0f / rate));
}

bool RefreshManager::anyWaiting() const
{
    const auto waits = [] (const Refreshable* r) { return r->dirty.load(); };
    return std::any_of (registered.begin(), registered.end(), waits) || std::any_of (pendingAdditions.begin(), pendingAdditions.end(), waits);
}

void RefreshManager::timerCallback()
{
    tick();
    if (anyWaiting())
        return;
    stopTimer();
    // A request on another thread that still found the timer running is seen here.
    if (anyWaiting())
        wake();
}

RefreshManager::~RefreshManager()
{
    stopTimer();
    clearSingletonInstance();
}

bool RefreshManager::isRegistered (Refreshable* r) const
{
    return containsSorted (registered, r) && ! containsSorted (pendingRemovals, r);
}

void RefreshManager::registerRefreshable (Refreshable* r)
{
    if (inTick)
        insertSorted (pendingAdditions, r);
    else
        insertSorted (registered, r);
}

void RefreshManager::unregisterRefreshable (Refreshable* r)
{
    if (inTick)
    {
        // One made and deleted within the same tick never joins.
        if (! eraseSorted (pendingAdditions, r))
            insertSorted (pendingRemovals, r);
        return;
    }
    const bool wasRegistered = eraseSorted (registered, r);
    jassertquiet (wasRegistered);
}

void RefreshManager::tick()
{
    inTick = true;
    const double now = clock();
    if (! ticked)
    {
        firstTickTime = now;
        ticked = true;
    }
    tickStartTime = now;
    const double tickTime = tickStartTime - firstTickTime;

    const size_t count = registered.size();
    for (size_t i = 0; i < count; ++i)
    {
        auto* r = registered[i];
        if (containsSorted (pendingRemovals, r) || ! r->dirty.load())
            continue;
        if (! (tickTime > r->lastRefreshTime))
            continue;
        // Cleared before the call, so a request made during refresh from
        // another thread is kept for the next tick.
        r->dirty = false;
        r->lastRefreshTime = tickTime;
        r->refresh (tickTime);
    }

    inTick = false;

    for (auto* r : pendingRemovals)
        eraseSorted (registered, r);
    pendingRemovals.clear();
    for (auto* r : pendingAdditions)
        insertSorted (registered, r);
    pendingAdditions.clear();
}
} // namespace kelt
