#include "foundation/core/TimerSource.h"

#include "foundation/core/Singleton.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace core
{
namespace
{
std::atomic<TimerSource*> installedTimerSource { nullptr };

/** The clock behind every schedule of the real source: one `juce::Timer` for all of them.

    Each JUCE timer that fires costs a wake-up of JUCE's timer thread and a message to the
    message thread, and the engine and the skin keep dozens of polling timers running even
    when nothing plays. So the schedules share one JUCE timer, set for the earliest due time,
    and the due time of a timer that waits `alignFromMs` or more is moved up to the next
    multiple of `gridMs` on the clock: timers that poll at different phases then come due
    together and are called in one round, at most 1000 / gridMs rounds a second (a
    repeating timer keeps its average rate, as it counts from its due times). A short wait
    of a short timer is not moved, so short timers keep their precision.

    While a pacer gives it rounds (`RealClockPacing`: the screen's refresh, which JUCE's
    window runs on a timer of its own anyway), the aligned requests wait for those rounds
    and the JUCE timer of the clock is set only for short ones and as a watchdog: the
    program then wakes once a refresh instead of once for the refresh and again for its
    own timers. A pacer whose rounds stop for `paceLapseMs` (its window went) no longer
    counts, and the watchdog's round sets the timer for the requests again.

    Requests and cancellations come from any thread; the calls come on the message thread,
    without the lock, each call checking the clock itself. JUCE calls a timer after
    releasing its own lock, so the shared JUCE timer is deleted on the message thread. */
class SharedJuceClock final : public std::enable_shared_from_this<SharedJuceClock>
{
public:
    static constexpr double gridMs = 10.0;
    static constexpr double alignFromMs = 10.0;
    static constexpr double paceLapseMs = 50.0;
    static constexpr int watchdogMs = 100;

    /** One schedule's request: guarded by the clock's lock. */
    struct Entry
    {
        std::weak_ptr<TimerSource::Callback> callback;
        double due = 0.0;
        bool aligned = false, armed = false;
    };

    SharedJuceClock() = default;

    ~SharedJuceClock()
    {
        if (tick == nullptr)
            return;
        tick->stopTimer();
        if (! juce::MessageManager::existsAndIsCurrentThread())
            // When the post fails (no message loop any more), the lambda goes at once and
            // takes the timer with it, which is then safe: nothing can call it.
            juce::MessageManager::callAsync ([last = std::move (tick)] {});
    }

    static double now() { return juce::Time::getMillisecondCounterHiRes(); }

    void remove (Entry& entry)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        disarm (entry);
    }

    void request (Entry& entry, double dueMs, int intervalMs)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto t = now();
        // A repeating timer asks for its next call from inside the last one, which came
        // late (by up to a grid step, or a pacer's beat): its interval says whether it is a
        // long one, not the wait left.
        const bool align = dueMs - t >= alignFromMs || intervalMs >= alignFromMs;
        entry.aligned = align;
        entry.due = align ? std::ceil (dueMs / gridMs) * gridMs : dueMs;
        if (! entry.armed)
        {
            entry.armed = true;
            armed.push_back (&entry);
        }
        // Inside a round the round's end sets the timer, once for all the requests made in it.
        if (roundDepth > 0)
            return;
        if (! needsTick (entry, isPaced (t)))
        {
            if (tickPeriod == 0)
                arm (t + watchdogMs, t);
        }
        else if (armedFor > entry.due + lateToleranceMs)
        {
            arm (entry.due, t);
        }
    }

    void beginPacing()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++pacers;
    }

    /** The last pacer went: the requests it served want the JUCE timer again. */
    void endPacing()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (--pacers > 0)
            return;
        lastPace = -std::numeric_limits<double>::infinity();
        if (roundDepth == 0)
            setTickForRequests (now());
    }

    /** A pacer's round (message thread): the requests due by now are called. */
    void pace()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            lastPace = now();
            const bool anyDue = std::any_of (armed.begin(), armed.end(), [this] (const Entry* e) { return e->due <= lastPace; });
            if (! anyDue)
                return;
        }
        callDueRequests (false);
    }

    void cancel (Entry& entry)
    {
        // The shared timer stays set: a round with nothing due only sets it again.
        const std::lock_guard<std::mutex> lock (mutex);
        disarm (entry);
    }

    /** A round (message thread), from the JUCE timer or from a pacer: every request due by
        now is called, then the shared timer is set for the earliest one left. A callback
        may run a modal loop, which runs a round of its own. */
    void callDueRequests (bool fromTick)
    {
        std::vector<std::weak_ptr<TimerSource::Callback>> due;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            ++roundDepth;
            const auto roundStart = now();
            // JUCE repeats its timer one period after it fired.
            if (fromTick)
                armedFor = tickPeriod > 0 ? roundStart + tickPeriod : std::numeric_limits<double>::infinity();
            for (std::size_t i = 0; i < armed.size();)
            {
                auto* entry = armed[i];
                if (entry->due <= roundStart)
                {
                    entry->armed = false;
                    due.push_back (entry->callback);
                    armed[i] = armed.back();
                    armed.pop_back();
                }
                else
                {
                    ++i;
                }
            }
        }

        for (auto& callback : due)
            if (auto target = callback.lock())
                target->timeReached();

        const std::lock_guard<std::mutex> lock (mutex);
        --roundDepth;
        setTickForRequests (now());
    }

