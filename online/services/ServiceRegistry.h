#pragma once

namespace remote_media
{
/** Gives the service manager the plug-in factory of each of the five service kinds
    ("SOUNDCLOUD", "MIXCLOUD", "YOUTUBE", "DAILYMOTION", "FACEBOOK"). The program calls it
    at start-up before it makes the manager, which then builds the kinds its settings
    table enables. Message thread. */
void registerServicePlugins();

/** Forgets the five factories again (tests). */
void unregisterServicePlugins();
} // namespace remote_media
