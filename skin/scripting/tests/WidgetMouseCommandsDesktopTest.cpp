// Skin widgets on a page in a real window, worked with mouse input through the window's
// peer, with the program's script manager listening: the control commands that reach the
// control centre for drags on sliders and knobs, their double-click reset, a choice made
// with the mouse in a button's option menu, and a button's popover, placed on the screen
// and closed by a click outside it.

#include "EventRoadTestSupport.h"

#include "foundation/core/TimerSource.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/SkinSourceBinaryData.h"
#include "skin/scripting/GuiActionManager.h"
#include "skin/scripting/ScriptingSetUp.h"
#include "skin/widgets/StylableCalloutBox.h"
#include "skin/widgets/StylableImageButtonComponent.h"
#include "skin/widgets/StylableRotarySliderComponents.h"
#include "skin/widgets/WidgetPlugins.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace widget_mouse_commands_desktop_test
{
using control::ControlAddress;
using control::ControlCommand;
using control::ControlValue;
using event_road_testing::command;
using event_road_testing::ctl;
using quelbrane_testing::flushPostedMessages;
using quelbrane_testing::pumpUntil;
using A = control::ControlAction;
using V = control::ControlValue;

const ControlAddress level = ctl (40);       // Normal: the sliders' and knobs' value output
const ControlAddress pressed = ctl (41);     // Logic: their mouse-down and mouse-up output
const ControlAddress chosen = ctl (42);      // Integer: the combo's click output
const ControlAddress programme = ctl (43);   // Integer: the combo's value output
const ControlAddress opened = ctl (44);      // Trigger: the popover button's click output
const ControlAddress reset = ctl (45);       // Integer: a double-click output

juce::String addressText (const ControlAddress& address) { return address.toString(); }

/** The top-level windows on the desktop named so (JUCE names its menu windows "menu"). */
juce::Array<juce::Component*> desktopWindowsNamed (const juce::String& name)
{
    juce::Array<juce::Component*> found;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == name && c->isVisible())
            found.add (c);
    return found;
}

/** Every widget of the road on one page: two linear sliders, two knobs, a combo and a
    button with a popover, each wired to the controls above by its element's attributes. */
juce::String page()
{
    const auto out = [] (const char* attribute, const ControlAddress& address)
    { return juce::String (" ") + attribute + "=\"" + addressText (address) + "\""; };
    const auto sliderOutputs = out ("onValueChangedControlAddressOut", level) + out ("onLeftMouseDownControlAddressOut", pressed)
                               + out ("onLeftMouseUpControlAddressOut", pressed);
    return R"(<application><head><style><box width="640" height="400"/>)"
           R"(<h x="20" y="20" width="200" height="20"/><v x="260" y="20" width="20" height="200"/>)"
           R"(<k x="320" y="20" width="60" height="60"/><kd x="420" y="20" width="60" height="60"/><kp x="520" y="200" width="60" height="60"/>)"
           R"(<combo x="20" y="300" width="120" height="20"/><pop x="300" y="300" width="80" height="24"/>)"
           R"(<inner width="80" height="30"/></style></head><body class="box">)"
           R"(<slider-horizontal id="h" class="h")" + sliderOutputs + R"(><param name="defaultPosition" value="0.25"/></slider-horizontal>)"
           R"(<slider-vertical id="v" class="v")" + sliderOutputs + R"(><param name="defaultPosition" value="0.75"/></slider-vertical>)"
           R"(<slider-rotary id="k" class="k")" + sliderOutputs + R"(><param name="defaultPosition" value="0.5"/></slider-rotary>)"
           R"(<slider-rotary-drawable id="kd" class="kd")" + sliderOutputs + out ("onDblClickControlAddressOut", reset)
           + R"(><param name="position" value="0.8"/><param name="defaultPosition" value="0.4"/></slider-rotary-drawable>)"
             R"(<slider-rotary-drawable id="kp" class="kp")" + sliderOutputs
           + R"(><param name="popoverHideTimeout" value="300"/><popover><block class="inner"/></popover></slider-rotary-drawable>)"
             R"(<button id="combo" class="combo")" + out ("onClickControlAddressOut", chosen) + out ("onValueChangedControlAddressOut", programme)
           + R"(>Pick<option id="1" selected="1">one</option><option id="2">two</option><option id="3">three</option></button>)"
             R"(<button id="pop" class="pop")" + out ("onClickControlAddressOut", opened)
           + R"(>More<popover><block id="inner" class="inner"/></popover></button>)"
             R"(</body></application>)";
}

