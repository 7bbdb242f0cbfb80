// A page that moves while the audio runs: a grid of 100 pads (skin "button" widgets) lit
// and flashed by control states, and 20 level meters ("progress" widgets, "VumeterV" and
// "VumeterH") fed Normal levels, in a real window on the desktop. A feeding thread sends
// 30 frames of states a second the way the control centre does: `setControlState` off the
// message thread, which posts to the widget, and the widgets repaint through the timed
// repainter and the shared timer. Every frame toggles three pads in four and sends a
// trigger to a quarter of the other pads (each of those flashes every fourth frame, so
// its flash goes on and off again between triggers), and gives every meter a new level.
//
// Goal: the message thread spends at most 15 % of one core on it (the "cpu_percent"
// counter: its CPU time, read with CLOCK_THREAD_CPUTIME_ID, over the wall time of the
// run; "goal_percent" 15, "within_goal" 1 when it meets the goal). Such pages run for the
// whole of a set, beside the audio, the script thread and the rest of the interface.
//
// The benchmark drives the message loop with runDispatchLoopUntil, which on Linux polls:
// it sleeps a millisecond whenever no message waits, a thousand wake-ups a second. The
// program's own loop (runDispatchLoop) blocks until an event arrives instead. So the
// loop's idle cost is measured first, on the same thread with nothing on screen, and
// taken off the figure; both are reported ("cpu_percent_with_polling", "idle_poll_percent").
//
// A run lasts several seconds of wall time. It is refused when the window did not repaint
// at least ten times a second or the last frame's states did not reach every widget (the
// figure would measure less than the page animating). Needs a display (Xvfb will do).

#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/SkinSource.h"
#include "skin/widgets/StylableImageButtonComponent.h"
#include "skin/widgets/StylableProgressComponent.h"
#include "testing/benchmarks/GoalReport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double goalPercent = 15.0;
constexpr int padColumns = 10, padRows = 10, padCount = padColumns * padRows;
constexpr int meterCount = 20;
constexpr int padWidth = 96, padHeight = 64, meterLong = 200, meterShort = 24;
constexpr int framesPerSecond = 30;
constexpr int runMilliseconds = 6000;
constexpr int idleMilliseconds = 2000;

/** The page needs no image: an empty source. */
class EmptySkin final : public sorvane::SkinSource
{
public:
    EmptySkin() : sorvane::SkinSource ("generated", 0) {}
    void getFileList (juce::StringArray&) const override {}
    juce::String readFile (const juce::String&) override { return {}; }
    juce::Image loadImage (const juce::String&) override { return {}; }
    std::unique_ptr<juce::Drawable> loadDrawable (const juce::String&) override { return nullptr; }
    std::unique_ptr<juce::InputStream> createInputStream (const juce::String&) override { return nullptr; }
};

/** Pads light with their toggle and their flash, as pads of a grid do. */
sorvane::LayoutComponentStyle padStyle()
{
    sorvane::LayoutComponentStyle style;
    style.backgroundColor.setFromText ("ff232b3a");
    style.backgroundColorActive.setFromText ("ffe08a3c");
    style.backgroundColorGradient.setFromText ("ff10151e");
    style.borderType.setValue (0);
    for (auto* side : { &style.borderTop, &style.borderBottom, &style.borderLeft, &style.borderRight })
        side->setValue (1);
    for (auto* corner : { &style.borderRadiusTopLeft, &style.borderRadiusTopRight, &style.borderRadiusBottomLeft,
                          &style.borderRadiusBottomRight })
        corner->setValue (4);
    style.borderColor.setFromText ("ff46556e");
    style.borderColorActive.setFromText ("fff0b070");
    style.color.setFromText ("ffdde3ec");
    style.colorActive.setFromText ("ff101010");
    style.fontHeight.setFromText ("12");
    style.textAlign.setValue (4);
    return style;
}

sorvane::LayoutComponentStyle meterStyle()
{
    sorvane::LayoutComponentStyle style;
    style.backgroundColor.setFromText ("ff101418");
    style.color.setFromText ("ff40c060");
    return style;
}

std::unique_ptr<juce::XmlElement> meterElement (bool vertical)
{
    auto element = juce::parseXML (juce::String ("<progress><param name=\"style\" value=\"") + (vertical ? "VumeterV" : "VumeterH")
                                   + "\"/><param name=\"color\" min=\"0\" max=\"0.7\" value=\"ff40c060\"/>"
                                     "<param name=\"color\" min=\"0.7\" max=\"0.9\" value=\"ffe0c040\"/>"
                                     "<param name=\"color\" min=\"0.9\" max=\"1\" value=\"ffe04040\"/></progress>");
    return element;
}

/** The window's content: paints the page background and counts its repaints, which every
    repaint of a widget over it causes (the widgets are not opaque). */
class PageContent final : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff0c1118));
        ++paints;
    }

    int paints = 0;
};

/** The level a meter gets in a frame: a slow swing, different per meter, always in 0..1. */
double levelFor (int meter, int frame)
{
    return 0.5 + 0.45 * std::sin ((double) frame * 0.35 + (double) meter * 0.7);
}

double threadCpuMilliseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}

