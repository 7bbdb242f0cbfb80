#pragma once

#include "foundation/core/Singleton.h"
#include "skin/core/DataSource.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace settings
{
class SettingsManager;
}

namespace sorvane
{
/** The process-wide directory of data sources by URI, and the keeper of the persistent
    sources' saved states.

    A URI asked for before its source is registered gets an empty placeholder source
    (selection and availability behaviour 0), owned here. Registering the real source later
    hands the placeholder's listeners over to it (each hears `dataSourceReplaced`, then
    `dataSourceChanged` from the new source, on the registering thread). The placeholder
    itself stays, without listeners, until the registry goes: a reference another thread
    got just before stays valid, and once the real source is unregistered `getDataSource`
    gives that same placeholder again. Registered sources are owned by their makers, who
    unregister them before deleting them, unless they were registered with ownership.

    Persistent sources: their state (the entries the user made and the selection, in the
    source's XML form) is applied when they register and taken when they unregister and at
    `saveStates`; all states, also those of sources absent in this run, are kept in one
    string setting of the program: an XML document with root "sorvaneDatasourceSettings"
    and one "VALUE" child per URI ("name" the URI, "val" the state text).

    Created on first use (`getInstance`); `deleteInstance` goes with the session: the
    placeholders are deleted first (their listeners hear `dataSourceDeleted`), then the
    sources it owns.

    Threads: every operation from any thread but the audio thread (pages, widgets and
    registrars on the message thread, scripts on the script thread). One lock guards the
    maps, the states and the settings key; it is held while a source's state is read or
    applied (a source never asks the registry while it holds its own lock), and never while
    a listener is called or the settings store is written. Deleting the registry, and
    deleting a source after unregistering it, happen on the message thread. */
class DataSourceRegistry : public core::Singleton<DataSourceRegistry>
{
public:
    /** Receives console messages: the text and its severity (3 a warning). */
    using ConsoleWriter = std::function<void (const juce::String& text, int severity)>;
    static constexpr int warningSeverity = 3;
    static constexpr const char* documentTag = "sorvaneDatasourceSettings";

    ~DataSourceRegistry();

    /** The source registered under the URI, else its placeholder (made now when needed). */
    DataSourceBase& getDataSource (const juce::String& uri);
    /** The source getDataSource would give, without making a placeholder; null when none. */
    DataSourceBase* findDataSource (const juce::String& uri) const;

    /** Registers the source under its name; false, with nothing changed, when a source is
        registered there already. A persistent source gets its saved state at once; the
        placeholder's listeners are handed over. With takeOwnership the registry deletes the
        source when it goes (also after an unregistration). */
    bool registerDataSource (DataSourceBase& source, bool takeOwnership = false);
    /** Forgets the source when it is the one registered under its name, taking its state
        when it is persistent. Listeners are not told; the caller deletes it (unless the
        registry owns it). */
    void unregisterSource (DataSourceBase& source);

    /** Whether the registry made the source as a placeholder (also one since handed over). */
    bool isPlaceholder (const DataSourceBase& source) const;

    /** The sources getDataSource gives, one per URI: the registered ones in URI order,
        then the placeholders of URIs with no registered source, in URI order. */
    int getNumDataSources() const;
    DataSourceBase* getDataSourceAt (int index) const;
    juce::String getDataSourceNameAt (int index) const;

    /** Keeps the store and the key of the string setting that holds the states, loads the
        states from it and applies them to the persistent sources registered now. A value
        that is missing, not text, empty or not readable XML leaves the states as they
        were (unreadable XML is reported on the console). */
    void setSettings (settings::SettingsManager* store, int key);
    /** Takes the state of every persistent registered source and writes every state to the
        setting at once; without a store only the taking happens. */
    void saveStates();
    /** The state kept for the URI; empty when none. */
    juce::String getState (const juce::String& uri) const;

    /** Replaces the console; the default writes to `juce::Logger`. */
    void setConsoleWriter (ConsoleWriter writer);

private:
    friend class core::Singleton<DataSourceRegistry>;
    DataSourceRegistry();

    std::vector<DataSourceBase*> persistentSources() const; // caller holds lock

    mutable std::recursive_mutex lock;
    std::map<juce::String, DataSourceBase*> registered;
    std::map<juce::String, std::unique_ptr<DataSource>> placeholders;
    juce::PropertySet states { false };
    settings::SettingsManager* settingsStore = nullptr;
    int settingsKey = -1;
    std::vector<std::unique_ptr<DataSourceBase>> owned;
    ConsoleWriter console;
};
} // namespace sorvane
