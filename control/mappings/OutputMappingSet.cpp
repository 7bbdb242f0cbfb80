/*
 * Stores the controller pointer and gives both feedback hooks empty bodies, so subclasses override
 * only what they need.
 */
#include "control/mappings/OutputMappingSet.h"

namespace control
{
OutputMappingSet::OutputMappingSet (Controller* servedController) : controller (servedController) {}

void OutputMappingSet::sendDeviceEvent (const juce::String&, int) {}

void OutputMappingSet::updateFromInputMappings (const MappingTable&) {}
} // namespace control
