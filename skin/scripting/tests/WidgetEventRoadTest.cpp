/*
 * Checks how a WidgetEventRoad turns widget events into two effects: script code handed to a
 * runner and commands sent to a control centre. A test wraps a widget in a layout component, sets
 * handler texts and output addresses on it, then raises the event through the widget or calls the
 * road directly. It compares runs (code and event name) and commands(), and uses journal, which
 * holds both in one sequence, where their order matters. Tables cover the control types, and a row
 * that expects no command counts as much as one that does. Events that JUCE posts need the message
 * loop pumped before the results are read.
 */
#include "EventRoadTestSupport.h"

#include "skin/core/tests/RecordingScriptHost.h"
#include "skin/widgets/StylableImageButtonComponent.h"
#include "skin/widgets/StylableImageLinearSliderComponent.h"
#include "testing/CommaDecimalLocale.h"

namespace event_road_testing
{
namespace
{
using sorvane::LayoutComponent;
using ListenerOperation = void (LayoutComponent::Listener::*) (LayoutComponent&);
using TextSetter = void (*) (LayoutComponent&, const juce::String&);

// The pointer is to a member of the Listener base, so the road is first cast up to it. The call
// stays virtual and reaches the road's own override.
void callListener (sorvane::WidgetEventRoad& road, ListenerOperation operation, LayoutComponent& component)
{
    (static_cast<LayoutComponent::Listener&> (road).*operation) (component);
}

// Builds a single click without movement at the fixed point (10, 10). Drag tests do not take their
// position from here but from the source given to setMousePositionSource.
juce::MouseEvent mouseEventOn (juce::Component& component, juce::ModifierKeys modifiers)
{
    const juce::Point<float> at (10.0f, 10.0f);
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, at, now, 1, false);
}

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);

// The name generator of a gtest suite has to return a std::string, which the plain name in a case
// is not.
std::string caseName (const char* name)
{
    return name;
}

/** Every case table names its cases: failures print the name, not the bytes. */
template <typename Case>
    requires requires (const Case& c) { { c.name } -> std::convertible_to<const char*>; }
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the case
// structs. The constraint limits it to types whose name converts to const char*; an unconstrained
// template would compete for other printed types as well.
void PrintTo (const Case& c, std::ostream* stream)
{
    *stream << c.name;
}

//==============================================================================
// Handlers that run as they are written.

struct RunAsIsCase
{
    const char* name;
    // A lambda without captures converts to this function pointer. It hides that some handlers are
    // plain strings while others, such as onLMouseUp, are set through setText.
    TextSetter setHandler;
    // The listener method to call directly, which keeps these cases independent of how a component
    // turns mouse input into events.
    ListenerOperation operation;
    // The name that the road must pass to the script runner along with the code.
    const char* eventName;
};

class RunAsIsHandlerTest : public EventRoadTest, public ::testing::WithParamInterface<RunAsIsCase>
{
};

TEST_P (RunAsIsHandlerTest, HandlerTextRunsUnchangedUnderItsEventName)
{
    const auto& c = GetParam();
    Wrapped<juce::Component> target;
    // Holds an apostrophe that is already escaped and two statements, so a second round of
    // escaping or an added call would change the text and fail the comparison.
    const juce::String handler = "note('it\\'s'); count += 1;";
    c.setHandler (*target.layout, handler);

    callListener (road, c.operation, *target.layout);

    ASSERT_EQ (runs.size(), 1u);
    EXPECT_EQ (runs[0].first, handler);
    EXPECT_EQ (runs[0].second, juce::String (c.eventName));
    EXPECT_TRUE (commands().empty());
}

TEST_P (RunAsIsHandlerTest, EmptyHandlerRunsNothing)
{
    Wrapped<juce::Component> target;
    // No handler was set. The road must drop the empty text itself, because an empty script passed
    // to the runner would still count as a run.
    callListener (road, GetParam().operation, *target.layout);
    EXPECT_TRUE (runs.empty());
}

INSTANTIATE_TEST_SUITE_P (
    Events, RunAsIsHandlerTest,
    ::testing::Values (
        RunAsIsCase { "LMouseUp", [] (LayoutComponent& c, const juce::String& t) { c.onLMouseUp.setText (t); },
                      &LayoutComponent::Listener::layoutComponentLMouseUp, "LMouseUp" },
        RunAsIsCase { "LMouseDown", [] (LayoutComponent& c, const juce::String& t) { c.onLMouseDown = t; },
                      &LayoutComponent::Listener::layoutComponentLMouseDown, "LMouseDown" },
        RunAsIsCase { "RMouseUp", [] (LayoutComponent& c, const juce::String& t) { c.onRMouseUp.setText (t); },
                      &LayoutComponent::Listener::layoutComponentRMouseUp, "RMouseUp" },
        RunAsIsCase { "RMouseDown", [] (LayoutComponent& c, const juce::String& t) { c.onRMouseDown = t; },
                      &LayoutComponent::Listener::layoutComponentRMouseDown, "RMouseDown" },
        RunAsIsCase { "MouseEnter", [] (LayoutComponent& c, const juce::String& t) { c.onMouseEnter = t; },
                      &LayoutComponent::Listener::layoutComponentMouseEnter, "MouseEnter" },
        RunAsIsCase { "MouseExit", [] (LayoutComponent& c, const juce::String& t) { c.onMouseExit = t; },
                      &LayoutComponent::Listener::layoutComponentMouseExit, "MouseExit" },
        RunAsIsCase { "MouseDoubleClick", [] (LayoutComponent& c, const juce::String& t) { c.onDblClick = t; },
                      &LayoutComponent::Listener::layoutComponentMouseDoubleClick, "MouseDoubleClick" },
        RunAsIsCase { "ItemDragEnter", [] (LayoutComponent& c, const juce::String& t) { c.onItemDragEnter = t; },
                      &LayoutComponent::Listener::layoutComponentItemDragEnter, "ItemDragEnter" },
        RunAsIsCase { "ItemDragExit", [] (LayoutComponent& c, const juce::String& t) { c.onItemDragExit = t; },
                      &LayoutComponent::Listener::layoutComponentItemDragExit, "ItemDragExit" }),
    [] (const auto& info) { return caseName (info.param.name); });

TEST_F (EventRoadTest, ResizeRunsTheResizedHandlerAndAMoveAloneDoesNot)
{
    Wrapped<juce::Component> target;
    target.layout->onResized = "relayout();";
    // JUCE reports moves and resizes through the same listener callback, so the road has to tell
    // them apart by its flags.
    target.layout->addComponentListener (&road);

    // Changes the position alone, so the callback arrives but the handler must not run.
    target.layout->setTopLeftPosition (5, 5);
    EXPECT_TRUE (runs.empty());

    target.layout->setSize (300, 100);
    ASSERT_EQ (runs.size(), 1u);
    EXPECT_EQ (runs[0].first, "relayout();");
    EXPECT_EQ (runs[0].second, "componentMovedOrResized");
    // The road outlives target. Without this it would also be told when target is being deleted.
    target.layout->removeComponentListener (&road);
}

