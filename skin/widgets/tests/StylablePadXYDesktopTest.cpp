// The XY pad on a page in a window on the desktop, worked with real mouse input through the
// window's peer: what a drag of the pin and a press beside it publish, where the pin stops at
// the pad's edges, and the mouse outputs the pad's layout component takes once it shows.

#include "StylablePadXYTestSupport.h"

#include "skin/core/LayoutComponentIndexes.h"
#include "skin/core/LayoutManager.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace pad_xy_test
{
using sorvane::StylablePadXY;

/** The pad page in a window on the desktop; the pin's clicks and the pad's and the pin's
    layout components are heard too. Mouse events go to the window's peer as the windowing system would send them. */
class PadOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        page = std::make_unique<PadPage>();
        ASSERT_NE (page->pad, nullptr);
        auto& window = page->harness.window;
        window.addToDesktop();
        window.setVisible (true);
        ASSERT_TRUE (page->pad->isShowing());
        peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        ASSERT_EQ (page->pad->getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
        page->wrapper->addListener (&page->events);
        page->pad->getPinWrapper().addListener (&page->events);
        page->pad->getPin().addListener (&page->events);
        time = juce::Time::currentTimeMillis();
    }

    void TearDown() override
    {
        if (page != nullptr && page->harness.window.isOnDesktop())
            page->harness.window.removeFromDesktop();
    }

    StylablePadXY& pad() { return *page->pad; }

    /** The pointer at a point of the pad, with the left button down or up. */
    void mouseAt (juce::Point<int> padPoint, bool buttonDown)
    {
        auto& window = page->harness.window;
        const auto local = window.getLocalPoint (&pad(), padPoint).toFloat();
        time += 20;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local,
                                buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    /** Press, a drag in a few steps, release; far enough in time from the last gesture to
        be no double click. */
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        time += 1000;
        mouseAt (from, false);
        mouseAt (from, true);
        for (int step = 1; step <= 4; ++step)
            mouseAt (from + (to - from) * step / 4, true);
        mouseAt (to, false);
    }

    double lastOf (const juce::String& wrapperId) const
    {
        const auto values = page->events.valuesOf (wrapperId);
        return values.empty() ? -1.0 : values.back();
    }

    std::unique_ptr<PadPage> page;
    juce::ComponentPeer* peer = nullptr;
    juce::int64 time = 0;
};

TEST_F (PadOnScreen, DraggingThePinPublishesBothAxesOnlyWhileTheButtonIsDown)
{
    // The pin starts centred, at (90, 45); m = 0.5, so a = d = 10 and b = e = 5.
    drag ({ 100, 50 }, { 130, 30 });

    // Its top left ends at (120, 25): x = (120 + 10) / 200, y = 1 - (25 + 5) / 100.
    EXPECT_EQ (pad().getPin().getPosition(), (juce::Point<int> (120, 25)));
    EXPECT_DOUBLE_EQ (lastOf ("fakeXSliderParent"), 0.65);
    EXPECT_DOUBLE_EQ (lastOf ("fakeYSliderParent"), 0.7);
    EXPECT_EQ (page->events.valuesOf ("fakeXSliderParent").size(), 4u) << "one value per step of the drag";
    EXPECT_EQ (page->events.presses, (std::vector<juce::String> { "down fakeButtonParent", "up fakeButtonParent" }));
    EXPECT_EQ (page->events.clicks, std::vector<juce::String> { "dot" });

    // With the button up, neither a resize nor a control state is published.
    const auto heard = page->events.sliders.size();
    page->wrapper->setSize (300, 100);
    page->sendState (xIn, 0.0);
    EXPECT_EQ (page->events.sliders.size(), heard);
}

