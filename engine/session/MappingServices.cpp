#include "engine/session/MappingServices.h"

#include "control/centre/ControlCenter.h"
#include "mapping/circuits/KeyboardPresetRegistry.h"
#include "mapping/mapped/PluginHolder.h"

namespace quelbrane_engine
{
void deleteMappingServices()
{
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->clearControllerMappings();

    // deleteInstance takes the service's creation lock and does nothing when there is none.
    control::KeyboardPresetRegistry::deleteInstance();
    mapped::PluginHolder::deleteInstance();
}
} // namespace quelbrane_engine