TEST_F (EventRoadTest, VisibilityChangeRunsTheVisibilityHandler)
{
    Wrapped<juce::Component> target;
    target.layout->onVisibilityChanged = "shown();";
    target.layout->addComponentListener (&road);

    // target starts out invisible, so both calls are real changes and each notifies once. The
    // handler text is the same for showing and hiding; it is not told which of the two happened.
    target.layout->setVisible (true);
    target.layout->setVisible (false);

    ASSERT_EQ (runs.size(), 2u);
    EXPECT_EQ (runs[1].first, "shown();");
    EXPECT_EQ (runs[1].second, "componentVisibilityChanged");
    target.layout->removeComponentListener (&road);
}

//==============================================================================
// Drags.

struct DragCase
{
    const char* name;
    // In pixels from the top left corner of the layout component, and allowed to lie outside it.
    juce::Point<float> position;
    int width, height;
    // The exact call expected. The first number is x / width and the second is 1 - y / height, so
    // it grows upwards: Inside gives 50 / 200 = 0.25 and 1 - 25 / 100 = 0.75.
    const char* code;
};

class DragTextTest : public EventRoadTest, public ::testing::WithParamInterface<DragCase>
{
};

TEST_P (DragTextTest, HandlerIsCalledWithTheDragFractions)
{
    const auto& c = GetParam();
    Wrapped<juce::Component> target;
    target.layout->setSize (c.width, c.height);
    // Just a function name; the road adds the brackets, the two numbers and the semicolon.
    target.layout->onMouseDrag = "drag";
    target.layout->addListener (&road);
    // The road asks this source for the position, not the mouse event. Capturing c by reference
    // works because gtest keeps the parameter alive for the whole test.
    road.setMousePositionSource ([&c] (const juce::Component&) { return c.position; });

    target.layout->mouseDrag (mouseEventOn (*target.layout, leftButton));

    ASSERT_EQ (runs.size(), 1u);
    EXPECT_EQ (runs[0].first, juce::String (c.code));
    EXPECT_EQ (runs[0].second, "MouseDrag");
}

// OutsideIsNotClamped gives -20 / 200 = -0.1 and 1 - 150 / 100 = -0.5, so values beyond 0 to 1 are
// passed on. 100 / 300 is cut to 0.333333. NoExtent has no size to divide by and gives 0 and 1,
// the same as the top left corner.
INSTANTIATE_TEST_SUITE_P (Positions, DragTextTest,
                          ::testing::Values (DragCase { "TopLeft", { 0.0f, 0.0f }, 200, 100, "drag(0, 1);" },
                                             DragCase { "BottomRight", { 200.0f, 100.0f }, 200, 100, "drag(1, 0);" },
                                             DragCase { "Inside", { 50.0f, 25.0f }, 200, 100, "drag(0.25, 0.75);" },
                                             DragCase { "OutsideIsNotClamped", { -20.0f, 150.0f }, 200, 100, "drag(-0.1, -0.5);" },
                                             DragCase { "SixSignificantDigits", { 100.0f, 0.0f }, 300, 100, "drag(0.333333, 1);" },
                                             DragCase { "NoExtent", { 5.0f, 5.0f }, 0, 0, "drag(0, 1);" }),
                          [] (const auto& info) { return caseName (info.param.name); });

TEST_F (EventRoadTest, DragOutputsTakeXFirstThenYAfterTheHandler)
{
    Wrapped<juce::Component> target;
    target.layout->onMouseDrag = "drag";
    // The first address takes x and the later ones take y. The space after the second semicolon is
    // deliberate: the road has to accept it in the list.
    target.layout->mouseDragAddress = addressOf (ControlValue::Normal).toString() + ";" + secondNormal.toString() + "; "
                                    + thirdNormal.toString();
    // The size is not set here; the expected numbers rest on a wrapped component being 200 by 100,
    // which gives 50 / 200 = 0.25 and 1 - 25 / 100 = 0.75.
    road.setMousePositionSource ([] (const juce::Component&) { return juce::Point<float> (50.0f, 25.0f); });

    road.layoutComponentMouseDrag (*target.layout);

    const std::vector<ControlCommand> expected { command (addressOf (ControlValue::Normal), ControlAction::SetNormal, ControlValue::normal (0.25)),
                                                 command (secondNormal, ControlAction::SetNormal, ControlValue::normal (0.75)),
                                                 command (thirdNormal, ControlAction::SetNormal, ControlValue::normal (0.75)) };
    EXPECT_EQ (commands(), expected);
    // One script entry and three commands. With the script first, the handler has run before any
    // output goes out.
    ASSERT_EQ (journal.entries.size(), 4u);
    EXPECT_EQ (journal.entries[0], "script drag(0.25, 0.75);");
}

TEST_F (EventRoadTest, DragOutputsSetNormalWhateverTheControlType)
{
    Wrapped<juce::Component> target;
    // Neither address is of the normal type, yet both must get SetNormal: a drag does not look at
    // the control type as the button outputs do.
    target.layout->mouseDragAddress = addressOf (ControlValue::Logic).toString() + ";" + addressOf (ControlValue::Integer).toString();
    // On 200 by 100 this gives 150 / 200 = 0.75 for the first address and 1 - 75 / 100 = 0.25 for
    // the second.
    road.setMousePositionSource ([] (const juce::Component&) { return juce::Point<float> (150.0f, 75.0f); });

    road.layoutComponentMouseDrag (*target.layout);

    const std::vector<ControlCommand> expected { command (addressOf (ControlValue::Logic), ControlAction::SetNormal, ControlValue::normal (0.75)),
                                                 command (addressOf (ControlValue::Integer), ControlAction::SetNormal, ControlValue::normal (0.25)) };
    EXPECT_EQ (commands(), expected);
    // No drag handler was set, so the outputs go out without any script being run.
    EXPECT_TRUE (runs.empty());
}

//==============================================================================
// Mouse outputs.

struct MouseOutputCase
{
    const char* name;
    TextSetter setOutput;
    ListenerOperation operation;
    // The control type of the address used as output, from which the road has to choose the
    // action.
    int32_t valueType;
    int32_t expectedKind; // NoKind: nothing is sent
    int expectedLogic;    // -1: the action takes no argument
};

constexpr int32_t none = ControlAction::NoKind;
// Lies outside the 0 and 1 that rows with a logic argument use, so it cannot be mistaken for
// false.
constexpr int32_t noArgument = -1;

class MouseOutputTest : public EventRoadTest, public ::testing::WithParamInterface<MouseOutputCase>
{
};

TEST_P (MouseOutputTest, OutputTakesTheActionOfItsControlType)
{
    const auto& c = GetParam();
    Wrapped<juce::Component> target;
    const auto address = addressOf (c.valueType);
    // The output is given as text, the way a skin would hold it, so the road has to read the
    // address and its type back from the string.
    c.setOutput (*target.layout, address.toString());

    callListener (road, c.operation, *target.layout);

    std::vector<ControlCommand> expected;
    // For a none row the list stays empty, and the comparison then proves that nothing was sent.
    // Otherwise the command carries no argument or, from 0 or 1, a logic false or true.
    if (c.expectedKind != none)
        expected.push_back (c.expectedLogic == noArgument ? command (address, c.expectedKind)
                                                          : command (address, c.expectedKind, ControlValue::logic (c.expectedLogic != 0)));
    EXPECT_EQ (commands(), expected);
}