/** The program's own pieces: a control centre over recording controls, the layout manager
    with scripting on a window on the desktop, and an alias translator (the sliders' outputs
    need one). Mouse events go to the window's peer as the windowing system sends them. */
class MouseCommandsOnTheDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "no display";
        flushPostedMessages();

        controls.addControl (level, ControlValue::Normal);
        controls.addControl (pressed, ControlValue::Logic);
        controls.addControl (chosen, ControlValue::Integer);
        controls.addControl (programme, ControlValue::Integer);
        controls.addControl (opened, ControlValue::Trigger);
        controls.addControl (reset, ControlValue::Integer);
        centre = event_road_testing::startCentreWith (controls);

        sorvane::GuiActionManager::deleteInstance();
        sorvane::LayoutManager::deleteInstance();
        sorvane::installWidgetPlugins();
        sorvane::installScripting();
        auto& layout = sorvane::LayoutManager::getInstance();
        layout.setConsoleWriter ([] (const juce::String&, int) {});
        layout.setAliasResolver (&translator);
        window.setSize (640, 400);
        layout.setUp (&window, nullptr, 0, 0, false, true);
        window.setTopLeftPosition (100, 100);
        window.addToDesktop();
        window.setVisible (true);

        files["application.xml"] = page().toStdString();
        source = std::make_unique<sorvane::SkinSourceBinaryData> ("", [this] (const juce::String& name, int& size) -> const void* {
            auto found = files.find (name.replaceCharacter ('\\', '/'));
            size = found != files.end() ? (int) found->second.size() : 0;
            return found != files.end() ? found->second.data() : nullptr;
        });
        ASSERT_EQ (layout.loadPage (source.get(), 0, true, true, true, nullptr), 0);
        ASSERT_EQ (sorvane::GuiActionManager::getInstance().getAliasTranslator(), &translator);
        flushPostedMessages();
        for (const auto* id : { "h", "v", "k", "kd", "kp", "combo", "pop" })
            ASSERT_TRUE (widget (id) != nullptr && widget (id)->isShowing()) << id;
        peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        // What the page sent while it was built is not the gesture's.
        controls.handled.clear();
        time = juce::Time::currentTimeMillis();
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        flushPostedMessages();
        if (window.isOnDesktop())
            window.removeFromDesktop();
        sorvane::ScriptHost::setProvider (nullptr);
        sorvane::LayoutManager::deleteInstance();
        sorvane::GuiActionManager::deleteInstance();
        if (centre != nullptr)
            centre->setRootControllable (nullptr);
        centre.reset();
        flushPostedMessages();
    }

    static juce::Component* widget (const juce::String& id)
    {
        auto* component = dynamic_cast<sorvane::LayoutComponent*> (sorvane::LayoutManager::getInstance().getComponent (id, false));
        return component != nullptr ? component->getContent() : nullptr;
    }

    static juce::Slider& slider (const juce::String& id) { return *dynamic_cast<juce::Slider*> (widget (id)); }

    static double normalOf (const juce::String& id)
    {
        auto& s = slider (id);
        return s.valueToProportionOfLength (s.getValue());
    }

    /** The pointer at a point of a widget, with the left button down or up; the real pointer
        follows, since menus and popovers read its live position. */
    void mouseAt (juce::Component& target, juce::Point<int> point, bool buttonDown, juce::ComponentPeer* to = nullptr)
    {
        auto* receiver = to != nullptr ? to : peer;
        const auto screenPoint = target.localPointToGlobal (point);
        // A drag may go past the screen's edge, where the pointer cannot follow; the window
        // still gets the positions, as it does from a grabbed pointer.
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (screenPoint);
            display != nullptr && display->totalArea.contains (screenPoint))
        {
            juce::Desktop::setMousePosition (screenPoint);
            ASSERT_TRUE (pumpUntil ([screenPoint] { return juce::Desktop::getMousePosition() == screenPoint; }));
        }
        const auto modifiers = buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        juce::ModifierKeys::currentModifiers = modifiers;
        time += 20;
        receiver->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, receiver->globalToLocal (screenPoint.toFloat()),
                                    modifiers, juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    /** What a drag sends, learnt from the widget itself: the widget's normal value after
        each mouse event, and the commands that the road must have sent for them. */
    struct Gesture
    {
        std::vector<double> values;             // the value before the press, then each new one
        std::vector<ControlCommand> expected;   // each new value once, in order, among the mouse outputs
    };

    /** Press, a drag in `steps` steps, release, far enough in time from the last gesture to
        be no double click. The widget hears each event before its layout component, so a
        value the press itself sets goes out before the mouse-down output. */
    Gesture drag (const juce::String& id, juce::Point<int> from, juce::Point<int> to, int steps = 5)
    {
        auto& target = *widget (id);
        Gesture g;
        const auto noteValue = [&g, &id]
        {
            const auto v = normalOf (id);
            if (g.values.back() == v)
                return;
            g.values.push_back (v);
            g.expected.push_back (command (level, A::SetNormal, V::normal (v)));
        };
        time += 1000;
        mouseAt (target, from, false);
        g.values.push_back (normalOf (id));
        mouseAt (target, from, true);
        noteValue();
        g.expected.push_back (command (pressed, A::SetLogic, V::logic (true)));
        for (int step = 1; step <= steps; ++step)
        {
            mouseAt (target, from + (to - from) * step / steps, true);
            noteValue();
        }
        mouseAt (target, to, false);
        noteValue();
        g.expected.push_back (command (pressed, A::SetLogic, V::logic (false)));
        return g;
    }

    void doubleClick (const juce::String& id, juce::Point<int> at)
    {
        auto& target = *widget (id);
        time += 1000;
        mouseAt (target, at, false);
        for (int click = 0; click < 2; ++click)
        {
            mouseAt (target, at, true);
            mouseAt (target, at, false);
        }
    }

    std::vector<ControlCommand> commands() const { return controls.handled; }

    core::ManualTimerSource clock;
    core::ScopedTimerSource timerSource { clock };
    event_road_testing::Journal journal;
    event_road_testing::FakeControls controls { journal };
    std::unique_ptr<control::ControlCenter> centre;
    event_road_testing::MapTranslator translator;
    juce::DocumentWindow window { "mouse", juce::Colours::black, 0, false };
    std::map<juce::String, std::string> files;
    std::unique_ptr<sorvane::SkinSourceBinaryData> source;
    juce::ComponentPeer* peer = nullptr;
    juce::int64 time = 0;
};

