// The popover in real windows: opening on the desktop at its target, and the ways a modal
// one closes (clicks, Escape, focus) or stays open. Clicks and keys go in through the host
// window's peer as the windowing system would send them; the pointer is moved for real,
// because the box reads its live position.

#include "foundation/core/TimerSource.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/StylableCalloutBox.h"
#include "testing/MessagePump.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace stylable_callout_box_desktop_test
{
using quelbrane_testing::flushPostedMessages;
using quelbrane_testing::pumpUntil;
using sorvane::LayoutComponentStyle;
using sorvane::StylableCalloutBox;

// Stands in as the fixture's target. Its count goes up only when a press is really delivered to
// it, so a count of zero after a click shows that the open box kept the press.
struct PressCounter : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    int presses = 0;
};

// The paddings set the arrow's size on each side, not space around the content: the 8 at the top
// is the arrow height that getArrowUsed() reports when the box opens below its target.
LayoutComponentStyle bubbleStyle()
{
    LayoutComponentStyle style;
    style.backgroundColor.setValue (juce::Colours::darkgrey);
    style.paddingTop.setValue (8);
    style.paddingBottom.setValue (8);
    style.paddingLeft.setValue (8);
    style.paddingRight.setValue (8);
    return style;
}

// Compares floats exactly, which works because the bounds are whole pixels and a correct tip lies
// on one of them. For a box from y 220 to 280, a tip at (350, 220) within its width passes and
// (350, 230) fails. A corner counts as on the edge.
bool tipOnBoxEdge (const StylableCalloutBox& box)
{
    const auto tip = box.getTargetPoint();
    const auto bounds = box.getBounds().toFloat();
    const auto onX = tip.x >= bounds.getX() && tip.x <= bounds.getRight();
    const auto onY = tip.y >= bounds.getY() && tip.y <= bounds.getBottom();
    return (onX && (tip.y == bounds.getY() || tip.y == bounds.getBottom()))
           || (onY && (tip.x == bounds.getX() || tip.x == bounds.getRight()));
}

class CalloutOnTheDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        // Skipping returns from SetUp before the box exists and before the host has a window.
        // GoogleTest still calls TearDown, which therefore has to work with a null box and a host
        // that is not on the desktop.
        if (display == nullptr)
            GTEST_SKIP() << "no display";
        screen = display->userArea;

        host.setBounds (screen.getX() + 100, screen.getY() + 100, 400, 300);
        host.addAndMakeVisible (target);
        target.setBounds (150, 40, 60, 24);
        host.addToDesktop (0);
        host.setVisible (true);
        ASSERT_TRUE (host.isShowing());

        // The box adds 12 pixels of margin on each side, so 76 x 36 of content gives the 100 x 60
        // box that the tests expect.
        content.setSize (76, 36);
        box = std::make_unique<StylableCalloutBox> (&content, bubbleStyle());
        box->applyStyle (bubbleStyle(), nullptr, false);
    }

    void TearDown() override
    {
        // The box goes first, while its content, target and clock still exist. The flush then
        // delivers what closing it has posted, so that a leftover modal callback is not counted in
        // the next test: the live count is static and shared by all boxes.
        box.reset();
        flushPostedMessages();
        if (host.isOnDesktop())
            host.removeFromDesktop();
    }

    // Returns void because the ASSERT macros can only leave a void function. The flush at the end
    // delivers messages posted by the opening, so that a later flush in a test shows the effect of
    // that test's own action.
    void launchModal()
    {
        ASSERT_TRUE (box->launchAsynchronously (&target, nullptr, true));
        ASSERT_TRUE (box->isCurrentlyModal (true));
        flushPostedMessages();
    }

    void moveMouseTo (juce::Point<int> screenPoint)
    {
        juce::Desktop::setMousePosition (screenPoint);
        // The new position may not be readable at once, so this pumps messages until it is.
        // Without the wait, the box could judge a click or key by the old position.
        ASSERT_TRUE (pumpUntil ([screenPoint] { return juce::Desktop::getMousePosition() == screenPoint; }));
    }

    /** A left click at a screen point, given to the peer of the window under it. */
    void clickAt (juce::Component& window, juce::Point<int> screenPoint)
    {
        moveMouseTo (screenPoint);
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        // The peer expects coordinates relative to its own window, not to the screen.
        const auto local = window.getLocalPoint (nullptr, screenPoint).toFloat();
        const auto source = juce::MouseInputSource::InputSourceType::mouse;
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (source, local, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                juce::MouseInputSource::defaultPressure, 0.0f, now);
        // Empty modifiers mean that no button is down, which makes this the release. Without it
        // the mouse source would still hold the button, and the next click would not start as a
        // new press.
        peer->handleMouseEvent (source, local, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, 0.0f, now + 1);
    }

    juce::Point<int> boxCentre() const { return box->getScreenBounds().getCentre(); }
    // This is (10, 290) inside the host, 226 pixels below the target's bottom edge at 40 + 24 =
    // 64, yet still in the host's window, so the host's peer can take the click.
    juce::Point<int> farFromEverything() const { return { host.getScreenX() + 10, host.getScreenBounds().getBottom() - 10 }; }

    // Time moves only when a test calls advance(), so the 200 ms limit is tested without waiting.
    // The clock must be declared before the scoped source that refers to it.
    core::ManualTimerSource clock;
    core::ScopedTimerSource timerSource { clock };
    juce::Rectangle<int> screen;
    juce::Component host;
    PressCounter target;
    juce::Component content;
    // Declared last, so it is destroyed before the content and target it refers to. The content is
    // a plain member passed by pointer: the fixture owns it, not the box.
    std::unique_ptr<StylableCalloutBox> box;
};

