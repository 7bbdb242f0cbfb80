#pragma once

#include "database/core/Database.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace samples
{
/** The live items of one database by row, so a change of a row reaches every item read
    from it. Items are held weakly: one whose last reference is going (on another thread)
    is skipped, never revived. Shared by the database and its items, so an item outliving
    its database still unregisters safely. Any thread; the lock is never held while an
    item is called.
*/
class Database::ItemRegistry
{
public:
    void add (const ItemPtr& item)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        items[{ item->getTable(), item->getId() }].push_back ({ item.get(), item });
    }

    void remove (const juce::String& table, int64_t id, const DatabaseItem* item)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = items.find ({ table, id });
        if (found == items.end())
            return;
        auto& entries = found->second;
        entries.erase (std::remove_if (entries.begin(), entries.end(), [item] (const auto& e) { return e.first == item; }),
                       entries.end());
        if (entries.empty())
            items.erase (found);
    }

    /** Counted references to the live items of the row, in the order they were made. */
    Items find (const juce::String& table, int64_t id)
    {
        Items live;
        const std::lock_guard<std::mutex> lock (mutex);
        const auto found = items.find ({ table, id });
        if (found != items.end())
            for (const auto& entry : found->second)
                if (auto item = entry.second.lock())
                    live.push_back (std::move (item));
        return live;
    }

private:
    std::mutex mutex;
    std::map<std::pair<juce::String, int64_t>, std::vector<std::pair<const DatabaseItem*, std::weak_ptr<DatabaseItem>>>> items;
};
} // namespace samples
