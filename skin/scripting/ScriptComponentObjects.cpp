/*
 * Gives skin scripts objects that stand for components of the page without holding pointers to
 * them. The object from getComponent() carries a serial and the one from getComponents() carries
 * id text; each access looks the component up again, so a deleted one is simply not found. A
 * single table pairs each property name with a reader and a writer, and the script accessors find
 * their entry by its index. Reads wait for the message thread's answer, while writes are converted
 * on the script thread and posted without waiting. setPropertyFromText() runs the same writers for
 * program code on the message thread.
 */
#include "skin/scripting/ScriptComponentObjects.h"

#include "control/addresses/ControlAddress.h"
#include "control/values/ControlValue.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutManager.h"
#include "skin/scripting/GuiActionManager.h"

#include <v8.h>

#include <limits>
#include <memory>

namespace sorvane
{
namespace component_objects
{
namespace
{
/** Scrolling by an "animate" property takes this long. */
constexpr int animatedScrollMs = 300;

GuiActionManager* scriptManager()
{
    // Fetched anew at each use and possibly null; callers then give no answer or do nothing.
    return GuiActionManager::getInstanceWithoutCreating();
}

LayoutManager* layoutOfScripts()
{
    // Serves getComponent() and getComponents() as a check that scripts have a layout at all; the
    // lookups themselves ask LayoutManager for its instance.
    auto* m = scriptManager();
    return m != nullptr ? m->getLayoutManager() : nullptr;
}

/** Runs `read` where the component's state may be read, and waits for its answer: on the
    message thread (bounded), or here while the message thread is parked waiting for this
    script, when it changes nothing. Undefined when it cannot be asked. */
juce::var askMessageThread (std::function<juce::var()> read, const char* what)
{
    auto* m = scriptManager();
    if (m == nullptr)
        return {};
    // Both cases must read in place: a message thread waiting for its own queue, or parked until
    // this script ends, would never get to run a posted call.
    if (juce::MessageManager::existsAndIsCurrentThread() || m->isMessageThreadWaiting())
        return read();
    // Shared with the posted call: if the wait gives up first, a call that runs late still writes
    // to memory that exists.
    auto answer = std::make_shared<juce::var>();
    // On failure the answer is void, which toScript() turns into undefined.
    if (! m->invokeOnMessageThread ([answer, read] { *answer = read(); }, what))
        return {};
    return *answer;
}

/** Runs `change` on the message thread: at once there, else posted behind every change
    scripts posted before. */
void changeOnMessageThread (std::function<void()> change)
{
    // When posted, the change runs after the caller has returned, so it must own all it uses:
    // callers capture values, not references or engine handles.
    if (juce::MessageManager::existsAndIsCurrentThread())
        change();
    else
        juce::MessageManager::callAsync (std::move (change));
}

//==============================================================================
/** An assigned script value, converted on the script thread, where the engine is. */
struct Assigned
{
    // Selects the source for positionOf() and intOf(): they parse `text` when this is set and take
    // `int32` otherwise.
    bool isString = false;
    bool isUndefined = false;
    juce::String text;
    int32_t int32 = 0;
    // The wide form, read by the "value" property, which narrows it with toInt32().
    int64_t integer = 0;
    bool boolean = false;
};

// Needs the engine, so it runs before a write is posted. The result holds plain values only and
// may move to another thread.
Assigned convert (v8::Isolate& isolate, v8::Local<v8::Value> value)
{
    Assigned assigned;
    assigned.isString = value->IsString();
    assigned.isUndefined = value->IsUndefined();
    assigned.text = script_text::toText (isolate, value);
    assigned.boolean = value->BooleanValue (&isolate);
    // Numbers of objects run their valueOf, which may throw: the exception ends here.
    const v8::TryCatch guard (&isolate);
    auto context = isolate.GetCurrentContext();
    // Wraps as script integers do: 4294967301, which is 2^32 + 5, gives 5 here, while `integer`
    // below keeps the full number.
    assigned.int32 = value->Int32Value (context).FromMaybe (0);
    // The fraction is cut towards zero, so 2.9 gives 2 and -2.9 gives -2. A conversion that throws
    // counts as 0.
    const double number = std::trunc (value->NumberValue (context).FromMaybe (0.0));
    // Casting a NaN or a double outside the 64-bit range is undefined behaviour, so NaN becomes 0
    // and the rest is limited first. The limit of 9.2e18 lies just inside 2^63, about 9.223e18.
    assigned.integer = std::isnan (number) ? 0
                                           : static_cast<int64_t> (juce::jlimit (-9.2e18, 9.2e18, number));
    return assigned;
}

/** A value program code gives as text: a whole number stands for the number, anything
    else for the text, as a script would have assigned them. */
Assigned fromText (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto digits = trimmed.startsWithChar ('-') ? trimmed.substring (1) : trimmed;
    // " -12 " counts as a whole number, while "12px", "1.5" and a lone "-" stay text.
    const bool whole = digits.isNotEmpty() && digits.containsOnly ("0123456789");
    // `isUndefined` stays false, so a text from program code cannot unset a position the way a
    // script's undefined can.
    Assigned assigned;
    assigned.isString = ! whole;
    // The text is kept as given, with its outer spaces, also when it is a number; the text and
    // colour properties use it.
    assigned.text = text;
    if (whole)
    {
        // Longer than any 64-bit number: the nearest end of the range.
        assigned.integer = digits.length() <= 18 ? trimmed.getLargeIntValue()
                                                 : (trimmed.startsWithChar ('-') ? std::numeric_limits<int64_t>::min()
                                                                                 : std::numeric_limits<int64_t>::max());
        // Limited rather than cut to its low bits: "5000000000" gives 2147483647.
        assigned.int32 = (int32_t) juce::jlimit<int64_t> (std::numeric_limits<int32_t>::min(),
                                                          std::numeric_limits<int32_t>::max(), assigned.integer);
    }
    // "TRUE" and "-1" give true; "0", "yes" and an empty text give false.
    assigned.boolean = trimmed.equalsIgnoreCase ("true") || (whole && assigned.integer != 0);
    return assigned;
}

/** A text as a layout position; anything else as a whole number of pixels. */
LayoutPosition positionOf (const Assigned& v)
{
    LayoutPosition position;
    if (v.isString)
    {
        // The text may carry its own kind of position, so `kind` is left to the parser here and
        // set by hand only for numbers.
        position.setFromText (v.text);
    }
    else
    {
        position.kind = LayoutPosition::pixels;
        position.setValue (v.int32);
    }
    // Set in both branches, whatever the parser made of the text, so the assigned position counts
    // as given.
    position.isSet = true;
    return position;
}

/** positionOf, but undefined leaves the property not set. */
LayoutPosition unsettablePositionOf (const Assigned& v)
{
    // Used for the minimum and maximum properties and for y. The x, width and height properties go
    // through positionOf() directly, where undefined converts to 0 pixels.
    if (v.isUndefined)
        return LayoutPosition();
    return positionOf (v);
}

LayoutInt intOf (const Assigned& v)
{
    LayoutInt value;
    // A number arrives without its fraction: 2.7 has already become 2 in `int32`.
    if (v.isString)
        value.setFromText (v.text);
    else
        value.setValue (v.int32);
    value.isSet = true;
    return value;
}

LayoutColor colourOf (const Assigned& v)
{
    LayoutColor colour;
    // Colours are read from the text form whatever the type of the value was, so a number is
    // parsed as its digits.
    colour.setFromText (v.text);
    colour.isSet = true;
    return colour;
}

LayoutString textOf (const Assigned& v)
{
    LayoutString text;
    text.setValue (v.text);
    return text;
}

int32_t toInt32 (int64_t value)
{
    // Saturates instead of wrapping: 3000000000 becomes 2147483647, not -1294967296.
    return (int32_t) juce::jlimit<int64_t> (std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), value);
}

/** The x (or y) of a point given in the component's window, in the coordinates of the
    component's parent, where its x and y are. */
int windowToParent (LayoutComponent& c, int value, bool horizontal)
{
    auto* window = c.getTopLevelComponent();
    auto* parent = c.getParentComponent();
    // Without a parent, or when the component is itself the window, there is nothing to convert
    // and the value is returned as it came.
    if (window == nullptr || parent == nullptr || window == &c)
        return value;
    // Only the wanted coordinate is filled in and the other is 0. For a parent 40 pixels from the
    // window's left edge, a window x of 100 becomes 60.
    const auto point = parent->getLocalPoint (window, juce::Point<int> (horizontal ? value : 0, horizontal ? 0 : value));
    return horizontal ? point.x : point.y;
}

LayoutPosition pixels (int value)
{
    LayoutPosition position;
    position.kind = LayoutPosition::pixels;
    position.setValue (value);
    return position;
}

void setVisible (LayoutComponent& c, bool visible, bool animate)
{
    // Visibility is changed through the layout manager, which also takes the animate flag; without
    // a manager the call does nothing.
    if (auto* layout = LayoutManager::getInstanceWithoutCreating())
        layout->setVisible (&c, visible, animate);
}

void setDropHighlightClass (LayoutComponent& c, const juce::String& classText)
{
    if (auto* layout = LayoutManager::getInstanceWithoutCreating())
        layout->setDropHighlightClass (&c, classText);
}

//==============================================================================
using Read = juce::var (*) (LayoutComponent&);
using Write = void (*) (LayoutComponent&, const Assigned&);

// One scriptable property. Its functions are plain pointers made from lambdas without captures, so
// they can be copied into a posted call and need no owner.
struct Property
{
    // Matched exactly, including case. Names must be unique, because setPropertyFromText() stops
    // at the first match.
    const char* name;
    // Must not change the component: askMessageThread() may run it on the script thread while the
    // message thread is parked.
    Read read;
    // Runs on the message thread through either way in, and gets a value already free of the
    // engine. Pairs such as "x" and "animatedX" share what they read and differ in the flag their
    // writers pass.
    Write write;
};

// clang-format off
const Property properties[] = {
    { "text", [] (LayoutComponent& c) -> juce::var { return c.getText(); },
              [] (LayoutComponent& c, const Assigned& v) { c.setText (v.text); } },
    { "tooltip", [] (LayoutComponent& c) -> juce::var { return c.getTooltip(); },
                 [] (LayoutComponent& c, const Assigned& v) { c.setTooltip (v.text); } },
    { "visible", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.visible.getValue(); },
                 [] (LayoutComponent& c, const Assigned& v) { setVisible (c, v.boolean, false); } },
    { "animateVisible", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.visible.getValue(); },
                        [] (LayoutComponent& c, const Assigned& v) { setVisible (c, v.boolean, true); } },
    // isEnabled is false under a disabled parent too.
    { "enabled", [] (LayoutComponent& c) -> juce::var { return c.isEnabled(); },
                 [] (LayoutComponent& c, const Assigned& v) { c.setEnabled (v.boolean); } },
    { "isOnDesktop", [] (LayoutComponent& c) -> juce::var { return c.displayedStyle.isOnDesktop.getValue(); },
                     [] (LayoutComponent& c, const Assigned& v) { c.setOnDesktop (v.int32, false); } },
    { "desktopFlags", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.desktopFlags.getValue(); },
                      [] (LayoutComponent& c, const Assigned& v) { LayoutInt flags; flags.setValue (v.int32); c.setDesktopFlags (flags); } },
    { "active", [] (LayoutComponent& c) -> juce::var { const auto value = c.getControlValue ({}); return value.isLogic() && value.getLogic(); },
                [] (LayoutComponent& c, const Assigned& v) { c.dispatchControlValue ({}, control::ControlValue::logic (v.boolean)); } },
    { "value", [] (LayoutComponent& c) -> juce::var { const auto value = c.getControlValue ({}); return value.isInteger() ? value.getInteger() : 0; },
               [] (LayoutComponent& c, const Assigned& v) { c.dispatchControlValue ({}, control::ControlValue::integer (toInt32 (v.integer))); } },

    { "x", [] (LayoutComponent& c) -> juce::var { return c.displayedStyle.xPosition.getValue(); },
           [] (LayoutComponent& c, const Assigned& v) { c.setX (positionOf (v), true); } },
    { "animatedX", [] (LayoutComponent& c) -> juce::var { return c.displayedStyle.xPosition.getValue(); },
                   [] (LayoutComponent& c, const Assigned& v) { c.setX (positionOf (v), false); } },
    { "minX", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.minX.getValue(); },
              [] (LayoutComponent& c, const Assigned& v) { c.setMinX (unsettablePositionOf (v)); } },
    { "maxX", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.maxX.getValue(); },
              [] (LayoutComponent& c, const Assigned& v) { c.setMaxX (unsettablePositionOf (v)); } },
    { "xRelativeToScreen", [] (LayoutComponent& c) -> juce::var { return c.getScreenX(); },
                           [] (LayoutComponent& c, const Assigned& v) { if (! v.isString) c.setX (pixels (windowToParent (c, v.int32, true)), true); } },
    { "y", [] (LayoutComponent& c) -> juce::var { return c.displayedStyle.yPosition.getValue(); },
           [] (LayoutComponent& c, const Assigned& v) { c.setY (unsettablePositionOf (v), true); } },
    { "animatedY", [] (LayoutComponent& c) -> juce::var { return c.displayedStyle.yPosition.getValue(); },
                   [] (LayoutComponent& c, const Assigned& v) { c.setY (unsettablePositionOf (v), false); } },
    { "minY", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.minY.getValue(); },
              [] (LayoutComponent& c, const Assigned& v) { c.setMinY (unsettablePositionOf (v)); } },
    { "maxY", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.maxY.getValue(); },
              [] (LayoutComponent& c, const Assigned& v) { c.setMaxY (unsettablePositionOf (v)); } },
    { "yRelativeToScreen", [] (LayoutComponent& c) -> juce::var { return c.getScreenY(); },
                           [] (LayoutComponent& c, const Assigned& v) { if (! v.isString) c.setY (pixels (windowToParent (c, v.int32, false)), true); } },

    { "width", [] (LayoutComponent& c) -> juce::var { return c.displayedStyle.width.getValue(); },
               [] (LayoutComponent& c, const Assigned& v) { c.setWidth (positionOf (v), true); } },
    { "animatedWidth", [] (LayoutComponent& c) -> juce::var { return c.displayedStyle.width.getValue(); },
                       [] (LayoutComponent& c, const Assigned& v) { c.setWidth (positionOf (v), false); } },
    { "minWidth", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.minWidth.getValue(); },
                  [] (LayoutComponent& c, const Assigned& v) { c.setMinWidth (unsettablePositionOf (v)); } },
    { "maxWidth", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.maxWidth.getValue(); },
                  [] (LayoutComponent& c, const Assigned& v) { c.setMaxWidth (unsettablePositionOf (v)); } },
    { "height", [] (LayoutComponent& c) -> juce::var { return c.displayedStyle.height.getValue(); },
                [] (LayoutComponent& c, const Assigned& v) { c.setHeight (positionOf (v), true); } },
    { "animatedHeight", [] (LayoutComponent& c) -> juce::var { return c.displayedStyle.height.getValue(); },
                        [] (LayoutComponent& c, const Assigned& v) { c.setHeight (positionOf (v), false); } },
    { "minHeight", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.minHeight.getValue(); },
                   [] (LayoutComponent& c, const Assigned& v) { c.setMinHeight (unsettablePositionOf (v)); } },
    { "maxHeight", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.maxHeight.getValue(); },
                   [] (LayoutComponent& c, const Assigned& v) { c.setMaxHeight (unsettablePositionOf (v)); } },

    { "marginTop", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.marginTop.getValue(); },
                   [] (LayoutComponent& c, const Assigned& v) { c.setMarginTop (intOf (v)); } },
    { "marginBottom", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.marginBottom.getValue(); },
                      [] (LayoutComponent& c, const Assigned& v) { c.setMarginBottom (intOf (v)); } },
    { "marginLeft", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.marginLeft.getValue(); },
                    [] (LayoutComponent& c, const Assigned& v) { c.setMarginLeft (intOf (v)); } },
    { "marginRight", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.marginRight.getValue(); },
                     [] (LayoutComponent& c, const Assigned& v) { c.setMarginRight (intOf (v)); } },

    { "viewportX", [] (LayoutComponent& c) -> juce::var { return c.getViewportX(); },
                   [] (LayoutComponent& c, const Assigned& v) { c.setViewportX (v.int32, 0, {}); } },
    { "animateViewportX", [] (LayoutComponent& c) -> juce::var { return c.getViewportX(); },
                          [] (LayoutComponent& c, const Assigned& v) { c.setViewportX (v.int32, animatedScrollMs, {}); } },
    { "viewportY", [] (LayoutComponent& c) -> juce::var { return c.getViewportY(); },
                   [] (LayoutComponent& c, const Assigned& v) { c.setViewportY (v.int32, 0, {}); } },
    { "animateViewportY", [] (LayoutComponent& c) -> juce::var { return c.getViewportY(); },
                          [] (LayoutComponent& c, const Assigned& v) { c.setViewportY (v.int32, animatedScrollMs, {}); } },

    { "paddingTop", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.paddingTop.getValue(); },
                    [] (LayoutComponent& c, const Assigned& v) { c.setPaddingTop (intOf (v)); } },
    { "paddingBottom", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.paddingBottom.getValue(); },
                       [] (LayoutComponent& c, const Assigned& v) { c.setPaddingBottom (intOf (v)); } },
    { "paddingLeft", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.paddingLeft.getValue(); },
                     [] (LayoutComponent& c, const Assigned& v) { c.setPaddingLeft (intOf (v)); } },
    { "paddingRight", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.paddingRight.getValue(); },
                      [] (LayoutComponent& c, const Assigned& v) { c.setPaddingRight (intOf (v)); } },

    { "borderColor", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.borderColor.toString(); },
                     [] (LayoutComponent& c, const Assigned& v) { c.setBorderColor (colourOf (v)); } },
    { "borderColorOver", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.borderColorOver.toString(); },
                         [] (LayoutComponent& c, const Assigned& v) { c.setBorderColorOver (colourOf (v)); } },
    { "backgroundColor", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.backgroundColor.toString(); },
                         [] (LayoutComponent& c, const Assigned& v) { c.setBackgroundColor (colourOf (v)); } },
    { "backgroundColorActive", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.backgroundColorActive.toString(); },
                               [] (LayoutComponent& c, const Assigned& v) { c.setBackgroundColorActive (colourOf (v)); } },
    { "backgroundOverlayColor", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.backgroundOverlayColor.toString(); },
                                [] (LayoutComponent& c, const Assigned& v) { c.setBackgroundOverlayColor (colourOf (v)); } },
    { "backgroundOverlayColorActive", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.backgroundOverlayColorActive.toString(); },
                                      [] (LayoutComponent& c, const Assigned& v) { c.setBackgroundOverlayColorActive (colourOf (v)); } },
    { "backgroundImage", [] (LayoutComponent& c) -> juce::var { return c.describedStyle.backgroundImage.toString(); },
                         [] (LayoutComponent& c, const Assigned& v) { c.setBackgroundImage (textOf (v)); } },
    { "dropHighlightClass", [] (LayoutComponent& c) -> juce::var { return c.dropHighlightClass; },
                            [] (LayoutComponent& c, const Assigned& v) { setDropHighlightClass (c, v.text); } },
};
// clang-format on