private:
    // JUCE fires its timer up to two milliseconds after the due time `arm` asks for; a
    // timer that comes within that much already serves a request.
    static constexpr double lateToleranceMs = 2.5;

    struct Tick final : juce::Timer
    {
        explicit Tick (std::weak_ptr<SharedJuceClock> c) : clock (std::move (c)) {}

        void timerCallback() override
        {
            if (auto target = clock.lock())
                target->callDueRequests (true);
        }

        const std::weak_ptr<SharedJuceClock> clock;
    };

    // Under the lock.
    bool isPaced (double t) const { return pacers > 0 && t - lastPace <= paceLapseMs; }

    // Under the lock: an aligned request waits for a pacer's round while one paces.
    static bool needsTick (const Entry& entry, bool paced) { return ! paced || ! entry.aligned; }

    /** Under the lock, outside a round: the JUCE timer for the earliest request that needs
        it, else as a watchdog while a pacer serves the rest, else stopped. A timer that
        already comes when wanted is left as it is: setting it again wakes its thread. */
    void setTickForRequests (double t)
    {
        const bool paced = isPaced (t);
        auto earliest = std::numeric_limits<double>::infinity();
        bool served = false;
        for (auto* entry : armed)
        {
            if (needsTick (*entry, paced))
                earliest = std::min (earliest, entry->due);
            else
                served = true;
        }
        if (earliest != std::numeric_limits<double>::infinity())
        {
            if (! (armedFor >= earliest + 1.0 && armedFor <= earliest + lateToleranceMs))
                arm (earliest, t);
        }
        else if (served)
        {
            if (tickPeriod < watchdogMs)
                arm (t + watchdogMs, t);
        }
        else
        {
            if (tick != nullptr)
                tick->stopTimer();
            armedFor = earliest;
            tickPeriod = 0;
        }
    }

    // Under the lock.
    void disarm (Entry& entry)
    {
        if (! entry.armed)
            return;
        entry.armed = false;
        armed.erase (std::remove (armed.begin(), armed.end(), &entry), armed.end());
    }

    // Under the lock. JUCE counts its timers in whole milliseconds and may fire up to one
    // early: one more millisecond keeps the round from finding nothing due yet.
    void arm (double dueMs, double t)
    {
        if (tick == nullptr)
            tick = std::make_shared<Tick> (weak_from_this());
        const auto wait = std::ceil (dueMs - t) + 1.0;
        tickPeriod = wait < 1.0 ? 1 : (int) std::min (wait, (double) std::numeric_limits<int>::max());
        armedFor = t + tickPeriod;
        tick->startTimer (tickPeriod);
    }

    std::mutex mutex;
    std::vector<Entry*> armed;
    double armedFor = std::numeric_limits<double>::infinity();
    int tickPeriod = 0;
    int pacers = 0;
    double lastPace = -std::numeric_limits<double>::infinity();
    // Rounds under way (a modal loop inside a callback runs one inside another). While one
    // runs, the JUCE timer keeps repeating at its last period, so nested rounds still come.
    int roundDepth = 0;
    std::shared_ptr<Tick> tick;
};

class JuceSchedule final : public TimerSource::Schedule
{
public:
    JuceSchedule (std::shared_ptr<SharedJuceClock> c, std::weak_ptr<TimerSource::Callback> callback) : clock (std::move (c))
    {
        entry.callback = std::move (callback);
    }

    ~JuceSchedule() override { clock->remove (entry); }

    void callAt (double dueMs, int intervalMs) override { clock->request (entry, dueMs, intervalMs); }

    void cancel() override { clock->cancel (entry); }

    double getMillisecondCounterHiRes() const override { return SharedJuceClock::now(); }

private:
    const std::shared_ptr<SharedJuceClock> clock;
    SharedJuceClock::Entry entry;
};

