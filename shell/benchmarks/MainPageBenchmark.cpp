// The built-in performance page, in-process: how long it takes to load and lay out, and
// what it costs the message thread while the whole grid plays and every meter moves.
//
// Load: the page of the compiled-in skin (its modules, style sheets and scripts) read, its
// scripts run, by the layout manager with the program's widget plugins into a 1280 x 800
// window, and laid out. Goal: 300 ms per load ("load_ms" against "goal_ms"; "within_goal" 1 when met).
//
// Full grid: the page loaded as above, then a feeding thread sends 30 frames of states a
// second the way the control centre does (`setControlState` off the message thread) to
// every widget bound to a pad's state, play state, progress or level and to every column,
// master and top-bar meter: each pad plays (its state on, its progress advancing), every
// meter gets a new level each frame. Goal: the message thread spends at most 15 % of one
// core ("cpu_percent"), with the cost of the benchmark's polling message loop measured
// first and taken off (see skin/widgets/benchmarks/AnimatedPadsBenchmark.cpp, its model).
// A run is refused when the page binds no pad or no meter (it would measure an idle page).
// Needs a display (Xvfb will do).

#include "shell/SkinBinaryData.h"
#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutManager.h"
#include "skin/scripting/ScriptingSetUp.h"
#include "skin/widgets/WidgetPlugins.h"
#include "testing/benchmarks/GoalReport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double loadGoalMilliseconds = 300.0;
constexpr double animationGoalPercent = 15.0;
constexpr int framesPerSecond = 30;
constexpr int runMilliseconds = 6000;
constexpr int idleMilliseconds = 2000;

// Pads are families 6..15; their "State", "MediaProgress", "BeatProgress" and "PadState".
constexpr int firstPadFamily = 6, lastPadFamily = 15;
constexpr int padState = 0x1b, padMediaProgress = 0x29, padBeatProgress = 0x2a, padPadState = 0x1d;
// Column strips are family 2 ("ColumnVuMeter" 8); the session is family 1 (meters 0x14, 0x15).
constexpr int columnFamily = 2, columnMeter = 0x8, sessionFamily = 1, masterMeterLeft = 0x14, masterMeterRight = 0x15;

using Clock = std::chrono::steady_clock;

/** A window with the layout manager set up on it; deleting it deletes the manager. */
struct LoadedManager
{
    LoadedManager()
    {
        // The page's scripts run as in the program, which makes the script host first.
        sorvane::installScripting();
        sorvane::installWidgetPlugins();
        sorvane::LayoutManager::deleteInstance();
        auto& layout = sorvane::LayoutManager::getInstance();
        layout.setConsoleWriter ([] (const juce::String&, int) {});
        window.setSize (1280, 800);
        layout.setUp (&window, nullptr, 0, 0, false, false);
    }
    ~LoadedManager()
    {
        sorvane::LayoutManager::deleteInstance();
        sorvane::uninstallScripting();
    }

    juce::DocumentWindow window { "bench", juce::Colours::black, 0, false };
};

/** What a widget bound to the page's playing state is fed per frame. */
enum class Feed
{
    logic,
    normal,
    padState
};

struct FedWidget
{
    sorvane::ComponentAdditionalBehaviour* behaviour = nullptr;
    control::ControlAddress address;
    Feed feed = Feed::normal;
    int index = 0;
};

bool feedFor (const control::ControlAddress& address, Feed& feed)
{
    const int family = address.getFamily().getValue(), number = address.getNumber().getValue();
    if (family >= firstPadFamily && family <= lastPadFamily)
    {
        if (number == padState)
            feed = Feed::logic;
        else if (number == padMediaProgress || number == padBeatProgress)
            feed = Feed::normal;
        else if (number == padPadState)
            feed = Feed::padState;
        else
            return false;
        return true;
    }
    feed = Feed::normal;
    return (family == columnFamily && number == columnMeter)
           || (family == sessionFamily && (number == masterMeterLeft || number == masterMeterRight));
}

/** Every widget of the page bound to a pad's playing state or to a meter. */
std::vector<FedWidget> findFedWidgets (juce::Component& root, int& pads, int& meters)
{
    std::vector<FedWidget> found;
    std::vector<juce::Component*> pending { &root };
    while (! pending.empty())
    {
        auto* component = pending.back();
        pending.pop_back();
        for (auto* child : component->getChildren())
            pending.push_back (child);
        auto* layout = dynamic_cast<sorvane::LayoutComponent*> (component);
        if (layout == nullptr || layout->getBehaviour() == nullptr)
            continue;
        for (const auto& text : layout->getControlBindings().inputAddresses)
        {
            control::ControlAddress address;
            Feed feed;
            if (! address.fromString (text) || ! feedFor (address, feed))
                continue;
            found.push_back ({ layout->getBehaviour(), address, feed, (int) found.size() });
            (address.getFamily().getValue() >= firstPadFamily ? pads : meters)++;
        }
    }
    return found;
}

