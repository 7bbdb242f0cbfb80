#pragma once

#include "control/addresses/ControlAddress.h"
#include "control/values/ControlValue.h"
#include "skin/core/DataSourceListener.h"

#include <juce_core/juce_core.h>

namespace juce
{
class Component;
}

namespace sorvane
{
class ScriptHost;
class LayoutComponentStyle;
class SkinSource;

/** Told when a widget that hosts a native window gets a new window handle. */
class HandleChangeListener
{
public:
    virtual ~HandleChangeListener() = default;
    virtual void nativeHandleChanged (void* newHandle) = 0;
};

/** The mix-in every skin widget implements beside its juce component class: the one way
    the component factory, the layout component, the layout manager and the scripts talk
    to a widget beyond what juce::Component offers. Code holding a juce::Component reaches
    it by a run-time type test and skips components that lack it.

    Every operation has a harmless default (nothing, false, empty text, an untyped value),
    so a widget overrides only what it uses; `getTypeName` alone is required.

        class Knob : public juce::Slider, public sorvane::ComponentAdditionalBehaviour
        {
            juce::String getTypeName() const override { return "knob"; }
        };

    Threads: the message thread, except `setControlState` and `getControlValue`, which
    scripts also call from the script thread: a widget only stores values and asks for a
    repaint there, or posts the work to the message thread. */
class ComponentAdditionalBehaviour : public DataSourceListener
{
public:
    ~ComponentAdditionalBehaviour() override = default;

    /** The element name the widget is made for; also its key in the index by type. */
    virtual juce::String getTypeName() const = 0;

    /** Re-reads the declared style; repaintNow is false while the widget initialises. */
    virtual void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow);
    /** Called once by the factory right after construction, before wrapping. */
    virtual void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                        ScriptHost* actions, const juce::XmlElement* element);
    /** Whether the widget takes mouse clicks itself (children always may). */
    virtual bool interceptsMouseClicks() const;

    /** True for widgets that host a native child window: their layout component floats its
        children above the widget in a window of their own. */
    virtual bool isHeavyWeight() const;
    /** The desktop window the native window shows in when the widget keeps one of its own
        (null: it shows in the widget's own window); the floated children follow it. */
    virtual juce::Component* getNativeWindowComponent() const;
    virtual void* getNativeHandle() const;
    virtual void addHandleChangeListener (HandleChangeListener* listener);
    virtual void removeHandleChangeListener (HandleChangeListener* listener);

    virtual juce::String getText() const;
    virtual void setText (const juce::String& newText);

    /** Colours come as hexadecimal AARRGGBB text. */
    virtual void setBackgroundColor (const juce::String& colourText);
    virtual void setBackgroundColorActive (const juce::String& colourText);
    virtual void setBackgroundOverlayColor (const juce::String& colourText);
    virtual void setBackgroundOverlayColorActive (const juce::String& colourText);
    virtual void setBorderColor (const juce::String& colourText);
    virtual void setBorderColorOver (const juce::String& colourText);

    /** True when any of the widget's texts changed. */
    virtual bool applyTemplateArguments (const juce::StringPairArray& arguments);
    virtual bool hasTemplateArguments() const;
    /** Appends the "{{name}}" names the widget's texts use. */
    virtual void addTemplateArgumentNames (juce::StringArray& names) const;
    /** `applyTemplateArguments` with a set of this one pair, keys compared without case. */
    virtual bool applyTemplateArgument (const juce::String& name, const juce::String& value);

    /** The layout component was added to its parent; the element's children come next. */
    virtual void addedToParent();
    /** The layout pass stored new positions in the layout component. */
    virtual void layoutComputed();

    /** A control state (or a value a script set); true when the widget took it. */
    virtual bool setControlState (const control::ControlAddress& address, const control::ControlValue& value);
    virtual control::ControlValue getControlValue (const control::ControlAddress& address) const;

    /** A method a script called on the widget by component id, with one text argument. */
    virtual void setParameter (const juce::String& methodName, const juce::String& argument);
};
} // namespace sorvane
