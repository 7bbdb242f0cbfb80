#include "skin/core/DataSourceRegistry.h"

#include <algorithm>

namespace sorvane
{
DataSourceRegistry::~DataSourceRegistry()
{
    // The placeholders tell their listeners that they go (message thread); the real
    // sources belong to their makers.
    std::vector<std::unique_ptr<DataSource>> going, replaced;
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        going.swap (placeholders);
        replaced.swap (replacedPlaceholders);
        sources.clear();
    }
}

DataSourceBase& DataSourceRegistry::getDataSource (const juce::String& uri)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    if (auto found = sources.find (uri); found != sources.end())
        return *found->second;
    auto& made = *placeholders.emplace_back (std::make_unique<DataSource> (uri, 0, 0));
    sources[uri] = &made;
    return made;
}

DataSourceBase* DataSourceRegistry::findDataSource (const juce::String& uri) const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    auto found = sources.find (uri);
    return found != sources.end() ? found->second : nullptr;
}

bool DataSourceRegistry::isPlaceholder (const DataSourceBase& source) const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    const auto isThis = [&] (const auto& p) { return p.get() == &source; };
    return std::any_of (placeholders.begin(), placeholders.end(), isThis)
           || std::any_of (replacedPlaceholders.begin(), replacedPlaceholders.end(), isThis);
}

bool DataSourceRegistry::registerDataSource (DataSourceBase& source, bool replacePlaceholder)
{
    DataSource* replaced = nullptr;
    std::vector<int> savedSelection;
    bool restoreSelection = false;
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        const auto& uri = source.getUri();
        if (auto found = sources.find (uri); found != sources.end() && found->second != &source)
        {
            auto placeholder = std::find_if (placeholders.begin(), placeholders.end(),
                                             [&] (const auto& p) { return p.get() == found->second; });
            if (placeholder != placeholders.end())
            {
                if (! replacePlaceholder)
                    return false;
                replaced = placeholder->get();
                replacedPlaceholders.push_back (std::move (*placeholder));
                placeholders.erase (placeholder);
            }
        }
        sources[uri] = &source;
        if (source.isPersistent())
            if (auto saved = savedSelections.find (uri); saved != savedSelections.end())
            {
                savedSelection = saved->second;
                restoreSelection = true;
            }
    }

    if (restoreSelection)
        source.setSelectedIndices (savedSelection, true);

    // Outside the registry's lock: listeners may ask the registry again, and a listener
    // holding a lock of its own while it asks must not wait for us.
    if (replaced != nullptr)
    {
        for (auto* listener : replaced->getListeners())
        {
            replaced->removeListener (*listener);
            listener->sourceReplaced (*replaced, source);
            source.addListener (*listener, true);
        }
    }
    return true;
}

void DataSourceRegistry::unregisterSource (DataSourceBase& source)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    const auto& uri = source.getUri();
    auto found = sources.find (uri);
    if (found == sources.end() || found->second != &source)
        return;
    if (source.isPersistent())
        savedSelections[uri] = source.getSelectedIndices();
    sources.erase (found);
}
} // namespace sorvane
