/*
 * Checks on a real window that timers are called within the window's refresh while a pacer exists,
 * and that they keep going while the window is off the desktop. The fixture opens the window, and
 * each test puts a pacer on it, pumps messages until enough rounds or calls have come, then
 * compares counts. Pacers and timers are locals of the test body, so they go before the fixture's
 * window.
 */
#include "foundation/platform/ScreenClockPacer.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace
{
struct PacedWindow : juce::DocumentWindow
{
    PacedWindow() : DocumentWindow ("paced", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (true);
        setSize (200, 100);
        setTopLeftPosition (60, 60);
        setVisible (true);
    }

    ~PacedWindow() override { removeFromDesktop(); }
};

struct CountingTimer : core::PumpedTimer
{
    // Stops here, while `calls` and `onCall` still exist for a callback to use.
    ~CountingTimer() override { stopTimerForGood(); }
    void timerCallback() override
    {
        ++calls;
        if (onCall)
            onCall();
    }
    std::atomic<int> calls { 0 };
    std::function<void()> onCall;
};

class ScreenClockPacerDesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no test meets a null window.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        window = std::make_unique<PacedWindow>();
        ASSERT_NE (window->getPeer(), nullptr);
    }

    std::unique_ptr<PacedWindow> window;
};
} // namespace

TEST_F (ScreenClockPacerDesktopTest, LongTimersAreCalledInsideTheWindowsRefresh)
{
    // JUCE calls a window's refresh listeners last added first: these two bracket the
    // pacer's round.
    bool inRefresh = false;
    const juce::VBlankAttachment after (window.get(), [&] { inRefresh = false; });
    // Must stay declared between the two attachments: `before` runs first and sets the flag, the
    // pacer's round follows, and `after` clears it.
    const core::ScreenClockPacer pacer (*window);
    const juce::VBlankAttachment before (window.get(), [&] { inRefresh = true; });
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return pacer.getNumRounds() >= 3; }));

    CountingTimer timer;
    int inside = 0, outside = 0;
    timer.onCall = [&] { ++(inRefresh ? inside : outside); };
    timer.startTimer (30);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return timer.calls >= 10; }));
    timer.stopTimer();
    // The first call may come from the clock's own timer, set before it saw a refresh.
    EXPECT_LE (outside, 1);
    // Ten or more calls with at most one outside leave at least nine inside.
    EXPECT_GE (inside, 9);
}

TEST_F (ScreenClockPacerDesktopTest, ThePacerFollowsTheWindowOntoItsNextNativeWindowAndTimersGoOnBetween)
{
    const core::ScreenClockPacer pacer (*window);
    CountingTimer timer;
    timer.startTimer (20);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return pacer.getNumRounds() >= 3 && timer.calls >= 3; }));

    // Off the desktop: no refresh, and the timer goes on by its own clock.
    window->removeFromDesktop();
    // Read after the removal, so rounds made before it don't count against the comparison below.
    const auto roundsOff = pacer.getNumRounds();
    const auto callsOff = timer.calls.load();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return timer.calls >= callsOff + 10; }));
    EXPECT_EQ (pacer.getNumRounds(), roundsOff);

    // Back on the desktop: the rounds come again.
    window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window->setVisible (true);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return pacer.getNumRounds() >= roundsOff + 3; }));
    const auto callsBack = timer.calls.load();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return timer.calls >= callsBack + 3; }));
    timer.stopTimer();
}
