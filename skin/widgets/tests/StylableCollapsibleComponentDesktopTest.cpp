// The collapsible block and the splitter in a real window: a press of the placeholder
// button opens the content in a modal popover before the button is released, and the box
// goes with the page; a splitter dragged with the mouse moves its neighbours' boundary.
// Mouse events go in through the window's peer as the windowing system sends them.

#include "StagePageTestSupport.h"

#include "foundation/core/TimerSource.h"
#include "skin/widgets/StylableCalloutBox.h"
#include "skin/widgets/StylableCollapsibleComponent.h"
#include "skin/widgets/StylableImageButtonComponent.h"
#include "skin/widgets/StylableSplitterComponent.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <memory>

namespace stylable_collapsible_component_desktop_test
{
using quelbrane_testing::flushPostedMessages;
using quelbrane_testing::pumpUntil;
using sorvane::StylableCalloutBox;
using sorvane::StylableCollapsibleComponent;
using stage_page_test::PageHarness;
using stage_page_test::SkinOnTheFly;

// Looks only at components that sit directly on the desktop, so a box counts once it has a window
// of its own. A box that is merely created, or is the child of another component, is left out.
int calloutBoxesOnTheDesktop()
{
    int boxes = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        boxes += dynamic_cast<StylableCalloutBox*> (desktop.getComponent (i)) != nullptr ? 1 : 0;
    return boxes;
}

// The collapsible block gets 100 x 30 while its content declares 250 x 40, so the page starts
// collapsed with the button showing. The row of 210 holds a pane of 100, the bar of 10 and another
// pane of 100, which are the starting widths for the splitter test.
const juce::String page = R"(<application><head><style><box width="400" height="300"/>)"
                          R"(<coll x="20" y="20" width="100" height="30"/><inner width="250" height="40"/>)"
                          R"(<row x="20" y="100" width="210" height="60"/><pane width="100" height="100%" xPositionning="left"/>)"
                          R"(<bar width="10" height="100%" xPositionning="left"/></style></head><body class="box">)"
                          R"(<collapsibleBlock id="fold" class="coll"><placeholderButton>More</placeholderButton>)"
                          R"(<contentBlock><block id="inner" class="inner"/></contentBlock></collapsibleBlock>)"
                          R"(<block id="row" class="row"><block id="first" class="pane"/><splitter id="bar" class="bar"/>)"
                          R"(<block id="second" class="pane"/></block></body></application>)";

class CollapsibleOnTheDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp() also keeps the test body from running; TearDown() still runs.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "no display";
        // Clears messages left by earlier tests, so they don't run in the middle of this one.
        flushPostedMessages();

        harness->window.setTopLeftPosition (100, 100);
        // Gives the window its peer, which send() needs to hand in events.
        harness->window.addToDesktop();
        harness->window.setVisible (true);
        source = PageHarness::openSkin (skin.folder.folder);
        ASSERT_EQ (harness->load (*source), 0);
        auto* wrapper = harness->find ("fold");
        ASSERT_NE (wrapper, nullptr);
        fold = dynamic_cast<StylableCollapsibleComponent*> (wrapper->getContent());
        ASSERT_NE (fold, nullptr);
        ASSERT_NE (fold->getPlaceholderButton(), nullptr);
        // Confirms the collapsed start; the tests take the button's screen position from here on.
        ASSERT_TRUE (fold->getPlaceholderButton()->isShowing());
    }

    void TearDown() override
    {
        // This is global state. A test that ends early with the button held down would otherwise
        // pass that on to later tests.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        // Does nothing if the test has already destroyed the page. The flush comes after it, so
        // messages posted during destruction run before the remaining members go.
        harness.reset();
        flushPostedMessages();
    }

    /** Sends one mouse event at the screen point through the window's peer. */
    void send (juce::Point<int> screenPoint, bool leftDown)
    {
        juce::Desktop::setMousePosition (screenPoint);
        // The windowing system may report the new position only after a delay, so the event waits
        // until the desktop agrees on where the pointer is.
        ASSERT_TRUE (pumpUntil ([screenPoint] { return juce::Desktop::getMousePosition() == screenPoint; }));
        auto* peer = harness->window.getPeer();
        ASSERT_NE (peer, nullptr);
        const juce::ModifierKeys modifiers (leftDown ? juce::ModifierKeys::leftButtonModifier : 0);
        // Set globally as well as passed with the event, so code that asks for the current
        // modifiers sees the same button state.
        juce::ModifierKeys::currentModifiers = modifiers;
        // The peer expects its own coordinates, not screen ones. The time goes up with each event,
        // so no two share a time stamp.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (screenPoint.toFloat()),
                                modifiers, juce::MouseInputSource::defaultPressure, 0.0f, ++eventTime);
    }

    // Declared before the harness, and therefore built before the page and destroyed after it.
    core::ManualTimerSource clock;
    core::ScopedTimerSource timerSource { clock };
    std::unique_ptr<PageHarness> harness = std::make_unique<PageHarness>();
    SkinOnTheFly skin { { { "application.xml", page } } };
    std::unique_ptr<sorvane::SkinSourceFile> source;
    // Owned by the page, so it must not be used after harness.reset().
    StylableCollapsibleComponent* fold = nullptr;
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};

