/*
 * Turns the events of skin widgets into script calls and control actions. A callback finds the
 * layout component that holds the widget, hands that component's handler text to the script runner
 * through runHandler, and drives the controls named in its output texts. For most outputs
 * getValueType decides which action fits the control, and every action leaves through send, which
 * refuses invalid addresses. Mouse and drag outputs are read as canonical addresses only, while
 * click, value and editor outputs go through resolveAddress and may be aliases. The alias
 * translator is set after construction; until then option changes and sliders send no outputs,
 * though their handlers still run.
 */
#include "skin/scripting/WidgetEventRoad.h"

#include "control/aliases/AliasTranslator.h"
#include "control/centre/ControlCenter.h"
#include "control/modifiers/Modifiers.h"
#include "control/values/ControlAction.h"
#include "control/values/ControlCommand.h"
#include "foundation/text/NumberText.h"
#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/ScriptText.h"

#include <charconv>
#include <cmath>

namespace sorvane
{
namespace
{
using control::ControlAction;
using control::ControlAddress;
using control::ControlValue;

// Answers null both for a null pointer and for a component of another type, so callers need one
// test only.
LayoutComponent* asLayoutComponent (juce::Component* component)
{
    return dynamic_cast<LayoutComponent*> (component);
}

// Looks at the direct parent alone. A widget nested deeper gets null here, and the callbacks then
// ignore its event unless they climb a level themselves, as textEditorTextChanged does.
LayoutComponent* layoutParentOf (const juce::Component* widget)
{
    return widget != nullptr ? asLayoutComponent (widget->getParentComponent()) : nullptr;
}

/** The canonical reading alone: mouse outputs were rebound to canonical texts by the
    skin engine once their aliases were known. */
ControlAddress canonicalAddress (const juce::String& text)
{
    // The success flag of fromString is not passed on. Callers judge the result by isValid, or
    // leave that test to send.
    ControlAddress address;
    address.fromString (text);
    return address;
}

/** The output list of a drag or a value change, in order, without blank entries. */
juce::StringArray addressList (const juce::String& semicolonSeparated)
{
    // Blank entries do not hold their place: "a; ;b" gives a and b, so b is the second output.
    // Position matters to the drag, which picks the axis by index.
    auto texts = juce::StringArray::fromTokens (semicolonSeparated, ";", "");
    texts.trim();
    texts.removeEmptyStrings();
    return texts;
}

/** The image button widget's parameters and option selection are only meaningful for
    that widget: a plain button that happens to carry such properties ignores them. */
bool isImageButton (const juce::Button& button)
{
    // sendImageButtonClick relies on this test: it uses the same cast without checking it for
    // null.
    auto* behaviour = dynamic_cast<const ComponentAdditionalBehaviour*> (&button);
    return behaviour != nullptr && behaviour->getTypeName() == "button";
}

/** The value the widget shows for its own control; untyped for widgets without the skin
    behaviour. */
ControlValue ownControlValue (const juce::Component& widget, LayoutComponent& component)
{
    // The default-constructed address asks for the widget's own value instead of that of a named
    // control. The widget's behaviour is asked first, and the layout component answers only for
    // widgets that have none.
    if (auto* behaviour = dynamic_cast<const ComponentAdditionalBehaviour*> (&widget))
        return behaviour->getControlValue (ControlAddress());
    return component.getControlValue (ControlAddress());
}

/** A skin slider reports a normal control value; a slider without the skin behaviour
    reports none, and its position along its range stands in for it. */
double sliderNormalValue (juce::Slider& slider, const ControlValue& value)
{
    if (value.isNormal())
        return value.getNormal();
    // An empty or reversed range has no proportion to compute, so it reads as 0 before the
    // division is reached.
    if (slider.getMaximum() <= slider.getMinimum())
        return 0.0;
    // The proportion follows the slider's skew. On a linear slider from 0 to 10, the value 2.5
    // gives 0.25.
    return slider.valueToProportionOfLength (slider.getValue());
}

/** The editor's control value as the output control takes it. A skin editor reports a
    typed value; a plain editor reports none, and its text stands in for it. */
ControlValue editorOutputValue (int32_t valueType, const ControlValue& value, const juce::TextEditor& editor)
{
    // The output control's type decides, not the editor's. A typed value of the wrong kind is not
    // converted: a string value for a Real control falls through to the empty result, and
    // sendEditorOutputs then sends nothing.
    if (valueType == ControlValue::String)
    {
        if (value.isString())
            return value;
        if (value.isNone())
            return ControlValue::string (editor.getText());
    }
    else if (valueType == ControlValue::Real)
    {
        if (value.isReal())
            return value;
        // The text is trimmed first, so " 2.5 " gives 2.5. Text that is no number yields no value,
        // which leaves the control as it was while the user is still typing.
        if (value.isNone())
            if (auto number = trelm::numbertext::readDouble (editor.getText().trim()))
                return ControlValue::real (*number);
    }
    return {};
}
} // namespace

// Keys into a button's property set. sendImageButtonClick tests the delta keys by presence, so a
// stored delta of 0 still counts and keeps the button's own value from being sent.
const juce::Identifier WidgetEventRoad::controlValueDeltaProperty ("controlValueDelta");
const juce::Identifier WidgetEventRoad::normalControlValueDeltaProperty ("normalControlValueDelta");
const juce::Identifier WidgetEventRoad::realControlValueDeltaProperty ("realControlValueDelta");
const juce::Identifier WidgetEventRoad::firstSelectedOptionIdProperty ("firstSelectedOptionId");

WidgetEventRoad::WidgetEventRoad (ScriptRunner runner, ConsoleWriter consoleWriter)
    : runScript (std::move (runner)), console (std::move (consoleWriter))
{
    // Null selects the live mouse position, so mousePosition is callable from the start and the
    // drag can use it without a test.
    setMousePositionSource (nullptr);
}

WidgetEventRoad::~WidgetEventRoad() = default;

void WidgetEventRoad::setMousePositionSource (MousePositionSource source)
{
    // An empty function must never be stored, because layoutComponentMouseDrag calls the source
    // unconditionally.
    if (source == nullptr)
        source = [] (const juce::Component& component) { return component.getMouseXYRelative().toFloat(); };
    mousePosition = std::move (source);
}

// Tries the canonical reading first, so a text that reads as an address is never looked up as an
// alias. Without a translator the alias step is skipped.
ControlAddress WidgetEventRoad::resolveAddress (const juce::String& text) const
{
    ControlAddress address;
    if (address.fromString (text))
        return address;
    // The reset drops whatever a failed lookup may have written into the address, so callers can
    // rely on isValid.
    if (aliasTranslator != nullptr && ! aliasTranslator->textToAddress (text, address))
        address = ControlAddress();
    return address;
}

// The control's type picks the action. Sending 2 sets an Integer control to 2 and a Logic control
// to true; sending 0 sets them to 0 and false. The answer is that of send, so false can also mean
// that the control centre did not perform the action.
bool WidgetEventRoad::sendIntegerToAddress (int value, const ControlAddress& address)
{
    switch (getValueType (address))
    {
        case ControlValue::Logic: return send (address, ControlAction (ControlAction::SetLogic, ControlValue::logic (value > 0)));
        case ControlValue::Integer: return send (address, ControlAction (ControlAction::SetInteger, ControlValue::integer (value)));
        default: return false;
    }
}

// The vertical axis is flipped because component coordinates grow downwards. In a component of 200
// by 100, the point (50, 25) gives x 0.25 and y 0.75. A drag that leaves the component goes past
// the range: x at -20 gives -0.1.
juce::Point<double> WidgetEventRoad::dragFraction (juce::Point<float> position, int width, int height) noexcept
{
    // A component with no extent has no fraction to give; its drag reads as the top left.
    const double x = width > 0 ? (double) position.x / (double) width : 0.0;
    const double y = height > 0 ? 1.0 - (double) position.y / (double) height : 1.0;
    return { x, y };
}

juce::String WidgetEventRoad::scriptNumber (double value)
{
    // The qualification reaches the free function of the same name. Unqualified, the call would
    // find this member and recurse without end.
    return sorvane::scriptNumber (value);
}

//==============================================================================
void WidgetEventRoad::runHandler (const juce::String& code, const juce::String& eventName)
{
    // Every script text passes through here, so callers need not test for an empty handler or a
    // missing runner.
    if (code.isNotEmpty() && runScript != nullptr)
        runScript (code, eventName);
}

// Without a control centre, or for an invalid address, the answer is NoType, which the type
// switches treat like any type they do not handle. Asking never creates the centre.
int32_t WidgetEventRoad::getValueType (const ControlAddress& address) const
{
    auto* centre = control::ControlCenter::getInstanceWithoutCreating();
    return centre != nullptr && address.isValid() ? centre->getControlValueType (address) : ControlValue::NoType;
}

// The single exit to the control centre. It tests the address again, so callers may pass an
// unresolved one, as the drag and slider loops do. The action goes out with default-constructed
// modifiers.
bool WidgetEventRoad::send (const ControlAddress& address, const ControlAction& action)
{
    auto* centre = control::ControlCenter::getInstanceWithoutCreating();
    if (centre == nullptr || ! address.isValid())
        return false;
    const control::Modifiers modifiers;
    return centre->performAction (control::ControlCommand (address, action), modifiers);
}

//==============================================================================
void WidgetEventRoad::mouseEvent (const juce::String& handler, const juce::String& output, MouseOutput kind, const char* eventName)
{
    runHandler (handler, eventName);
    sendMouseOutput (output, kind);
}

void WidgetEventRoad::sendMouseOutput (const juce::String& output, MouseOutput kind)
{
    if (output.isEmpty())
        return;
    const auto address = canonicalAddress (output);
    if (! address.isValid())
        return;

    // Enter and exit outputs get true without a look at the control's type. Leaving does not send
    // false, since it has an address of its own to signal on.
    if (kind == MouseOutput::presence)
    {
        send (address, ControlAction (ControlAction::SetLogic, ControlValue::logic (true)));
        return;
    }

    // A Logic control follows the button: press and double click send true, release sends false,
    // so one control named by both the down and up outputs is on while the button is held. A
    // Trigger fires on all three kinds. An Integer reacts to the double click alone, which resets
    // it.
    switch (getValueType (address))
    {
        case ControlValue::Logic:
            send (address, ControlAction (ControlAction::SetLogic, ControlValue::logic (kind != MouseOutput::release)));
            break;
        case ControlValue::Trigger: send (address, ControlAction (ControlAction::Trigger)); break;
        case ControlValue::Integer:
            if (kind == MouseOutput::doubleClick)
                send (address, ControlAction (ControlAction::Reset));
            break;
        default: break;
    }
}

// This callback and the others up to the drag only choose the handler, the output text and the
// kind of event; mouseEvent does the rest. The kind matters to the output alone, the event name to
// the script run alone.
void WidgetEventRoad::layoutComponentLMouseUp (LayoutComponent& c)
{
    mouseEvent (c.onLMouseUp.getText(), c.bindings.leftButtonUpAddress, MouseOutput::release, "LMouseUp");
}

void WidgetEventRoad::layoutComponentLMouseDown (LayoutComponent& c)
{
    mouseEvent (c.onLMouseDown, c.bindings.leftButtonDownAddress, MouseOutput::press, "LMouseDown");
}

void WidgetEventRoad::layoutComponentRMouseUp (LayoutComponent& c)
{
    mouseEvent (c.onRMouseUp.getText(), c.bindings.rightButtonUpAddress, MouseOutput::release, "RMouseUp");
}

void WidgetEventRoad::layoutComponentRMouseDown (LayoutComponent& c)
{
    mouseEvent (c.onRMouseDown, c.bindings.rightButtonDownAddress, MouseOutput::press, "RMouseDown");
}

void WidgetEventRoad::layoutComponentMouseEnter (LayoutComponent& c)
{
    mouseEvent (c.onMouseEnter, c.mouseEnterAddress, MouseOutput::presence, "MouseEnter");
}

void WidgetEventRoad::layoutComponentMouseExit (LayoutComponent& c)
{
    mouseEvent (c.onMouseExit, c.mouseExitAddress, MouseOutput::presence, "MouseExit");
}

// The double-click kind is what lets sendMouseOutput reset an Integer control, which plain presses
// leave alone.
void WidgetEventRoad::layoutComponentMouseDoubleClick (LayoutComponent& c)
{
    mouseEvent (c.onDblClick, c.bindings.doubleClickAddress, MouseOutput::doubleClick, "MouseDoubleClick");
}

void WidgetEventRoad::layoutComponentItemDragEnter (LayoutComponent& c)
{
    mouseEvent (c.onItemDragEnter, c.itemDragEnterAddress, MouseOutput::presence, "ItemDragEnter");
}

void WidgetEventRoad::layoutComponentItemDragExit (LayoutComponent& c)
{
    mouseEvent (c.onItemDragExit, c.itemDragExitAddress, MouseOutput::presence, "ItemDragExit");
}

// Reads the position from mousePosition at the time of the call and gives the same fraction to the
// script and to the outputs.
void WidgetEventRoad::layoutComponentMouseDrag (LayoutComponent& c)
{
    const auto fraction = dragFraction (mousePosition (c), c.getWidth(), c.getHeight());

    // The handler is a bare function name here, as the arguments are appended: a handler named
    // moved becomes "moved(0.25, 0.75);".
    if (c.onMouseDrag.isNotEmpty())
        runHandler (c.onMouseDrag + "(" + scriptNumber (fraction.x) + ", " + scriptNumber (fraction.y) + ");", "MouseDrag");

    const auto outputs = addressList (c.mouseDragAddress);
    // The first output takes the horizontal fraction and every later one the vertical, so a third
    // entry gets the same value as the second.
    for (int i = 0; i < outputs.size(); ++i)
        send (canonicalAddress (outputs[i]), ControlAction (ControlAction::SetNormal, ControlValue::normal (i == 0 ? fraction.x : fraction.y)));
}

//==============================================================================
void WidgetEventRoad::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // A pure move does not run the handler, as its text is meant for size changes.
    if (! wasResized)
        return;
    if (auto* layout = asLayoutComponent (&component))
        runHandler (layout->onResized, "componentMovedOrResized");
}

