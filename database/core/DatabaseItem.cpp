#include "database/core/Database.h"

#include "database/core/ItemRegistry.h"

namespace samples
{
Database::DatabaseItem::DatabaseItem (Database& db, std::shared_ptr<ItemRegistry> itemRegistry,
                                      const juce::String& tableName, int64_t rowId)
    : database (db), registry (std::move (itemRegistry)), table (tableName), id (rowId)
{
}

Database::DatabaseItem::~DatabaseItem()
{
    registry->remove (table, id, this);
}

juce::NamedValueSet Database::DatabaseItem::getValues() const
{
    const std::lock_guard<std::mutex> lock (valuesLock);
    return values;
}

juce::var Database::DatabaseItem::getValue (const juce::Identifier& column) const
{
    const std::lock_guard<std::mutex> lock (valuesLock);
    return values[column];
}

void Database::DatabaseItem::mergeValues (const juce::NamedValueSet& newValues)
{
    const std::lock_guard<std::mutex> lock (valuesLock);
    for (const auto& v : newValues)
        values.set (v.name, v.value);
}

void Database::DatabaseItem::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;
    const std::lock_guard<std::recursive_mutex> lock (listenersLock);
    listeners.addIfNotAlreadyThere (listener);
}

void Database::DatabaseItem::removeListener (Listener* listener)
{
    // Waits for a walk under way on another thread, so the listener is never called
    // once this has returned.
    const std::lock_guard<std::recursive_mutex> lock (listenersLock);
    listeners.removeFirstMatchingValue (listener);
}

template <typename Call>
void Database::DatabaseItem::callListeners (Call&& call)
{
    const std::lock_guard<std::recursive_mutex> lock (listenersLock);
    // Over a copy: a listener removed during a call is skipped when not called yet, and
    // none is called twice.
    const auto snapshot = listeners;
    for (int i = snapshot.size() - 1; i >= 0; --i)
        if (listeners.contains (snapshot.getUnchecked (i)))
            call (snapshot.getUnchecked (i));
}

void Database::DatabaseItem::rowChanged (int operation)
{
    // The counted reference keeps this item alive while its listeners drop theirs.
    const auto keep = self.lock();
    if (keep == nullptr)
        return;

    if (operation == sqlite_wrapper::Database::operationDelete)
    {
        callListeners ([&] (Listener* l) { l->removed (keep); });
        return;
    }
    if (database.getItem (table, id, keep) != nullptr)
        callListeners ([&] (Listener* l) { l->reload (keep); });
}
} // namespace samples