// Setters shared by the rows of the table below. The button and double-click outputs are kept in
// bindings, while the enter, exit and item-drag outputs are members of the component itself.
const TextSetter leftDown = [] (LayoutComponent& c, const juce::String& t) { c.bindings.leftButtonDownAddress = t; };
const TextSetter rightDown = [] (LayoutComponent& c, const juce::String& t) { c.bindings.rightButtonDownAddress = t; };
const TextSetter leftUp = [] (LayoutComponent& c, const juce::String& t) { c.bindings.leftButtonUpAddress = t; };
const TextSetter rightUp = [] (LayoutComponent& c, const juce::String& t) { c.bindings.rightButtonUpAddress = t; };
const TextSetter doubleClick = [] (LayoutComponent& c, const juce::String& t) { c.bindings.doubleClickAddress = t; };
const TextSetter enter = [] (LayoutComponent& c, const juce::String& t) { c.mouseEnterAddress = t; };
const TextSetter exitOutput = [] (LayoutComponent& c, const juce::String& t) { c.mouseExitAddress = t; };
const TextSetter itemEnter = [] (LayoutComponent& c, const juce::String& t) { c.itemDragEnterAddress = t; };
const TextSetter itemExit = [] (LayoutComponent& c, const juce::String& t) { c.itemDragExitAddress = t; };

using L = LayoutComponent::Listener;
using V = ControlValue;
using A = ControlAction;

// Button and double-click outputs depend on the control type. A logic control is set true on down
// and double click and false on up, a trigger control is triggered, and an integer control is
// reset by a double click but left alone by the buttons. The enter, exit and item-drag rows expect
// SetLogic true whatever the type, even for a string control, and leaving sends true just as
// entering does.
INSTANTIATE_TEST_SUITE_P (
    Events, MouseOutputTest,
    ::testing::Values (
        MouseOutputCase { "LMouseDownLogic", leftDown, &L::layoutComponentLMouseDown, V::Logic, A::SetLogic, 1 },
        MouseOutputCase { "LMouseDownTrigger", leftDown, &L::layoutComponentLMouseDown, V::Trigger, A::Trigger, noArgument },
        MouseOutputCase { "LMouseDownInteger", leftDown, &L::layoutComponentLMouseDown, V::Integer, none, noArgument },
        MouseOutputCase { "LMouseDownNormal", leftDown, &L::layoutComponentLMouseDown, V::Normal, none, noArgument },
        MouseOutputCase { "RMouseDownLogic", rightDown, &L::layoutComponentRMouseDown, V::Logic, A::SetLogic, 1 },
        MouseOutputCase { "RMouseDownTrigger", rightDown, &L::layoutComponentRMouseDown, V::Trigger, A::Trigger, noArgument },
        MouseOutputCase { "RMouseDownInteger", rightDown, &L::layoutComponentRMouseDown, V::Integer, none, noArgument },
        MouseOutputCase { "LMouseUpLogic", leftUp, &L::layoutComponentLMouseUp, V::Logic, A::SetLogic, 0 },
        MouseOutputCase { "LMouseUpTrigger", leftUp, &L::layoutComponentLMouseUp, V::Trigger, A::Trigger, noArgument },
        MouseOutputCase { "LMouseUpInteger", leftUp, &L::layoutComponentLMouseUp, V::Integer, none, noArgument },
        MouseOutputCase { "RMouseUpLogic", rightUp, &L::layoutComponentRMouseUp, V::Logic, A::SetLogic, 0 },
        MouseOutputCase { "RMouseUpTrigger", rightUp, &L::layoutComponentRMouseUp, V::Trigger, A::Trigger, noArgument },
        MouseOutputCase { "RMouseUpReal", rightUp, &L::layoutComponentRMouseUp, V::Real, none, noArgument },
        MouseOutputCase { "DoubleClickLogic", doubleClick, &L::layoutComponentMouseDoubleClick, V::Logic, A::SetLogic, 1 },
        MouseOutputCase { "DoubleClickTrigger", doubleClick, &L::layoutComponentMouseDoubleClick, V::Trigger, A::Trigger, noArgument },
        MouseOutputCase { "DoubleClickIntegerResets", doubleClick, &L::layoutComponentMouseDoubleClick, V::Integer, A::Reset, noArgument },
        MouseOutputCase { "DoubleClickNormal", doubleClick, &L::layoutComponentMouseDoubleClick, V::Normal, none, noArgument },
        MouseOutputCase { "MouseEnterLogic", enter, &L::layoutComponentMouseEnter, V::Logic, A::SetLogic, 1 },
        MouseOutputCase { "MouseEnterNormal", enter, &L::layoutComponentMouseEnter, V::Normal, A::SetLogic, 1 },
        MouseOutputCase { "MouseExitLogic", exitOutput, &L::layoutComponentMouseExit, V::Logic, A::SetLogic, 1 },
        MouseOutputCase { "MouseExitInteger", exitOutput, &L::layoutComponentMouseExit, V::Integer, A::SetLogic, 1 },
        MouseOutputCase { "ItemDragEnterString", itemEnter, &L::layoutComponentItemDragEnter, V::String, A::SetLogic, 1 },
        MouseOutputCase { "ItemDragExitTrigger", itemExit, &L::layoutComponentItemDragExit, V::Trigger, A::SetLogic, 1 }),
    [] (const auto& info) { return caseName (info.param.name); });

TEST_F (EventRoadTest, MouseDownThenUpDrivesALogicControlTrueThenFalse)
{
    Wrapped<juce::Component> target;
    const auto logic = addressOf (ControlValue::Logic).toString();
    // Down and up have separate outputs. Naming the same control in both is what makes it follow
    // the button like a momentary switch.
    target.layout->bindings.leftButtonDownAddress = logic;
    target.layout->bindings.leftButtonUpAddress = logic;
    target.layout->addListener (&road);

    // Goes through the component's own mouse methods, so this also covers the choice of the left
    // button output from the modifiers.
    target.layout->mouseDown (mouseEventOn (*target.layout, leftButton));
    target.layout->mouseUp (mouseEventOn (*target.layout, leftButton));

    const std::vector<ControlCommand> expected { command (addressOf (ControlValue::Logic), ControlAction::SetLogic, ControlValue::logic (true)),
                                                 command (addressOf (ControlValue::Logic), ControlAction::SetLogic, ControlValue::logic (false)) };
    EXPECT_EQ (commands(), expected);
}

TEST_F (EventRoadTest, MouseDownAndUpBothTriggerATriggerControl)
{
    Wrapped<juce::Component> target;
    const auto trigger = addressOf (ControlValue::Trigger);
    target.layout->bindings.rightButtonDownAddress = trigger.toString();
    target.layout->bindings.rightButtonUpAddress = trigger.toString();
    target.layout->addListener (&road);
    const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

    target.layout->mouseDown (mouseEventOn (*target.layout, rightButton));
    target.layout->mouseUp (mouseEventOn (*target.layout, rightButton));

    // The release does not undo the press: a trigger has no off state, so the same command is sent
    // twice.
    const std::vector<ControlCommand> expected { command (trigger, ControlAction::Trigger), command (trigger, ControlAction::Trigger) };
    EXPECT_EQ (commands(), expected);
}