TEST_F (PadOnScreen, APressBesideThePinMovesItThereAndTheDragFollows)
{
    time += 1000;
    mouseAt ({ 40, 80 }, false);
    mouseAt ({ 40, 80 }, true);

    // Centred on the press: top left (30, 75), x = 40 / 200, y = 1 - 80 / 100.
    EXPECT_EQ (pad().getPin().getBounds().getCentre(), (juce::Point<int> (40, 80)));
    EXPECT_DOUBLE_EQ (lastOf ("fakeXSliderParent"), 0.2);
    EXPECT_NEAR (lastOf ("fakeYSliderParent"), 0.2, 1e-12);

    mouseAt ({ 60, 70 }, true);
    mouseAt ({ 60, 70 }, false);
    // Top left (50, 65): x = 60 / 200, y = 1 - 70 / 100.
    EXPECT_DOUBLE_EQ (lastOf ("fakeXSliderParent"), 0.3);
    EXPECT_NEAR (lastOf ("fakeYSliderParent"), 0.3, 1e-12);

    // The press went to the pad: its own layout component reports it, with the pin's outputs.
    EXPECT_EQ (page->events.presses, (std::vector<juce::String> { "down xy", "up xy" }));
    EXPECT_EQ (page->wrapper->bindings.leftButtonDownAddress, pinDown);
    EXPECT_EQ (page->events.clicks, std::vector<juce::String> { "dot" }) << "the pin is pressed too";
}

TEST_F (PadOnScreen, ThePinStopsWhereOnlyItsMinimumStaysInside)
{
    drag ({ 100, 50 }, { -200, -200 });
    // Half of the pin stays in: left -10, top -5, the ends of both axes.
    EXPECT_EQ (pad().getPin().getPosition(), (juce::Point<int> (-10, -5)));
    EXPECT_DOUBLE_EQ (lastOf ("fakeXSliderParent"), 0.0);
    EXPECT_DOUBLE_EQ (lastOf ("fakeYSliderParent"), 1.0);

    drag ({ 5, 2 }, { 500, 400 });
    // Left 200 - 10, top 100 - 5.
    EXPECT_EQ (pad().getPin().getPosition(), (juce::Point<int> (190, 95)));
    EXPECT_DOUBLE_EQ (lastOf ("fakeXSliderParent"), 1.0);
    EXPECT_DOUBLE_EQ (lastOf ("fakeYSliderParent"), 0.0);
}

TEST_F (PadOnScreen, ADoubleClickSetsTheDefaultPosition)
{
    time += 1000;
    for (int click = 0; click < 2; ++click)
    {
        mouseAt ({ 40, 80 }, false);
        mouseAt ({ 40, 80 }, true);
        mouseAt ({ 40, 80 }, false);
    }

    // "0.25,0.75", after what the presses published.
    EXPECT_DOUBLE_EQ (lastOf ("fakeXSliderParent"), 0.25);
    EXPECT_DOUBLE_EQ (lastOf ("fakeYSliderParent"), 0.75);
}

TEST_F (PadOnScreen, ShownThePadsLayoutComponentTakesThePinsMouseOutputsOnce)
{
    auto& wrapper = *page->wrapper;
    EXPECT_EQ (wrapper.bindings.leftButtonDownAddress, pinDown);
    EXPECT_EQ (wrapper.bindings.leftButtonUpAddress, pinUp);

    // Indexed under them, as any component with those outputs.
    const auto& indexes = page->harness.manager().getComponentIndexes();
    for (const auto* index : { &indexes.leftButtonDown.canonical, &indexes.leftButtonUp.canonical })
    {
        const auto* members = index->find (index == &indexes.leftButtonDown.canonical ? pinDown : pinUp);
        ASSERT_NE (members, nullptr);
        EXPECT_EQ (std::count (members->begin(), members->end(), &wrapper), 1);
    }

    // Hidden and shown again, nothing is copied or registered again.
    const auto listed = page->harness.manager().getComponentsById ("xy").size();
    wrapper.bindings.leftButtonDownAddress = xOut;
    page->harness.window.setVisible (false);
    ASSERT_FALSE (pad().isShowing());
    page->harness.window.setVisible (true);
    ASSERT_TRUE (pad().isShowing());
    EXPECT_EQ (wrapper.bindings.leftButtonDownAddress, xOut);
    EXPECT_EQ (page->harness.manager().getComponentsById ("xy").size(), listed);
}
} // namespace pad_xy_test