//==============================================================================
v8::Local<v8::Value> toScript (v8::Isolate& isolate, const juce::var& value)
{
    if (value.isBool())
        return v8::Boolean::New (&isolate, (bool) value);
    // Script numbers are doubles, so 64-bit integers stay exact up to 2^53.
    if (value.isInt() || value.isInt64() || value.isDouble())
        return v8::Number::New (&isolate, (double) value);
    if (value.isString())
        return script_text::toScriptString (isolate, value.toString());
    // Whatever is neither a boolean, a number nor a string ends here, including the void answer
    // for a component that is gone.
    return v8::Undefined (&isolate);
}

/** The serial the object holds; 0 (no component has it) when it holds none. */
uint64_t serialOf (v8::Isolate& isolate, v8::Local<v8::Object> holder)
{
    // Asking for an internal field the object does not have is an error in V8, so the count is
    // checked first.
    if (holder->InternalFieldCount() < 1)
        return 0;
    auto field = holder->GetInternalField (0);
    // The field holds a number only once getComponent() has filled it in.
    if (! field->IsNumber())
        return 0;
    return (uint64_t) field->NumberValue (isolate.GetCurrentContext()).FromMaybe (0.0);
}

const Property& propertyOf (const v8::Local<v8::Value>& data)
{
    // The data is the table index that getComponent() attached to the accessor. It comes from the
    // loop over this same table, so it is in range without a check.
    return properties[data.As<v8::Int32>()->Value()];
}