class JuceTimerSource final : public TimerSource, public Singleton<JuceTimerSource>
{
public:
    double getMillisecondCounterHiRes() const override { return juce::Time::getMillisecondCounterHiRes(); }

    std::unique_ptr<Schedule> createSchedule (std::weak_ptr<Callback> callback) override
    {
        return std::make_unique<JuceSchedule> (clock, std::move (callback));
    }

    const std::shared_ptr<SharedJuceClock>& getClock() const noexcept { return clock; }

private:
    // Shared with the schedules, which may outlive this source.
    const std::shared_ptr<SharedJuceClock> clock = std::make_shared<SharedJuceClock>();
};
} // namespace

//==============================================================================
struct RealClockPacing::Clock
{
    std::shared_ptr<SharedJuceClock> shared;
};

RealClockPacing::RealClockPacing() : clock (std::make_unique<Clock> (Clock { JuceTimerSource::getInstance().getClock() }))
{
    clock->shared->beginPacing();
}

RealClockPacing::~RealClockPacing()
{
    clock->shared->endPacing();
}

void RealClockPacing::round()
{
    clock->shared->pace();
}

TimerSource& TimerSource::getCurrent()
{
    if (auto* installed = installedTimerSource.load (std::memory_order_acquire))
        return *installed;
    return getReal();
}

TimerSource& TimerSource::getReal()
{
    return JuceTimerSource::getInstance();
}

//==============================================================================
struct ManualTimerSource::State
{
    struct Request
    {
        ManualSchedule* schedule;
        std::weak_ptr<Callback> callback;
        double requested = 0.0;
        double due = 0.0;
        uint64_t order = 0;
        bool pending = false;
    };

    mutable std::mutex mutex;
    double now = 0.0;
    double earlyBy = 0.0;
    uint64_t nextOrder = 0;
    std::vector<Request> requests;

    Request* find (const ManualSchedule* schedule)
    {
        for (auto& request : requests)
            if (request.schedule == schedule)
                return &request;
        return nullptr;
    }
};

class ManualTimerSource::ManualSchedule final : public TimerSource::Schedule
{
public:
    ManualSchedule (std::shared_ptr<State> s, std::weak_ptr<Callback> callback) : state (std::move (s))
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        state->requests.push_back ({ this, std::move (callback) });
    }

    ~ManualSchedule() override
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        auto& requests = state->requests;
        requests.erase (std::remove_if (requests.begin(), requests.end(), [this] (const State::Request& r) { return r.schedule == this; }),
                        requests.end());
    }

    void callAt (double dueMs, int) override
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        auto* request = state->find (this);
        request->due = dueMs == request->requested ? dueMs : dueMs - state->earlyBy;
        request->requested = dueMs;
        request->order = state->nextOrder++;
        request->pending = true;
    }

    void cancel() override
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        state->find (this)->pending = false;
    }

    double getMillisecondCounterHiRes() const override
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        return state->now;
    }

private:
    const std::shared_ptr<State> state;
};

ManualTimerSource::ManualTimerSource (double startMs) : state (std::make_shared<State>())
{
    state->now = startMs;
}

ManualTimerSource::~ManualTimerSource() = default;

double ManualTimerSource::getMillisecondCounterHiRes() const
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    return state->now;
}

std::unique_ptr<TimerSource::Schedule> ManualTimerSource::createSchedule (std::weak_ptr<Callback> callback)
{
    return std::make_unique<ManualSchedule> (state, std::move (callback));
}

void ManualTimerSource::advance (double milliseconds)
{
    double end = 0.0;
    {
        const std::lock_guard<std::mutex> lock (state->mutex);
        end = state->now + std::max (0.0, milliseconds);
    }

    for (;;)
    {
        std::shared_ptr<Callback> target;
        {
            const std::lock_guard<std::mutex> lock (state->mutex);
            State::Request* next = nullptr;
            for (auto& request : state->requests)
                if (request.pending && request.due <= end
                    && (next == nullptr || request.due < next->due || (request.due == next->due && request.order < next->order)))
                    next = &request;

            if (next == nullptr)
            {
                state->now = std::max (state->now, end);
                return;
            }

            state->now = std::max (state->now, next->due);
            next->pending = false;
            target = next->callback.lock();
        }

        // Called without the source's lock: the callback requests its next time here.
        if (target != nullptr)
            target->timeReached();
    }
}

void ManualTimerSource::setCallsComeEarlyBy (double milliseconds)
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    state->earlyBy = milliseconds;
}