TEST_F (EventRoadTest, MouseHandlerRunsBeforeItsOutputIsSent)
{
    Wrapped<juce::Component> target;
    target.layout->onDblClick = "reset();";
    // An integer control gets Reset on a double click, a command that needs no argument.
    target.layout->bindings.doubleClickAddress = addressOf (ControlValue::Integer).toString();

    road.layoutComponentMouseDoubleClick (*target.layout);

    const std::vector<juce::String> expected { "script reset();", "command " + command (addressOf (ControlValue::Integer), ControlAction::Reset).toString() };
    // Comparing the whole journal pins the order and also shows that nothing else was run or sent.
    EXPECT_EQ (journal.entries, expected);
}

TEST_F (EventRoadTest, MouseOutputsReadCanonicalAddressesOnly)
{
    useTranslator();
    // The alias is known to the translator in use, so the empty result below comes from the mouse
    // outputs not asking it, not from an unknown name.
    translator.aliases["fam(Pads)[1].Hold"] = addressOf (ControlValue::Logic);
    Wrapped<juce::Component> target;
    target.layout->bindings.leftButtonDownAddress = "fam(Pads)[1].Hold";
    target.layout->mouseEnterAddress = "fam(Pads)[1].Hold";

    road.layoutComponentLMouseDown (*target.layout);
    road.layoutComponentMouseEnter (*target.layout);

    EXPECT_TRUE (commands().empty());
    // The unread address is passed over in silence, whereas a click with an invalid address writes
    // to the console.
    EXPECT_TRUE (console.empty());
}

//==============================================================================
// Clicks.

struct ClickCase
{
    const char* name;
    // A function, so the address text is made when the test runs and not when the table is built.
    // The same goes for expected.
    std::function<juce::String()> output;
    // Whether the road can resolve aliases. Canonical addresses have to work for a click without
    // it.
    bool withTranslator;
    std::function<std::vector<ControlCommand>()> expected;
    const char* consoleText; // empty: nothing on the console
};

const juce::String logicAlias = "fam(Pads)[1].Mute";

class ClickTest : public EventRoadTest, public ::testing::WithParamInterface<ClickCase>
{
protected:
    void SetUp() override
    {
        EventRoadTest::SetUp();
        // The alias is entered for every case but has an effect only once useTranslator is called,
        // so the two alias rows differ in nothing but the translator.
        translator.aliases[logicAlias] = addressOf (ControlValue::Logic);
        if (GetParam().withTranslator)
            useTranslator();
    }
};

TEST_P (ClickTest, ClickRunsItsHandlerThenSendsItsOutput)
{
    const auto& c = GetParam();
    Wrapped<juce::TextButton> button;
    button.layout->onClick.setText ("play();");
    button.layout->bindings.clickAddress = c.output();
    // The road listens as an ordinary button listener here, so the event takes the same path as a
    // real click.
    button.widget->addListener (&road);

    button.widget->triggerClick();
    // triggerClick only posts a message, so the click arrives while the loop is pumped.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! runs.empty(); }));
    // Lets anything still queued arrive before counting; a second run or a command sent twice
    // would otherwise be missed.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    ASSERT_EQ (runs.size(), 1u);
    EXPECT_EQ (runs[0].first, "play();");
    EXPECT_EQ (runs[0].second, "clicked");
    EXPECT_EQ (commands(), c.expected());
    // A valid address that takes no action stays silent. Only a text that cannot be resolved is
    // reported, and then exactly once.
    if (juce::String (c.consoleText).isEmpty())
    {
        EXPECT_TRUE (console.empty());
    }
    else
    {
        ASSERT_EQ (console.size(), 1u);
        EXPECT_EQ (console[0].text, juce::String (c.consoleText));
        EXPECT_EQ (console[0].level, 3);
    }
}

// A click toggles a logic control, where the mouse button outputs set it to a fixed state. An
// integer control gets nothing from a plain button, because such a button has neither a value nor
// parameters to send.
INSTANTIATE_TEST_SUITE_P (
    Outputs, ClickTest,
    ::testing::Values (
        ClickCase { "ApplicationCommandIsTriggeredOnce", [] { return appCommand().toString(); }, false,
                    [] { return std::vector<ControlCommand> { command (appCommand(), ControlAction::Trigger) }; }, "" },
        ClickCase { "TriggerControlIsTriggered", [] { return addressOf (ControlValue::Trigger).toString(); }, false,
                    [] { return std::vector<ControlCommand> { command (addressOf (ControlValue::Trigger), ControlAction::Trigger) }; }, "" },
        ClickCase { "LogicControlIsToggled", [] { return addressOf (ControlValue::Logic).toString(); }, false,
                    [] { return std::vector<ControlCommand> { command (addressOf (ControlValue::Logic), ControlAction::ToggleLogic) }; }, "" },
        ClickCase { "AliasResolvesThroughTheTranslator", [] { return logicAlias; }, true,
                    [] { return std::vector<ControlCommand> { command (addressOf (ControlValue::Logic), ControlAction::ToggleLogic) }; }, "" },
        ClickCase { "AliasWithoutATranslatorIsInvalid", [] { return logicAlias; }, false, [] { return std::vector<ControlCommand>(); },
                    "buttonClicked, invalid address=fam(Pads)[1].Mute" },
        ClickCase { "UnknownTextIsReported", [] { return juce::String ("nonsense"); }, true, [] { return std::vector<ControlCommand>(); },
                    "buttonClicked, invalid address=nonsense" },
        ClickCase { "IntegerControlOfAPlainButtonTakesNothing", [] { return addressOf (ControlValue::Integer).toString(); }, false,
                    [] { return std::vector<ControlCommand>(); }, "" }),
    [] (const auto& info) { return caseName (info.param.name); });

TEST_F (EventRoadTest, ClickWithoutOutputSendsNothingAndReportsNothing)
{
    Wrapped<juce::TextButton> button;
    button.layout->onClick.setText ("play();");

    // Called directly and so completed on return; no pumping is needed.
    road.buttonClicked (button.widget);

    EXPECT_EQ (runs.size(), 1u);
    EXPECT_TRUE (commands().empty());
    EXPECT_TRUE (console.empty());
}

TEST_F (EventRoadTest, ButtonOutsideALayoutComponentIsIgnored)
{
    juce::TextButton loose;
    juce::Component holder;
    // loose has a parent, but no layout component among its ancestors, so the road finds no
    // handler or address to use.
    holder.addChildComponent (loose);

    road.buttonClicked (&loose);
    // A null button must be accepted as well.
    road.buttonClicked (nullptr);

    EXPECT_TRUE (runs.empty());
    EXPECT_TRUE (console.empty());
}

//==============================================================================
// Clicks of the image button widget, which carries parameters and a value.

struct ImageClickCase
{
    const char* name;
    // The name given to the widget. The road takes parameters and value into account for "button";
    // the "knob" rows set the same things and expect them to be ignored.
    const char* typeName;
    int32_t valueType;
    const char* property; // empty: none
    // Used only when property is not empty, so 0.0 in a row without a property does not stand for
    // a delta of zero.
    double propertyValue;
    std::function<ControlValue()> widgetValue;
    int32_t expectedKind;
    // Not called when expectedKind is none.
    std::function<ControlValue()> expectedArgument;
};

class ImageButtonClickTest : public EventRoadTest, public ::testing::WithParamInterface<ImageClickCase>
{
};

