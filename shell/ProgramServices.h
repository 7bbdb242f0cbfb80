#pragma once

#include "shell/ProgramRemote.h"

namespace quelbrane_program
{
/** The program's start-up and shutdown steps of the MIDI devices and of the remote-control
    server (`ProgramRemote`) and of the online services: the five services registered and the service manager made from
    the services' settings table by the services hook, the stored tokens' keys declared by the settings-groups hook, later
    starts' command lines offered to the services (login redirects), and the remote
    settings and the manager deleted at shutdown. Message thread. */
class ProgramServices : public ProgramRemote
{
public:
    void createServiceManager (const juce::StringPairArray& serviceSettings) override;
    void createOnlineServiceSettings() override;
    void offerAddressToServices (const juce::String& commandLine) override;
    void deleteOnlineServices() override;

protected:
    /** Gives the manager the five services' plug-in factories, before it is made. */
    virtual void registerServicePlugins();
};
} // namespace quelbrane_program