/** The page in its window on the desktop. */
struct AnimatedPage
{
    AnimatedPage()
    {
        const auto padStyleToUse = padStyle();
        for (int i = 0; i < padCount; ++i)
        {
            auto pad = std::make_unique<sorvane::StylableImageButtonComponent>();
            pad->initialiseFromElement (padStyleToUse, "Pad " + juce::String (i + 1), &skin, nullptr, nullptr);
            pad->setBounds ((i % padColumns) * padWidth, (i / padColumns) * padHeight, padWidth, padHeight);
            content.addAndMakeVisible (*pad);
            pads.push_back (std::move (pad));
        }

        const auto meterStyleToUse = meterStyle();
        const int top = padRows * padHeight + 8;
        for (int i = 0; i < meterCount; ++i)
        {
            const bool vertical = i < meterCount / 2;
            const auto element = meterElement (vertical);
            auto meter = std::make_unique<sorvane::StylableProgressComponent>();
            meter->initialiseFromElement (meterStyleToUse, {}, &skin, nullptr, element.get());
            if (vertical)
                meter->setBounds (i * (meterShort + 8), top, meterShort, meterLong);
            else
                meter->setBounds (meterCount / 2 * (meterShort + 8) + 8, top + (i - meterCount / 2) * (meterShort / 2 + 4), meterLong,
                                  meterShort / 2);
            content.addAndMakeVisible (*meter);
            meters.push_back (std::move (meter));
        }

        content.setSize (padColumns * padWidth, top + meterLong + 8);
        content.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        content.setVisible (true);
    }

    ~AnimatedPage()
    {
        content.removeFromDesktop();
        pads.clear();
        meters.clear();
    }

    /** What the control centre sends for one frame; called on the feeding thread. */
    void sendFrame (int frame)
    {
        for (int i = 0; i < padCount; ++i)
        {
            if (i % 4 != 3)
                pads[(size_t) i]->setControlState ({}, control::ControlValue::logic (((frame + i) & 1) != 0));
            else if ((frame + i / 4) % 4 == 0)
                pads[(size_t) i]->setControlState ({}, control::ControlValue::trigger());
        }
        for (int i = 0; i < meterCount; ++i)
            meters[(size_t) i]->setControlState ({}, control::ControlValue::normal (levelFor (i, frame)));
    }

    /** Whether every widget shows what the last frame sent it. */
    bool showsFrame (int frame) const
    {
        for (int i = 0; i < padCount; ++i)
            if (i % 4 != 3 && pads[(size_t) i]->getToggleState() != (((frame + i) & 1) != 0))
                return false;
        for (int i = 0; i < meterCount; ++i)
            if (std::abs (meters[(size_t) i]->getValue() - levelFor (i, frame)) > 1.0e-3)
                return false;
        return true;
    }

    EmptySkin skin;
    PageContent content;
    std::vector<std::unique_ptr<sorvane::StylableImageButtonComponent>> pads;
    std::vector<std::unique_ptr<sorvane::StylableProgressComponent>> meters;
};

/** Sends frames at the frame rate until stopped; the frames it sent are counted. */
class Feeder
{
public:
    explicit Feeder (AnimatedPage& pageToFeed) : page (pageToFeed), thread ([this] { run(); }) {}

    /** Stops sending and answers the last frame sent. */
    int stop()
    {
        running = false;
        thread.join();
        return frames - 1;
    }

private:
    void run()
    {
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::microseconds (1000000 / framesPerSecond);
        auto next = Clock::now();
        while (running)
        {
            page.sendFrame (frames++);
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    AnimatedPage& page;
    std::atomic<bool> running { true };
    int frames = 0;
    std::thread thread;
};

void animatePadsAndMeters (benchmark::State& state)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        state.SkipWithError ("no display");
        return;
    }

    auto* messages = juce::MessageManager::getInstance();
    // What the polling loop itself costs this thread, with nothing to paint.
    const auto idleWallStart = std::chrono::steady_clock::now();
    const auto idleCpuStart = threadCpuMilliseconds();
    messages->runDispatchLoopUntil (idleMilliseconds);
    const auto idleCpu = threadCpuMilliseconds() - idleCpuStart;
    const auto idleWall = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - idleWallStart).count();
    const auto idlePercent = idleWall > 0.0 ? 100.0 * idleCpu / idleWall : 0.0;

    AnimatedPage page;
    // The window maps and paints once before the clock starts, as a page on show has.
    messages->runDispatchLoopUntil (300);

    double cpu = 0.0, wall = 0.0;
    int paints = 0;
    bool reached = true;
    for (auto _ : state)
    {
        const auto paintsBefore = page.content.paints;
        const auto wallStart = std::chrono::steady_clock::now();
        const auto cpuStart = threadCpuMilliseconds();

        Feeder feeder (page);
        messages->runDispatchLoopUntil (runMilliseconds);
        const auto lastFrame = feeder.stop();

        const auto cpuEnd = threadCpuMilliseconds();
        const auto elapsed = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - wallStart).count();
        cpu += cpuEnd - cpuStart;
        wall += elapsed;
        paints += page.content.paints - paintsBefore;
        state.SetIterationTime (elapsed / 1000.0);

        // The last frame's posts are delivered before it is checked.
        messages->runDispatchLoopUntil (200);
        reached = reached && lastFrame > 0 && page.showsFrame (lastFrame);
    }

    const auto seconds = wall / 1000.0;
    if (! reached)
        state.SkipWithError ("the last frame's states did not reach every widget");
    else if ((double) paints < 10.0 * seconds)
        state.SkipWithError ("the window repainted fewer than ten times a second");

    const auto withPolling = 100.0 * cpu / wall;
    state.counters["cpu_percent_with_polling"] = withPolling;
    state.counters["idle_poll_percent"] = idlePercent;
    quelbrane_benchmarks::reportShareAgainstGoal (state, "cpu_percent", std::max (0.0, withPolling - idlePercent), goalPercent,
                                                  "goal: 100 animated pads and 20 level meters at 30 frames a second "
                                                  "take at most 15 % of the message thread's core");
    state.counters["window_repaints_per_s"] = seconds > 0.0 ? (double) paints / seconds : 0.0;
    state.counters["widgets"] = (double) (padCount + meterCount);
}
BENCHMARK (animatePadsAndMeters)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