//==============================================================================
struct DragCase
{
    const char* id;
    juce::Point<int> from, to;
    bool rising;                  // the value grows along the drag
    double resetValue;            // the "defaultPosition" a double click returns to
    bool doubleClickOutput;       // the element also names an Integer double-click output
};

void PrintTo (const DragCase& c, std::ostream* stream) { *stream << c.id; }

class SliderDrags : public MouseCommandsOnTheDesktop, public ::testing::WithParamInterface<DragCase>
{
};

TEST_P (SliderDrags, SendTheDownOutputEveryValueInOrderThenTheUpOutput)
{
    const auto& c = GetParam();
    const auto gesture = drag (c.id, c.from, c.to);

    ASSERT_GE (gesture.values.size(), 4u) << "the drag moves the value step by step";
    for (size_t i = 1; i < gesture.values.size(); ++i)
        EXPECT_EQ (gesture.values[i] > gesture.values[i - 1], c.rising) << "step " << i;
    EXPECT_EQ (commands(), gesture.expected);
}

TEST_P (SliderDrags, DraggingPastTheEndSendsTheEndValueOnce)
{
    const auto& c = GetParam();
    const auto far = c.to + (c.to - c.from) * 8;
    const auto gesture = drag (c.id, c.from, far, 10);

    EXPECT_EQ (gesture.values.back(), c.rising ? 1.0 : 0.0);
    const auto sent = commands();
    const auto ends = std::count (sent.begin(), sent.end(), command (level, A::SetNormal, V::normal (gesture.values.back())));
    EXPECT_EQ (ends, 1) << "steps beyond the end change nothing, so send nothing";
    EXPECT_EQ (sent, gesture.expected);
}