void WidgetEventRoad::componentVisibilityChanged (juce::Component& component)
{
    // The handler text runs as it stands for showing and hiding alike, without being told which
    // one happened.
    if (auto* layout = asLayoutComponent (&component))
        runHandler (layout->onVisibilityChanged, "componentVisibilityChanged");
}

//==============================================================================
void WidgetEventRoad::buttonClicked (juce::Button* button)
{
    // Also covers a null button, so the dereference further down is reached only with a real one.
    auto* component = layoutParentOf (button);
    if (component == nullptr)
        return;

    runHandler (component->onClick.getText(), "clicked");
    sendClickOutput (*button, component->bindings.clickAddress);
}

void WidgetEventRoad::sendClickOutput (juce::Button& button, const juce::String& output)
{
    // No output text is normal and stays silent; only a text that fails to resolve is reported to
    // the console.
    if (output.isEmpty())
        return;

    const auto address = resolveAddress (output);
    if (! address.isValid())
    {
        if (console != nullptr)
            console ("buttonClicked, invalid address=" + output, 3);
        return;
    }

    // Controls in the Application space are triggered without a look at their value type.
    if (address.getSpace() == ControlAddress::Application)
    {
        send (address, ControlAction (ControlAction::Trigger));
        return;
    }

    switch (const auto valueType = getValueType (address))
    {
        case ControlValue::Trigger: send (address, ControlAction (ControlAction::Trigger)); break;
        case ControlValue::Logic: send (address, ControlAction (ControlAction::ToggleLogic)); break;
        // Values other than Trigger and Logic need a parameter or a value to send, which only the
        // image button supplies. A plain button bound to an Integer control therefore does
        // nothing.
        default:
            if (isImageButton (button))
                sendImageButtonClick (button, address, valueType);
            break;
    }
}

