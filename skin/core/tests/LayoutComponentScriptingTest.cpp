/*
 * Checks what happens when scripts change a component's style or scroll a list: which thread the
 * change takes effect on, which layout pass follows and when an end script runs. Setters called on
 * the test's own thread act before they return, while those from another thread wait until the
 * message queue is pumped. The hosts record layout and script calls, and the tests compare those
 * records. Scroll animations run on a manual clock, so they move only when a test advances it. The
 * host is declared before the page and therefore outlives its components.
 */
#include "foundation/core/TimerSource.h"
#include "skin/core/tests/LayoutComponentTestSupport.h"
#include "skin/core/tests/RecordingScriptHost.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <thread>

namespace layout_component_scripting_test
{
using layout_component_test::RecordingHost;
using layout_component_test::RecordingWidget;
using layout_component_test::styleWith;
using sorvane::LayoutComponent;

/** A page host with a script manager. */
class ScriptedHost : public RecordingHost
{
public:
    // Having a script manager is what makes a changed value start a layout pass; the test with a
    // plain RecordingHost shows the value stored without one. The member is mutable because this
    // getter is const yet hands out a pointer for recording.
    sorvane::ScriptHost* getScriptHost() const override { return &scripts; }
    void finishAnimations (LayoutComponent& c) override { calls.add ("finish " + c.getComponentID()); }
    mutable script_host_testing::RecordingScriptHost scripts;
};

/** A parent holding a component with a widget, and a scrolling list whose content is 400
    pixels tall in a 100-pixel view. */
struct Page
{
    Page()
    {
        parent.setComponentID ("parent");
        parent.setBounds (0, 0, 300, 300);
        child = new LayoutComponent (widget, nullptr, nullptr, true);
        child->setComponentID ("child");
        child->setBounds (10, 10, 40, 20);
        parent.addAndMakeVisible (child);
        list.setComponentID ("list");
        list.setBounds (0, 0, 100, 100);
        // Sizes the content directly, without rows, which leaves 400 - 100 = 300 pixels to scroll.
        list.getViewport()->getViewedComponent()->setSize (100, 400);
    }

    RecordingWidget* widget = new RecordingWidget();
    LayoutComponent parent { nullptr, nullptr, nullptr, false };
    LayoutComponent* child = nullptr;
    // Must stay declared before the list, which takes its address while being constructed.
    sorvane::LayoutComponentStyle scrolling = styleWith ({ { "overflow", "true" } });
    LayoutComponent list { nullptr, &scrolling, nullptr, false };
};

TEST (LayoutComponentScriptChanges, AChangeFromAnotherThreadArrivesWithItsFlagOnlyThroughTheMessageThread)
{
    ScriptedHost host;
    Page page;
    sorvane::LayoutInt margin;
    margin.setValue (7);
    std::thread script ([&] { page.child->setMarginTop (margin); });
    // Once the thread has ended, its change is only waiting in the message queue. Neither the flag
    // nor the value may show yet, as nothing has pumped messages.
    script.join();
    EXPECT_FALSE (page.child->describedStyle.marginTop.isSet);
    EXPECT_EQ (page.child->describedStyle.marginTop.getValue(), 0);

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return page.child->describedStyle.marginTop.isSet; }));
    EXPECT_EQ (page.child->describedStyle.marginTop.getValue(), 7);
    EXPECT_EQ (host.calls[host.calls.size() - 1], "layout parent") << "laid out from the layout parent, not at once";
}

TEST (LayoutComponentScriptChanges, AChangePostedToAComponentDeletedBeforeItArrivesIsDropped)
{
    ScriptedHost host;
    auto page = std::make_unique<Page>();
    std::thread script ([&] { page->child->setBackgroundColor (sorvane::LayoutColor (juce::Colours::red)); });
    script.join();
    // Deletes the component while the posted change is still pending. Pumping afterwards gives the
    // message its chance to arrive and find no component.
    page.reset();
    quelbrane_testing::pumpFor (20);
    // Zero also shows that deleting the parent deleted the child, which the page never deletes
    // itself.
    EXPECT_EQ (LayoutComponent::getNumLive(), 0);
}