TEST_F (CalloutOnTheDesktop, ModalLaunchOpensATemporaryWindowPointingAtTheTarget)
{
    launchModal();

    EXPECT_TRUE (box->isOnDesktop());
    EXPECT_TRUE (box->isShowing());
    ASSERT_NE (box->getPeer(), nullptr);
    EXPECT_NE (box->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsTemporary, 0);
    EXPECT_EQ (StylableCalloutBox::getLiveCallbackCount(), 1);
    EXPECT_EQ (box->getTarget(), &target);
    // Both areas are in screen coordinates here, because the box is a desktop window and not a
    // child of the host.
    EXPECT_EQ (box->getTargetArea(), target.getScreenBounds());
    EXPECT_EQ (box->getAvailableArea(), screen);
    // Sized to the content and its margins; the arrow touches the target from outside it.
    EXPECT_EQ (box->getBounds().getWidth(), 100);
    EXPECT_EQ (box->getBounds().getHeight(), 60);
    EXPECT_TRUE (tipOnBoxEdge (*box));
    // Rectangles that only share an edge do not intersect, so the box may touch the target but not
    // cover any of it.
    EXPECT_FALSE (box->getBounds().intersects (target.getScreenBounds()));
    EXPECT_FALSE (box->getOutline().isEmpty());
    EXPECT_FALSE (box->isAlwaysOnTop());
}

TEST_F (CalloutOnTheDesktop, NonModalLaunchShowsTheBoxAlwaysOnTopWithoutAModalState)
{
    ASSERT_TRUE (box->launchAsynchronously (&target, nullptr, false));
    EXPECT_TRUE (box->isShowing());
    EXPECT_TRUE (box->isAlwaysOnTop());
    EXPECT_FALSE (box->isCurrentlyModal (false));
    // The callback belongs to the modal state, so a launch without one leaves none alive.
    EXPECT_EQ (StylableCalloutBox::getLiveCallbackCount(), 0);
}

TEST_F (CalloutOnTheDesktop, LaunchingAgainWhileOpenKeepsOneModalState)
{
    launchModal();
    // The second launch still reports success, but it must not enter a second modal state: one
    // dismissal would then leave the box modal.
    EXPECT_TRUE (box->launchAsynchronously (&target, nullptr, true));
    EXPECT_EQ (StylableCalloutBox::getLiveCallbackCount(), 1);
    EXPECT_TRUE (box->isCurrentlyModal (true));
}

//==============================================================================
struct ClickCase
{
    const char* name;
    enum Where { onTarget, onBubble, elsewhere } where;
    double afterMs;
    // The first flag is checked before posted messages are pumped and the second after. This tells
    // a box that closes within the click (false, false) from one that closes through a posted
    // command (true, false).
    bool openRightAfter, openOnceDelivered;
};

std::ostream& operator<< (std::ostream& out, const ClickCase& c) { return out << c.name; }

class CalloutClicks : public CalloutOnTheDesktop, public ::testing::WithParamInterface<ClickCase>
{
};

