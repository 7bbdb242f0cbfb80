#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace control
{
class AliasTranslator;
class ControlCenter;
} // namespace control

namespace settings
{
class SettingsManager;
}

namespace quelbrane_program
{
struct BuiltInControllerDocument;

/** The steps of the program's start-up and shutdown whose services this program does not
    contain: the MIDI devices and their mapping sets, the remote-control (OSC) server and
    the engine's listener of it, the online services, and the settings groups that the
    preferences pages are built from. The program calls each step at its place in the
    order; the program's own object does nothing at any of them, and a test gives one that
    records the calls.

    Owned by the program object; message thread only, like the hooks that call it. */
class ProgramSeams
{
public:
    virtual ~ProgramSeams() = default;

    /** The online services' manager, made by the services hook with a copy of their
        settings table (which holds credentials: never logged). */
    virtual void createServiceManager (const juce::StringPairArray& /*serviceSettings*/) {}
    /** A later start's command line, offered to the online services first: a login page's
        redirect address arrives this way. */
    virtual void offerAddressToServices (const juce::String& /*commandLine*/) {}

    // Settings groups, in registration order.
    virtual void setMidiControllerMappingLimit (int) {}
    virtual void addMidiSettings (settings::SettingsManager&, int /*productVariant*/) {}
    virtual void createOnlineServiceSettings() {}

    // Engine start, in order.
    /** The remote-device module, first: the MIDI layer's controllers set to the device
        "PLOV" listen to the module it finds. Nothing connects it; `deleteRemoteDeviceModule`,
        after every MIDI step of the shutdown, takes it down. */
    virtual void createRemoteDeviceModule() {}
    /** The MIDI presets, with the mapping presets, before the keyboard's are registered;
        `deleteMidiPresetRegistry` takes them down. */
    virtual void registerMidiPresets() {}
    virtual void setMidiAndLayoutTranslator (control::AliasTranslator*) {}
    virtual void createMidiControllerList (const std::vector<BuiltInControllerDocument>&) {}
    virtual void bindMidiSetup (control::ControlCenter&) {}
    virtual void restoreMidiControllerMappings (settings::SettingsManager*) {}
    /** Plug-in build only: the host's MIDI as an input device. */
    virtual void addPluginMidiInput() {}
    virtual void setMidiRoutingMode (int) {}
    virtual void setOscAddressTranslator (control::AliasTranslator*) {}
    virtual void createEngineOsc() {}

    // Shutdown, in order.
    virtual void deleteMidiControllerList() {}
    virtual void deleteMidiSetupAndInputs() {}
    virtual void deleteEngineOsc() {}
    virtual void deleteOscServer() {}
    virtual void deleteMidiPresetRegistry() {}
    virtual void deleteRemoteDeviceModule() {}
    virtual void deleteOnlineServices() {}
};
} // namespace quelbrane_program