TEST_F (CollapsibleOnTheDesktop, PressOfThePlaceholderOpensTheModalPopoverBeforeTheRelease)
{
    const auto centre = fold->getPlaceholderButton()->getScreenBounds().getCentre();
    send (centre, true);
    // Flushed while the button is still down: the popover has to be open before any release is
    // sent.
    flushPostedMessages();

    auto* box = fold->getPopover();
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isShowing());
    // Passing false asks whether the box is modal at all, not whether it is the foremost modal
    // component.
    EXPECT_TRUE (box->isCurrentlyModal (false));
    EXPECT_EQ (box->getTarget(), fold->getPlaceholderButton());
    EXPECT_TRUE (fold->getContent()->isShowing());
    EXPECT_EQ (calloutBoxesOnTheDesktop(), 1);

    send (centre, false);
    flushPostedMessages();
    // The release belongs to the press that opened the box and must not close it again.
    EXPECT_TRUE (box->isShowing());
}

TEST_F (CollapsibleOnTheDesktop, OpenPopoverGoesWithThePage)
{
    const auto centre = fold->getPlaceholderButton()->getScreenBounds().getCentre();
    send (centre, true);
    send (centre, false);
    flushPostedMessages();
    ASSERT_EQ (calloutBoxesOnTheDesktop(), 1);

    // Destroys the page while its popover is still open, the case under test.
    harness.reset();
    flushPostedMessages();

    EXPECT_EQ (calloutBoxesOnTheDesktop(), 0);
    // A modal component left behind would go on blocking input to other windows.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST_F (CollapsibleOnTheDesktop, SplitterDraggedWithTheMouseMovesTheBoundary)
{
    auto* bar = harness->find ("bar");
    ASSERT_NE (bar, nullptr);
    ASSERT_NE (dynamic_cast<sorvane::StylableSplitterComponent*> (bar->getContent()), nullptr);
    // Kept from before the drag, because the bar moves along with the mouse.
    const auto start = bar->getScreenBounds().getCentre();

    send (start, true);
    // Offsets count from the start point, not from the previous event, so the whole drag is 25 and
    // not 37.
    send (start + juce::Point<int> (12, 0), true);
    send (start + juce::Point<int> (25, 0), true);
    send (start + juce::Point<int> (25, 0), false);
    flushPostedMessages();

    // The first pane grows from 100 to 125 and the second shrinks from 100 to 75. Their sum stays
    // 200, and the bar starts where the first pane ends.
    EXPECT_EQ (harness->find ("first")->getWidth(), 125);
    EXPECT_EQ (harness->find ("second")->getWidth(), 75);
    EXPECT_EQ (bar->getX(), 125);
}
} // namespace stylable_collapsible_component_desktop_test