TEST_P (ImageButtonClickTest, ClickTakesTheActionOfTheControlTypeAndTheButtonParameters)
{
    const auto& c = GetParam();
    Wrapped<SkinWidget<juce::TextButton>> button (c.typeName);
    button.widget->value = c.widgetValue();
    // A property set to 0 is not the same as one left out: ZeroNormalDeltaSubtracts sets 0.0 and
    // expects SubNormal, while NormalValueIsSet leaves it out and expects SetNormal. The property
    // must therefore stay unset when the row names none.
    if (juce::String (c.property).isNotEmpty())
        button.widget->getProperties().set (c.property, c.propertyValue);
    const auto address = addressOf (c.valueType);
    button.layout->bindings.clickAddress = address.toString();

    road.buttonClicked (button.widget);

    std::vector<ControlCommand> expected;
    if (c.expectedKind != none)
        expected.push_back (command (address, c.expectedKind, c.expectedArgument()));
    EXPECT_EQ (commands(), expected);
}

// A value without a type. It stands for a widget that has no value yet, and as an expected
// argument for a command that carries none.
ControlValue untyped()
{
    return {};
}

// A delta goes before the widget's value: NegativeIntegerDeltaAdds holds 9 but adds -1. An integer
// delta keeps its sign, whereas a normal delta uses the sign to choose the action and sends the
// size, so -0.25 becomes SubNormal 0.25 and 0.0 falls on the subtracting side. Without a delta the
// value is sent. An integer control without one takes the selected option, or else 0; a normal or
// string control without a fitting value gets nothing.
INSTANTIATE_TEST_SUITE_P (
    Parameters, ImageButtonClickTest,
    ::testing::Values (
        ImageClickCase { "IntegerDeltaAdds", "button", V::Integer, "controlValueDelta", 2.0, untyped, A::AddInteger,
                         [] { return V::integer (2); } },
        ImageClickCase { "NegativeIntegerDeltaAdds", "button", V::Integer, "controlValueDelta", -1.0, [] { return V::integer (9); },
                         A::AddInteger, [] { return V::integer (-1); } },
        ImageClickCase { "IntegerValueIsSet", "button", V::Integer, "", 0.0, [] { return V::integer (5); }, A::SetInteger,
                         [] { return V::integer (5); } },
        ImageClickCase { "IntegerFallsBackToTheSelectedOption", "button", V::Integer, "firstSelectedOptionId", 3.0, untyped,
                         A::SetInteger, [] { return V::integer (3); } },
        ImageClickCase { "IntegerWithoutOptionSetsZero", "button", V::Integer, "", 0.0, untyped, A::SetInteger, [] { return V::integer (0); } },
        ImageClickCase { "PositiveNormalDeltaAdds", "button", V::Normal, "normalControlValueDelta", 0.25, untyped, A::AddNormal,
                         [] { return V::normal (0.25); } },
        ImageClickCase { "NegativeNormalDeltaSubtracts", "button", V::Normal, "normalControlValueDelta", -0.25, untyped, A::SubNormal,
                         [] { return V::normal (0.25); } },
        ImageClickCase { "ZeroNormalDeltaSubtracts", "button", V::Normal, "normalControlValueDelta", 0.0, untyped, A::SubNormal,
                         [] { return V::normal (0.0); } },
        ImageClickCase { "NormalValueIsSet", "button", V::Normal, "", 0.0, [] { return V::normal (0.4); }, A::SetNormal,
                         [] { return V::normal (0.4); } },
        ImageClickCase { "NormalWithoutValueSendsNothing", "button", V::Normal, "", 0.0, untyped, none, untyped },
        ImageClickCase { "RealDeltaAdds", "button", V::Real, "realControlValueDelta", 1.5, untyped, A::AddReal, [] { return V::real (1.5); } },
        ImageClickCase { "RealValueIsSet", "button", V::Real, "", 0.0, [] { return V::real (2.5); }, A::SetReal, [] { return V::real (2.5); } },
        ImageClickCase { "StringValueIsSet", "button", V::String, "", 0.0, [] { return V::string ("verse"); }, A::SetString,
                         [] { return V::string ("verse"); } },
        ImageClickCase { "StringWithoutTextSendsNothing", "button", V::String, "", 0.0, [] { return V::integer (1); }, none, untyped },
        ImageClickCase { "LogicIsToggled", "button", V::Logic, "", 0.0, untyped, A::ToggleLogic, untyped },
        ImageClickCase { "OtherWidgetsIgnoreTheParameters", "knob", V::Normal, "normalControlValueDelta", 0.25, untyped, none, untyped },
        ImageClickCase { "OtherWidgetsIgnoreTheirValue", "knob", V::Integer, "", 0.0, [] { return V::integer (5); }, none, untyped }),
    [] (const auto& info) { return caseName (info.param.name); });

//==============================================================================
// Option buttons.

TEST_F (EventRoadTest, OptionChangeCallsBothHandlersWithTheOption)
{
    Wrapped<SkinWidget<juce::TextButton>> button ("button");
    button.layout->onValueChanged = "pick";
    button.layout->onSubmit = "picked";
    // This address needs no translation, and still nothing may be sent: unlike a click, an option
    // change sends outputs only when a translator is there.
    button.layout->bindings.clickAddress = addressOf (ControlValue::Integer).toString();

    road.buttonValueChanged (button.widget, 3);

    ASSERT_EQ (runs.size(), 2u);
    // The code ends without a semicolon, unlike the drag and editor calls. The comparison is
    // exact, so a change of that format has to be made here too.
    EXPECT_EQ (runs[0], std::make_pair (juce::String ("pick(3)"), juce::String ("buttonValueChanged")));
    EXPECT_EQ (runs[1], std::make_pair (juce::String ("picked(3)"), juce::String ("buttonValueChanged")));
    EXPECT_TRUE (commands().empty()) << "outputs wait for the translator";
}

TEST_F (EventRoadTest, OptionChangeSendsTheOptionIndexAndTheWidgetValue)
{
    useTranslator();
    translator.aliases["fam(Pads)[1].Bank"] = addressOf (ControlValue::Integer);
    Wrapped<SkinWidget<juce::TextButton>> button ("button");
    button.widget->value = ControlValue::integer (4);
    button.layout->bindings.clickAddress = "fam(Pads)[1].Bank";
    button.layout->valueChangedAddresses = { addressOf (ControlValue::Integer).toString(), addressOf (ControlValue::Logic).toString(),
                                             addressOf (ControlValue::Normal).toString() };

    road.buttonValueChanged (button.widget, 3);

    // Options count from 1 and controls from 0, so option 3 reaches the click output as 2. The
    // valueChangedAddresses take the widget's own value instead: 4 for the integer control and
    // true for the logic one, as 4 is above zero. The normal address gets nothing from an integer
    // value.
    const std::vector<ControlCommand> expected { command (addressOf (ControlValue::Integer), A::SetInteger, V::integer (2)),
                                                 command (addressOf (ControlValue::Integer), A::SetInteger, V::integer (4)),
                                                 command (addressOf (ControlValue::Logic), A::SetLogic, V::logic (true)) };
    EXPECT_EQ (commands(), expected);
}

