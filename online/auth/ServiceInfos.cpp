/*
 * Gives service records their default login check, which needs the client id alone, and builds
 * both look-and-feels from the record's colours.
 */
#include "online/auth/ServiceInfos.h"

namespace remote_media
{
ServiceInfos::~ServiceInfos() = default;

bool ServiceInfos::hasCredentials() const
{
    return clientId.isNotEmpty();
}

void ServiceInfos::buildLookAndFeels()
{
    accentLookAndFeel = std::make_unique<AccentLookAndFeel> (accentColour);
    strongAccentLookAndFeel = std::make_unique<StrongAccentLookAndFeel> (secondColour, accentColour);
}
} // namespace remote_media
