// A progress on screen: values mark it for the shared timer's next tick, which repaints it
// once, however many values came meanwhile. Off screen a value repaints nothing.

#include "foundation/core/TimerSource.h"
#include "skin/widgets/MutualisedTimer.h"
#include "skin/widgets/StylableProgressComponent.h"
#include "skin/widgets/TimedRepainter.h"
#include "testing/MessagePump.h"
#include "RepaintCount.h"

#include <gtest/gtest.h>

namespace stylable_progress_component_desktop_test
{
using control::ControlValue;
using quelbrane_testing::pumpUntil;
using skin_widgets_test::RepaintCount;
using sorvane::MutualisedTimer;
using sorvane::StylableProgressComponent;

/** A progress inside a window on the desktop, on a manual clock. */
class ProgressOnScreen : public ::testing::Test
{
protected:
    // Runs after the members are built, so the manual source already stands when the next use of
    // the shared timer makes a new one.
    ProgressOnScreen() { MutualisedTimer::deleteInstance(); }

    void SetUp() override
    {
        // A skip here also skips the test body. The destructor still runs, and removing a window
        // that was not put on the desktop does nothing.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        window.setBounds (0, 0, 60, 40);
        window.addAndMakeVisible (progress);
        progress.setBounds (window.getLocalBounds());
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        ASSERT_TRUE (progress.isShowing());
        // The component takes ownership of the count. JUCE repaints a component when its cached
        // image changes, hence the zeroing on the next line.
        progress.setCachedComponentImage (new RepaintCount (repaints));
        repaints = 0;
    }

    ~ProgressOnScreen() override
    {
        window.removeFromDesktop();
        // The destructor body runs before the members go, so the shared timer is dropped while the
        // manual source still exists.
        MutualisedTimer::deleteInstance();
    }

    core::ManualTimerSource source;
    core::ScopedTimerSource scope { source };
    juce::Component window;
    StylableProgressComponent progress;
    int repaints = 0;
};

/** Runs the message loop for a few repaint batches, so that a repaint asked for is done. */
void runSomeBatches()
{
    // A batched repaint is done while the message loop runs; advancing the manual clock alone does
    // not bring it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (4 * sorvane::TimedRepainter::batchPeriodMs);
}

TEST_F (ProgressOnScreen, BurstOfValuesCostsOneRepaintAtTheNextTick)
{
    for (const auto value : { 0.1, 0.2, 0.3, 0.4 })
        progress.setControlState ({}, ControlValue::normal (value));

    EXPECT_EQ (repaints, 0) << "values wait for the tick";
    EXPECT_TRUE (progress.isAnimating());
    EXPECT_TRUE (progress.isTickedBySharedTimer());

    source.advance (MutualisedTimer::interval);
    EXPECT_EQ (repaints, 0) << "the tick's repaint joins the next batch";
    EXPECT_TRUE (pumpUntil ([this] { return repaints == 1; }));
    EXPECT_EQ (progress.getValue(), 0.4);
    EXPECT_FALSE (progress.isAnimating());
    EXPECT_FALSE (progress.isTickedBySharedTimer());

    // After its repaint the progress has left the shared timer, so ten more intervals must add
    // nothing.
    source.advance (10 * MutualisedTimer::interval);
    runSomeBatches();
    EXPECT_EQ (repaints, 1);
}

TEST_F (ProgressOnScreen, ValueEqualToTheCurrentOneCausesNoRepaint)
{
    progress.setControlState ({}, ControlValue::normal (0.5));
    source.advance (MutualisedTimer::interval);
    ASSERT_TRUE (pumpUntil ([this] { return repaints == 1; }));

    progress.setControlState ({}, ControlValue::normal (0.5));
    // The sum rounds to the next double above 0.5, about 1.1e-16 away, so this needs a tolerance
    // and not plain equality.
    progress.setControlState ({}, ControlValue::normal (0.5 + 1e-16));

    EXPECT_FALSE (progress.isAnimating());
    source.advance (MutualisedTimer::interval);
    runSomeBatches();
    EXPECT_EQ (repaints, 1);
}

TEST_F (ProgressOnScreen, HiddenWidgetTakesTheValueWithoutAnimating)
{
    // The parent is hidden while the progress keeps its own visible flag; isShowing looks at the
    // parents too.
    window.setVisible (false);
    ASSERT_FALSE (progress.isShowing());

    progress.setControlState ({}, ControlValue::normal (0.5));

    EXPECT_EQ (progress.getValue(), 0.5);
    EXPECT_FALSE (progress.isAnimating());
    source.advance (MutualisedTimer::interval);
    runSomeBatches();
    EXPECT_EQ (repaints, 0);
}
} // namespace stylable_progress_component_desktop_test
