#include "mapping/circuits/MappingServices.h"

#include "control/centre/ControlCenter.h"
#include "mapping/circuits/KeyboardPresetRegistry.h"
#include "mapping/mapped/PluginHolder.h"

namespace mapping
{
void deleteMappingServices()
{
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->clearControllerMappings();

    // deleteInstance takes the service's creation lock and does nothing when there is none.
    control::KeyboardPresetRegistry::deleteInstance();
    mapped::PluginHolder::deleteInstance();
}
} // namespace mapping
