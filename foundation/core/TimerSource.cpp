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

/** One `juce::Timer` per schedule. JUCE calls a timer on the message thread after
    releasing its own lock, so another thread may not delete one that could be on
    its way: such a deletion is posted to the message thread, behind that call. */
class JuceSchedule final : public TimerSource::Schedule
{
public:
    explicit JuceSchedule (std::weak_ptr<TimerSource::Callback> callback)
        : pulse (std::make_shared<JucePulse> (std::move (callback)))
    {
    }

    ~JuceSchedule() override
    {
        pulse->stopTimer();
        if (juce::MessageManager::existsAndIsCurrentThread())
            return;

        // When the post fails (no message loop any more), the lambda goes at once and
        // takes the timer with it, which is then safe: nothing can call it.
        juce::MessageManager::callAsync ([last = std::move (pulse)] {});
    }

    void callAt (double dueMs) override
    {
        const auto wait = std::ceil (dueMs - juce::Time::getMillisecondCounterHiRes());
        pulse->startTimer (wait < 1.0 ? 1 : (int) std::min (wait, (double) std::numeric_limits<int>::max()));
    }

    void cancel() override { pulse->stopTimer(); }

    double getMillisecondCounterHiRes() const override { return juce::Time::getMillisecondCounterHiRes(); }

private:
    struct JucePulse final : juce::Timer
    {
        explicit JucePulse (std::weak_ptr<TimerSource::Callback> c) : callback (std::move (c)) {}

        // The callback may delete this pulse's schedule and so this pulse (JUCE allows
        // a timer to go inside its own call): nothing of it is touched afterwards.
        void timerCallback() override
        {
            if (auto target = callback.lock())
                target->timeReached();
        }

        const std::weak_ptr<TimerSource::Callback> callback;
    };

    std::shared_ptr<JucePulse> pulse;
};

class JuceTimerSource final : public TimerSource, public Singleton<JuceTimerSource>
{
public:
    double getMillisecondCounterHiRes() const override { return juce::Time::getMillisecondCounterHiRes(); }

    std::unique_ptr<Schedule> createSchedule (std::weak_ptr<Callback> callback) override
    {
        return std::make_unique<JuceSchedule> (std::move (callback));
    }
};
} // namespace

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

    void callAt (double dueMs) override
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
        schedule->callAt (due);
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
        // A call while one is under way (a modal loop inside the callback) is dropped:
        // the real source's timer repeats by itself and calls again.
        if (owner == nullptr || ! running || inCallback)
            return;

        // Early, or left over from a schedule that a restart replaced.
        const auto time = schedule->getMillisecondCounterHiRes();
        if (time < due)
        {
            schedule->callAt (due);
            return;
        }

        due = time + interval;
        schedule->callAt (due);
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