/** A C++ exception must not unwind through the engine's frames: it ends here. */
template <typename Body>
void guarded (const char* what, Body&& body)
{
    // After a failure the callback returns normally. A read that failed has set no return value,
    // so the script gets undefined.
    try
    {
        body();
    }
    catch (...)
    {
        if (auto* m = scriptManager())
            m->report (juce::String ("Script component object failed: ") + what, GuiActionManager::errorLevel);
    }
}

void readProperty (v8::Local<v8::String>, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guarded ("read", [&info] {
        auto& isolate = *info.GetIsolate();
        // The serial and the reader are taken out here because `info` belongs to this callback;
        // the closure below carries plain values only.
        const auto serial = serialOf (isolate, info.Holder());
        const auto read = propertyOf (info.Data()).read;
        const auto value = askMessageThread (
            [serial, read]() -> juce::var {
                // The lookup happens inside the closure, in the same step as the read, so the
                // component cannot go away between the two.
                auto* component = LayoutComponent::findBySerial (serial);
                return component != nullptr ? read (*component) : juce::var();
            },
            "reading a component's property");
        // Back on the script thread, where new engine values may be made.
        info.GetReturnValue().Set (toScript (isolate, value));
    });
}

void writeProperty (v8::Local<v8::String>, v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<void>& info)
{
    guarded ("write", [&info, &value] {
        auto& isolate = *info.GetIsolate();
        const auto serial = serialOf (isolate, info.Holder());
        const auto write = propertyOf (info.Data()).write;
        // The capture runs convert() now, on the script thread, and only its result travels. The
        // script does not wait, and the write is dropped if the component is gone by the time it
        // runs.
        changeOnMessageThread ([serial, write, assigned = convert (isolate, value)] {
            if (auto* component = LayoutComponent::findBySerial (serial))
                write (*component, assigned);
        });
    });
}