TEST (LayoutComponentScriptChanges, SizesAreTakenAtOnceOnlyWhenImmediate)
{
    ScriptedHost host;
    Page page;
    sorvane::LayoutPosition width;
    width.setFromText ("60");
    page.child->setWidth (width, false);
    EXPECT_EQ (page.child->getWidth(), 40) << "left to the pass from the layout parent";
    EXPECT_EQ (host.calls[host.calls.size() - 1], "layout parent");

    // Setting the same width again, now as immediate, resizes the component before returning.
    // Running animations are finished before the layout, and the pass starts at the child, not at
    // its parent.
    page.child->setWidth (width, true);
    EXPECT_EQ (page.child->getWidth(), 60);
    EXPECT_EQ (host.calls.joinIntoString ("|").fromLastOccurrenceOf ("layout parent|", false, false),
               "finish child|layout child immediate");
}

TEST (LayoutComponentScriptChanges, WithoutAScriptManagerAValueIsStoredWithoutALayoutPass)
{
    RecordingHost host;
    Page page;
    sorvane::LayoutInt padding;
    padding.setValue (3);
    page.child->setPaddingLeft (padding);
    EXPECT_EQ (page.child->describedStyle.paddingLeft.getValue(), 3);
    EXPECT_FALSE (host.calls.joinIntoString ("|").contains ("layout"));
}

TEST (LayoutComponentScriptChanges, ColoursReachTheWidgetsOwnOperationAndTheListeners)
{
    ScriptedHost host;
    Page page;
    juce::StringArray events;
    layout_component_test::RecordingListener listener (events, "l");
    // The setter runs on this thread, so the colour and the single event are there without
    // pumping.
    page.child->addListener (&listener);
    sorvane::LayoutColor green;
    green.setValue (juce::Colour (0xff00ff00));
    page.child->setBorderColor (green);
    EXPECT_EQ (page.child->describedStyle.borderColor.toString(), "ff00ff00");
    EXPECT_TRUE (page.child->describedStyle.borderColor.isSet);
    EXPECT_EQ (events.joinIntoString ("|"), "l StyleChanged");
}

TEST (LayoutComponentViewport, AJumpToWhereTheViewIsDoesNothingAndRunsNoScript)
{
    ScriptedHost host;
    Page page;
    page.list.setViewportY (0, 0, "ended()");
    // A duration makes no difference when the target is the present offset: no animation starts,
    // so no end script runs.
    page.list.setViewportY (0, 300, "ended()");
    EXPECT_TRUE (host.scripts.calls.empty());

    page.list.setViewportY (150, 0, "ended()");
    EXPECT_EQ (page.list.getViewportY(), 150);
    // The share is of the full content height, 400, and not of the 300 pixels that can be
    // scrolled.
    EXPECT_FLOAT_EQ (page.list.relativeScrollY, 150.0f / 400.0f);
    EXPECT_TRUE (host.scripts.calls.empty()) << "only an animated scroll ends with its script";
}

