/*
 * Provides recording versions of the parties a LayoutComponent deals with: its widget, its
 * listeners and its page host. Each turns the calls it receives into short lines of text, so a
 * test can compare a list of strings and thereby check what was called, with which arguments and
 * in what order. The widget writes to a log that can be shared, listeners write to a list the test
 * hands them, and the host keeps its own list and is the current host from its construction to its
 * destruction. A helper builds the styles such tests start from.
 */
#pragma once

#include "skin/core/StyleVocabulary.h"
#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/DataSourceBase.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace layout_component_test
{
/** What a test widget was asked to do; shared so that it outlives the widget. */
struct WidgetLog
{
    juce::StringArray calls;
};

/** A skin widget that records what the layout component asks of it. */
class RecordingWidget : public juce::Component, public sorvane::ComponentAdditionalBehaviour, public juce::SettableTooltipClient
{
public:
    // The default argument is evaluated at each construction, so widgets made without a log don't
    // share one. A test that wants to read the calls after the widget is deleted passes its own
    // log and keeps a pointer to it.
    explicit RecordingWidget (std::shared_ptr<WidgetLog> sharedLog = std::make_shared<WidgetLog>()) : log (std::move (sharedLog)) {}

    juce::String getTypeName() const override { return "recorder"; }
    juce::String getText() const override { return shown; }
    void setText (const juce::String& newText) override
    {
        shown = newText;
        log->calls.add ("setText " + newText);
    }
    void applyStyle (const sorvane::LayoutComponentStyle&, sorvane::SkinSource*, bool repaintNow) override
    {
        log->calls.add (repaintNow ? "applyStyle now" : "applyStyle later");
    }
    // Returns true only if the caption's resolved text differs afterwards, so setting the same
    // arguments a second time gives false.
    bool applyTemplateArguments (const juce::StringPairArray& arguments) override
    {
        const auto before = caption.getText();
        caption.setArguments (arguments);
        return caption.getText() != before;
    }
    void addTemplateArgumentNames (juce::StringArray& names) const override { names.addArray (caption.getArgumentNames()); }
    // One value is kept whatever the address, so getControlValue returns the last value set, even
    // if it was set for another address. The address shows up only in the log.
    bool setControlState (const control::ControlAddress& address, const control::ControlValue& value) override
    {
        log->calls.add ("control " + address.toString() + " " + value.toString());
        state = value;
        return true;
    }
    control::ControlValue getControlValue (const control::ControlAddress&) const override { return state; }
    void addedToParent() override { log->calls.add ("addedToParent"); }
    void layoutComputed() override { log->calls.add ("layoutComputed"); }
    // The entry count is read at the moment of the call: a source named "tracks" with three
    // entries logs "changed tracks 3".
    void dataSourceChanged (sorvane::DataSourceBase& source) override
    {
        log->calls.add ("changed " + source.getName() + " " + juce::String (source.getNumEntries()));
    }
    void dataSourceReplaced (sorvane::DataSourceBase&, sorvane::DataSourceBase& newSource) override
    {
        log->calls.add ("replaced by " + newSource.getName());
    }

    std::shared_ptr<WidgetLog> log;
    juce::String shown;
    sorvane::TemplatedText caption;
    control::ControlValue state;
};

/** Records the listener operations it hears, by event name; can delete the component or
    remove a listener when it hears a chosen event. */
class RecordingListener : public sorvane::LayoutComponent::Listener
{
public:
    RecordingListener (juce::StringArray& sharedEvents, juce::String listenerName) : events (sharedEvents), name (std::move (listenerName)) {}

    void layoutComponentLMouseUp (sorvane::LayoutComponent& c) override { heard ("LMouseUp", c); }
    void layoutComponentLMouseDown (sorvane::LayoutComponent& c) override { heard ("LMouseDown", c); }
    void layoutComponentRMouseUp (sorvane::LayoutComponent& c) override { heard ("RMouseUp", c); }
    void layoutComponentRMouseDown (sorvane::LayoutComponent& c) override { heard ("RMouseDown", c); }
    void layoutComponentMMouseUp (sorvane::LayoutComponent& c) override { heard ("MMouseUp", c); }
    void layoutComponentMMouseDown (sorvane::LayoutComponent& c) override { heard ("MMouseDown", c); }
    void layoutComponentMouseEnter (sorvane::LayoutComponent& c) override { heard ("MouseEnter", c); }
    void layoutComponentMouseExit (sorvane::LayoutComponent& c) override { heard ("MouseExit", c); }
    void layoutComponentMouseDoubleClick (sorvane::LayoutComponent& c) override { heard ("MouseDoubleClick", c); }
    void layoutComponentMouseDrag (sorvane::LayoutComponent& c) override { heard ("MouseDrag", c); }
    void layoutComponentStyleChanged (sorvane::LayoutComponent& c) override { heard ("StyleChanged", c); }
    void layoutComponentContentChanged (sorvane::LayoutComponent& c) override { heard ("ContentChanged", c); }

    juce::String deleteOn;

private:
    void heard (const juce::String& event, sorvane::LayoutComponent& component)
    {
        // The listener's name comes first, so several listeners can share one list and the test
        // still sees who heard what, and in which order: "first MouseEnter", "second MouseEnter".
        events.add (name + " " + event);
        // This has to stay the last step, after the event is recorded, because the component is
        // gone afterwards. A component used this way must be allocated with new and have no other
        // owner that would delete it again.
        if (event == deleteOn)
            delete &component;
    }

    // Held by reference, so the test's list must outlive the listener.
    juce::StringArray& events;
    juce::String name;
};

/** A page host that records what components ask of it; installed while it lives. */
class RecordingHost : public sorvane::LayoutComponentHost, public juce::KeyListener
{
public:
    RecordingHost() { setCurrent (this); }
    // Resets the current host to none instead of restoring an earlier one, so two of these hosts
    // should not overlap in lifetime.
    ~RecordingHost() override { setCurrent (nullptr); }

    void registerComponent (sorvane::LayoutComponent& c, bool resolveNow) override
    {
        calls.add ("register " + c.getComponentID() + (resolveNow ? " now" : ""));
    }
    void unregisterComponent (sorvane::LayoutComponent& c, bool withChildren) override
    {
        calls.add ("unregister " + c.getComponentID() + (withChildren ? " tree" : ""));
    }
    void reapplyStyles (sorvane::LayoutComponent& c) override
    {
        calls.add ("reapply " + c.getComponentID());
        // Gives the call a visible effect on the component: besides the log line, a test can check
        // that its declared style changed.
        c.describedStyle.visible.setValue (true);
    }
    void updateLayout (sorvane::LayoutComponent* from, bool immediate, juce::uint32) override
    {
        // A null start is logged as "root", so an immediate update without a component reads
        // "layout root immediate".
        calls.add ("layout " + (from != nullptr ? from->getComponentID() : juce::String ("root")) + (immediate ? " immediate" : ""));
    }
    juce::KeyListener* getKeyHandler() override { return this; }
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
    {
        calls.add ("key " + juce::String (key.getKeyCode()) + (key.getModifiers().isShiftDown() ? " shift" : "") + " from "
                   + (origin != nullptr ? origin->getComponentID() : juce::String ("nobody")));
        // Returning false tells JUCE the key was not consumed, so it goes on to the next handler
        // after being recorded.
        return false;
    }

    juce::StringArray calls;
};

/** A style with the given properties set from their texts. */
inline sorvane::LayoutComponentStyle styleWith (std::initializer_list<std::pair<const char*, const char*>> properties)
{
    sorvane::LayoutComponentStyle style;
    // Values are given as texts and read in list order, with the same vocabulary for each
    // property, so a test can write { "width", "50%" } without knowing the property's type.
    for (auto& [name, value] : properties)
    {
        sorvane::StyleVocabulary::read (style, name, value, {});
    }
    return style;
}
} // namespace layout_component_test