//==============================================================================
juce::Array<juce::Component::SafePointer<LayoutComponent>> componentsWithId (const juce::String& id)
{
    juce::Array<juce::Component::SafePointer<LayoutComponent>> found;
    // An id may name several components; those that are not LayoutComponents are left out, and
    // without a layout manager the list is empty.
    if (auto* layout = LayoutManager::getInstanceWithoutCreating())
        for (auto* component : layout->getComponentsById (id))
            if (auto* layoutComponent = dynamic_cast<LayoutComponent*> (component))
                found.add (layoutComponent);
    return found;
}

// The text of the object's "ids" property. `present` tells a missing property from one that is
// empty, which the returned text alone cannot.
juce::String idsOf (v8::Isolate& isolate, v8::Local<v8::Object> holder, bool& present)
{
    auto context = isolate.GetCurrentContext();
    const auto key = script_text::toScriptString (isolate, "ids");
    // Looked up at each access, as "ids" is an ordinary property: a script that assigns it points
    // the object at other components. An exception during the check counts as missing.
    present = holder->Has (context, key).FromMaybe (false);
    v8::Local<v8::Value> ids;
    if (! present || ! holder->Get (context, key).ToLocal (&ids))
        return {};
    return script_text::toText (isolate, ids);
}

/** True when the id names at least one component and every one of them is shown. */
void readArrayVisible (v8::Local<v8::String>, const v8::PropertyCallbackInfo<v8::Value>& info)
{
    guarded ("read", [&info] {
        auto& isolate = *info.GetIsolate();
        bool present = false;
        const auto ids = idsOf (isolate, info.Holder(), present);
        const auto value = askMessageThread (
            [ids]() -> juce::var {
                const auto components = componentsWithId (ids);
                // Starts as false for an empty list, since the loop alone would call no components
                // at all visible. With two components, one of them hidden, the result is false.
                bool allVisible = ! components.isEmpty();
                for (const auto& component : components)
                    allVisible = allVisible && component->describedStyle.visible.getValue();
                return allVisible;
            },
            "reading the visibility of components");
        info.GetReturnValue().Set (toScript (isolate, value));
    });
}