TEST_P (CalloutClicks, CloseOrKeepTheBoxAndNeverReachTheTarget)
{
    const auto& c = GetParam();
    launchModal();
    clock.advance (c.afterMs);

    // The target is a child of the host and has no window of its own, so its clicks go through the
    // host's peer. The bubble has its own window and peer.
    if (c.where == ClickCase::onTarget)
        clickAt (host, target.getScreenBounds().getCentre());
    else if (c.where == ClickCase::onBubble)
        clickAt (*box, boxCentre());
    else
        clickAt (host, farFromEverything());

    EXPECT_EQ (box->isCurrentlyModal (true), c.openRightAfter);
    flushPostedMessages();
    EXPECT_EQ (box->isCurrentlyModal (true), c.openOnceDelivered);
    EXPECT_EQ (box->isVisible(), c.openOnceDelivered);
    // A click on the target while the box is open belongs to the box, whatever it does.
    EXPECT_EQ (target.presses, 0);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, CalloutClicks,
    ::testing::Values (
        // The click that opened the box may still be arriving: ignored.
        ClickCase { "on_the_target_within_200_ms_is_ignored", ClickCase::onTarget, 100.0, true, true },
        // Closed through the posted command, after the click has been refused to the target.
        ClickCase { "on_the_target_closes_once_the_command_arrives", ClickCase::onTarget, 250.0, true, false },
        ClickCase { "elsewhere_closes_at_once", ClickCase::elsewhere, 250.0, false, false },
        ClickCase { "elsewhere_within_200_ms_is_ignored", ClickCase::elsewhere, 150.0, true, true },
        ClickCase { "on_the_bubble_keeps_it_open", ClickCase::onBubble, 250.0, true, true }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (CalloutOnTheDesktop, EscapeClosesTheBoxUnlessTheMouseIsOverTheBubble)
{
    launchModal();
    // Past the 200 ms in which clicks are ignored, so the two halves of the test differ only in
    // where the pointer is.
    clock.advance (250.0);
    auto* peer = host.getPeer();
    ASSERT_NE (peer, nullptr);

    moveMouseTo (boxCentre());
    // The key counts as handled both times, even when the box stays open. Only the modal state
    // tells the two outcomes apart.
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    flushPostedMessages();
    EXPECT_TRUE (box->isCurrentlyModal (true));

    moveMouseTo (farFromEverything());
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    flushPostedMessages();
    EXPECT_FALSE (box->isCurrentlyModal (false));
    EXPECT_FALSE (box->isVisible());
}

struct FocusCase
{
    const char* name;
    // Names the component instead of pointing to it, since the cases are built before any fixture
    // object exists. The test turns the name into a pointer.
    enum Focus { nothing, content, box, host } focus;
    bool staysOpen;
};

std::ostream& operator<< (std::ostream& out, const FocusCase& c) { return out << c.name; }

class CalloutFocus : public CalloutOnTheDesktop, public ::testing::WithParamInterface<FocusCase>
{
};

TEST_P (CalloutFocus, FocusLeavingTheBoxClosesIt)
{
    const auto& c = GetParam();
    launchModal();
    clock.advance (250.0);
    // Keeps the pointer off the bubble, where it can hold the box open, so that the outcome
    // depends on the focus alone.
    moveMouseTo (farFromEverything());

    juce::Component* focused = nullptr;
    switch (c.focus)
    {
        case FocusCase::nothing: break;
        case FocusCase::content: focused = &content; break;
        case FocusCase::box:     focused = box.get(); break;
        case FocusCase::host:    focused = &host; break;
    }
    // Called directly with the newly focused component, null for none, so the result does not
    // depend on whether the window manager grants focus to a test window.
    box->globalFocusChanged (focused);
    flushPostedMessages();

    EXPECT_EQ (box->isCurrentlyModal (true), c.staysOpen);
}

INSTANTIATE_TEST_SUITE_P (Cases, CalloutFocus,
                          ::testing::Values (FocusCase { "to_nothing_closes", FocusCase::nothing, false },
                                             FocusCase { "to_another_window_closes", FocusCase::host, false },
                                             FocusCase { "to_the_content_stays", FocusCase::content, true },
                                             FocusCase { "to_the_box_stays", FocusCase::box, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (CalloutOnTheDesktop, DismissalKeepsTheBoxForTheNextLaunch)
{
    launchModal();
    clock.advance (250.0);
    clickAt (host, farFromEverything());
    // Waits until the modal callback has run and been destroyed. The checks below describe the
    // state after that: window closed and target forgotten, but content still attached, which is
    // what lets the same box be launched again.
    ASSERT_TRUE (pumpUntil ([] { return StylableCalloutBox::getLiveCallbackCount() == 0; }));

    EXPECT_FALSE (box->isOnDesktop());
    EXPECT_FALSE (box->isVisible());
    EXPECT_EQ (box->getTarget(), nullptr);
    EXPECT_EQ (content.getParentComponent(), box.get());

    launchModal();
    EXPECT_TRUE (box->isShowing());
    EXPECT_EQ (box->getTarget(), &target);
}

TEST_F (CalloutOnTheDesktop, BoxDeletedWhileOpenIsSkippedByItsModalCallback)
{
    launchModal();
    box.reset();
    // Deleting the box does not remove its callback at once. The callback runs later from the
    // message loop and has to notice that the box is gone.
    ASSERT_TRUE (pumpUntil ([] { return StylableCalloutBox::getLiveCallbackCount() == 0; }));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (content.getParentComponent(), nullptr);
}

TEST_F (CalloutOnTheDesktop, FollowsTheTargetWhenItMoves)
{
    launchModal();
    target.setTopLeftPosition (200, 120);
    // There is no flush after the move, so the box must follow within the call that moves the
    // target.
    EXPECT_EQ (box->getTargetArea(), target.getScreenBounds());
    EXPECT_TRUE (tipOnBoxEdge (*box));
    EXPECT_FALSE (box->getBounds().intersects (target.getScreenBounds()));
}

//==============================================================================
TEST_F (CalloutOnTheDesktop, FittedUpFromTheScreenBottomItStillHasItsArrowAndTakesClicks)
{
    // Sets only the side. Fields left unset keep their earlier values, so the arrow sizes of 8
    // still apply.
    LayoutComponentStyle below;
    below.yPositionning.setFromText ("bottom");
    box->applyStyle (below, nullptr, false);
    const auto total = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    // Just above the screen's bottom margin: opened below, the box would leave the screen.
    host.setTopLeftPosition (host.getX(), total.getBottom() - 40 - target.getBottom());

    launchModal();
    const auto bounds = box->getBounds();
    EXPECT_EQ (bounds.getBottom(), total.getBottom() - 30);
    EXPECT_EQ (box->getTargetPoint().y, (float) bounds.getY());
    EXPECT_EQ (box->getArrowUsed().top, 8);
    EXPECT_TRUE (box->hitTest (bounds.getWidth() / 2, bounds.getHeight() / 2));

    // Escape over the bubble beside the target it now covers: inside the outline, so it stays.
    clock.advance (250.0);
    // The box is centred on the target, 100 pixels against 60, so it sticks out 20 on each side.
    // Ten pixels in from its left is therefore bubble with no target beneath, and 40 down is well
    // below the 8 pixel arrow band.
    moveMouseTo (box->getScreenPosition() + juce::Point<int> (10, 40));
    EXPECT_TRUE (host.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    flushPostedMessages();
    EXPECT_TRUE (box->isCurrentlyModal (true));
}

TEST_F (CalloutOnTheDesktop, BoxWiderThanTheDisplayIsCutAndPutTwoPixelsFromItsLeft)
{
    const auto& display = *juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // The automatic choice first cuts the box to the user area. Panels could make that narrower
    // than the display less its margins, and the width expected below would not hold.
    if (display.userArea != display.totalArea)
        GTEST_SKIP() << "the display keeps space for panels";
    content.setSize (display.totalArea.getWidth() + 200, 36);

    launchModal();
    // Two pixels stay free on each side: a display 1280 wide leaves 1276.
    EXPECT_EQ (box->getWidth(), display.totalArea.getWidth() - 4);
    EXPECT_EQ (box->getX(), display.totalArea.getX() + 2);
}

//==============================================================================
class CalloutInThePlugin : public CalloutOnTheDesktop, public ::testing::WithParamInterface<bool>
{
protected:
    void TearDown() override
    {
        // The wrapper type is a global of the process. Left set, it would make the tests that
        // follow run as if inside a plugin.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
        CalloutOnTheDesktop::TearDown();
    }
};

TEST_P (CalloutInThePlugin, ModalBoxIsAlwaysOnTopOnlyInThePlugin)
{
    const auto plugin = GetParam();
    // SetUp has already built the box under the earlier type, so the launch has to go by the type
    // in force when it is called.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType =
        plugin ? juce::AudioProcessor::wrapperType_LV2 : juce::AudioProcessor::wrapperType_Undefined;
    launchModal();
    EXPECT_EQ (box->isAlwaysOnTop(), plugin);
}

INSTANTIATE_TEST_SUITE_P (Builds, CalloutInThePlugin, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "plugin" : "standalone"; });
} // namespace stylable_callout_box_desktop_test
