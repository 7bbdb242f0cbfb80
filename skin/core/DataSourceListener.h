#pragma once

#include <atomic>

namespace sorvane
{
class DataSourceBase;

/** Hears one or more data sources: their entries, selection or availability changed, an
    entry was removed, the source was replaced by the one registered under its URI, or the
    source is being deleted. Every operation has an empty default body.

    Calls come on the message thread: changes are posted and delivered there; the
    `dataSourceChanged` of `addListener (…, true)`, `dataSourceReplaced` and
    `dataSourceDeleted` come at once on the thread that adds, registers or deletes, which
    for widgets is the message thread. While it hears `dataSourceDeleted` a listener may ask
    the source for nothing but its name. A listener is not owned by its sources; it removes
    itself from each before it goes. */
class DataSourceListener
{
public:
    virtual ~DataSourceListener() = default;

    virtual void dataSourceChanged (DataSourceBase& source);
    virtual void dataSourceSelectionChanged (DataSourceBase& source);
    virtual void dataSourceAvailabilityChanged (DataSourceBase& source);
    virtual void dataSourceEntryRemoved (DataSourceBase& source, int index);
    virtual void dataSourceReplaced (DataSourceBase& oldSource, DataSourceBase& newSource);
    virtual void dataSourceDeleted (DataSourceBase& source);

    /** The source that added this listener last (cleared when that source removes it).
        Any thread. */
    DataSourceBase* getDataSource() const noexcept { return dataSource.load(); }

private:
    friend class DataSourceBase;
    std::atomic<DataSourceBase*> dataSource { nullptr };
};
} // namespace sorvane