void writeArrayVisible (v8::Local<v8::String>, v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<void>& info)
{
    guarded ("write", [&info, &value] {
        auto& isolate = *info.GetIsolate();
        bool present = false;
        const auto ids = idsOf (isolate, info.Holder(), present);
        // An object whose "ids" was deleted names nothing, so no change is posted.
        if (! present)
            return;
        // The boolean is taken now, with the engine at hand, but the ids are resolved when the
        // change runs, so components added in between are included.
        changeOnMessageThread ([ids, visible = value->BooleanValue (&isolate)] {
            for (const auto& component : componentsWithId (ids))
                setVisible (*component, visible, false);
        });
    });
}

//==============================================================================
void getComponent (ScriptCall& call)
{
    // Without a layout the function returns no value and builds no object.
    if (layoutOfScripts() == nullptr)
        return;
    // Copied out of the call here, since the closure runs on the message thread while the engine's
    // values stay on this one.
    const auto id = call.getText (0);
    const auto serial = askMessageThread (
        [id]() -> juce::var {
            auto* layout = LayoutManager::getInstanceWithoutCreating();
            // A component of another class counts as not found: the table's readers and writers
            // need a LayoutComponent.
            auto* component = layout != nullptr ? dynamic_cast<LayoutComponent*> (layout->getComponent (id, false)) : nullptr;
            return component != nullptr ? juce::var ((juce::int64) component->getSerial()) : juce::var();
        },
        "finding a component");
    // Void covers both an unknown id and a question that could not be asked or was not answered in
    // time.
    if (serial.isVoid())
        return;

    auto& isolate = call.getIsolate();
    // A template is made for each call, so asking twice for one id gives two distinct objects that
    // act on the same component but do not compare equal in a script.
    auto objectTemplate = v8::ObjectTemplate::New (&isolate);
    // Must come before NewInstance(): the field that holds the serial exists only in objects made
    // after the count is set.
    objectTemplate->SetInternalFieldCount (1);
    // All properties share the same two callbacks; the index passed as data tells them apart, and
    // propertyOf() turns it back into the table entry.
    for (int i = 0; i < (int) std::size (properties); ++i)
        objectTemplate->SetAccessor (script_text::toScriptString (isolate, properties[i].name), &readProperty,
                                     &writeProperty, v8::Int32::New (&isolate, i));
    v8::Local<v8::Object> object;
    // Fails with an exception pending in the engine; the call then ends without a return value.
    if (! objectTemplate->NewInstance (isolate.GetCurrentContext()).ToLocal (&object))
        return;
    // Stored as a double, which is exact up to 2^53, and read back by serialOf(). This ties the
    // object to one component for good, even if another later takes the same id.
    object->SetInternalField (0, v8::Number::New (&isolate, (double) (juce::int64) serial));
    call.returnValue (object);
}

