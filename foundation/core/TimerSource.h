#pragma once

#include <cstdint>
#include <memory>

namespace core
{
/** Where timers take their time from: a millisecond clock and a way to be called
    back when a given time on it has come.

    The program runs on the real source: the clock is
    `juce::Time::getMillisecondCounterHiRes` and calls come from JUCE's timer
    dispatch on the message thread. Tests install a `ManualTimerSource` with
    `ScopedTimerSource`, so time moves only when the test says and every call
    happens on the test's own thread.

    Code that wants a timer derives from `PumpedTimer`, which binds itself to the
    source in force when it is made; the `Schedule` interface below is what a
    source offers to `PumpedTimer` and is not for direct use. */
class TimerSource
{
public:
    virtual ~TimerSource() = default;

    /** Told when a requested time has come. */
    class Callback
    {
    public:
        virtual ~Callback() = default;
        virtual void timeReached() = 0;
    };

    /** One timer's place in a source. Any thread may call it. */
    class Schedule
    {
    public:
        virtual ~Schedule() = default;
        /** Asks for one call at about `dueMs` on this source's clock, replacing an
            earlier request, for a timer that repeats every `intervalMs` (a source may
            time long ones more loosely). A call may come a little early, and a call
            already on its way when a request is replaced or cancelled still arrives:
            the callback checks the clock itself. */
        virtual void callAt (double dueMs, int intervalMs) = 0;
        virtual void cancel() = 0;
        /** The clock of the source this schedule belongs to; valid as long as the
            schedule lives, also when the source object has gone. */
        virtual double getMillisecondCounterHiRes() const = 0;
    };

    /** Now, in milliseconds since an arbitrary start. Any thread. */
    virtual double getMillisecondCounterHiRes() const = 0;
    /** The callback is held weakly: once it is gone nothing is called. */
    virtual std::unique_ptr<Schedule> createSchedule (std::weak_ptr<Callback> callback) = 0;

    /** The source installed by the innermost `ScopedTimerSource`, else the real one. Any thread. */
    static TimerSource& getCurrent();
    /** The real source: JUCE's clock and timer dispatch on the message thread. */
    static TimerSource& getReal();
};

/** While one lives, the real source takes the rounds of its longer timers (those that wait
    10 ms or more) from `round`, called on the message thread at a steady beat: the screen's
    refresh, which the window system runs on a timer of its own anyway (see
    `ScreenClockPacer`). The program then wakes once a refresh, not once for the refresh
    and again for its timers; those timers come at the pacer's beat, up to one beat late.
    Shorter waits keep their own timer. When no round has come for 50 ms (the window went),
    the source goes back to timing them itself, within 100 ms. Message thread only. */
class RealClockPacing
{
public:
    RealClockPacing();
    ~RealClockPacing();

    RealClockPacing (const RealClockPacing&) = delete;
    RealClockPacing& operator= (const RealClockPacing&) = delete;

    /** Calls the timers due by now. */
    void round();

private:
    struct Clock;
    std::unique_ptr<Clock> clock;
};

/** A source whose time moves only when `advance` is called, for tests.

    `advance` moves the clock to each due point in turn and makes every call that
    falls due up to the end point, in order of due time (requests for the same
    time in the order they were made), on the calling thread. A callback that
    reads the clock or restarts a timer sees the time it was due at. One thread
    at a time advances, never from inside a callback; any thread may read the
    clock. Timers made on this source
    may outlive it: they then never fire again. */
class ManualTimerSource : public TimerSource
{
public:
    explicit ManualTimerSource (double startMs = 0.0);
    ~ManualTimerSource() override;

    ManualTimerSource (const ManualTimerSource&) = delete;
    ManualTimerSource& operator= (const ManualTimerSource&) = delete;

    double getMillisecondCounterHiRes() const override;
    std::unique_ptr<Schedule> createSchedule (std::weak_ptr<Callback> callback) override;

    void advance (double milliseconds);
    /** How many timers wait for a time to come. */
    int getNumPendingCalls() const;

    /** Makes every new request come this much before its due time, as a platform
        timer may wake early; a repeated request for the same time comes on time. */
    void setCallsComeEarlyBy (double milliseconds);

private:
    struct State;
    class ManualSchedule;
    std::shared_ptr<State> state;
};

/** Makes a source the one that new timers bind to, for as long as it lives; the
    previous one comes back afterwards. Meant for tests: make it before the
    objects whose timers it should drive. */
class ScopedTimerSource
{
public:
    explicit ScopedTimerSource (TimerSource& source);
    ~ScopedTimerSource();

    ScopedTimerSource (const ScopedTimerSource&) = delete;
    ScopedTimerSource& operator= (const ScopedTimerSource&) = delete;

private:
    TimerSource* const previous;
};

/** A repeating timer on a `TimerSource`, used in place of `juce::Timer`.

    `startTimer` (re)starts it: the first call comes `intervalMs` after the start,
    then one every `intervalMs` counted from the time each call was due (from the call
    itself when it came more than an interval late), never before its time. The real
    source may call a little late, so that timers come due together (see its clock).
    `stopTimer` stops it.

    Threads: start, stop and the queries are safe from any thread. Calls of
    `timerCallback` come on the source's thread (the message thread for the real
    source), one at a time. A call already under way when another thread stops or
    restarts the timer still runs; a callback that must not act on a stale
    schedule takes the lock under which its timer is started and stopped, then
    checks `isCallbackCurrent`:

        void timerCallback() override
        {
            const juce::ScopedLock lock (stateLock);
            if (! isCallbackCurrent())
                return;
            ...
        }

    Destruction: `stopTimerForGood` stops the timer, waits for a call under way on
    another thread to end and makes sure no call ever comes again. A class whose
    callback uses its own members calls it first in its destructor (the base
    destructor calls it too, but then the derived part is gone already). It must
    not be called while holding a lock that the callback takes. */
class PumpedTimer
{
public:
    /** Binds to `TimerSource::getCurrent()`. */
    PumpedTimer();
    explicit PumpedTimer (TimerSource& source);
    virtual ~PumpedTimer();

    PumpedTimer (const PumpedTimer&) = delete;
    PumpedTimer& operator= (const PumpedTimer&) = delete;

    /** Intervals below 1 ms count as 1 ms. Restarts a running timer from now. */
    void startTimer (int intervalMs);
    void stopTimer();
    bool isTimerRunning() const;
    /** The interval of the running timer, 0 when stopped. */
    int getTimerInterval() const;

    /** The clock of this timer's source. Any thread. */
    double getMillisecondCounterHiRes() const;

    virtual void timerCallback() = 0;

protected:
    /** Within `timerCallback` only: true while no start or stop has come since
        this call was dispatched. */
    bool isCallbackCurrent() const;

    void stopTimerForGood();

private:
    class Pulse;
    std::shared_ptr<Pulse> pulse;
};
} // namespace core
