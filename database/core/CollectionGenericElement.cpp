#include "database/core/CollectionGenericElement.h"

namespace samples
{
CollectionGenericElement::CollectionGenericElement (Database::ItemPtr rowItem) : item (std::move (rowItem))
{
    if (item != nullptr)
        id = item->getId();
}

CollectionGenericElement::~CollectionGenericElement()
{
    // A row class calls finishRow first in its destructor; here its save is gone already.
    jassert (finished || ! hasPendingSave());
    finishRow();
}

void CollectionGenericElement::attachToItem()
{
    if (item == nullptr || attached)
        return;
    attached = true;
    item->addListener (this);
    reload (item);
}

void CollectionGenericElement::finishRow()
{
    bool pending = false;
    {
        const std::lock_guard<std::mutex> lock (saveTimerLock);
        if (finished)
            return;
        finished = true;
        pending = savePending.exchange (false);
        stopTimer();
    }
    // Waits for a timer call under way on another thread; none comes afterwards. The
    // call never waits for the connection (it only tries it), so this wait is short
    // even when the calling thread holds the connection for a whole transaction. A
    // save the call had not written yet is still pending here and written below.
    stopTimerForGood();
    if (pending)
        save();

    // Both calls wait for a walk under way on another thread, so nothing reaches this
    // object once they have returned.
    if (item != nullptr && attached)
        item->removeListener (this);
    const std::lock_guard<std::recursive_mutex> lock (listenerState->lock);
    listenerState->alive = false;
}

void CollectionGenericElement::reload (const Database::ItemPtr& changedItem)
{
    if (changedItem != nullptr)
        id = changedItem->getId();
    read();
    callListeners ([this] (Listener* l) { l->elementReloaded (this); });
}

void CollectionGenericElement::removed (const Database::ItemPtr&)
{
    callListeners ([this] (Listener* l) { l->elementRemoved (this); });
}

juce::String CollectionGenericElement::uniqueKey() const
{
    if (item == nullptr)
        return {};
    return item->getTable() + Database::rowKeySeparator + juce::String (getId());
}

bool CollectionGenericElement::remove()
{
    if (item == nullptr)
        return false;
    juce::NamedValueSet where;
    where.set ("id", juce::var (static_cast<juce::int64> (item->getId())));
    return item->getDatabase().deleteRows (item->getTable(), where);
}

bool CollectionGenericElement::save()
{
    if (item == nullptr)
        return false;

    juce::NamedValueSet values;
    std::vector<std::pair<juce::String, uint64_t>> written;
    {
        const std::lock_guard<std::recursive_mutex> lock (elementLock);
        values = getRowValues();
        for (const auto& [column, state] : dirty)
            written.emplace_back (column, state.generation);
    }
    if (values.isEmpty())
        return false;

    // No element lock here: the UPDATE reports the change, and the reload that follows
    // (on this thread, or waiting threads' statements) takes it.
    juce::NamedValueSet where;
    where.set ("id", juce::var (static_cast<juce::int64> (getId())));
    if (! item->getDatabase().update (item->getTable(), values, where))
        return false;

    const std::lock_guard<std::recursive_mutex> lock (elementLock);
    for (const auto& [column, generation] : written)
    {
        const auto found = dirty.find (column);
        if (found != dirty.end() && found->second.generation == generation)
            dirty.erase (found);
    }
    return true;
}

void CollectionGenericElement::read()
{
    if (item == nullptr)
        return;
    const auto values = item->getValues();
    const std::lock_guard<std::recursive_mutex> lock (elementLock);
    readValues (values);
    // Changes not saved yet win over what is stored; the pending save writes them.
    for (auto& [column, state] : dirty)
        state.restore();
}

int64_t CollectionGenericElement::duplicate()
{
    return -1;
}

void CollectionGenericElement::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;
    const std::lock_guard<std::recursive_mutex> lock (listenerState->lock);
    listenerState->listeners.addIfNotAlreadyThere (listener);
}

void CollectionGenericElement::removeListener (Listener* listener)
{
    const std::lock_guard<std::recursive_mutex> lock (listenerState->lock);
    listenerState->listeners.removeFirstMatchingValue (listener);
}

template <typename Call>
void CollectionGenericElement::callListeners (Call&& call)
{
    // The copy keeps the state (and its lock) alive when a listener deletes this object.
    const auto state = listenerState;
    const std::lock_guard<std::recursive_mutex> lock (state->lock);
    const auto snapshot = state->listeners;
    for (int i = snapshot.size() - 1; i >= 0 && state->alive; --i)
        if (state->listeners.contains (snapshot.getUnchecked (i)))
            call (snapshot.getUnchecked (i));
}

void CollectionGenericElement::startDelayedSave (int delayMs)
{
    const std::lock_guard<std::mutex> lock (saveTimerLock);
    if (finished)
        return;
    savePending = true;
    startTimer (delayMs < 0 ? defaultSaveDelayMs : delayMs);
}

bool CollectionGenericElement::takePendingSave()
{
    const std::lock_guard<std::mutex> lock (saveTimerLock);
    stopTimer();
    return savePending.exchange (false);
}

bool CollectionGenericElement::saveNow()
{
    takePendingSave();
    return save();
}

bool CollectionGenericElement::flushPendingSave()
{
    return ! takePendingSave() || save();
}

bool CollectionGenericElement::hasPendingSave() const
{
    return savePending.load();
}

juce::StringArray CollectionGenericElement::getDirtyColumns() const
{
    juce::StringArray columns;
    const std::lock_guard<std::recursive_mutex> lock (elementLock);
    for (const auto& entry : dirty)
        columns.add (entry.first);
    return columns;
}

void CollectionGenericElement::timerCallback()
{
    // Timer thread (the message thread) against a thread that may hold the connection
    // for a whole transaction and destroy this object inside it: finishRow waits for
    // this call, so the call must not wait for the connection. It only tries it, and
    // while another thread has it the save stays pending and is tried again shortly;
    // a finishRow meanwhile writes it itself. Holding the connection from here to the
    // end of the save keeps the UPDATE from waiting too (the lock is recursive).
    auto* database = item != nullptr ? &item->getDatabase() : nullptr;
    std::unique_lock<std::recursive_mutex> connection;
    if (database != nullptr)
        connection = std::unique_lock<std::recursive_mutex> (database->getConnectionLock(), std::try_to_lock);
    {
        const std::lock_guard<std::mutex> lock (saveTimerLock);
        if (! isCallbackCurrent())
            return;
        stopTimer();
        if (database != nullptr && ! connection.owns_lock())
        {
            if (savePending.load())
                startTimer (busyConnectionRetryMs);
            return;
        }
        if (! savePending.exchange (false))
            return;
    }
    save();
}
} // namespace samples