TEST_P (SliderDrags, DoubleClickSendsTheResetValueAfterBothClicks)
{
    const auto& c = GetParam();
    drag (c.id, c.from, c.to);
    ASSERT_NE (normalOf (c.id), c.resetValue);
    controls.handled.clear();

    // Where the drag ended, so that the presses themselves move nothing.
    doubleClick (c.id, c.to);

    EXPECT_DOUBLE_EQ (normalOf (c.id), c.resetValue);
    std::vector<ControlCommand> expected;
    for (int click = 0; click < 2; ++click)
    {
        expected.push_back (command (pressed, A::SetLogic, V::logic (true)));
        expected.push_back (command (pressed, A::SetLogic, V::logic (false)));
    }
    // JUCE tells of the double click after the second release: the widget returns to its
    // reset value, then its layout component sends the double-click output.
    expected.push_back (command (level, A::SetNormal, V::normal (c.resetValue)));
    if (c.doubleClickOutput)
        expected.push_back (command (reset, A::Reset));
    EXPECT_EQ (commands(), expected);
}

INSTANTIATE_TEST_SUITE_P (
    Widgets, SliderDrags,
    ::testing::Values (DragCase { "h", { 30, 10 }, { 170, 10 }, true, 0.25, false },
                       DragCase { "v", { 10, 170 }, { 10, 30 }, true, 0.75, false },
                       // Knobs turn with a vertical drag: up is more, down is less.
                       DragCase { "k", { 30, 50 }, { 30, 10 }, true, 0.5, false },
                       DragCase { "kd", { 30, 10 }, { 30, 50 }, false, 0.4, true }),
    [] (const auto& info) { return std::string (info.param.id); });

//==============================================================================
/** The menu window's item components, top to bottom (JUCE gives them no names). */
juce::Array<juce::Component*> menuItems (juce::Component& menu)
{
    juce::Array<juce::Component*> items;
    for (auto* child : menu.getChildren())
        if (child->isVisible() && child->getHeight() > 0)
            items.add (child);
    std::sort (items.begin(), items.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });
    return items;
}

