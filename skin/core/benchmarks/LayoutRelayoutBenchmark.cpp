// Laying out a page of 2,000 elements again after its window was resized.
//
// Goal: under 10 ms per relayout on one core (the "goal_ms" counter; "relayout_ms" is the
// wall time measured per relayout, "within_goal" 1 when it meets the goal). A window being
// dragged larger relays the page out on every step, and a step that takes longer than a
// frame makes the resize stutter.
//
// The page is made here, the same every run, the way a performance page is built: a body
// holding a header row, a grid of rows of pads and a column of strips on the right, each
// row a flow of automatic, percentage and pixel widths with margins, minima and maxima,
// some labels sized to their text, some boxes sized to their children, and centred and
// right-anchored badges. Every pass alternates between two window sizes, so each one moves
// every element.

#include "skin/core/StyleVocabulary.h"
#include "skin/core/LayoutComputation.h"
#include "testing/benchmarks/GoalReport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
using sorvane::LayoutComponent;
using sorvane::LayoutComponentStyle;
using sorvane::LayoutComputation;

constexpr double goalMilliseconds = 10.0;
constexpr int elementGoal = 2000;

LayoutComponent* add (LayoutComponent& parent, std::initializer_list<std::pair<const char*, const char*>> properties,
                      const juce::String& text = {})
{
    LayoutComponentStyle style;
    for (auto& [name, value] : properties)
        sorvane::StyleVocabulary::read (style, name, value, {});
    auto* component = new LayoutComponent (nullptr, &style, nullptr, false);
    component->text = text;
    parent.addAndMakeVisible (component);
    return component;
}

int countBelow (const LayoutComponent& top)
{
    std::vector<LayoutComponent*> children;
    LayoutComputation::collectLayoutChildren (top, children);
    int count = (int) children.size();
    for (auto* child : children)
        count += countBelow (*child);
    return count;
}

/** How many elements below the top one the pass stamped, and whether the first one (the
    header) spans the body inside its paddings. */
int countStamped (const LayoutComponent& top, juce::uint32 stamp)
{
    std::vector<LayoutComponent*> children;
    LayoutComputation::collectLayoutChildren (top, children);
    int count = 0;
    for (auto* child : children)
        count += (child->displayedStyle.width.time == stamp ? 1 : 0) + countStamped (*child, stamp);
    return count;
}

struct Page
{
    std::unique_ptr<LayoutComponent> body;
    int elements = 0;
};