TEST_F (EventRoadTest, NoOptionSendsNothingToTheClickOutput)
{
    useTranslator();
    Wrapped<SkinWidget<juce::TextButton>> button ("button");
    button.widget->value = ControlValue::normal (0.5);
    button.layout->bindings.clickAddress = addressOf (ControlValue::Logic).toString();
    button.layout->valueChangedAddresses = { addressOf (ControlValue::Integer).toString() };

    // 0 stands for no option and must not be sent on as index -1. The other output stays silent
    // for a different reason: the widget holds a normal value, which does not fit an integer
    // control.
    road.buttonValueChanged (button.widget, 0);

    EXPECT_TRUE (commands().empty());
}

TEST_F (EventRoadTest, FirstOptionSwitchesALogicClickOutputOff)
{
    useTranslator();
    Wrapped<SkinWidget<juce::TextButton>> button ("button");
    button.layout->bindings.clickAddress = addressOf (ControlValue::Logic).toString();

    // Option 1 becomes index 0, and 0 switches a logic control off.
    road.buttonValueChanged (button.widget, 1);

    const std::vector<ControlCommand> expected { command (addressOf (ControlValue::Logic), A::SetLogic, V::logic (false)) };
    EXPECT_EQ (commands(), expected);
}

/** A script manager whose button listener is the road, as the program's is. */
struct RoadHost final : script_host_testing::RecordingScriptHost
{
    explicit RoadHost (sorvane::WidgetEventRoad& r) : road (r) {}
    // The widget gets its listener from here during initialiseFromElement, which is why the tests
    // using this host never add the road themselves.
    juce::Button::Listener& getButtonListener() override { return road; }
    // Not owned; the road must outlive the host.
    sorvane::WidgetEventRoad& road;
};

TEST_F (EventRoadTest, ImageButtonSelectionAndClickReachTheRoadThroughTheHost)
{
    useTranslator();
    // Declared before button so that it is destroyed after it; the button was set up with a
    // pointer to this host.
    RoadHost host (road);
    Wrapped<sorvane::StylableImageButtonComponent> button;
    const auto element = juce::parseXML (R"(<button><option id="1">a</option><option id="2">b</option><option id="3">c</option></button>)");
    button.widget->initialiseFromElement ({}, "x", nullptr, &host, element.get());
    button.layout->onValueChanged = "pick";
    button.layout->bindings.clickAddress = addressOf (ControlValue::Integer).toString();

    // The change is reported before this call returns, since the results are read without pumping.
    // Option 3 goes to the handler as 3 and to the control as 2.
    button.widget->setSelectedId (3, false);

    ASSERT_EQ (runs.size(), 1u);
    EXPECT_EQ (runs[0], std::make_pair (juce::String ("pick(3)"), juce::String ("buttonValueChanged")));
    const std::vector<ControlCommand> afterSelection { command (addressOf (ControlValue::Integer), A::SetInteger, V::integer (2)) };
    EXPECT_EQ (commands(), afterSelection);

    // No click handler is set, so the click adds no script run and shows only as a second command.
    button.widget->triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    const std::vector<ControlCommand> afterClick { command (addressOf (ControlValue::Integer), A::SetInteger, V::integer (2)),
                                                   command (addressOf (ControlValue::Integer), A::SetInteger, V::integer (2)) };
    EXPECT_EQ (commands(), afterClick) << "the click sends the button's value, the selected option counted from 0";
}

TEST_F (EventRoadTest, ImageButtonDeltaParameterAddsOnClick)
{
    RoadHost host (road);
    Wrapped<sorvane::StylableImageButtonComponent> button;
    // The param element has to end up as the property that the road reads on a click, with the
    // text "-3" turned into a number and its sign kept.
    const auto element = juce::parseXML (R"(<button><param name="controlValueDelta" value="-3"/></button>)");
    button.widget->initialiseFromElement ({}, "down", nullptr, &host, element.get());
    // No translator is in use: a click output that is already canonical does not need one.
    button.layout->bindings.clickAddress = addressOf (ControlValue::Integer).toString();

    button.widget->triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    const std::vector<ControlCommand> expected { command (addressOf (ControlValue::Integer), A::AddInteger, V::integer (-3)) };
    EXPECT_EQ (commands(), expected);
}

struct IntegerCase
{
    const char* name;
    int32_t valueType;
    int value;
    // Also the value that sendIntegerToAddress must return, so a caller can tell whether the
    // control type took the number.
    bool sent;
    // Null in the rows that send nothing, so it may be called only when sent is true.
    std::function<ControlCommand()> expected;
};

class SendIntegerTest : public EventRoadTest, public ::testing::WithParamInterface<IntegerCase>
{
};

TEST_P (SendIntegerTest, LogicAndIntegerControlsTakeTheNumber)
{
    const auto& c = GetParam();
    EXPECT_EQ (road.sendIntegerToAddress (c.value, addressOf (c.valueType)), c.sent);
    std::vector<ControlCommand> expected;
    if (c.sent)
        expected.push_back (c.expected());
    EXPECT_EQ (commands(), expected);
}

// A logic control is on for numbers above zero, not for any number other than zero: 1 gives true,
// while 0 and -3 give false. Types other than logic and integer are refused.
INSTANTIATE_TEST_SUITE_P (
    Types, SendIntegerTest,
    ::testing::Values (
        IntegerCase { "LogicOn", V::Logic, 1, true, [] { return command (addressOf (V::Logic), A::SetLogic, V::logic (true)); } },
        IntegerCase { "LogicOffAtZero", V::Logic, 0, true, [] { return command (addressOf (V::Logic), A::SetLogic, V::logic (false)); } },
        IntegerCase { "LogicOffBelowZero", V::Logic, -3, true, [] { return command (addressOf (V::Logic), A::SetLogic, V::logic (false)); } },
        IntegerCase { "Integer", V::Integer, 7, true, [] { return command (addressOf (V::Integer), A::SetInteger, V::integer (7)); } },
        IntegerCase { "NormalTakesNothing", V::Normal, 1, false, nullptr },
        IntegerCase { "StringTakesNothing", V::String, 1, false, nullptr }),
    [] (const auto& info) { return caseName (info.param.name); });

//==============================================================================
// Sliders.

class SliderTest : public EventRoadTest
{
protected:
    void SetUp() override
    {
        EventRoadTest::SetUp();
        translator.aliases["fam(Pads)[1].Level"] = secondNormal;
        // With this range a position of 2.5 is a normal value of 0.25 and 5.0 is 0.5, the numbers
        // expected in the tests below.
        slider.widget->setRange (0.0, 10.0);
        slider.layout->setName ("vol");
        slider.layout->onValueChanged = "level";
        // One canonical address and one alias, so each test with outputs covers both forms.
        slider.layout->valueChangedAddresses = { addressOf (ControlValue::Normal).toString(), "fam(Pads)[1].Level" };
        slider.widget->addListener (&road);
    }

    // Both outputs carry the same number, in the order of valueChangedAddresses.
    std::vector<ControlCommand> outputsAt (double normal) const
    {
        return { command (addressOf (ControlValue::Normal), A::SetNormal, V::normal (normal)), command (secondNormal, A::SetNormal, V::normal (normal)) };
    }

    // A member of the derived fixture, so it is destroyed before the road that listens to it.
    Wrapped<juce::Slider> slider;
};

