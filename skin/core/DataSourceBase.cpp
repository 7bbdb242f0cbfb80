#include "skin/core/DataSourceBase.h"

#include <algorithm>

namespace sorvane
{
DataSourceBase::DataSourceBase (const juce::String& uri) : name (uri)
{
    postingReference = static_cast<juce::MessageListener*> (this);
    // Room for a page's widgets, so that binding them does not grow the list again and again.
    listeners.reserve (100);
}

DataSourceBase::~DataSourceBase()
{
    // Posted changes still on their way find no recipient once juce::MessageListener's
    // destructor has run; the listeners hear that the source goes, on this (message) thread.
    for (auto* listener : getListeners())
    {
        if (! hasListener (*listener))
            continue;
        listener->dataSourceDeleted (*this);
        removeListener (*listener);
    }
}

void DataSourceBase::post (int kind, int index)
{
    // Any thread but the audio thread: juce::MessageListener hands the message to the
    // message thread's queue (allocating it), where handleMessage delivers it.
    postMessage (new DataSourceMessage (kind, index));
}

void DataSourceBase::handleMessage (const juce::Message& message)
{
    const auto* change = dynamic_cast<const DataSourceMessage*> (&message);
    if (change == nullptr)
        return;
    // A copy of the list: listeners added meanwhile wait for the next delivery; each one is
    // looked up again before its call, so one removed (and perhaps deleted) by an earlier
    // listener is not called.
    for (auto* listener : getListeners())
    {
        if (! hasListener (*listener))
            continue;
        switch (change->kind)
        {
            case DataSourceMessage::dataChanged: listener->dataSourceChanged (*this); break;
            case DataSourceMessage::selectionChanged: listener->dataSourceSelectionChanged (*this); break;
            case DataSourceMessage::availabilityChanged: listener->dataSourceAvailabilityChanged (*this); break;
            case DataSourceMessage::entryRemoved: listener->dataSourceEntryRemoved (*this, change->index); break;
            default: return;
        }
    }
}

void DataSourceBase::addListener (DataSourceListener& listener, bool notifyNow)
{
    {
        const std::lock_guard<std::mutex> guard (listenersLock);
        if (std::find (listeners.begin(), listeners.end(), &listener) == listeners.end())
            listeners.push_back (&listener);
        listener.dataSource.store (this);
    }
    if (notifyNow)
        listener.dataSourceChanged (*this);
}

void DataSourceBase::removeListener (DataSourceListener& listener)
{
    const std::lock_guard<std::mutex> guard (listenersLock);
    listeners.erase (std::remove (listeners.begin(), listeners.end(), &listener), listeners.end());
    auto* self = this;
    listener.dataSource.compare_exchange_strong (self, nullptr);
}

bool DataSourceBase::hasListener (const DataSourceListener& listener) const
{
    const std::lock_guard<std::mutex> guard (listenersLock);
    return std::find (listeners.begin(), listeners.end(), &listener) != listeners.end();
}

std::vector<DataSourceListener*> DataSourceBase::getListeners() const
{
    const std::lock_guard<std::mutex> guard (listenersLock);
    return listeners;
}
} // namespace sorvane