// Must be called only after isImageButton has accepted the button. The source of the value goes by
// priority: a stored delta first, then the button's own value if its type matches the control's.
// Only the Integer case has a further fallback.
void WidgetEventRoad::sendImageButtonClick (juce::Button& button, const ControlAddress& address, int32_t valueType)
{
    const auto& parameters = button.getProperties();
    auto* behaviour = dynamic_cast<ComponentAdditionalBehaviour*> (&button);
    const auto value = behaviour->getControlValue (ControlAddress());

    switch (valueType)
    {
        case ControlValue::Integer:
            if (parameters.contains (controlValueDeltaProperty))
                send (address, ControlAction (ControlAction::AddInteger, ControlValue::integer ((int) parameters[controlValueDeltaProperty])));
            else if (value.isInteger())
                send (address, ControlAction (ControlAction::SetInteger, value));
            else
                send (address, ControlAction (ControlAction::SetInteger,
                                              ControlValue::integer ((int) parameters.getWithDefault (firstSelectedOptionIdProperty, 0))));
            break;

        case ControlValue::Normal:
            if (parameters.contains (normalControlValueDeltaProperty))
            {
                const double delta = parameters[normalControlValueDeltaProperty];
                // The sign goes into the choice of action and the size into the value: a delta of
                // -0.1 becomes SubNormal with 0.1. A delta of 0 takes the SubNormal branch with 0.
                send (address, ControlAction (delta > 0.0 ? ControlAction::AddNormal : ControlAction::SubNormal,
                                              ControlValue::normal (std::abs (delta))));
            }
            else if (value.isNormal())
                send (address, ControlAction (ControlAction::SetNormal, value));
            break;

        case ControlValue::Real:
            if (parameters.contains (realControlValueDeltaProperty))
                send (address, ControlAction (ControlAction::AddReal, ControlValue::real ((double) parameters[realControlValueDeltaProperty])));
            else if (value.isReal())
                send (address, ControlAction (ControlAction::SetReal, value));
            break;

        case ControlValue::String:
            if (value.isString())
                send (address, ControlAction (ControlAction::SetString, value));
            break;

        default: break;
    }
}

