#pragma once

#include "skin/core/DataSourceBase.h"

namespace sorvane
{
/** The plain data source: items filled by code, with the selection and availability
    behaviours it is made with (see DataSourceBase). The registry makes empty ones as
    placeholders for URIs asked for before their source is registered. */
class DataSource : public DataSourceBase
{
public:
    DataSource (const juce::String& uri, int selectionBehaviour, int availabilityBehaviour)
        : DataSourceBase (uri, selectionBehaviour, availabilityBehaviour)
    {
    }
};
} // namespace sorvane
