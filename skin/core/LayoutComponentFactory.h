#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace sorvane
{
class ScriptHost;
class LayoutComponent;
class LayoutComponentStyle;
class SkinSource;

/** Makes the widget for one element name. */
class ComponentPlugin
{
public:
    virtual ~ComponentPlugin() = default;
    /** A new widget, owned by the caller. */
    virtual juce::Component* create() = 0;
    /** The element name this plug-in answers to. */
    virtual juce::String getTypeName() = 0;
};

/** The plug-in of one widget class: its type name is read from a prototype made once. */
template <typename Widget>
class ComponentPluginImplementation : public ComponentPlugin
{
public:
    ComponentPluginImplementation() : prototype (std::make_unique<Widget>()) {}
    juce::Component* create() override { return new Widget(); }
    juce::String getTypeName() override;

private:
    std::unique_ptr<Widget> prototype;
};

/** The skin widget's own type name; a juce component without the skin behaviour answers
    its component name. The prototype is never shown or cloned: it only answers this. */
template <typename Widget>
juce::String ComponentPluginImplementation<Widget>::getTypeName()
{
    if (auto* behaviour = dynamic_cast<const ComponentAdditionalBehaviour*> (prototype.get()))
        return behaviour->getTypeName();
    return prototype->getName();
}

/** Turns an element of a page into a layout component holding a new widget: the widget
    comes from the first plug-in whose type name equals the element name, or, for an id
    that program code registered, is that code's own component (placed once per page).

    The widgets library adds its plug-ins when the factory is made, through the installer
    the program gives `setPluginInstaller` at start; without one the factory makes only
    wrappers for registered components.

    Registered components stay owned by the code that registered them and are held weakly:
    one deleted by its owner reads as never registered. Owners withdraw a component with
    `unregisterComponent` before deleting it.

    Threads: message thread, except `createWidget` and `addPlugin`, which take the lock
    over the plug-in list. */
class LayoutComponentFactory
{
public:
    using PluginInstaller = std::function<void (LayoutComponentFactory&)>;

    LayoutComponentFactory();
    ~LayoutComponentFactory();

    /** The installer every factory made from now on runs in its constructor (message thread). */
    static void setPluginInstaller (PluginInstaller installer);

    /** The wrapped widget for the element; null when the element yields nothing. */
    LayoutComponent* createComponent (const juce::String& tag, const juce::String& id, const juce::String& text,
                                      LayoutComponentStyle& style, SkinSource* skin, ScriptHost* actions,
                                      const juce::XmlElement* element, bool flag);
    /** A new widget from the first plug-in answering to the tag; null when none does. */
    juce::Component* createWidget (const juce::String& tag);

    /** Makes the component (not owned) the one an element with the id shows; a second
        registration of a known id is ignored. */
    void registerComponent (juce::Component* component, const juce::String& id);
    /** Forgets every id the component is registered under. */
    void unregisterComponent (juce::Component* component);
    /** Lets every registered component be placed again (a new page). */
    void resetRegisteredComponents();
    /** The component registered under the id; null when none or deleted. */
    juce::Component* getRegisteredComponent (const juce::String& id) const;

    /** Appends a plug-in, consulted after those before it. */
    void addPlugin (std::unique_ptr<ComponentPlugin> plugin);
    int getNumPlugins() const;

private:
    struct Registration
    {
        juce::Component::SafePointer<juce::Component> component;
        bool placed = false;
    };

    /** The live registration of the id; a registration whose component is gone is dropped. */
    Registration* findRegistration (const juce::String& id);

    // Guards `plugins`: pages are built on the message thread while other code may append
    // plug-ins or make widgets from its own thread.
    mutable juce::CriticalSection lock;
    std::vector<std::unique_ptr<ComponentPlugin>> plugins;

    // Message thread only.
    std::map<juce::String, Registration> registrations;

    JUCE_DECLARE_NON_COPYABLE (LayoutComponentFactory)
};
} // namespace sorvane
