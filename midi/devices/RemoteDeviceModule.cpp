/*
 * Answers with the installed remote-device module or, when the slot is empty, with a fallback that
 * discards MIDI and logs once.
 */
#include "midi/devices/RemoteDeviceModule.h"

namespace midi
{
namespace remotedevice
{
std::atomic<RemoteDeviceModule*>& installed()
{
    static std::atomic<RemoteDeviceModule*> module { nullptr };
    return module;
}
} // namespace remotedevice

RemoteDeviceModule& RemoteDeviceModule::get()
{
    // The acquire load pairs with the release on installing, so a sending thread sees the module
    // fully built.
    if (auto* module = remotedevice::installed().load (std::memory_order_acquire))
        return *module;
    static NoRemoteDevice none;
    return none;
}

RemoteDeviceModule::ScopedModule::ScopedModule (RemoteDeviceModule& module)
    : previous (remotedevice::installed().exchange (&module, std::memory_order_acq_rel))
{
}

RemoteDeviceModule::ScopedModule::~ScopedModule()
{
    // Restores the module found at construction, which may be null.
    remotedevice::installed().store (previous, std::memory_order_release);
}

void NoRemoteDevice::sendMidiBuffer (const juce::MidiBuffer&)
{
    if (! told.exchange (true))
        juce::Logger::writeToLog (logLine);
}
} // namespace midi