// Calls both handlers with the option id, then drives two kinds of output: the click output from
// the id, and the value-changed outputs from the button's own control value.
void WidgetEventRoad::buttonValueChanged (juce::Button* button, int firstSelectedOptionId)
{
    auto* component = layoutParentOf (button);
    if (component == nullptr)
        return;

    const auto n = juce::String (firstSelectedOptionId);
    // Both handlers are function names, called as "picked(3)". They also run for id 0, so a script
    // hears when the selection is cleared.
    for (auto* handler : { &component->onValueChanged, &component->onSubmit })
        if (handler->isNotEmpty())
            runHandler (*handler + "(" + n + ")", "buttonValueChanged");

    // Option outputs name their controls by alias: without the translator they name nothing yet.
    if (aliasTranslator == nullptr)
        return;

    // Option ids count from 1 because 0 means none, while the control counts from 0: id 3 sends 2,
    // and id 0 sends nothing.
    if (firstSelectedOptionId != 0 && component->bindings.clickAddress.isNotEmpty())
        sendIntegerToAddress (firstSelectedOptionId - 1, resolveAddress (component->bindings.clickAddress));

    // This value is already the control's own number, so it goes out without the shift by one.
    const auto value = ownControlValue (*button, *component);
    if (! value.isInteger())
        return;
    for (auto& output : component->valueChangedAddresses)
        sendIntegerToAddress (value.getInteger(), resolveAddress (output));
}

