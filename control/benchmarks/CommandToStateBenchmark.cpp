// Commands performed on one thread through the control centre on a registered
// controllable, whose states reach a listener on the centre's state thread.

#include "control/centre/ControlCenter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using namespace control;

// The one address used by all benchmarks here; this constructor leaves the sub-index unset.
const ControlAddress level (ControlFamily (3), ControlInstance (1), ControlNumber (1));

/** One Integer control: a command sets it and posts its new state. */
class Counter : public Controllable
{
public:
    explicit Counter (ControlCenter& c) : centre (c) {}

    int getNumControls() override { return 1; }
    bool getControlDescription (int index, ControlDescription& d) override
    {
        if (index != 0)
            return false;
        d.address = level;
        d.category = "Bench";
        d.direction = InOut;
        d.valueType = ControlValue::Integer;
        return true;
    }
    bool performAction (const ControlCommand& command, const Modifiers& modifiers) override { return handleAction (command, modifiers); }
    bool handleAction (const ControlCommand& command, const Modifiers&) override
    {
        // An unchanged value is published too: every command gives one state.
        ControlValue v = ControlValue::integer (value.load());
        // The action works on a copy of the current value, and its result is both stored and
        // posted. For SetInteger that result is the number the command carried, which lets the
        // listener match state and command.
        command.getAction().perform (v);
        value = v.getInteger();
        centre.postControlState (ControlState (level, v));
        return true;
    }
    Controllable* getNextControllable() override { return nullptr; }
    bool findControlDescription (const ControlAddress& address, ControlDescription& d) override
    {
        return address == level && getControlDescription (0, d);
    }
    bool getControlValue (const ControlAddress& address, ControlValue& v) override
    {
        // False tells the centre's walk that this link does not own the address, so it goes on to
        // the next one.
        if (address != level)
            return false;
        v.setInteger (value.load());
        return true;
    }

    ControlCenter& centre;
    std::atomic<int32_t> value { 0 };
};

/** Stamps the arrival of each state; the value is the command's sequence number. */
class Arrivals : public StateChangeListener
{
public:
    explicit Arrivals (size_t capacity) : times (capacity) {}
    void controlStateChanged (const ControlState& state) override
    {
        const auto n = (size_t) state.getValue().getInteger();
        // The value is used as an index, so one outside the prepared slots is counted but not
        // stamped; a negative one turns into a huge index and is left out too.
        if (n < times.size())
            times[n] = Clock::now();
        // Counted after the stamp is written, with release order: a thread that reads this count
        // with acquire also sees the stamps before it.
        received.fetch_add (1, std::memory_order_release);
    }

    std::vector<Clock::time_point> times;
    std::atomic<int64_t> received { 0 };
};

void BM_CommandToState (benchmark::State& state)
{
    // Equals the fixed iteration count registered below. The send times are indexed without a
    // check, so the two must change together.
    constexpr size_t commands = 200000;
    ControlCenter centre;
    Counter counter (centre);
    centre.setRootControllable (&counter);
    centre.registerControllable (&counter);
    // Only asks for the last pass; the loop after it waits until registration has ended, so that
    // work does not fall into the measured time.
    centre.finishRegistration();
    while (centre.isRegistrationThreadRunning())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    Arrivals arrivals (commands);
    centre.addStateChangeListener (&arrivals);
    std::vector<Clock::time_point> sent (commands);
    const Modifiers none;

    size_t n = 0;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        // Stamped before the call, so the latency covers performing the command, posting the state
        // and its delivery.
        sent[n] = Clock::now();
        centre.performAction (ControlCommand (level, ControlAction (ControlAction::SetInteger, ControlValue::integer ((int32_t) n))), none);
        ++n;
    }
    // Each command yields one state, so the count reaches n once the queue is empty. The end time
    // therefore includes the delivery of the backlog.
    while (arrivals.received.load (std::memory_order_acquire) < (int64_t) n)
        std::this_thread::yield();
    const auto end = Clock::now();
    centre.removeStateChangeListener (&arrivals);

    std::vector<double> latencies;
    for (size_t i = 0; i < n; ++i)
        latencies.push_back (std::chrono::duration<double, std::micro> (arrivals.times[i] - sent[i]).count());
    std::nth_element (latencies.begin(), latencies.begin() + (std::ptrdiff_t) (n / 2), latencies.end());
    // Must be read before the next partial sort, which may move another value to this place. With
    // n = 200000 the median is at index 100000 and the 99th percentile at 198000.
    const double median = latencies[n / 2];
    std::nth_element (latencies.begin(), latencies.begin() + (std::ptrdiff_t) (n * 99 / 100), latencies.end());

    // This rate covers the command loop alone, while the delivered rate below also counts the time
    // spent waiting for the last state.
    state.counters["commands_per_s"] = benchmark::Counter ((double) n, benchmark::Counter::kIsRate);
    state.counters["delivered_per_s"] = (double) n / std::chrono::duration<double> (end - start).count();
    state.counters["median_latency_us"] = median;
    state.counters["p99_latency_us"] = latencies[n * 99 / 100];
}
BENCHMARK (BM_CommandToState)->Iterations (200000)->Repetitions (3)->UseRealTime()->Unit (benchmark::kMicrosecond);

/** Paced commands (one every 20 us), so the latency is that of a quiet bus, not of a backlog. */
void BM_PacedCommandToState (benchmark::State& state)
{
    constexpr size_t commands = 20000;
    // Nothing is registered here: a command in the control space goes straight to the root and
    // needs no catalogue entry.
    ControlCenter centre;
    Counter counter (centre);
    centre.setRootControllable (&counter);
    Arrivals arrivals (commands);
    centre.addStateChangeListener (&arrivals);
    std::vector<Clock::time_point> sent (commands);
    const Modifiers none;

    size_t n = 0;
    for (auto _ : state)
    {
        sent[n] = Clock::now();
        centre.performAction (ControlCommand (level, ControlAction (ControlAction::SetInteger, ControlValue::integer ((int32_t) n))), none);
        ++n;
        // Counted from the send stamp, so the time spent in the command is part of the 20 us. The
        // spin avoids the coarse wake-up of a sleep, and it makes the reported time per iteration
        // at least 20 us.
        const auto until = sent[n - 1] + std::chrono::microseconds (20);
        while (Clock::now() < until)
        {
        }
    }
    while (arrivals.received.load (std::memory_order_acquire) < (int64_t) n)
        std::this_thread::yield();
    centre.removeStateChangeListener (&arrivals);

    std::vector<double> latencies;
    for (size_t i = 0; i < n; ++i)
        latencies.push_back (std::chrono::duration<double, std::micro> (arrivals.times[i] - sent[i]).count());
    std::nth_element (latencies.begin(), latencies.begin() + (std::ptrdiff_t) (n / 2), latencies.end());
    state.counters["median_latency_us"] = latencies[n / 2];
}
BENCHMARK (BM_PacedCommandToState)->Iterations (20000)->Repetitions (3)->UseRealTime()->Unit (benchmark::kMicrosecond);

/** The producer's cost of one post (the shared ring's path; the audio thread's ring works alike). */
void BM_PostState (benchmark::State& state)
{
    ControlCenter centre;
    Counter counter (centre);
    centre.setRootControllable (&counter);
    const ControlState posted (level, ControlValue::integer (1));
    for (auto _ : state)
        centre.postControlState (posted);
    // The queue is drained before the controllable and the centre go out of scope; this wait lies
    // outside the timed loop.
    while (centre.getNumUndeliveredStates() > 0)
        std::this_thread::yield();
    state.counters["posts_per_s"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_PostState)->UseRealTime();
} // namespace