TEST (LayoutComponentViewport, AnAnimatedScrollMovesAtAnEvenPaceThenRunsItsEndScript)
{
    core::ManualTimerSource clock;
    // Replaces the timer source until the test ends; the clock is declared first because it must
    // outlive this.
    const core::ScopedTimerSource scoped (clock);
    ScriptedHost host;
    Page page;
    page.list.setViewportY (100, 0, {});

    // 300 ms from 100 to 40: ticks every 16 ms, the first counting no time.
    page.list.setViewportY (40, 300, "ended()");
    struct Tick
    {
        double elapsedMs;
        int shown;
    };
    // Offsets are cut to whole pixels, not rounded: after 16 ms, 100 - 60 x 16 / 300 = 96.8 is
    // shown as 96. The first entry still shows 100 although the clock has moved 16 ms.
    const Tick ticks[] = { { 0, 100 }, { 16, 96 }, { 32, 93 }, { 48, 90 }, { 64, 87 } };
    for (const auto& tick : ticks)
    {
        clock.advance (16);
        EXPECT_EQ (page.list.getViewportY(), (int) (100.0 + (40.0 - 100.0) * tick.elapsedMs / 300.0)) << tick.elapsedMs;
        EXPECT_EQ (page.list.getViewportY(), tick.shown) << tick.elapsedMs;
    }
    EXPECT_TRUE (host.scripts.calls.empty());

    // Goes well past the 300 ms in one step. The scroll must stop at 40 and not overshoot, and the
    // further ticks that fit into this time must not run the script again.
    clock.advance (400);
    EXPECT_EQ (page.list.getViewportY(), 40);
    ASSERT_EQ (host.scripts.calls.size(), 1u) << "once";
    EXPECT_EQ (host.scripts.calls[0], "async timerCallback: ended()");
    EXPECT_EQ (clock.getNumPendingCalls(), 0) << "the timer stops";
}
/** A manual clock whose timer calls come a fixed time late, as from a busy message thread. */
class LateTimerSource : public core::TimerSource
{
public:
    LateTimerSource (core::ManualTimerSource& clockToUse, double lateMs) : clock (clockToUse), lateByMs (lateMs) {}

    double getMillisecondCounterHiRes() const override { return clock.getMillisecondCounterHiRes(); }

    // The manual clock still makes the calls; the wrapper only shifts when they fall due.
    std::unique_ptr<Schedule> createSchedule (std::weak_ptr<Callback> callback) override
    {
        return std::make_unique<LateSchedule> (clock.createSchedule (std::move (callback)), lateByMs);
    }

private:
    struct LateSchedule : Schedule
    {
        LateSchedule (std::unique_ptr<Schedule> s, double lateMs) : inner (std::move (s)), lateByMs (lateMs) {}
        // Only the due time moves; the clock's reading stays true, so a late call can see how much
        // time has really passed.
        void callAt (double dueMs, int intervalMs) override { inner->callAt (dueMs + lateByMs, intervalMs); }
        void cancel() override { inner->cancel(); }
        double getMillisecondCounterHiRes() const override { return inner->getMillisecondCounterHiRes(); }

        std::unique_ptr<Schedule> inner;
        const double lateByMs;
    };

    // Held by reference, so the clock has to outlive this source and its schedules.
    core::ManualTimerSource& clock;
    const double lateByMs;
};

TEST (LayoutComponentViewport, AnAnimatedScrollShowsTheShareOfItsDurationThatHasPassed)
{
    struct Case
    {
        int from, to;
        int shown[5];
    };
    // 300 ms; the 16 ms ticks come 44 ms late, so each one finds 60 ms more gone.
    const Case cases[] = { { 100, 40, { 100, 88, 76, 64, 52 } }, { 40, 100, { 40, 52, 64, 76, 88 } } };
    for (const auto& c : cases)
    {
        core::ManualTimerSource clock;
        LateTimerSource late (clock, 44);
        const core::ScopedTimerSource scoped (late);
        ScriptedHost host;
        Page page;
        page.list.setViewportY (c.from, 0, {});

        page.list.setViewportY (c.to, 300, "ended()");
        for (size_t tick = 0; tick < std::size (c.shown); ++tick)
        {
            clock.advance (60);
            EXPECT_EQ (page.list.getViewportY(), c.shown[tick]) << c.from << " to " << c.to << " after " << tick * 60 << " ms";
        }
        EXPECT_TRUE (host.scripts.calls.empty());

        // The sixth tick brings the elapsed time to exactly 300 ms, which already counts as the
        // end: the target is shown and the script runs.
        clock.advance (60);
        EXPECT_EQ (page.list.getViewportY(), c.to);
        EXPECT_EQ (host.scripts.calls.size(), 1u) << c.from << " to " << c.to;
    }
}
} // namespace layout_component_scripting_test
