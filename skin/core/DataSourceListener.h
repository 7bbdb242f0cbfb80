#pragma once

#include <atomic>

namespace sorvane
{
class DataSourceBase;

/** Hears one or more data sources: their items, selection and availability changed, an
    item changed, the source was replaced by the one registered under its URI, or the
    source is going away. Every operation has an empty default body.

    Calls come on the message thread (a source's own destructor calls `sourceGoingAway` on
    the thread that deletes it, which is the message thread). A listener is not owned by
    its sources; it removes itself from each before it goes. */
class DataSourceListener
{
public:
    virtual ~DataSourceListener() = default;

    virtual void dataChanged (DataSourceBase& source);
    virtual void selectionChanged (DataSourceBase& source);
    virtual void availabilityChanged (DataSourceBase& source);
    virtual void itemChanged (DataSourceBase& source, int index);
    virtual void sourceReplaced (DataSourceBase& oldSource, DataSourceBase& replacement);
    virtual void sourceGoingAway (DataSourceBase& source);

    /** The source that added this listener last (cleared when that source removes it).
        Any thread. */
    DataSourceBase* getDataSource() const noexcept { return dataSource.load(); }

private:
    friend class DataSourceBase;
    std::atomic<DataSourceBase*> dataSource { nullptr };
};
} // namespace sorvane