TEST_F (SliderTest, OutputsAreSentBeforeTheHandlerIsCalled)
{
    useTranslator();
    // The synchronous notification calls the road before setValue returns, so no pumping is
    // needed.
    slider.widget->setValue (2.5, juce::sendNotificationSync);

    EXPECT_EQ (commands(), outputsAt (0.25));
    // Two commands and then the script, the opposite of clicks and mouse events, where the handler
    // goes first. A handler that reads the control thus finds the new value already sent.
    ASSERT_EQ (journal.entries.size(), 3u);
    // The space before the closing bracket belongs to the generated text and is part of the exact
    // comparison.
    EXPECT_EQ (journal.entries[2], "script level(0.25, 'vol' )");
    ASSERT_EQ (runs.size(), 1u);
    EXPECT_EQ (runs[0].second, "sliderValueChanged");
}

TEST_F (SliderTest, ValueFromTheControlCentreCallsTheHandlerWithoutSendingOutputs)
{
    useTranslator();
    // Moves the slider without telling its listeners, so the direct call below is the only event.
    slider.widget->setValue (5.0, juce::dontSendNotification);

    // The second argument asks for the script and the third for the outputs. Sending a value back
    // to the control centre it came from would be an echo.
    road.sliderValueChanged (slider.widget, true, false);

    EXPECT_TRUE (commands().empty());
    EXPECT_EQ (scriptCodes(), juce::StringArray ("level(0.5, 'vol' )"));
}

TEST_F (SliderTest, NoScriptWhenNotAsked)
{
    useTranslator();
    slider.widget->setValue (5.0, juce::dontSendNotification);

    // The flags the other way round: outputs without the script.
    road.sliderValueChanged (slider.widget, false, true);

    EXPECT_EQ (commands(), outputsAt (0.5));
    EXPECT_TRUE (runs.empty());
}

TEST_F (SliderTest, WithoutATranslatorOutputsAreNotSent)
{
    // Even the canonical first address is not sent without a translator. The handler does not
    // depend on it and still runs.
    slider.widget->setValue (2.5, juce::sendNotificationSync);

    EXPECT_TRUE (commands().empty());
    EXPECT_EQ (runs.size(), 1u);
}

TEST_F (SliderTest, ComponentIdEntersTheCallAsALiteral)
{
    // Put in as it is, the apostrophe would end the literal early and leave the call unreadable
    // for the engine.
    slider.layout->setName ("it's");
    slider.widget->setValue (2.5, juce::sendNotificationSync);

    EXPECT_EQ (scriptCodes(), juce::StringArray ("level(0.25, 'it\\'s' )"));
}

TEST_F (SliderTest, NumbersAreWrittenTheSameWhateverTheLocale)
{
    // Uses a decimal comma for as long as this object lives. Number formatting that follows the
    // locale would write level(0,25, 'vol' ), which is a call with three arguments.
    const quelbrane_testing::CommaDecimalLocale commaLocale;
    slider.widget->setValue (2.5, juce::sendNotificationSync);

    EXPECT_EQ (scriptCodes(), juce::StringArray ("level(0.25, 'vol' )"));
}

TEST_F (EventRoadTest, SkinSliderReportsItsOwnNormalValue)
{
    useTranslator();
    Wrapped<SkinWidget<juce::Slider>> slider ("slider");
    slider.widget->setRange (0.0, 10.0);
    // The slider itself was never moved from 0, so the 0.7 expected below can come only from the
    // widget's own value.
    slider.widget->value = ControlValue::normal (0.7);
    slider.layout->setName ("vol");
    slider.layout->onValueChanged = "level";
    slider.layout->valueChangedAddresses = { addressOf (ControlValue::Normal).toString() };

    road.sliderValueChanged (slider.widget);

    EXPECT_EQ (commands(), std::vector<ControlCommand> { command (addressOf (ControlValue::Normal), A::SetNormal, V::normal (0.7)) });
    EXPECT_EQ (scriptCodes(), juce::StringArray ("level(0.7, 'vol' )"));
}

TEST_F (EventRoadTest, InvertedImageSliderReportsItsControlValueOncePerMove)
{
    useTranslator();
    Wrapped<sorvane::StylableImageLinearSliderComponentHorizontal> slider;
    juce::XmlElement element ("slider-horizontal");
    auto* invert = element.createNewChildElement ("param");
    invert->setAttribute ("name", "invert");
    invert->setAttribute ("value", "true");
    // No script host is passed here, so the road is added as a listener by hand further down.
    slider.widget->initialiseFromElement ({}, {}, nullptr, nullptr, &element);
    slider.layout->setName ("vol");
    slider.layout->onValueChanged = "level";
    slider.layout->valueChangedAddresses = { addressOf (ControlValue::Normal).toString() };
    slider.widget->addListener (&road);

    // As a drag moves it: through JUCE's own setter.
    static_cast<juce::Slider&> (*slider.widget).setValue (0.25, juce::sendNotificationSync);
    // This move goes through the widget's own type instead of the base class, and it too must be
    // reported once. Inverted, 0.25 becomes 0.75, while 0.5 stays 0.5, so only the first move
    // shows the inversion.
    slider.widget->setValue (0.5, juce::sendNotificationSync);

    EXPECT_EQ (commands(), (std::vector<ControlCommand> { command (addressOf (ControlValue::Normal), A::SetNormal, V::normal (0.75)),
                                                          command (addressOf (ControlValue::Normal), A::SetNormal, V::normal (0.5)) }));
    EXPECT_EQ (scriptCodes(), juce::StringArray ("level(0.75, 'vol' )", "level(0.5, 'vol' )"));
}

//==============================================================================
// Text editors.

class EditorTest : public EventRoadTest
{
protected:
    void SetUp() override
    {
        EventRoadTest::SetUp();
        // Multi-line so that texts with line ends stay whole; Return still submits.
        editor.widget->setMultiLine (true);
        // With new lines switched on, Return would insert a line end and no submit event would
        // come.
        editor.widget->setReturnKeyStartsNewLine (false);
        editor.layout->onValueChanged = "changed";
        editor.layout->onSubmit = "submit";
        editor.layout->onEscape = "cancel";
        editor.widget->addListener (&road);
    }

    // The text change is reported by a posted message, hence the pumping. It waits only until runs
    // is not empty, so it must be called before anything has run; later it would return at once. A
    // failed ASSERT leaves this helper but not the test that called it.
    void typeAndWait (const juce::String& text)
    {
        editor.widget->setText (text, true);
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! runs.empty(); }));
    }

    // Compares with the number of runs before the key press, so unlike typeAndWait it can be used
    // several times in one test.
    void pressAndWait (int keyCode)
    {
        const auto before = runs.size();
        editor.widget->keyPressed (juce::KeyPress (keyCode));
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([this, before] { return runs.size() > before; }));
    }

    Wrapped<juce::TextEditor> editor;
};

struct HostileText
{
    const char* name;
    juce::String text;
};

class EditorTextTest : public EditorTest, public ::testing::WithParamInterface<HostileText>
{
protected:
    /** The argument of a one-argument call of the function, read back as the engine would;
        nothing when the code is not exactly one such call. */
    static std::optional<juce::String> argumentOf (const juce::String& code, const juce::String& function)
    {
        // For changed('it\'s'); the prefix changed(' is 9 characters long and the ending '); is 3,
        // which leaves it\'s to be read back as it's.
        const auto prefix = function + "('";
        if (! code.startsWith (prefix) || ! code.endsWith ("');"))
            return std::nullopt;
        return readSingleQuotedLiteral (code.substring (prefix.length(), code.length() - 3));
    }
};

