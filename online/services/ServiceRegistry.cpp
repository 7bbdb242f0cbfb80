/*
 * Fills and empties the manager's table of plug-in factories, one per service kind, so that the
 * manager can build services without knowing their classes.
 */
#include "online/services/ServiceRegistry.h"

#include "online/ServiceManager.h"
#include "online/services/DailymotionService.h"
#include "online/services/FacebookService.h"
#include "online/services/MixcloudService.h"
#include "online/services/SoundcloudService.h"
#include "online/services/YoutubeService.h"

namespace remote_media
{
void registerServicePlugins()
{
    ServiceManager::setPluginFactory ("SOUNDCLOUD", makePluginFactory<SoundcloudService>());
    ServiceManager::setPluginFactory ("MIXCLOUD", makePluginFactory<MixcloudService>());
    ServiceManager::setPluginFactory ("YOUTUBE", makePluginFactory<YoutubeService>());
    ServiceManager::setPluginFactory ("DAILYMOTION", makePluginFactory<DailymotionService>());
    ServiceManager::setPluginFactory ("FACEBOOK", makePluginFactory<FacebookService>());
}

void unregisterServicePlugins()
{
    // Goes by the manager's own list of kinds, not by the names registered above; an empty factory
    // takes the place of each one.
    for (auto& kind : ServiceManager::getServiceKinds())
        ServiceManager::setPluginFactory (kind, {});
}
} // namespace remote_media
