#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <vector>

namespace kelt
{
class RefreshManager;

/** Something that changes its look on a rhythm: it asks for a refresh, and the
    refresh manager refreshes everything that asked in one tick.

    requestRefresh may be called from any thread (off the message thread it
    only sets an atomic flag for the next tick); everything else runs on the
    message thread. A refreshable registers with its manager for its whole
    life. */
class Refreshable
{
public:
    /** Registers with the process-wide manager. */
    explicit Refreshable (const juce::String& name);
    /** Registers with the given manager, which must outlive this object. */
    Refreshable (const juce::String& name, RefreshManager& manager);
    virtual ~Refreshable();

    /** Does the refresh; tickTimeMs runs from the manager's first tick. The
        base repaints this object's component when it is one and showing. */
    virtual void refresh (double tickTimeMs);

    void requestRefresh();

    bool isDirty() const noexcept { return dirty.load(); }
    const juce::String& getName() const noexcept { return name; }

private:
    friend class RefreshManager;

    RefreshManager& manager;
    std::atomic<bool> dirty { false };
    double lastRefreshTime = 0.0;
    juce::String name;

    JUCE_DECLARE_NON_COPYABLE (Refreshable)
};

/** Refreshes every refreshable that asked for it, all in the same tick, 40
    times a second while any asks, on the message thread.

    Refreshables created or deleted during a tick join or leave after it; one
    deleted during a tick is never touched again in it. The process-wide
    instance lives from the first refreshable to JUCE's shutdown; tests may
    make their own and drive its ticks through tick(). */
class RefreshManager : private juce::Timer,
                       public juce::DeletedAtShutdown
{
public:
    static constexpr float rate = 40.0f;

    /** A manager with its own clock (milliseconds; only differences matter).
        startTimer false leaves the ticks to the caller. */
    explicit RefreshManager (std::function<double()> clock = {}, bool startTicking = true);
    ~RefreshManager() override;

    JUCE_DECLARE_SINGLETON (RefreshManager, false)

    /** One tick: refreshes the dirty refreshables; see the class comment. */
    void tick();

    /** Any thread. */
    bool isInTick() const noexcept { return inTick.load(); }
    double getCurrentTickTime() const noexcept { return tickStartTime - firstTickTime; }
    int getNumRegistered() const noexcept { return (int) registered.size(); }
    /** Whether the manager's own timer is running (any thread). */
    bool isTicking() const noexcept { return isTimerRunning(); }

private:
    friend class Refreshable;

    bool isRegistered (Refreshable* r) const;
    void registerRefreshable (Refreshable* r);
    void unregisterRefreshable (Refreshable* r);
    void timerCallback() override;
    /** Starts the ticks (any thread); they stop once a tick leaves nothing waiting, so an
        idle program does not wake for them. */
    void wake();
    bool anyWaiting() const;

    std::function<double()> clock;
    const bool ticksItself;
    // Written by the ticks on the message thread; requestRefresh reads it on any
    // thread before it knows it is on the message thread.
    std::atomic<bool> inTick { false };
    bool ticked = false;
    double firstTickTime = 0.0;
    double tickStartTime = 0.0;
    std::vector<Refreshable*> registered, pendingAdditions, pendingRemovals; // sorted by address
};
} // namespace kelt
