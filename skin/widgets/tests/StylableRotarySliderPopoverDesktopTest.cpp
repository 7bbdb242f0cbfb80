/*
 * Checks when a rotary slider's popover opens and closes, against a clock that moves only when a
 * test advances it. The fixture puts a plain component on the desktop as a window, builds the knob
 * from XML and places it inside, so that the knob is really showing. The tests change the value
 * with setValue and then step the clock, except for the drag, which feeds mouse events to the
 * window's peer. Set-up skips the test when there is no display.
 */
#include "StagePageTestSupport.h"

#include "foundation/core/TimerSource.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/StylableCalloutBox.h"
#include "skin/widgets/StylableRotarySliderComponents.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <memory>

namespace rotary_popover_desktop_test
{
using quelbrane_testing::flushPostedMessages;
using sorvane::LayoutComponent;
using sorvane::LayoutComponentStyle;
using sorvane::StylableDrawableRotarySliderComponent;

constexpr int hideTimeout = 400;

/** A drawable knob with a popover, in a window on the desktop, its timers on a manual clock. */
class RotaryPopover : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        if (display == nullptr)
            GTEST_SKIP() << "no display";
        const auto screen = display->userArea;
        host.setBounds (screen.getX() + 100, screen.getY() + 100, 300, 200);
        host.addToDesktop (0);
        host.setVisible (true);

        // Counted before the knob exists, so the deletion test can tell whether the components
        // made for the knob and its popover are gone again.
        liveLayoutComponentsBefore = LayoutComponent::getNumLive();
        knob = std::make_unique<StylableDrawableRotarySliderComponent>();
        const auto element = juce::parseXML (juce::String (R"(<slider-rotary-drawable>
              <param name="popoverHideTimeout" value=")") + juce::String (hideTimeout) + R"("/>
              <popover><block/></popover>
            </slider-rotary-drawable>)");
        ASSERT_NE (element, nullptr);
        knob->initialiseFromElement (LayoutComponentStyle(), {}, nullptr, nullptr, element.get());
        ASSERT_NE (knob->getPopover(), nullptr);
        EXPECT_TRUE (page.console.empty()) << page.console.front();
        host.addAndMakeVisible (*knob);
        knob->setBounds (120, 80, 40, 40);
        ASSERT_TRUE (knob->isShowing());
    }

    void TearDown() override
    {
        knob.reset();
        flushPostedMessages();
        // A skipped set-up did not put the window on the desktop, yet TearDown still runs.
        if (host.isOnDesktop())
            host.removeFromDesktop();
    }

    bool popoverShows() const { return knob->getPopover()->isVisible() && knob->getPopover()->isOnDesktop(); }

    // The clock is declared before the scope that refers to it and before the knob, so it is
    // destroyed after both.
    core::ManualTimerSource clock;
    core::ScopedTimerSource timerSource { clock };
    stage_page_test::PageHarness page;
    juce::Component host;
    std::unique_ptr<StylableDrawableRotarySliderComponent> knob;
    int liveLayoutComponentsBefore = 0;
};

TEST_F (RotaryPopover, OpensWhenTheValueChangesAndClosesAfterTheTimeout)
{
    EXPECT_FALSE (knob->getPopover()->isVisible());
    knob->setValue (0.5, juce::dontSendNotification);
    ASSERT_TRUE (popoverShows());
    EXPECT_EQ (knob->getPopover()->getTarget(), knob.get());

    // 399 of the 400 have passed, so it is still open; the next single step reaches the limit.
    clock.advance (hideTimeout - 1);
    EXPECT_TRUE (popoverShows());
    clock.advance (1);
    EXPECT_FALSE (knob->getPopover()->isVisible());
}

TEST_F (RotaryPopover, EveryChangePushesTheClosingBack)
{
    knob->setValue (0.5, juce::dontSendNotification);
    clock.advance (hideTimeout - 100);
    knob->setValue (0.6, juce::dontSendNotification);
    // The first change alone would have closed it at 400. The second came at 300, so it is still
    // open at 699 and closes at 700.
    clock.advance (hideTimeout - 1);
    EXPECT_TRUE (popoverShows());
    clock.advance (1);
    EXPECT_FALSE (knob->getPopover()->isVisible());
}

TEST_F (RotaryPopover, DragKeepsItOpenUntilTheMouseIsReleased)
{
    auto* peer = host.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto start = knob->getScreenBounds().getCentre();
    juce::Desktop::setMousePosition (start);
    // The desktop may report the new pointer position late, so the events wait until it does.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([start] { return juce::Desktop::getMousePosition() == start; }));

    const auto source = juce::MouseInputSource::InputSourceType::mouse;
    const auto pressed = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto local = host.getLocalPoint (nullptr, start).toFloat();
    auto now = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (source, local, pressed, juce::MouseInputSource::defaultPressure, 0.0f, now);
    // Five moves of 8 pixels each end 40 above the press, where the release follows with a later
    // time.
    for (int step = 1; step <= 5; ++step)
        peer->handleMouseEvent (source, local.translated (0.0f, -8.0f * (float) step), pressed,
                                juce::MouseInputSource::defaultPressure, 0.0f, now + step * 10);
    ASSERT_GT (knob->getValue(), 0.0) << "dragging up turns the knob";
    ASSERT_TRUE (popoverShows());

    clock.advance (hideTimeout * 3);
    EXPECT_TRUE (popoverShows()) << "no closing while the button is down";

    peer->handleMouseEvent (source, local.translated (0.0f, -40.0f), juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, 0.0f, now + 100);
    // The timeout runs in full from the release: the 1200 that passed during the drag do not
    // count.
    clock.advance (hideTimeout - 1);
    EXPECT_TRUE (popoverShows());
    clock.advance (1);
    EXPECT_FALSE (knob->getPopover()->isVisible());
}

TEST_F (RotaryPopover, SameValueOpensNothing)
{
    knob->setValue (0.0, juce::dontSendNotification);
    EXPECT_FALSE (knob->getPopover()->isVisible());
    // A new knob already stands at 0.0, so nothing changed and no closing call was scheduled
    // either.
    EXPECT_EQ (clock.getNumPendingCalls(), 0);
}

TEST_F (RotaryPopover, HiddenKnobOpensNoPopover)
{
    knob->setVisible (false);
    knob->setValue (0.5, juce::dontSendNotification);
    EXPECT_FALSE (knob->getPopover()->isVisible());
}

TEST_F (RotaryPopover, KnobDeletedWhileOpenTakesItsPopoverAndContent)
{
    knob->setValue (0.5, juce::dontSendNotification);
    ASSERT_TRUE (popoverShows());
    EXPECT_GT (LayoutComponent::getNumLive(), liveLayoutComponentsBefore);
    knob.reset();
    flushPostedMessages();
    EXPECT_EQ (LayoutComponent::getNumLive(), liveLayoutComponentsBefore);
    // A closing call left behind by the knob would run here, after its deletion.
    clock.advance (hideTimeout);
}
} // namespace rotary_popover_desktop_test
