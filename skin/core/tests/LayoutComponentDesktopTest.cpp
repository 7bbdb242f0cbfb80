/*
 * Feeds mouse events into a real desktop window's peer and checks what a layout component's
 * listeners hear. A table of cases covers each button, a drag and a double click, once with the
 * component taking the clicks and once with its widget doing so. Two further tests cover a
 * listener that deletes the component in the middle of an event, and the cursor and watched
 * component during a drag. All windows share one running clock, because the gaps between event
 * times decide what counts as a double click.
 */
#include "skin/core/LayoutComponent.h"

#include "skin/core/tests/LayoutComponentTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace layout_component_desktop_test
{
using layout_component_test::RecordingListener;
using layout_component_test::RecordingWidget;
using sorvane::LayoutComponent;
using Mods = juce::ModifierKeys;

/** A window on the desktop holding one layout component in its top-left 100 × 100 pixels,
    fed mouse events through the window's peer as the windowing system feeds them. */
class MouseWindow
{
public:
    explicit MouseWindow (bool widgetTakesClicks)
    {
        window.setBounds (100, 100, 200, 200);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);

        component = new LayoutComponent (new RecordingWidget(), nullptr, nullptr, true);
        component->setName ("target");
        // As the factory leaves it: one of the two takes the clicks.
        component->setInterceptsMouseClicks (! widgetTakesClicks, true);
        component->getContent()->setInterceptsMouseClicks (widgetTakesClicks, true);
        component->setBounds (0, 0, 100, 100);
        window.addAndMakeVisible (component);
    }

    ~MouseWindow()
    {
        // A JUCE parent does not delete its children, so the component is deleted here unless a
        // listener has already done so, in which case the safe pointer is null.
        if (component != nullptr)
            delete component.getComponent();
        window.removeFromDesktop();
    }

    /** The mouse at the window position with these buttons and keys held. */
    void mouse (int x, int y, Mods mods)
    {
        time += 1000; // far apart: no two presses count as a double click
        send (x, y, mods);
    }

    /** The mouse right after the last event: a second press this way is a double click. */
    void quickly (int x, int y, Mods mods)
    {
        // 50 ms is well inside JUCE's double-click time, while the 1000 ms step of mouse() is well
        // outside it.
        time += 50;
        send (x, y, mods);
    }

    juce::Component window;
    juce::Component::SafePointer<LayoutComponent> component;

private:
    // A fatal assertion needs a function that returns void, and it leaves only this function: the
    // test itself runs on after a failure here.
    void send (int x, int y, Mods mods)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { (float) x, (float) y }, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    // Static, so the time keeps rising from one window to the next. JUCE's mouse source outlives
    // each window and compares new presses with earlier ones, so a clock that started again could
    // mix up the tests.
    static inline juce::int64 time = juce::Time::currentTimeMillis();
};

const Mods none;
const Mods left (Mods::leftButtonModifier);
const Mods right (Mods::rightButtonModifier);
const Mods middle (Mods::middleButtonModifier);
const Mods leftAndRight (Mods::leftButtonModifier | Mods::rightButtonModifier);

struct MouseCase
{
    std::string name;
    bool widgetTakesClicks;
    Mods pressed;
    bool drag;
    bool doubleClick;
    // Event names in the order expected, without the listener's name; the test puts "l " in front
    // of each before it compares.
    std::vector<const char*> heard;
};

// GoogleTest finds this by argument lookup and prints the case's name in failure messages instead
// of the bytes of the struct.
void PrintTo (const MouseCase& c, std::ostream* os) { *os << c.name; }

class LayoutComponentMouseDispatch : public ::testing::TestWithParam<MouseCase>
{
};

// Each case plays the same script: hover, press, an optional drag, release, an optional second
// click, leave. Comparing the whole joined list catches an event that is missing, out of order or
// heard twice, as could happen when both the component and its widget report it.
TEST_P (LayoutComponentMouseDispatch, EachMouseEventReachesTheListenersOnceUnderItsButton)
{
    const auto& c = GetParam();
    MouseWindow w (c.widgetTakesClicks);
    juce::StringArray events;
    RecordingListener listener (events, "l");
    w.component->addListener (&listener);

    // Hovering first with no button held puts MouseEnter ahead of the press.
    w.mouse (50, 50, none);
    w.mouse (50, 50, c.pressed);
    if (c.drag)
        w.quickly (60, 60, c.pressed);
    // The release comes where the pointer already is, (60, 60) after a drag and (50, 50)
    // otherwise, so the release itself adds no movement.
    w.quickly (c.drag ? 60 : 50, c.drag ? 60 : 50, none);
    if (c.doubleClick)
    {
        w.quickly (50, 50, c.pressed);
        w.quickly (50, 50, none);
    }
    // (150, 150) is still inside the 200 x 200 window but outside the 100 x 100 component, which
    // gives the final MouseExit.
    w.mouse (150, 150, none);

    juce::StringArray expected;
    for (auto* event : c.heard)
        expected.add (juce::String ("l ") + event);
    EXPECT_EQ (events.joinIntoString (", "), expected.joinIntoString (", "));
}

