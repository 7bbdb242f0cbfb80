// A click on a skin button whose handler script dispatches a control: from the button's
// click on the message thread, through the script thread (the handler runs in the page's
// script context and calls the dispatch), to the control centre handing the command to the
// control's owner.
//
// Goal: a median under 1 ms per click on one core (the "median_ms" counter against
// "goal_ms", "within_goal" 1 when it meets the goal). A performer's click that waits for a
// script should still land in the same audio period.
//
// The dispatch function is put on the page's context here, bound to the script manager's
// own control dispatch, the way the page's global functions reach it.

#include "control/aliases/AliasTranslator.h"
#include "control/centre/ControlCenter.h"
#include "skin/core/LayoutComponent.h"
#include "skin/scripting/GuiActionManager.h"
#include "skin/scripting/ScriptControlDispatch.h"
#include "skin/scripting/WidgetEventRoad.h"
#include "testing/benchmarks/GoalReport.h"

#include <benchmark/benchmark.h>

#include <v8.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using namespace control;

const ControlAddress playAddress (ControlFamily (3), ControlInstance (1), ControlNumber (7));

/** One Trigger control that counts the commands it is given. */
class Play : public Controllable
{
public:
    int getNumControls() override { return 1; }
    bool getControlDescription (int index, ControlDescription& d) override
    {
        if (index != 0)
            return false;
        d.address = playAddress;
        d.category = "Bench";
        d.direction = InOut;
        d.valueType = ControlValue::Trigger;
        return true;
    }
    bool performAction (const ControlCommand& c, const Modifiers& m) override { return handleAction (c, m); }
    bool handleAction (const ControlCommand&, const Modifiers&) override
    {
        handled.fetch_add (1, std::memory_order_release);
        return true;
    }
    Controllable* getNextControllable() override { return nullptr; }
    bool findControlDescription (const ControlAddress& address, ControlDescription& d) override
    {
        return address == playAddress && getControlDescription (0, d);
    }
    bool getControlValue (const ControlAddress&, ControlValue&) override { return false; }

    std::atomic<int64_t> handled { 0 };
};

class Aliases : public AliasTranslator
{
public:
    bool textToAddress (const juce::String& text, ControlAddress& address) override
    {
        if (text != "play")
            return false;
        address = playAddress;
        return true;
    }
    juce::String addressToText (const ControlAddress& address) override { return address == playAddress ? "play" : ""; }
};

void dispatchTrigger (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    v8::String::Utf8Value text (info.GetIsolate(), info[0]);
    sorvane::GuiActionManager::getInstance().getControlDispatch().dispatchTriggerControl (juce::String::fromUTF8 (*text));
}

void BM_ClickToControlCommand (benchmark::State& state)
{
    Play play;
    Aliases aliases;
    auto centre = std::make_unique<ControlCenter>();
    centre->setRootControllable (&play);
    centre->registerControllable (&play);
    centre->finishRegistration();
    while (centre->isRegistrationThreadRunning())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    auto& scripts = sorvane::GuiActionManager::getInstance();
    scripts.setConsoleWriter ([] (const juce::String&, int) {});
    scripts.setGlobalFunctionInstaller ([] (v8::Isolate& isolate, v8::Local<v8::ObjectTemplate>& global)
                                        { global->Set (&isolate, "dispatchTriggerControl", v8::FunctionTemplate::New (&isolate, dispatchTrigger)); });
    scripts.skinChanged();
    scripts.createContextAndRun ("function onPlay() { dispatchTriggerControl ('play'); }", "page");
    scripts.setAliasTranslator (&aliases);

    juce::TextButton button;
    sorvane::LayoutComponent wrapper (&button, nullptr, nullptr, false);
    wrapper.onClick.setText ("onPlay();");

    std::vector<double> latencies;
    latencies.reserve (4096);
    int64_t clicks = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        scripts.getEventRoad().buttonClicked (&button);
        ++clicks;
        // Nothing on the way needs the message thread: waiting here keeps the message loop's
        // own pauses out of the figure.
        const auto deadline = Clock::now() + std::chrono::seconds (10);
        while (play.handled.load (std::memory_order_acquire) < clicks && Clock::now() < deadline)
            std::this_thread::yield();
        if (play.handled.load (std::memory_order_acquire) < clicks)
        {
            state.SkipWithError ("a click never reached its control");
            break;
        }
        const double ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
        latencies.push_back (ms);
        state.SetIterationTime (ms / 1000.0);
    }

    std::sort (latencies.begin(), latencies.end());
    const double median = latencies.empty() ? 0.0 : latencies[latencies.size() / 2];
    // The helper reports a time per iteration: the median is given as if every click took it.
    quelbrane_benchmarks::reportAgainstGoal (state, "median_ms", median * (double) state.iterations(), 1.0,
                                             "goal: a click through a handler script to its control command, median under 1 ms");
    state.counters["p99_ms"] = latencies.empty() ? 0.0 : latencies[latencies.size() * 99 / 100];

    wrapper.detachContent();
    scripts.setAliasTranslator (nullptr);
    sorvane::GuiActionManager::deleteInstance();
    centre->setRootControllable (nullptr);
    centre->unregisterControllable (&play);
}
BENCHMARK (BM_ClickToControlCommand)->Iterations (2000)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