TEST_F (MouseCommandsOnTheDesktop, MouseChoiceInTheOptionMenuSendsTheOptionToTheOutputs)
{
    auto& combo = *dynamic_cast<sorvane::StylableImageButtonComponent*> (widget ("combo"));
    ASSERT_EQ (combo.getFirstSelectedId(), 1);
    time += 1000;
    mouseAt (combo, combo.getLocalBounds().getCentre(), false);
    mouseAt (combo, combo.getLocalBounds().getCentre(), true);
    mouseAt (combo, combo.getLocalBounds().getCentre(), false);

    ASSERT_TRUE (pumpUntil ([] { return desktopWindowsNamed ("menu").size() == 1; }));
    // The menu opens while the button goes down, and its modal state takes the button out of
    // the down state before the click that a press would fire: opening sends nothing.
    EXPECT_EQ (commands(), std::vector<ControlCommand>());

    auto* menu = desktopWindowsNamed ("menu").getFirst();
    auto items = menuItems (*menu);
    ASSERT_EQ (items.size(), 3);
    auto& third = *items[2];
    auto* menuPeer = menu->getPeer();
    ASSERT_NE (menuPeer, nullptr);
    // JUCE ignores a release that comes too soon after the menu opened.
    quelbrane_testing::pumpFor (400);
    time = juce::Time::currentTimeMillis();
    mouseAt (third, third.getLocalBounds().getCentre(), false, menuPeer);
    quelbrane_testing::pumpFor (100);
    mouseAt (third, third.getLocalBounds().getCentre(), true, menuPeer);
    mouseAt (third, third.getLocalBounds().getCentre(), false, menuPeer);

    ASSERT_TRUE (pumpUntil ([&combo] { return combo.getFirstSelectedId() == 3; }));
    flushPostedMessages();
    EXPECT_TRUE (desktopWindowsNamed ("menu").isEmpty());
    EXPECT_EQ (combo.getText(), "three");
    // Option 3: its index 2 to the click output, the button's value (also 2) to the value output.
    const std::vector<ControlCommand> expected { command (chosen, A::SetInteger, V::integer (2)), command (programme, A::SetInteger, V::integer (2)) };
    EXPECT_EQ (commands(), expected);
}

TEST_F (MouseCommandsOnTheDesktop, ClickOutsideTheMenuClosesItAndReachesTheWidgetBelow)
{
    auto& combo = *dynamic_cast<sorvane::StylableImageButtonComponent*> (widget ("combo"));
    time += 1000;
    mouseAt (combo, combo.getLocalBounds().getCentre(), true);
    mouseAt (combo, combo.getLocalBounds().getCentre(), false);
    ASSERT_TRUE (pumpUntil ([] { return desktopWindowsNamed ("menu").size() == 1; }));
    quelbrane_testing::pumpFor (400);

    // The press ends the menu's modal state, and JUCE then gives the press to the slider
    // under it, as to any widget once nothing modal blocks it.
    auto& below = *widget ("h");
    ASSERT_EQ (normalOf ("h"), 0.0);
    time = juce::Time::currentTimeMillis();
    mouseAt (below, below.getLocalBounds().getCentre(), true);
    mouseAt (below, below.getLocalBounds().getCentre(), false);

    ASSERT_TRUE (pumpUntil ([&combo] { return ! combo.isMenuShown(); }));
    flushPostedMessages();
    EXPECT_TRUE (desktopWindowsNamed ("menu").isEmpty());
    EXPECT_EQ (combo.getFirstSelectedId(), 1) << "no choice was made";
    const auto pressedAt = normalOf ("h");
    EXPECT_GT (pressedAt, 0.0);
    const std::vector<ControlCommand> expected { command (level, A::SetNormal, V::normal (pressedAt)), command (pressed, A::SetLogic, V::logic (true)),
                                                 command (pressed, A::SetLogic, V::logic (false)) };
    EXPECT_EQ (commands(), expected) << "the slider's, and nothing of the combo";
}

//==============================================================================
/** The button with the popover, moved on the screen by moving its window. */
class PopoverOnTheScreen : public MouseCommandsOnTheDesktop
{
protected:
    void SetUp() override
    {
        MouseCommandsOnTheDesktop::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        button = dynamic_cast<sorvane::StylableImageButtonComponent*> (widget ("pop"));
        ASSERT_NE (button, nullptr);
        ASSERT_NE (button->getPopover(), nullptr);
        display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    }

    /** Moves the window so that a widget's top left lands on a screen point. */
    void putWidgetAt (juce::Component& w, juce::Point<int> screenTopLeft)
    {
        window.setTopLeftPosition (window.getPosition() + screenTopLeft - w.getScreenPosition());
        flushPostedMessages();
        ASSERT_EQ (w.getScreenPosition(), screenTopLeft);
    }

    void putButtonAt (juce::Point<int> screenTopLeft) { putWidgetAt (*button, screenTopLeft); }