Page makePage (LayoutComputation& layout)
{
    Page page;
    page.body = std::make_unique<LayoutComponent> (nullptr, nullptr, nullptr, false);
    auto& body = *page.body;
    body.describedStyle.paddingLeft.setValue (8);
    body.describedStyle.paddingRight.setValue (8);
    body.describedStyle.paddingTop.setValue (6);
    layout.setRootComponent (page.body.get());

    auto* header = add (body, { { "yPositionning", "top" }, { "width", "100%" }, { "height", "48" }, { "padding-left", "6" } });
    for (int i = 0; i < 12; ++i)
        add (*header, { { "xPositionning", "left" }, { "width", i % 3 == 0 ? "text" : "auto" }, { "height", "100%" },
                        { "font-height", "14" }, { "margin-left", "4" }, { "max-width", "160" } },
             "Scene " + juce::String (i + 1));
    add (*header, { { "xPositionning", "right" }, { "yPositionning", "center" }, { "width", "120" }, { "height", "24" } });

    auto* grid = add (body, { { "yPositionning", "top" }, { "width", "78%" }, { "height", "auto" }, { "padding-top", "4" } });
    auto* strips = add (body, { { "xPositionning", "right" }, { "y", "48" }, { "width", "20%" }, { "height", "90%" } });
    add (body, { { "yPositionning", "top" }, { "width", "100%" }, { "height", "24" } });

    for (int row = 0; row < 24; ++row)
    {
        auto* line = add (*grid, { { "yPositionning", "top" }, { "width", "100%" }, { "height", "auto" }, { "min-height", "18" },
                                   { "margin-bottom", "2" } });
        add (*line, { { "xPositionning", "left" }, { "width", "text" }, { "height", "100%" }, { "font-height", "12" } },
             "Track " + juce::String (row + 1));
        for (int column = 0; column < 16; ++column)
        {
            auto* pad = add (*line, { { "xPositionning", "left" }, { "width", column % 4 == 3 ? "6%" : "auto" },
                                      { "height", "100%" }, { "margin-left", "2" }, { "margin-right", "2" },
                                      { "min-width", "24" }, { "max-width", "120" }, { "padding-left", "3" },
                                      { "padding-top", "3" } });
            add (*pad, { { "xPositionning", "center" }, { "yPositionning", "center" }, { "width", "60%" }, { "height", "100%W" } });
            add (*pad, { { "xPositionning", "right" }, { "width", "8" }, { "height", "8" } });
            add (*pad, { { "yPositionning", "bottom" }, { "width", "100%" }, { "height", "4" } });
            auto* badge = add (*pad, { { "x", "2" }, { "y", "2" }, { "width", "children" }, { "height", "children" } });
            add (*badge, { { "width", "10" }, { "height", "6" }, { "margin-left", "1" } });
        }
    }

    for (int strip = 0; strip < 40; ++strip)
    {
        auto* box = add (*strips, { { "yPositionning", "top" }, { "width", "100%" }, { "height", "auto" }, { "max-height", "40" } });
        add (*box, { { "xPositionning", "left" }, { "width", "text" }, { "height", "100%" }, { "font-height", "11" } },
             "Send " + juce::String (strip + 1));
        add (*box, { { "xPositionning", "left" }, { "width", "auto" }, { "height", "50%" }, { "yPositionning", "center" } });
        add (*box, { { "xPositionning", "right" }, { "width", "20%" }, { "height", "100%" } });
    }

    page.elements = countBelow (body);
    return page;
}

void resize (LayoutComponent& body, int width, int height, juce::uint32 stamp)
{
    // As the page's window does when it is resized: the body's bounds and displayed size.
    body.setBounds (0, 0, width, height);
    body.describedStyle.width.setValue (width);
    body.describedStyle.height.setValue (height);
    body.displayedStyle.width.setValue (width);
    body.displayedStyle.height.setValue (height);
    body.displayedStyle.width.time = stamp;
    body.displayedStyle.height.time = stamp;
}

void relayoutAfterResize (benchmark::State& state)
{
    LayoutComputation layout;
    layout.animateLayout = false;
    auto page = makePage (layout);
    juce::uint32 stamp = 1;
    resize (*page.body, 1280, 800, stamp);
    layout.updateWholeLayout (stamp, false);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    bool large = false;
    for (auto _ : state)
    {
        large = ! large;
        ++stamp;
        resize (*page.body, large ? 1600 : 1280, large ? 1000 : 800, stamp);
        layout.updateWholeLayout (stamp, false);
    }
    const auto elapsed = std::chrono::duration<double, std::milli> (Clock::now() - start).count();

    // Every element must have been placed by the last pass, at the last size.
    const auto* header = page.body->getChildComponent (0);
    if (page.elements < elementGoal)
        state.SkipWithError ("the page holds fewer elements than it should");
    else if (countStamped (*page.body, stamp) != page.elements || header == nullptr
             || header->getWidth() != page.body->getWidth() - 16)
        state.SkipWithError ("the last pass did not lay the whole page out at the new size");

    quelbrane_benchmarks::reportAgainstGoal (state, "relayout_ms", elapsed, goalMilliseconds,
                                             "goal: a page of 2,000 elements laid out again in under 10 ms");
    state.counters["elements"] = page.elements;
}
BENCHMARK (relayoutAfterResize)->Unit (benchmark::kMillisecond);
} // namespace
