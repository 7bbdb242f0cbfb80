/*
 * Maps each URI to one source and carries saved states between the sources and the settings store.
 * A lookup tries the registered map, then the placeholders; a registration applies any kept state
 * under the lock and, after releasing it, moves the placeholder's listeners across. States live in
 * one property set, which setSettings fills from the store and saveStates writes back as a single
 * document. Registered pointers are not owned unless they are also in the owned list.
 */
#include "skin/core/DataSourceRegistry.h"

#include "foundation/core/GuardedXml.h"
#include "framework/settings/SettingsManager.h"

#include <algorithm>

namespace sorvane
{
DataSourceRegistry::DataSourceRegistry()
    : console ([] (const juce::String& text, int) { juce::Logger::writeToLog (text); })
{
}

DataSourceRegistry::~DataSourceRegistry()
{
    // Message thread. The placeholders go first and tell their listeners; then the sources
    // given to the registry. Nothing is held while they call their listeners.
    std::map<juce::String, std::unique_ptr<DataSource>> goingPlaceholders;
    std::vector<std::unique_ptr<DataSourceBase>> goingOwned;
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        goingPlaceholders.swap (placeholders);
        goingOwned.swap (owned);
        // Sources owned by their makers are merely forgotten here, not deleted, and their states
        // are not taken.
        registered.clear();
    }
    goingPlaceholders.clear();
    goingOwned.clear();
}

DataSourceBase& DataSourceRegistry::getDataSource (const juce::String& uri)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    if (auto found = registered.find (uri); found != registered.end())
        return *found->second;
    // Indexing inserts a null pointer for a new URI, so null means a first request; later requests
    // get the same object back.
    auto& placeholder = placeholders[uri];
    if (placeholder == nullptr)
        placeholder = std::make_unique<DataSource> (uri, 0, 0);
    return *placeholder;
}

DataSourceBase* DataSourceRegistry::findDataSource (const juce::String& uri) const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    if (auto found = registered.find (uri); found != registered.end())
        return found->second;
    if (auto found = placeholders.find (uri); found != placeholders.end())
        return found->second.get();
    return nullptr;
}

bool DataSourceRegistry::isPlaceholder (const DataSourceBase& source) const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    auto found = placeholders.find (source.getName());
    return found != placeholders.end() && found->second.get() == &source;
}

bool DataSourceRegistry::registerDataSource (DataSourceBase& source, bool takeOwnership)
{
    const auto& uri = source.getName();
    DataSource* placeholder = nullptr;
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        // Checked before anything is stored, so a refused registration takes no ownership, and
        // registering the same source twice in a row fails.
        if (registered.count (uri) != 0)
            return false;
        registered[uri] = &source;
        // A source owned since an earlier registration is still in the list after being
        // unregistered; a second unique_ptr to it would delete it twice.
        const auto ownedAlready = std::any_of (owned.begin(), owned.end(), [&] (const auto& o) { return o.get() == &source; });
        if (takeOwnership && ! ownedAlready)
            owned.emplace_back (&source);
        // Persistence must be set before registering for this to apply. It precedes the handover,
        // so listeners that move across first see the restored state.
        if (source.isPersistent() && states.containsKey (uri))
            source.readXml (states.getValue (uri));
        if (auto found = placeholders.find (uri); found != placeholders.end())
            placeholder = found->second.get();
    }

    // Outside the registry's lock: listeners may ask the registry again, and a listener
    // holding a lock of its own while it asks must not wait for us. The placeholder lives
    // as long as the registry, which the registering (message) thread keeps alive.
    if (placeholder != nullptr)
    {
        for (auto* listener : placeholder->getListeners())
        {
            // Removal comes first, so changes the placeholder still has queued no longer reach
            // this listener once it is told of the replacement.
            placeholder->removeListener (*listener);
            listener->dataSourceReplaced (*placeholder, source);
            source.addListener (*listener, true);
        }
    }
    return true;
}

void DataSourceRegistry::unregisterSource (DataSourceBase& source)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    const auto& uri = source.getName();
    auto found = registered.find (uri);
    // Comparing the pointer keeps a source that was refused as a duplicate from removing the one
    // that holds the URI.
    if (found == registered.end() || found->second != &source)
        return;
    if (source.isPersistent())
        states.setValue (uri, source.writeXml (true, true));
    registered.erase (found);
}

int DataSourceRegistry::getNumDataSources() const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    int count = static_cast<int> (registered.size());
    for (const auto& [uri, placeholder] : placeholders)
        if (registered.count (uri) == 0)
            ++count;
    return count;
}

DataSourceBase* DataSourceRegistry::getDataSourceAt (int index) const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    if (index < 0)
        return nullptr;
    for (const auto& [uri, source] : registered)
        if (index-- == 0)
            return source;
    // The count test comes first, so a placeholder hidden by a registered source uses up no index.
    // With a and b registered and placeholders b and c, index 2 falls to 0 over the registered
    // pair, skips b and yields c.
    for (const auto& [uri, placeholder] : placeholders)
        if (registered.count (uri) == 0 && index-- == 0)
            return placeholder.get();
    return nullptr;
}

juce::String DataSourceRegistry::getDataSourceNameAt (int index) const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    auto* source = getDataSourceAt (index);
    return source != nullptr ? source->getName() : juce::String();
}

std::vector<DataSourceBase*> DataSourceRegistry::persistentSources() const
{
    std::vector<DataSourceBase*> found;
    for (const auto& [uri, source] : registered)
        if (source->isPersistent())
            found.push_back (source);
    return found;
}

void DataSourceRegistry::setSettings (settings::SettingsManager* store, int key)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    // Kept even when the store holds no value yet, so that saveStates can write the first one.
    settingsStore = store;
    settingsKey = key;
    if (store == nullptr || ! store->hasKey (key))
        return;

    const auto stored = store->getValue (key);
    if (! stored.isString())
        return;
    if (const auto text = stored.getString(); text.isNotEmpty())
    {
        // The setting is outside input (an older run, a hand-edited file).
        auto read = core::GuardedXml::parse (text);
        if (read.root != nullptr)
            states.restoreFromXml (*read.root);
        else
            console ("Data-source states not read: " + read.refusal, warningSeverity);
    }
    // Runs even if the text was refused; states already in memory, such as those taken at an
    // unregistration, are then applied.
    for (auto* source : persistentSources())
        if (states.containsKey (source->getName()))
            source->readXml (states.getValue (source->getName()));
}

void DataSourceRegistry::saveStates()
{
    settings::SettingsManager* store = nullptr;
    int key = -1;
    juce::String document;
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        for (auto* source : persistentSources())
            states.setValue (source->getName(), source->writeXml (true, true));
        if (settingsStore == nullptr)
            return;
        store = settingsStore;
        key = settingsKey;
        // Built while locked, with store and key copied, so the write below needs none of the
        // guarded members.
        document = states.createXml (documentTag)->toString();
    }
    // Outside the lock: the store tells its listeners, who may ask the registry.
    store->setValue (key, settings::PropertyValue (document), false);
}

juce::String DataSourceRegistry::getState (const juce::String& uri) const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return states.getValue (uri);
}

void DataSourceRegistry::setConsoleWriter (ConsoleWriter writer)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    console = std::move (writer);
}
} // namespace sorvane