void WidgetEventRoad::buttonValueChanged (StylableImageButtonComponent& button)
{
    buttonValueChanged (&button, button.getFirstSelectedId());
}

//==============================================================================
void WidgetEventRoad::sliderValueChanged (juce::Slider* slider)
{
    // Goes through the virtual overload, so a subclass that overrides it also receives ordinary
    // slider moves.
    sliderValueChanged (slider, true, true);
}

void WidgetEventRoad::sliderValueChanged (juce::Slider* slider, bool runScriptNow, bool sendControls)
{
    auto* component = layoutParentOf (slider);
    if (component == nullptr)
        return;

    // Computed once, before anything is sent, so the outputs and the handler get the same number.
    const double value = sliderNormalValue (*slider, ownControlValue (*slider, *component));

    // Outputs first: a handler that reads the control then sees the new value.
    if (sendControls && ! component->valueChangedAddresses.isEmpty() && aliasTranslator != nullptr)
        for (auto& output : component->valueChangedAddresses)
            send (resolveAddress (output), ControlAction (ControlAction::SetNormal, ControlValue::normal (value)));

    // The component id is the second argument, which lets one function serve several sliders:
    // "changed(0.25, 'gain' )". Escaping keeps a quote in the id from ending the literal early.
    if (runScriptNow && component->onValueChanged.isNotEmpty())
        runHandler (component->onValueChanged + "(" + scriptNumber (value) + ", '" + escapeScriptText (component->id.getText()) + "' )",
                    "sliderValueChanged");
}

