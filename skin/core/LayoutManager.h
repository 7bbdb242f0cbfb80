#pragma once

#include "foundation/core/Singleton.h"
#include "skin/core/LayoutComponentIndexes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace sorvane
{
class DataSourceRegistrar;
class InternalSettings;

/** The process-wide layout manager: the spine of the skin engine, which owns what outlives
    one page (the skin's internal settings, the component indexes and the skin engine's own
    data sources) and through which engine objects reach the skin.

    Components made by code are registered under an id, so that a skin element with that id
    shows them once a skin is loaded. Until the skin engine loads a page there is no root
    component and the indexes are empty.

    Lifetime: created on first use (`getInstance`). Its constructor makes the internal
    settings and registers the built-in data sources ("data://system/fonts") with the
    data-source registry, making the registry when there is none. Deleting it empties the
    indexes, then withdraws the built-in sources from the registry when the registry still
    exists (it never makes one then), then deletes the settings. The registry itself goes
    with the session, before or after this object: either order is safe.

    Components are not owned; a registered component that is deleted reads as null.

    Threads: message thread only, creation and deletion included (the registrar registers
    and unregisters there); nothing here is locked. Script-thread requests reach it by
    messages posted to the message thread. */
class LayoutManager : public core::Singleton<LayoutManager>
{
public:
    ~LayoutManager();

    /** Registers the component under the id, replacing an earlier one of that id. */
    void registerNamedComponent (juce::Component* component, const juce::String& id);
    /** Forgets every id the component is registered under. */
    void unregisterNamedComponent (juce::Component* component);
    /** The component registered under the id; null when none or deleted. */
    juce::Component* getNamedComponent (const juce::String& id) const;

    /** The root component of the loaded page; null while no skin page is loaded. */
    juce::Component* getRootComponent() const { return nullptr; }

    /** The skin's store of values that outlive a run; lives as long as this object. The
        program shell gives it the settings store and key when it starts. */
    InternalSettings& getInternalSettings() noexcept { return *internalSettings; }
    const InternalSettings& getInternalSettings() const noexcept { return *internalSettings; }

    /** The publisher of the skin engine's own data sources; lives as long as this object. */
    DataSourceRegistrar& getRegistrar() noexcept { return *registrar; }

    /** The lookups over the page's components; filled while a page is built. */
    LayoutComponentIndexes& getComponentIndexes() noexcept { return indexes; }
    const LayoutComponentIndexes& getComponentIndexes() const noexcept { return indexes; }

    /** The first component indexed by name under the id; with preferNamed, the first of
        them whose component name is not empty. Null when there is none. */
    juce::Component* getComponent (const juce::String& id, bool preferNamed) const;
    /** The components indexed by name under the id, in registration order. */
    juce::Array<juce::Component*> getComponentsById (const juce::String& id) const;
    /** The components indexed under the component identifier, in registration order. */
    juce::Array<juce::Component*> getComponentsByName (const juce::String& identifier) const;
    /** The components whose input addresses hold the canonical address text. */
    juce::Array<juce::Component*> getComponentsForAddress (const juce::String& canonicalText) const;

private:
    friend class core::Singleton<LayoutManager>;
    LayoutManager();

    std::unique_ptr<InternalSettings> internalSettings;
    std::unique_ptr<DataSourceRegistrar> registrar;
    LayoutComponentIndexes indexes;
    std::map<juce::String, juce::Component::SafePointer<juce::Component>> namedComponents;
};
} // namespace sorvane