    /** Presses and releases the button; the popover opens on the press. */
    void openPopover()
    {
        time += 1000;
        mouseAt (*button, button->getLocalBounds().getCentre(), true);
        mouseAt (*button, button->getLocalBounds().getCentre(), false);
        flushPostedMessages();
        ASSERT_TRUE (box().isCurrentlyModal (true));
        ASSERT_EQ (box().getTarget(), button);
    }

    sorvane::StylableCalloutBox& box() { return *button->getPopover(); }

    sorvane::StylableImageButtonComponent* button = nullptr;
    juce::Rectangle<int> display;
};

TEST_F (PopoverOnTheScreen, AtTheMiddleOfTheScreenItOpensBelowWithTheClickSentOnce)
{
    putButtonAt (display.getCentre() - juce::Point<int> (40, 12));
    openPopover();

    EXPECT_EQ (commands(), std::vector<ControlCommand> { command (opened, A::Trigger) });
    const auto target = button->getScreenBounds();
    const auto bounds = box().getScreenBounds();
    // The first candidate, below: its corners run from (cx - w / 2, bottom) to (cx - 20,
    // bottom), and the end nearest the middle of the screen, the target's own centre, wins.
    EXPECT_EQ (bounds.getPosition(), juce::Point<int> (target.getCentreX() - 20, target.getBottom()));
    EXPECT_EQ (box().getTargetPoint(), (juce::Point<float> ((float) target.getCentreX(), (float) target.getBottom())));
    EXPECT_TRUE (display.contains (bounds));
    EXPECT_TRUE (button->getPopoverContent()->isShowing());
}

TEST_F (PopoverOnTheScreen, AtTheRightEdgeOfTheScreenItOpensOnTheLeft)
{
    putButtonAt ({ display.getRight() - 5 - button->getWidth(), display.getCentreY() - button->getHeight() / 2 });
    openPopover();

    const auto target = button->getScreenBounds();
    const auto bounds = box().getScreenBounds();
    // Below, the box would stay far right of the middle; on the right it would leave the
    // screen (its distance counts twice); on the left it comes nearest the middle, its corner
    // at the end of the segment (x - w, cy - h / 2) to (x - w, cy - 20) nearest the middle.
    EXPECT_EQ (bounds.getRight(), target.getX());
    EXPECT_EQ (bounds.getY(), target.getCentreY() - 20);
    EXPECT_EQ (box().getTargetPoint(), (juce::Point<float> ((float) target.getX(), (float) target.getCentreY())));
    EXPECT_TRUE (display.contains (bounds));
}

TEST_F (PopoverOnTheScreen, ClickOutsideClosesItAtOnceAndReachesTheWidgetBelow)
{
    putButtonAt (display.getCentre() - juce::Point<int> (40, 12));
    openPopover();
    controls.handled.clear();
    clock.advance (sorvane::StylableCalloutBox::clickGuardMs + 50.0);

    // On a slider of the page, far from the box.
    auto& elsewhere = *widget ("h");
    ASSERT_FALSE (box().getScreenBounds().contains (elsewhere.getScreenBounds().getCentre()));
    mouseAt (elsewhere, elsewhere.getLocalBounds().getCentre(), true);
    mouseAt (elsewhere, elsewhere.getLocalBounds().getCentre(), false);
    flushPostedMessages();

    EXPECT_FALSE (box().isCurrentlyModal (false));
    EXPECT_FALSE (box().isVisible());
    EXPECT_FALSE (button->getPopoverContent()->isShowing());
    // Closed at once, the box blocks nothing any more: the press reaches the slider.
    const auto pressedAt = normalOf ("h");
    EXPECT_GT (pressedAt, 0.0);
    const std::vector<ControlCommand> expected { command (level, A::SetNormal, V::normal (pressedAt)), command (pressed, A::SetLogic, V::logic (true)),
                                                 command (pressed, A::SetLogic, V::logic (false)) };
    EXPECT_EQ (commands(), expected);
}