//==============================================================================
void WidgetEventRoad::runEditorHandler (juce::TextEditor& editor, const juce::String& handler, const char* eventName, bool runWhenCall)
{
    if (handler.isEmpty())
        return;
    if (runWhenCall && handler.endsWith ("();"))
        runHandler (handler, eventName);
    else
        runHandler (handler + buildScriptCall (editor.getText()), eventName);
}

void WidgetEventRoad::sendEditorOutputs (LayoutComponent& component, juce::TextEditor& editor)
{
    if (component.valueChangedAddresses.isEmpty())
        return;
    // The value is read once, but each output is matched against its own control's type, so one
    // editor can feed a String and a Real control together. An unresolved output has NoType,
    // yields no value and is passed over.
    const auto value = component.getControlValue (ControlAddress());
    for (auto& output : component.valueChangedAddresses)
    {
        const auto address = resolveAddress (output);
        const auto valueType = getValueType (address);
        const auto outgoing = editorOutputValue (valueType, value, editor);
        if (outgoing.isString())
            send (address, ControlAction (ControlAction::SetString, outgoing));
        else if (outgoing.isReal())
            send (address, ControlAction (ControlAction::SetReal, outgoing));
    }
}

void WidgetEventRoad::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    auto* component = layoutParentOf (&editor);
    if (component == nullptr)
        return;
    runEditorHandler (editor, component->onSubmit, "textEditorReturnKeyPressed", true);
    sendEditorOutputs (*component, editor);
}

// Escape runs the handler only and sends no outputs, so the controls keep their values.
void WidgetEventRoad::textEditorEscapeKeyPressed (juce::TextEditor& editor)
{
    if (auto* component = layoutParentOf (&editor))
        runEditorHandler (editor, component->onEscape, "textEditorEscapeKeyPressed", true);
}

void WidgetEventRoad::textEditorTextChanged (juce::TextEditor& editor)
{
    // An editor inside a widget (a colour picker's text field) speaks for that widget.
    auto* component = layoutParentOf (&editor);
    if (component == nullptr)
        if (auto* parent = editor.getParentComponent(); dynamic_cast<ComponentAdditionalBehaviour*> (parent) != nullptr)
            component = layoutParentOf (parent);
    if (component == nullptr)
        return;

    // The false flag makes this handler always a function name that receives the current text.
    runEditorHandler (editor, component->onValueChanged, "textEditorTextChanged", false);
    sendEditorOutputs (*component, editor);
}
} // namespace sorvane
