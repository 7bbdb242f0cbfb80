#pragma once

#include "framework/settings/PropertyValue.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace juce
{
class Component;
}

namespace settings
{
class PrivatePropertiesFile;
class SettingsManager;
class SettingsRegistrar;

/** Declares a block of setting keys on a settings manager. */
class SettingsProvider
{
public:
    virtual ~SettingsProvider() = default;
    virtual void setManager (SettingsManager* newManager) { manager = newManager; }
    virtual int getNumKeys() const = 0;
    virtual void getKeys (juce::Array<int>& keys) const = 0;
    /** Fills the entry of `key`; a key it does not know declares nothing. */
    virtual void declareKey (int key, SettingsRegistrar& registrar) const = 0;

    SettingsManager* getManager() const noexcept { return manager; }
    /** A copy of the key's current value. */
    PropertyValue getValue (int key) const;

private:
    SettingsManager* manager = nullptr;
};

/** Changes stored settings of an older program version: `upgrade` right after the
    file was opened (true: the program saves at once), `beforeFinalSave` at shutdown.
    The file they get saves owner-only and atomically, as the settings file does. */
class SettingsUpgrader
{
public:
    virtual ~SettingsUpgrader() = default;
    virtual bool beforeFinalSave (PrivatePropertiesFile&) { return false; }
    virtual bool upgrade (PrivatePropertiesFile&) { return false; }
};

/** A preference group that may persist its own data beside the registered keys. */
class SettingsGroup
{
public:
    explicit SettingsGroup (const juce::String& groupName) : name (groupName) {}
    virtual ~SettingsGroup() = default;

    /** The group's page component, owned by the caller, or null. */
    virtual juce::Component* createComponent() = 0;
    virtual void saveTo (juce::PropertySet&) {}
    virtual void writeDefaultsTo (juce::PropertySet&) {}
    virtual void loadFrom (juce::PropertySet&) {}
    virtual bool isShown() const { return true; }

    const juce::String& getName() const noexcept { return name; }

private:
    juce::String name;
};
} // namespace settings