double levelFor (int index, int frame) { return 0.5 + 0.45 * std::sin ((double) frame * 0.35 + (double) index * 0.7); }

control::ControlValue valueFor (const FedWidget& widget, int frame)
{
    switch (widget.feed)
    {
        case Feed::logic: return control::ControlValue::logic (true);
        case Feed::padState: return control::ControlValue::integer (3);
        case Feed::normal: break;
    }
    return control::ControlValue::normal (widget.address.getFamily().getValue() >= firstPadFamily
                                              ? (double) (frame % framesPerSecond) / framesPerSecond
                                              : levelFor (widget.index, frame));
}

double threadCpuMilliseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}

bool loadBuiltInPage (sorvane::SkinSource& source)
{
    auto& layout = sorvane::LayoutManager::getInstance();
    const int result = layout.loadPage (&source, 0, true, true, true, nullptr);
    auto* root = layout.getRootComponent();
    return result == 0 && root != nullptr && ! root->getChildren().isEmpty();
}

void loadTheMainPage (benchmark::State& state)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        state.SkipWithError ("no display");
        return;
    }
    auto source = quelbrane_program::createBuiltInSkinSource();
    double total = 0.0;
    bool loaded = false;
    for (auto _ : state)
    {
        auto manager = std::make_unique<LoadedManager>();
        const auto start = Clock::now();
        loaded = loadBuiltInPage (*source);
        const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();
        state.SetIterationTime (elapsed);
        total += elapsed * 1000.0;
        manager.reset();
    }
    if (! loaded)
        state.SkipWithError ("the built-in page did not load");
    quelbrane_benchmarks::reportAgainstGoal (state, "load_ms", total, loadGoalMilliseconds,
                                             "goal: the main page loaded and laid out in at most 300 ms");
}
BENCHMARK (loadTheMainPage)->UseManualTime()->Unit (benchmark::kMillisecond);

void playTheWholeGrid (benchmark::State& state)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        state.SkipWithError ("no display");
        return;
    }
    auto* messages = juce::MessageManager::getInstance();
    const auto idleWallStart = Clock::now();
    const auto idleCpuStart = threadCpuMilliseconds();
    messages->runDispatchLoopUntil (idleMilliseconds);
    const auto idleCpu = threadCpuMilliseconds() - idleCpuStart;
    const auto idleWall = std::chrono::duration<double, std::milli> (Clock::now() - idleWallStart).count();
    const auto idlePercent = idleWall > 0.0 ? 100.0 * idleCpu / idleWall : 0.0;

    auto source = quelbrane_program::createBuiltInSkinSource();
    LoadedManager manager;
    manager.window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    manager.window.setVisible (true);
    if (! loadBuiltInPage (*source))
    {
        state.SkipWithError ("the built-in page did not load");
        return;
    }
    int pads = 0, meters = 0;
    const auto widgets = findFedWidgets (*sorvane::LayoutManager::getInstance().getRootComponent(), pads, meters);
    if (pads == 0 || meters == 0)
    {
        state.SkipWithError ("the page binds no pad state or no meter");
        return;
    }
    messages->runDispatchLoopUntil (300);

    double cpuPercent = 0.0;
    for (auto _ : state)
    {
        std::atomic<bool> running { true };
        std::thread feeder ([&] {
            const auto period = std::chrono::microseconds (1000000 / framesPerSecond);
            auto next = Clock::now();
            for (int frame = 0; running; ++frame)
            {
                for (const auto& widget : widgets)
                    widget.behaviour->setControlState (widget.address, valueFor (widget, frame));
                next += period;
                std::this_thread::sleep_until (next);
            }
        });
        const auto wallStart = Clock::now();
        const auto cpuStart = threadCpuMilliseconds();
        messages->runDispatchLoopUntil (runMilliseconds);
        const auto cpu = threadCpuMilliseconds() - cpuStart;
        const auto wall = std::chrono::duration<double, std::milli> (Clock::now() - wallStart).count();
        running = false;
        feeder.join();
        messages->runDispatchLoopUntil (100);
        cpuPercent = 100.0 * cpu / wall;
        state.SetIterationTime (wall / 1000.0);
    }
    manager.window.removeFromDesktop();
    state.counters["cpu_percent_with_polling"] = cpuPercent;
    state.counters["idle_poll_percent"] = idlePercent;
    state.counters["pads_fed"] = pads;
    state.counters["meters_fed"] = meters;
    const auto percent = std::max (0.0, cpuPercent - idlePercent);
    state.counters["cpu_percent"] = percent;
    state.counters["goal_percent"] = animationGoalPercent;
    state.counters["within_goal"] = percent <= animationGoalPercent ? 1.0 : 0.0;
}
BENCHMARK (playTheWholeGrid)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
