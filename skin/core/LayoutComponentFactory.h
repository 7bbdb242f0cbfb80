#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace sorvane
{
class GuiActionManager;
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
    juce::String getTypeName() override
    {
        if (auto* behaviour = dynamic_cast<ComponentAdditionalBehaviour*> (prototype.get()))
            return behaviour->getTypeName();
        return prototype->getName();
    }

private:
    std::unique_ptr<Widget> prototype;
};

/** Turns an element of a page into a layout component holding a new widget: the widget
    comes from the first plug-in whose type name equals the element name, or, for an id
    that program code registered, is that code's own component (placed once per page).

    The widgets library adds its plug-ins when the factory is made, through the installer
    the program gives `setPluginInstaller` at start; without one the factory makes only
    wrappers for registered components.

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
                                      LayoutComponentStyle& style, SkinSource* skin, GuiActionManager* actions,
                                      const juce::XmlElement* element, bool flag);
    /** A new widget from the first plug-in answering to the tag; null when none does. */
    juce::Component* createWidget (const juce::String& tag);

    /** Makes the component (not owned) the one an element with the id shows; a second
        registration of a known id is ignored. */
    void registerComponent (juce::Component* component, const juce::String& id);
    /** Lets every registered component be placed again (a new page). */
    void resetRegisteredComponents();
    /** The component registered under the id; null when none or deleted. */
    juce::Component* getRegisteredComponent (const juce::String& id) const;

    /** Appends a plug-in, consulted after those before it. */
    void addPlugin (std::unique_ptr<ComponentPlugin> plugin);
    int getNumPlugins() const;
    void unregisterComponent (juce::Component* component);

private:
    juce::CriticalSection lock;
    std::vector<std::unique_ptr<ComponentPlugin>> plugins;
    struct Entry { juce::Component::SafePointer<juce::Component> component; bool placed = false; };
    std::map<juce::String, Entry> registered;
};
} // namespace sorvane