void getComponents (ScriptCall& call)
{
    // The same condition as in getComponent(), but nothing is looked up afterwards: an object is
    // returned even when no component has the id.
    if (layoutOfScripts() == nullptr)
        return;
    auto& isolate = call.getIsolate();
    auto context = isolate.GetCurrentContext();
    auto objectTemplate = v8::ObjectTemplate::New (&isolate);
    objectTemplate->SetInternalFieldCount (1);
    // The only accessor of this object, and it acts on all components of the id at once. It needs
    // no data, as its callbacks serve this one property.
    objectTemplate->SetAccessor (script_text::toScriptString (isolate, "visible"), &readArrayVisible, &writeArrayVisible);
    v8::Local<v8::Object> object;
    if (! objectTemplate->NewInstance (context).ToLocal (&object))
        return;
    // Stored as a normal property and not in the internal field, because idsOf() reads it by name.
    if (object->Set (context, script_text::toScriptString (isolate, "ids"),
                     script_text::toScriptString (isolate, call.getText (0)))
            .IsNothing())
        return;
    call.returnValue (object);
}
} // namespace

void setPropertyFromText (LayoutComponent& component, const juce::String& propertyName, const juce::String& value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (const auto& property : properties)
        if (propertyName == property.name)
        {
            // Runs at once and outside guarded(), so an exception from the writer reaches the
            // caller. "x" with "25" sets 25 pixels, while a text that is not a whole number goes
            // to the position parser. An unknown name leaves the component as it is.
            property.write (component, fromText (value));
            return;
        }
}

ScriptFunction findComponentFunction (const juce::String& name)
{
    // Names are matched exactly, and null tells the caller that the name is not one of these
    // functions.
    if (name == "getComponent")
        return &getComponent;
    if (name == "getComponents")
        return &getComponents;
    return nullptr;
}

juce::StringArray getComponentPropertyNames()
{
    // Taken from the table in its own order, so a property added there appears here as well.
    juce::StringArray names;
    for (const auto& property : properties)
        names.add (property.name);
    return names;
}
} // namespace component_objects
} // namespace sorvane
