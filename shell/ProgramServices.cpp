#include "shell/ProgramServices.h"

#include "online/ServiceManager.h"
#include "online/auth/RemoteSettings.h"
#include "online/services/ServiceRegistry.h"

namespace quelbrane_program
{
void ProgramServices::createServiceManager (const juce::StringPairArray& serviceSettings)
{
    registerServicePlugins();
    remote_media::ServiceManager::createInstance (serviceSettings);
}

void ProgramServices::registerServicePlugins()
{
    remote_media::registerServicePlugins();
}

void ProgramServices::createOnlineServiceSettings()
{
    remote_media::RemoteSettings::getInstance();
}

void ProgramServices::offerAddressToServices (const juce::String& commandLine)
{
    // Only a manager that the start-up made hears it: a late start must not make one.
    if (auto* manager = remote_media::ServiceManager::getInstanceWithoutCreating())
        manager->handleURL (commandLine.trim().unquoted());
}

void ProgramServices::deleteOnlineServices()
{
    remote_media::shutdownServices();
}
} // namespace quelbrane_program
