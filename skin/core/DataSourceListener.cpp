/*
 * Gives the listener's notifications empty bodies, so a subclass overrides just those it needs and
 * a source can call the rest without asking which are handled.
 */
#include "skin/core/DataSourceListener.h"

#include <juce_core/juce_core.h>

namespace sorvane
{
void DataSourceListener::dataSourceChanged (DataSourceBase&) {}
void DataSourceListener::dataSourceSelectionChanged (DataSourceBase&) {}
void DataSourceListener::dataSourceAvailabilityChanged (DataSourceBase&) {}
void DataSourceListener::dataSourceEntryRemoved (DataSourceBase&, int) {}
void DataSourceListener::dataSourceReplaced (DataSourceBase&, DataSourceBase&) {}
void DataSourceListener::dataSourceDeleted (DataSourceBase&) {}
} // namespace sorvane
