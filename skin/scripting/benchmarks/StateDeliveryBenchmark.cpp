// Control states posted on a worker thread through the control centre, carried by the
// script state road to the message thread and turned into handler calls for a runner that
// only counts them.

#include "skin/scripting/ScriptStateRoad.h"
#include "testing/benchmarks/GoalReport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
using namespace control;

const ControlAddress stepAddress (ControlFamily (3), ControlInstance (1), ControlNumber (1));

/** One Integer control, for the centre's delivery checks. */
class Step : public Controllable
{
public:
    int getNumControls() override { return 1; }
    bool getControlDescription (int index, ControlDescription& d) override
    {
        if (index != 0)
            return false;
        d.address = stepAddress;
        d.category = "Bench";
        d.direction = InOut;
        d.valueType = ControlValue::Integer;
        return true;
    }
    bool performAction (const ControlCommand&, const Modifiers&) override { return true; }
    bool handleAction (const ControlCommand&, const Modifiers&) override { return true; }
    Controllable* getNextControllable() override { return nullptr; }
    bool findControlDescription (const ControlAddress& address, ControlDescription& d) override
    {
        return address == stepAddress && getControlDescription (0, d);
    }
    bool getControlValue (const ControlAddress& address, ControlValue& v) override
    {
        if (address != stepAddress)
            return false;
        v = ControlValue::integer (0);
        return true;
    }
};

class Aliases : public AliasTranslator
{
public:
    bool textToAddress (const juce::String& text, ControlAddress& address) override
    {
        if (text != "step")
            return false;
        address = stepAddress;
        return true;
    }
    juce::String addressToText (const ControlAddress& address) override { return address == stepAddress ? "step" : ""; }
};

/** A centre with the control, and a road with one handler for it. */
struct Bench
{
    Bench()
    {
        centre.setRootControllable (&step);
        centre.registerControllable (&step);
        centre.finishRegistration();
        while (centre.isRegistrationThreadRunning())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        road.setControlCenter (&centre);
        road.setAliasTranslator (&aliases);
        road.registerCommandHandler ("step", "onStep");
        ready = waitFor (1); // the republished state
        calls = 0;
    }

    ~Bench()
    {
        road.setControlCenter (nullptr);
        centre.setRootControllable (nullptr);
        centre.unregisterControllable (&step);
    }

    /** Runs the message loop until the runner has been called that often; false when that
        has not happened within 30 s (the road is stuck: the figure would mean nothing). */
    bool waitFor (int64_t count)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;
        while (calls.load (std::memory_order_acquire) < count)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        return true;
    }

    std::atomic<int64_t> calls { 0 };
    bool ready = false;
    ControlCenter centre;
    Step step;
    Aliases aliases;
    sorvane::ScriptStateRoad road { [this] (const juce::String&, const juce::String&) { calls.fetch_add (1, std::memory_order_release); },
                                    nullptr };
};

// 10,000 states a second, posted in steps of ten every millisecond, for one second per
// iteration: the road keeps up when the second's deliveries are done within about a second
// and the queue never holds more than a few milliseconds' worth.
void BM_StateDeliveryAtTenThousandPerSecond (benchmark::State& state)
{
    Bench bench;
    if (! bench.ready)
        state.SkipWithError ("the road did not start");
    constexpr int perSecond = 10000, perStep = 10;
    double totalMs = 0.0;
    int64_t delivered = 0;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        std::thread producer ([&] {
            auto next = start;
            for (int i = 0; i < perSecond; i += perStep)
            {
                std::this_thread::sleep_until (next);
                for (int j = 0; j < perStep; ++j)
                    bench.centre.postControlState (ControlState (stepAddress, ControlValue::integer (i + j)));
                next += std::chrono::microseconds (1000);
            }
        });
        delivered += perSecond;
        const bool reached = bench.waitFor (delivered);
        producer.join();
        if (! reached)
        {
            state.SkipWithError ("states stopped reaching the handlers");
            break;
        }
        totalMs += std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    state.counters["most_queued"] = bench.road.getMostQueuedStates();
    state.counters["queued_at_end"] = bench.road.getNumQueuedStates();
    quelbrane_benchmarks::reportAgainstGoal (state, "ms_per_10000", totalMs, 1050.0,
                                             "10,000 states/s delivered as they come (<= 1050 ms per second's worth)");
}
BENCHMARK (BM_StateDeliveryAtTenThousandPerSecond)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();

// As fast as a worker can post: how many states a second the road delivers at most.
void BM_StateDeliveryFlat (benchmark::State& state)
{
    Bench bench;
    if (! bench.ready)
        state.SkipWithError ("the road did not start");
    constexpr int count = 100000;
    int64_t delivered = 0;
    double totalMs = 0.0;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        std::thread producer ([&] {
            for (int i = 0; i < count; ++i)
                bench.centre.postControlState (ControlState (stepAddress, ControlValue::integer (i)));
        });
        delivered += count;
        const bool reached = bench.waitFor (delivered);
        producer.join();
        if (! reached)
        {
            state.SkipWithError ("states stopped reaching the handlers");
            break;
        }
        totalMs += std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    state.counters["delivered_per_s"] = (double) delivered / (totalMs / 1000.0);
    state.counters["most_queued"] = bench.road.getMostQueuedStates();
    quelbrane_benchmarks::reportAgainstGoal (state, "ms_per_100000", totalMs, 10000.0, "at least 10,000 states/s");
}
BENCHMARK (BM_StateDeliveryFlat)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
