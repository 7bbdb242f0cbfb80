/*
 * Answers a plug-in's descriptive questions by forwarding them to its prototype service, so they
 * can be asked before any upload service is created.
 */
#include "online/ServicePlugin.h"

namespace remote_media
{
// The prototype must not be null: the forwarding methods dereference it unchecked. The counted
// reference keeps it for the plug-in's lifetime.
ServicePlugin::ServicePlugin (Service* service) : prototype (service) {}

ServicePlugin::~ServicePlugin() = default;

juce::String ServicePlugin::getName() { return prototype->getName(); }
juce::Image ServicePlugin::getLogo() { return prototype->getLogo(); }
// Goes through the virtual `getLogo`, so a subclass that overrides that one changes the small logo
// as well.
juce::Image ServicePlugin::getSmallLogo() { return getLogo(); }
juce::Image ServicePlugin::getLargeLogo() { return prototype->getLargeLogo(); }
juce::Image ServicePlugin::getButtonImage() { return prototype->getButtonImage(); }
juce::String ServicePlugin::getWildcardPattern() { return prototype->getWildcardPattern(); }
bool ServicePlugin::isSupportedFile (const juce::String& path) { return prototype->isSupportedFile (path); }
int ServicePlugin::getCapabilities() { return prototype->getCapabilities(); }
bool ServicePlugin::handleURL (const juce::String& url) { return prototype->handleURL (url); }
bool ServicePlugin::isAvailable() { return prototype->isAvailable(); }
juce::String ServicePlugin::getUnavailableMessage() { return prototype->getUnavailableMessage(); }
} // namespace remote_media
