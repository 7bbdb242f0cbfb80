#include "skin/core/DataSourceBase.h"

#include <algorithm>

namespace sorvane
{
struct DataSourceBase::ChangeMessage : juce::Message
{
    explicit ChangeMessage (Change c) : change (c) {}
    const Change change;
};

DataSourceBase::DataSourceBase (const juce::String& u, int selection, int availability)
    : uri (u), selectionBehaviour (selection), availabilityBehaviour (availability)
{
    postingReference = static_cast<juce::MessageListener*> (this);
}

DataSourceBase::~DataSourceBase()
{
    // Posted changes still on their way find no recipient once juce::MessageListener's
    // destructor has run; the listeners hear that the source goes, on this (message) thread.
    for (auto* listener : getListeners())
    {
        if (! hasListener (*listener))
            continue;
        listener->sourceGoingAway (*this);
        auto* self = this;
        listener->dataSource.compare_exchange_strong (self, nullptr);
    }
}

void DataSourceBase::clear()
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    items.clear();
    selected.clear();
    unavailable.clear();
}

void DataSourceBase::addItem (const juce::NamedValueSet& properties)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    items.push_back (properties);
}

int DataSourceBase::getNumItems() const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return static_cast<int> (items.size());
}

juce::String DataSourceBase::getItemProperty (int index, const juce::Identifier& name) const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    if (index < 0 || index >= static_cast<int> (items.size()))
        return {};
    if (const auto* value = items[(size_t) index].getVarPointer (name))
        return value->toString();
    return {};
}

juce::String DataSourceBase::getItemProperty (int index, const juce::String& name) const
{
    return getItemProperty (index, juce::Identifier (name.isEmpty() ? juce::String ("default") : name));
}

void DataSourceBase::setItemAvailable (int index, bool available)
{
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        if (index < 0 || index >= static_cast<int> (items.size()))
            return;
        if (available)
            unavailable.erase (index);
        else
            unavailable.insert (index);
    }
    post (Change::availability);
}

bool DataSourceBase::isItemAvailable (int index) const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    if (index < 0 || index >= static_cast<int> (items.size()))
        return false;
    return availabilityBehaviour == 0 || unavailable.count (index) == 0;
}

void DataSourceBase::selectLocked (int index, bool select)
{
    if (! select)
    {
        selected.erase (index);
        return;
    }
    if (selectionBehaviour == 0)
        selected.clear();
    selected.insert (index);
}

bool DataSourceBase::setItemSelected (int index, bool select, bool notify)
{
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        if (index < 0 || index >= static_cast<int> (items.size()))
            return false;
        selectLocked (index, select);
    }
    if (notify)
        post (Change::selection);
    return true;
}

bool DataSourceBase::selectItemWhere (const juce::String& propertyName, const juce::String& text, bool notify)
{
    int match = -1;
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        for (int i = 0; i < static_cast<int> (items.size()) && match < 0; ++i)
            if (getItemProperty (i, propertyName) == text)
                match = i;
        if (match < 0)
            return false;
        selectLocked (match, true);
    }
    if (notify)
        post (Change::selection);
    return true;
}

bool DataSourceBase::isItemSelected (int index) const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return selected.count (index) != 0;
}

int DataSourceBase::getFirstSelectedIndex() const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return selected.empty() ? -1 : *selected.begin();
}

std::vector<int> DataSourceBase::getSelectedIndices() const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return { selected.begin(), selected.end() };
}

void DataSourceBase::setSelectedIndices (const std::vector<int>& indices, bool notify)
{
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        selected.clear();
        for (auto index : indices)
        {
            if (index < 0 || index >= static_cast<int> (items.size()))
                continue;
            selected.insert (index);
            if (selectionBehaviour == 0)
                break;
        }
    }
    if (notify)
        post (Change::selection);
}

void DataSourceBase::postDataChanged()
{
    post (Change::data);
}

void DataSourceBase::post (Change change)
{
    // Any thread but the audio thread: juce::MessageListener hands the message to the
    // message thread's queue (allocating it), where handleMessage delivers it.
    postMessage (new ChangeMessage (change));
}

void DataSourceBase::handleMessage (const juce::Message& message)
{
    if (const auto* changeMessage = dynamic_cast<const ChangeMessage*> (&message))
        deliver (changeMessage->change);
}

void DataSourceBase::deliver (Change change)
{
    // A copy of the list: listeners added meanwhile wait for the next delivery; each one is
    // looked up again before its call, so one removed (and perhaps deleted) by an earlier
    // listener is not called.
    for (auto* listener : getListeners())
    {
        if (! hasListener (*listener))
            continue;
        switch (change)
        {
            case Change::data: listener->dataChanged (*this); break;
            case Change::selection: listener->selectionChanged (*this); break;
            case Change::availability: listener->availabilityChanged (*this); break;
        }
    }
}

void DataSourceBase::addListener (DataSourceListener& listener, bool notifyNow)
{
    {
        const std::lock_guard<std::recursive_mutex> guard (lock);
        if (std::find (listeners.begin(), listeners.end(), &listener) == listeners.end())
            listeners.push_back (&listener);
        listener.dataSource.store (this);
    }
    if (notifyNow)
        listener.dataChanged (*this);
}

void DataSourceBase::removeListener (DataSourceListener& listener)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    listeners.erase (std::remove (listeners.begin(), listeners.end(), &listener), listeners.end());
    auto* self = this;
    listener.dataSource.compare_exchange_strong (self, nullptr);
}

bool DataSourceBase::hasListener (const DataSourceListener& listener) const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return std::find (listeners.begin(), listeners.end(), &listener) != listeners.end();
}

std::vector<DataSourceListener*> DataSourceBase::getListeners() const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return listeners;
}
} // namespace sorvane
