// The edit widget on a page in a real window: a double-click opens its popover beside it,
// hiding the editor closes that popover, and the script method "click" gives it the focus.
// Clicks go in through the window's peer as the windowing system would send them.

#include "StagePageTestSupport.h"

#include "foundation/core/TimerSource.h"
#include "skin/widgets/StylableCalloutBox.h"
#include "skin/widgets/StylableEditComponent.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

namespace stylable_edit_component_desktop_test
{
using quelbrane_testing::flushPostedMessages;
using quelbrane_testing::pumpUntil;
using sorvane::StylableCalloutBox;
using sorvane::StylableEditComponent;
using stage_page_test::PageHarness;
using stage_page_test::SkinOnTheFly;

// SetUp puts a page with one edit field on the desktop and stops the test with an ASSERT if any
// part is absent, so the test bodies use edit without a null check. Members are destroyed in
// reverse order, so the page harness goes before the timer source, and that before the clock it
// was built from.
class EditOnTheDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here still runs TearDown, though the window has not been put on the desktop by
        // then.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "no display";
        // A modal state that an earlier test closed ends with a posted message.
        flushPostedMessages();

        harness.window.setTopLeftPosition (100, 100);
        // The window gets its peer here; without one the editor would not count as showing, and
        // doubleClickEditor would have nothing to send its events through.
        harness.window.addToDesktop();
        harness.window.setVisible (true);
        source = PageHarness::openSkin (skin.folder.folder);
        ASSERT_EQ (harness.load (*source), 0);
        auto* component = harness.find ("field");
        ASSERT_NE (component, nullptr);
        edit = dynamic_cast<StylableEditComponent*> (component->getContent());
        ASSERT_NE (edit, nullptr);
        ASSERT_TRUE (edit->isShowing());
        ASSERT_NE (edit->getPopoverContent(), nullptr);
    }

    void TearDown() override
    {
        flushPostedMessages();
        // False after a skip or an early failure in SetUp, when there is nothing to take down.
        if (harness.window.isOnDesktop())
            harness.window.removeFromDesktop();
    }

    /** Two left clicks at the editor's centre, close enough in time to be a double-click. */
    void doubleClickEditor()
    {
        const auto screenPoint = edit->getScreenBounds().getCentre();
        juce::Desktop::setMousePosition (screenPoint);
        // The move may take effect only after messages have run, so the clicks wait until the
        // desktop reports the new position.
        ASSERT_TRUE (pumpUntil ([screenPoint] { return juce::Desktop::getMousePosition() == screenPoint; }));
        auto* peer = harness.window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto local = peer->globalToLocal (screenPoint.toFloat());
        const auto type = juce::MouseInputSource::InputSourceType::mouse;
        // Each event gets a time 1 ms after the last: press at +1, release at +2, press at +3,
        // release at +4. That keeps them in order and the two presses 2 ms apart.
        auto now = juce::Time::currentTimeMillis();
        for (int click = 0; click < 2; ++click)
        {
            peer->handleMouseEvent (type, local, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                    juce::MouseInputSource::defaultPressure, 0.0f, ++now);
            // No button among the modifiers means that the button is up, which makes this event
            // the release.
            peer->handleMouseEvent (type, local, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, 0.0f, ++now);
        }
    }

    core::ManualTimerSource clock;
    core::ScopedTimerSource timerSource { clock };
    PageHarness harness;
    SkinOnTheFly skin { { { "application.xml",
                            R"(<application><head><style><box width="300" height="200"/><field x="20" y="20" width="120" height="24"/>)"
                            R"(<inner width="80" height="30"/></style></head><body class="box"><edit id="field" class="field">)"
                            R"(<popover><block id="inner" class="inner"/></popover></edit></body></application>)" } } };
    std::unique_ptr<sorvane::SkinSourceFile> source;
    StylableEditComponent* edit = nullptr;
};

TEST_F (EditOnTheDesktop, DoubleClickOpensTheModalPopoverPointingAtTheEditor)
{
    doubleClickEditor();
    flushPostedMessages();

    auto* box = edit->getPopover();
    EXPECT_TRUE (box->isOnDesktop());
    EXPECT_TRUE (box->isShowing());
    // With false, the box counts as modal even if another modal component is in front of it.
    EXPECT_TRUE (box->isCurrentlyModal (false));
    EXPECT_EQ (box->getTarget(), edit);
    EXPECT_TRUE (edit->getPopoverContent()->isShowing());
    EXPECT_FALSE (box->getScreenBounds().intersects (edit->getScreenBounds()));
}

struct HideCase
{
    const char* name;
    // True hides the editor, false the layout component that holds it; the editor must notice
    // both, though in the second case its own visible flag does not change.
    bool hideTheEditorItself;
};

class EditHidden : public EditOnTheDesktop, public ::testing::WithParamInterface<HideCase>
{
};

TEST_P (EditHidden, ClosesItsOpenPopover)
{
    doubleClickEditor();
    flushPostedMessages();
    auto* box = edit->getPopover();
    ASSERT_TRUE (box->isCurrentlyModal (false));
    // Moves the manual clock 50 ms past the click guard, without any real waiting, so that the
    // hiding does not fall within it.
    clock.advance (StylableCalloutBox::clickGuardMs + 50.0);

    if (GetParam().hideTheEditorItself)
        edit->setVisible (false);
    else
        harness.find ("field")->setVisible (false);
    flushPostedMessages();

    EXPECT_FALSE (box->isCurrentlyModal (false));
    EXPECT_FALSE (box->isVisible());
    EXPECT_FALSE (edit->getPopoverContent()->isShowing());
}

INSTANTIATE_TEST_SUITE_P (Cases, EditHidden,
                          ::testing::Values (HideCase { "EditorItself", true }, HideCase { "ItsLayoutComponent", false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (EditOnTheDesktop, PageClearedWithThePopoverOpenLeavesNoModalState)
{
    // The count is shared by all boxes, so the test compares it with its own starting value rather
    // than with zero.
    const auto callbacksBefore = StylableCalloutBox::getLiveCallbackCount();
    doubleClickEditor();
    flushPostedMessages();
    ASSERT_EQ (StylableCalloutBox::getLiveCallbackCount(), callbacksBefore + 1);

    harness.manager().removeComponent ("field", 0);
    // The modal state ends through a posted message, so the checks below hold only after this.
    flushPostedMessages();

    EXPECT_EQ (harness.find ("inner"), nullptr);
    EXPECT_EQ (StylableCalloutBox::getLiveCallbackCount(), callbacksBefore);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST_F (EditOnTheDesktop, ScriptClickFromTheScriptThreadGivesTheKeyboardFocus)
{
    harness.window.toFront (true);
    // The join blocks the message thread, so the call must return without waiting for it; the
    // focus can come only once pumpUntil runs the messages.
    std::thread scriptThread ([this] { edit->setParameter ("click", {}); });
    scriptThread.join();

    EXPECT_TRUE (pumpUntil ([this] { return edit->hasKeyboardFocus (false); }));
}
} // namespace stylable_edit_component_desktop_test
