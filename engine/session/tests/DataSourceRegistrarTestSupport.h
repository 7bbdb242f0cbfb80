#pragma once

#include "database/core/Collection.h"
#include "database/rows/SampleTrack.h"
#include "database/tests/CollectionTestSupport.h"
#include "engine/session/DataSourceRegistrar.h"
#include "skin/core/DataSourceRegistry.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <juce_events/juce_events.h>

namespace registrar_test
{
/** The URI stems of the table sources, loop and drum. */
inline const juce::StringArray& tableStems()
{
    static const juce::StringArray stems { "data://focusedSampleInstruments", "data://focusedSampleTypes",
                                           "data://focusedSampleKeys", "data://focusedSampleVideoCategories" };
    return stems;
}

/** Every URI the registrar may register. */
inline juce::StringArray allUris()
{
    juce::StringArray uris { quelbrane_engine::DataSourceRegistrar::focusedFxNamesUri };
    for (const auto& stem : tableStems())
        uris.addArray ({ stem + "loop", stem + "drum" });
    return uris;
}

/** The "default" texts of a source's items, in order. */
inline juce::StringArray itemNames (const sorvane::DataSourceBase& source)
{
    juce::StringArray names;
    for (int i = 0; i < source.getNumEntries(); ++i)
        names.add (source.getValue (i, juce::String()));
    return names;
}

/** A temporary sample collection of one edition, a fresh skin registry, and the registrar
    deleted before them. The test makes the registrar. */
class RegistrarWorld
{
public:
    explicit RegistrarWorld (bool videoEdition)
    {
        quelbrane_engine::DataSourceRegistrar::deleteInstance();
        sorvane::DataSourceRegistry::deleteInstance();
        auto& collection = samples::Collection::getInstance();
        collection.setUserFolder (temp.folder);
        samples::Edition edition;
        edition.programVersion = "3.2.1";
        edition.video = videoEdition;
        collection.setEdition (edition);
        collection.setBusyTimeoutMs (50);
        collection.openOrRecover();
    }

    ~RegistrarWorld()
    {
        quelbrane_engine::DataSourceRegistrar::deleteInstance();
        sorvane::DataSourceRegistry::deleteInstance();
        samples::Collection::deleteInstance();
    }

    RegistrarWorld (const RegistrarWorld&) = delete;
    RegistrarWorld& operator= (const RegistrarWorld&) = delete;

    samples::Database& database() { return *samples::Collection::getInstance().getDatabase(); }
    sorvane::DataSourceRegistry& registry() { return sorvane::DataSourceRegistry::getInstance(); }

    /** The names of a table's rows as SQLite gives them, through a query of its own. */
    juce::StringArray tableNames (const juce::String& table, const juce::String& where = {})
    {
        return collection_testing::query (database(), "SELECT name FROM " + table + (where.isEmpty() ? juce::String() : " WHERE " + where));
    }

    quelbrane_testing::TempFolder temp;
};

/** Hears a source and logs what it heard, and on which thread. */
struct RegistrarLoggingListener : sorvane::DataSourceListener
{
    ~RegistrarLoggingListener() override
    {
        if (auto* source = getDataSource())
            source->removeListener (*this);
    }

    void dataSourceChanged (sorvane::DataSourceBase& source) override
    {
        events.add ("data " + source.getName() + " " + juce::String (source.getNumEntries()));
        offMessageThread = offMessageThread || ! juce::MessageManager::getInstance()->isThisTheMessageThread();
    }
    void dataSourceReplaced (sorvane::DataSourceBase& oldSource, sorvane::DataSourceBase& replacement) override
    {
        events.add ("replaced " + juce::String (oldSource.getNumEntries()) + " by " + replacement.getName());
    }
    void dataSourceDeleted (sorvane::DataSourceBase& source) override { events.add ("gone " + source.getName()); }

    juce::StringArray events;
    bool offMessageThread = false;
};
} // namespace registrar_test
