#pragma once

#include "online/Service.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

namespace remote_media
{
/** The factory of one service kind. It keeps a prototype service, built with the
    plug-in, that answers the descriptive questions, and builds further service objects
    on request. Owned by the service manager; message thread. */
class ServicePlugin
{
public:
    explicit ServicePlugin (Service* prototype);
    /** Deletes the prototype (unless someone still counts it). */
    virtual ~ServicePlugin();

    /** A new service object of the plug-in's class built with the settings table. */
    virtual Service* createService (const juce::StringPairArray& settings) = 0;

    virtual juce::String getName();
    virtual juce::Image getLogo();
    virtual juce::Image getSmallLogo();
    virtual juce::Image getLargeLogo();
    virtual juce::Image getButtonImage();
    virtual juce::String getWildcardPattern();
    virtual bool isSupportedFile (const juce::String& path);
    virtual int getCapabilities();
    virtual bool handleURL (const juce::String& url);

    bool isAvailable();
    juce::String getUnavailableMessage();

    Service* getPrototype() const noexcept { return prototype.get(); }

private:
    const core::Ref<Service> prototype;

    JUCE_DECLARE_NON_COPYABLE (ServicePlugin)
};

/** The plug-in of the service class X, which is built from the settings table. */
template <typename X>
class ServicePluginImplementation : public ServicePlugin
{
public:
    explicit ServicePluginImplementation (const juce::StringPairArray& settings) : ServicePlugin (new X (settings)) {}

    Service* createService (const juce::StringPairArray& settings) override { return new X (settings); }
};

/** Builds the plug-in of one service kind from the manager's settings table. */
using ServicePluginFactory = std::function<std::unique_ptr<ServicePlugin> (const juce::StringPairArray& settings)>;

/** The factory of `ServicePluginImplementation<X>`, for `ServiceManager::setPluginFactory`. */
template <typename X>
ServicePluginFactory makePluginFactory()
{
    return [] (const juce::StringPairArray& settings) { return std::make_unique<ServicePluginImplementation<X>> (settings); };
}
} // namespace remote_media