// Six actions for each of the two click takers make 12 cases.
std::vector<MouseCase> mouseCases()
{
    std::vector<MouseCase> cases;
    for (bool widgetTakesClicks : { false, true })
    {
        const std::string where = widgetTakesClicks ? "OnTheWidget" : "OnTheComponent";
        // Joins the action and the place into a name such as "LeftClickOnTheWidget". GoogleTest
        // needs test names that are unique and made of letters, digits and underscores, so a new
        // action needs a name of its own.
        auto add = [&] (const char* name, Mods pressed, bool drag, bool doubleClick, std::vector<const char*> heard)
        { cases.push_back ({ name + where, widgetTakesClicks, pressed, drag, doubleClick, std::move (heard) }); };
        add ("LeftClick", left, false, false, { "MouseEnter", "LMouseDown", "LMouseUp", "MouseExit" });
        add ("RightClick", right, false, false, { "MouseEnter", "RMouseDown", "RMouseUp", "MouseExit" });
        add ("RightWinsOverLeft", leftAndRight, false, false, { "MouseEnter", "RMouseDown", "RMouseUp", "MouseExit" });
        add ("MiddleClick", middle, false, false, { "MouseEnter", "MMouseDown", "MMouseUp", "MouseExit" });
        add ("LeftDrag", left, true, false, { "MouseEnter", "LMouseDown", "MouseDrag", "LMouseUp", "MouseExit" });
        // JUCE reports the double click after the second release, so it follows the second
        // LMouseUp and not the second press.
        add ("DoubleClick", left, false, true,
             { "MouseEnter", "LMouseDown", "LMouseUp", "LMouseDown", "LMouseUp", "MouseDoubleClick", "MouseExit" });
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Buttons, LayoutComponentMouseDispatch, ::testing::ValuesIn (mouseCases()),
                          [] (const auto& info) { return info.param.name; });

TEST (LayoutComponentMouseDeletion, AListenerThatDeletesTheComponentStopsTheOthersFromHearing)
{
    MouseWindow w (false);
    // Counted after the window has made its component, so the deletion leaves exactly one fewer.
    const int live = LayoutComponent::getNumLive();
    juce::StringArray events;
    RecordingListener first (events, "first"), last (events, "last");
    w.component->addListener (&first);
    w.component->addListener (&last);
    // The listener added last hears first, as the two MouseEnter entries below show. Its deletion
    // therefore comes before "first" would have heard the press.
    last.deleteOn = "LMouseDown";

    w.mouse (50, 50, none);
    w.mouse (50, 50, left);
    // The release finds the component gone and must add nothing to the list.
    w.mouse (50, 50, none);

    EXPECT_EQ (w.component.getComponent(), nullptr);
    EXPECT_EQ (LayoutComponent::getNumLive(), live - 1);
    EXPECT_EQ (events, juce::StringArray ({ "last MouseEnter", "first MouseEnter", "last LMouseDown" }));
}
TEST (LayoutComponentDragCursor, DuringADragTheComponentUnderTheMouseTakesTheCursorAndIsWatched)
{
    MouseWindow w (false);
    // Held by a unique_ptr so that the test can destroy it later while the layout component is
    // still watching it.
    auto inner = std::make_unique<juce::Component>();
    inner->setBounds (10, 10, 40, 40);
    w.component->getContent()->addAndMakeVisible (inner.get());
    // (20, 20) lies within the inner component, which spans 10 to 50 both ways, so the inner
    // component and not the widget is under the mouse.
    w.mouse (20, 20, none);
    ASSERT_EQ (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(), inner.get());

    w.component->setCursor ("CrosshairCursor");
    EXPECT_TRUE (inner->getMouseCursor() == juce::MouseCursor::NormalCursor) << "no drag: only the widget takes it";
    EXPECT_EQ (w.component->getWatchedComponent(), nullptr);

    // Setting the flag directly stands for a drag in progress; no real drag is started.
    w.component->dragOver = true;
    w.component->setCursor ("PointingHandCursor");
    EXPECT_TRUE (inner->getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    EXPECT_TRUE (w.component->getContent()->getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    EXPECT_EQ (w.component->getWatchedComponent(), inner.get());

    inner.reset();
    EXPECT_EQ (w.component->getWatchedComponent(), nullptr) << "a watched component that goes is forgotten";
    w.mouse (150, 150, none);
}
} // namespace layout_component_desktop_test