TEST_F (PopoverOnTheScreen, ClickOnItsButtonClosesItWithoutClickingAgain)
{
    putButtonAt (display.getCentre() - juce::Point<int> (40, 12));
    openPopover();
    controls.handled.clear();

    // Within the first 200 ms the click may be the one that opened it: ignored.
    clock.advance (100.0);
    mouseAt (*button, button->getLocalBounds().getCentre(), true);
    mouseAt (*button, button->getLocalBounds().getCentre(), false);
    flushPostedMessages();
    EXPECT_TRUE (box().isCurrentlyModal (true));

    clock.advance (sorvane::StylableCalloutBox::clickGuardMs);
    time += 1000;
    mouseAt (*button, button->getLocalBounds().getCentre(), true);
    mouseAt (*button, button->getLocalBounds().getCentre(), false);
    flushPostedMessages();

    EXPECT_FALSE (box().isCurrentlyModal (false));
    EXPECT_FALSE (box().isVisible());
    EXPECT_TRUE (commands().empty()) << "neither click reaches the button";
}

TEST_F (PopoverOnTheScreen, ClickOnTheBubbleKeepsItOpen)
{
    putButtonAt (display.getCentre() - juce::Point<int> (40, 12));
    openPopover();
    controls.handled.clear();
    clock.advance (sorvane::StylableCalloutBox::clickGuardMs + 50.0);

    auto* boxPeer = box().getPeer();
    ASSERT_NE (boxPeer, nullptr);
    mouseAt (box(), box().getLocalBounds().getCentre(), true, boxPeer);
    mouseAt (box(), box().getLocalBounds().getCentre(), false, boxPeer);
    flushPostedMessages();

    EXPECT_TRUE (box().isCurrentlyModal (true));
    EXPECT_TRUE (commands().empty());
}

TEST_F (PopoverOnTheScreen, KnobPopoverShowsBelowWhileTurnedAndOutlivesAClickOutside)
{
    auto* knob = dynamic_cast<sorvane::StylableDrawableRotarySliderComponent*> (widget ("kp"));
    ASSERT_NE (knob, nullptr);
    auto& knobBox = *knob->getPopover();
    putWidgetAt (*knob, display.getCentre() - juce::Point<int> (30, 30));
    ASSERT_FALSE (knobBox.isVisible());

    const auto gesture = drag ("kp", { 30, 50 }, { 30, 10 });
    EXPECT_EQ (commands(), gesture.expected) << "the popover changes nothing of what the knob sends";
    ASSERT_TRUE (knobBox.isVisible() && knobBox.isOnDesktop());
    EXPECT_FALSE (knobBox.isCurrentlyModal (false));
    const auto target = knob->getScreenBounds();
    // At the middle of the screen the first candidate, below, wins, as for a button.
    EXPECT_EQ (knobBox.getScreenPosition(), juce::Point<int> (target.getCentreX() - 20, target.getBottom()));
    EXPECT_EQ (knobBox.getTargetPoint(), (juce::Point<float> ((float) target.getCentreX(), (float) target.getBottom())));

    // Not modal: a click elsewhere goes where it is aimed and leaves the popover to its timer.
    controls.handled.clear();
    clock.advance (sorvane::StylableCalloutBox::clickGuardMs + 50.0);
    auto& elsewhere = *widget ("h");
    mouseAt (elsewhere, elsewhere.getLocalBounds().getCentre(), true);
    mouseAt (elsewhere, elsewhere.getLocalBounds().getCentre(), false);
    flushPostedMessages();
    EXPECT_TRUE (knobBox.isVisible());
    ASSERT_EQ (commands().size(), 3u) << "the slider's value and its two mouse outputs";
    EXPECT_EQ (commands()[0].getAddress(), level);

    // The hide timeout counts from the knob's release.
    clock.advance (300.0 - sorvane::StylableCalloutBox::clickGuardMs - 50.0);
    EXPECT_FALSE (knobBox.isVisible());
}
} // namespace widget_mouse_commands_desktop_test