int ManualTimerSource::getNumPendingCalls() const
{
    const std::lock_guard<std::mutex> lock (state->mutex);
    return (int) std::count_if (state->requests.begin(), state->requests.end(), [] (const State::Request& r) { return r.pending; });
}

//==============================================================================
ScopedTimerSource::ScopedTimerSource (TimerSource& source)
    : previous (installedTimerSource.exchange (&source, std::memory_order_acq_rel))
{
}

ScopedTimerSource::~ScopedTimerSource()
{
    installedTimerSource.store (previous, std::memory_order_release);
}

//==============================================================================
/** The state of one `PumpedTimer`, shared with the calls on their way to it so that
    a call arriving after the timer has gone finds it detached instead of freed.

    Every field is guarded by `mutex`. The schedule is told of every change while
    that mutex is held, so its requests follow the order of the changes; sources
    never hold a lock of their own while calling `timeReached`. */
class PumpedTimer::Pulse final : public TimerSource::Callback
{
public:
    explicit Pulse (PumpedTimer& timer) : owner (&timer) {}

    void bind (std::unique_ptr<TimerSource::Schedule> newSchedule) { schedule = std::move (newSchedule); }

    void start (int intervalMs)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (owner == nullptr)
            return;
        interval = std::max (1, intervalMs);
        running = true;
        ++generation;
        due = schedule->getMillisecondCounterHiRes() + interval;
        schedule->callAt (due, interval);
    }

    void stop()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (! running)
            return;
        running = false;
        ++generation;
        schedule->cancel();
    }

    void detach()
    {
        std::unique_lock<std::mutex> lock (mutex);
        owner = nullptr;
        running = false;
        ++generation;
        schedule->cancel();
        // A callback on this very thread (the timer is going inside its own call)
        // cannot be waited for; it touches nothing of the timer after returning.
        const auto self = std::this_thread::get_id();
        callbackEnded.wait (lock, [&] { return ! inCallback || callbackThread == self; });
    }

    bool isRunning() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return running;
    }

    int getInterval() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return running ? interval : 0;
    }

    bool isCurrent() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return inCallback && callbackThread == std::this_thread::get_id() && dispatchedGeneration == generation;
    }

    double now() const { return schedule->getMillisecondCounterHiRes(); }

    void timeReached() override
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (owner == nullptr || ! running)
            return;

        const auto time = schedule->getMillisecondCounterHiRes();
        // A call while one is under way (a modal loop inside the callback) is dropped,
        // and the next one asked for, as a repeating timer would come again.
        if (inCallback)
        {
            due = time + interval;
            schedule->callAt (due, interval);
            return;
        }

        // Early, or left over from a schedule that a restart replaced.
        if (time < due)
        {
            schedule->callAt (due, interval);
            return;
        }

        // Counted from the time the call was due, so that a late call does not put the
        // following ones off; one more than an interval late starts the count afresh.
        due = time - due < interval ? due + interval : time + interval;
        schedule->callAt (due, interval);
        inCallback = true;
        callbackThread = std::this_thread::get_id();
        dispatchedGeneration = generation;
        auto* const target = owner;
        lock.unlock();

        target->timerCallback();

        lock.lock();
        inCallback = false;
        callbackThread = {};
        callbackEnded.notify_all();
    }

private:
    mutable std::mutex mutex;
    std::condition_variable callbackEnded;
    std::unique_ptr<TimerSource::Schedule> schedule;
    PumpedTimer* owner;
    bool running = false;
    int interval = 0;
    double due = 0.0;
    uint64_t generation = 0, dispatchedGeneration = 0;
    bool inCallback = false;
    std::thread::id callbackThread;
};

PumpedTimer::PumpedTimer() : PumpedTimer (TimerSource::getCurrent()) {}

PumpedTimer::PumpedTimer (TimerSource& source) : pulse (std::make_shared<Pulse> (*this))
{
    pulse->bind (source.createSchedule (pulse));
}

PumpedTimer::~PumpedTimer()
{
    stopTimerForGood();
}

void PumpedTimer::startTimer (int intervalMs)
{
    pulse->start (intervalMs);
}

void PumpedTimer::stopTimer()
{
    pulse->stop();
}

bool PumpedTimer::isTimerRunning() const
{
    return pulse->isRunning();
}

int PumpedTimer::getTimerInterval() const
{
    return pulse->getInterval();
}

double PumpedTimer::getMillisecondCounterHiRes() const
{
    return pulse->now();
}

bool PumpedTimer::isCallbackCurrent() const
{
    return pulse->isCurrent();
}

void PumpedTimer::stopTimerForGood()
{
    pulse->detach();
}
} // namespace core
