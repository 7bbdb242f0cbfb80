#include "skin/core/DataSourceListener.h"

#include <juce_core/juce_core.h>

namespace sorvane
{
void DataSourceListener::dataChanged (DataSourceBase&) {}
void DataSourceListener::selectionChanged (DataSourceBase&) {}
void DataSourceListener::availabilityChanged (DataSourceBase&) {}
void DataSourceListener::itemChanged (DataSourceBase&, int) {}
void DataSourceListener::sourceReplaced (DataSourceBase&, DataSourceBase&) {}
void DataSourceListener::sourceGoingAway (DataSourceBase&) {}
} // namespace sorvane
