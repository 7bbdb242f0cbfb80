#pragma once

#include "foundation/core/Singleton.h"
#include "skin/core/DataSource.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace sorvane
{
/** The process-wide list of data sources by URI.

    A URI asked for before its source is registered gets an empty placeholder source
    (selection and availability behaviour 0), owned here; registering the real source later
    moves the placeholder's listeners to it (each hears `sourceReplaced`, then `dataChanged`
    from the new source) and deletes the placeholder. Registered sources are owned by their
    makers, who unregister them before deleting them. A replaced placeholder is kept (empty,
    without listeners) until the registry goes, so a reference another thread got from
    getDataSource just before the replacement stays valid. The selection of a persistent source
    is kept here while it is unregistered and given back to the next persistent source
    registered under that URI.

    Created on first use (`getInstance`); `deleteInstance` goes with the session, and
    deletes the placeholders, whose listeners hear `sourceGoingAway`.

    Threads: registration, unregistration and deletion on the message thread; lookups from
    any thread but the audio thread (the registry's lock guards the lists; listeners are
    called outside it). A placeholder stops being registered when its real source
    registers; whoever keeps listening to it must be a listener (which hears
    sourceReplaced). */
class DataSourceRegistry : public core::Singleton<DataSourceRegistry>
{
public:
    ~DataSourceRegistry();

    /** The source registered under the URI, else a placeholder made and registered now. */
    DataSourceBase& getDataSource (const juce::String& uri);
    /** The source registered under the URI, null when none (no placeholder is made). */
    DataSourceBase* findDataSource (const juce::String& uri) const;

    /** Registers the source under its own URI. A placeholder there is replaced when
        replacePlaceholder is true, else the placeholder stays and this answers false. An
        earlier real source under the URI is forgotten (its owner still holds it). A
        persistent source gets the selection kept for its URI. */
    bool registerDataSource (DataSourceBase& source, bool replacePlaceholder = true);
    /** Forgets the source (by its URI, when it is the one registered there); a persistent
        source's selection is kept for the URI. The caller deletes it. */
    void unregisterSource (DataSourceBase& source);

    /** Whether the registry made the source as a placeholder (also one since replaced). */
    bool isPlaceholder (const DataSourceBase& source) const;

private:
    friend class core::Singleton<DataSourceRegistry>;
    DataSourceRegistry() = default;

    mutable std::recursive_mutex lock;
    std::map<juce::String, DataSourceBase*> sources;
    std::vector<std::unique_ptr<DataSource>> placeholders;
    std::vector<std::unique_ptr<DataSource>> replacedPlaceholders;
    std::map<juce::String, std::vector<int>> savedSelections;
};
} // namespace sorvane