TEST_P (EditorTextTest, EveryEditorEventPassesTheTextAsOneLiteral)
{
    const auto& text = GetParam().text;
    typeAndWait (text);
    pressAndWait (juce::KeyPress::returnKey);
    pressAndWait (juce::KeyPress::escapeKey);

    // Typing, Return and Escape in turn give exactly one run each.
    ASSERT_EQ (runs.size(), 3u);
    EXPECT_EQ (runs[0].second, "textEditorTextChanged");
    EXPECT_EQ (runs[1].second, "textEditorReturnKeyPressed");
    EXPECT_EQ (runs[2].second, "textEditorEscapeKeyPressed");
    // Pairs the position in runs with the function expected there.
    const std::pair<int, const char*> calls[] = { { 0, "changed" }, { 1, "submit" }, { 2, "cancel" } };
    for (const auto& [index, function] : calls)
    {
        const auto& code = runs[(size_t) index].first;
        const auto argument = argumentOf (code, function);
        ASSERT_TRUE (argument.has_value()) << code;
        EXPECT_EQ (*argument, text) << code;
        // Checked on its own because reading the literal back would also accept a closing script
        // tag that was not escaped.
        EXPECT_FALSE (code.containsIgnoreCase ("</script")) << code;
    }
}

// The bytes before "b" are a literal of their own, since b would otherwise be read as another
// digit of the hex escape.
INSTANTIATE_TEST_SUITE_P (Hostile, EditorTextTest,
                          ::testing::Values (HostileText { "Apostrophe", "it's" },
                                             HostileText { "LineEnd", "two\nlines" },
                                             HostileText { "CarriageReturnAndTab", "a\r\tb" },
                                             HostileText { "CallBreakout", "');alert(1);('" },
                                             HostileText { "Backslash", "back\\slash\\" },
                                             HostileText { "DoubleQuote", "say \"hi\"" },
                                             HostileText { "ScriptEnd", "</script><script>alert(1)</script>" },
                                             HostileText { "LineSeparator", juce::String (juce::CharPointer_UTF8 ("a\xe2\x80\xa8" "b")) },
                                             HostileText { "Accents", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xc3\xbc")) }),
                          [] (const auto& info) { return caseName (info.param.name); });

TEST_F (EditorTest, SubmitThatEndsWithACallRunsAsWritten)
{
    // Ends like a finished call, so the road must run it as it stands. A bare name such as submit
    // gets the editor's text added as its argument.
    editor.layout->onSubmit = "submitAll();";
    // The false keeps this change from being reported, so the submit is the only run.
    editor.widget->setText ("ignored", false);

    pressAndWait (juce::KeyPress::returnKey);

    EXPECT_EQ (scriptCodes(), juce::StringArray ("submitAll();"));
}

TEST_F (EditorTest, ApostropheInASubmittedTextIsEscaped)
{
    editor.widget->setText ("it's", false);

    pressAndWait (juce::KeyPress::returnKey);

    EXPECT_EQ (scriptCodes(), juce::StringArray ("submit('it\\'s');"));
}

TEST_F (EditorTest, ReturnAndTextChangeSendTheTextAfterTheScriptAndEscapeSendsNothing)
{
    editor.layout->valueChangedAddresses = { addressOf (ControlValue::String).toString(), addressOf (ControlValue::Real).toString(),
                                             addressOf (ControlValue::Normal).toString() };
    // The same text serves both types: as it is for the string control and read as the number 12.5
    // for the real one. The normal control gets nothing. No translator is in use, so an editor,
    // unlike a slider, sends to canonical addresses without one.
    const std::vector<ControlCommand> outputs { command (addressOf (ControlValue::String), A::SetString, V::string ("12.5")),
                                                command (addressOf (ControlValue::Real), A::SetReal, V::real (12.5)) };

    typeAndWait ("12.5");
    EXPECT_EQ (commands(), outputs);
    EXPECT_EQ (journal.entries.front(), "script changed('12.5');");

    pressAndWait (juce::KeyPress::escapeKey);
    // Escape has run its handler by now, but the commands are still the two from typing.
    EXPECT_EQ (commands(), outputs);

    pressAndWait (juce::KeyPress::returnKey);
    // Return sends both outputs again, 2 + 2 = 4, although the text has not changed since.
    EXPECT_EQ (commands().size(), 4u);
}

TEST_F (EventRoadTest, SkinEditorSendsItsOwnValue)
{
    Wrapped<SkinWidget<juce::TextEditor>> editor ("edit");
    editor.widget->value = ControlValue::string ("from the widget");
    // Names the base class so that JUCE's own setText is called. The text shown and the widget's
    // value now differ, and the result tells which of them was sent.
    editor.widget->juce::TextEditor::setText ("typed", false);
    editor.layout->valueChangedAddresses = { addressOf (ControlValue::String).toString(), addressOf (ControlValue::Real).toString() };

    road.textEditorReturnKeyPressed (*editor.widget);

    // The real control gets nothing, because the widget's value is a string.
    EXPECT_EQ (commands(), std::vector<ControlCommand> { command (addressOf (ControlValue::String), A::SetString, V::string ("from the widget")) });
}

TEST_F (EventRoadTest, EditorInsideAWidgetSpeaksForThatWidget)
{
    Wrapped<SkinWidget<juce::Component>> picker ("colourpicker");
    picker.layout->onValueChanged = "colour";
    juce::TextEditor field;
    // field is not the widget of the layout component but a child of it, so the road has to go up
    // past its parent to find the handler.
    picker.widget->addAndMakeVisible (field);
    field.setText ("ff102030", false);

    road.textEditorTextChanged (field);
    road.textEditorReturnKeyPressed (field);

    EXPECT_EQ (scriptCodes(), juce::StringArray ("colour('ff102030');")) << "only a text change looks past the widget";
    // field is a local variable that the picker does not own, so it is taken out before either of
    // them is destroyed.
    picker.widget->removeChildComponent (&field);
}

//==============================================================================
// Without a control centre.

TEST_F (EventRoadTest, WithoutAControlCentreNothingIsSentAndScriptsStillRun)
{
    // The centre is taken away only after the fixture has set up the road, so the road has to
    // notice at the time of each event that it is gone. The root is detached before the centre is
    // released.
    centre->setRootControllable (nullptr);
    centre.reset();
    Wrapped<juce::TextButton> button;
    button.layout->onClick.setText ("play();");
    button.layout->bindings.clickAddress = addressOf (ControlValue::Trigger).toString();
    button.layout->bindings.leftButtonDownAddress = addressOf (ControlValue::Logic).toString();

    road.buttonClicked (button.widget);
    road.layoutComponentLMouseDown (*button.layout);

    // The result must be false although an integer control would take the number, since there was
    // nobody to send it to.
    EXPECT_FALSE (road.sendIntegerToAddress (1, addressOf (ControlValue::Integer)));
    EXPECT_TRUE (commands().empty());
    // The mouse-down had an output but no handler, so the click's script is the only one.
    EXPECT_EQ (scriptCodes(), juce::StringArray ("play();"));
    // The addresses are valid, so the missing centre is not reported as an address problem.
    EXPECT_TRUE (console.empty());
}
} // namespace
} // namespace event_road_testing
