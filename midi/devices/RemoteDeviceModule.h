#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace midi
{
/** Where a controller's MIDI goes when its output is the remote device ("PLOV"): the
    remote-device module of the remote-control subsystem. Until that module is built in,
    `get` answers `NoRemoteDevice`.

    `sendMidiBuffer` may be called on any thread (a controller's state thread); it queues
    and returns. */
class RemoteDeviceModule
{
public:
    virtual ~RemoteDeviceModule() = default;

    /** Queues the buffer's messages for the connected device, in buffer order. */
    virtual void sendMidiBuffer (const juce::MidiBuffer& buffer) = 0;

    /** The module in use: the installed one, else the process's `NoRemoteDevice`. */
    static RemoteDeviceModule& get();

    /** Installs a module for the scope's life (the remote-control subsystem, tests);
        scopes nest. Installed and removed while nothing sends. */
    class ScopedModule
    {
    public:
        explicit ScopedModule (RemoteDeviceModule& module);
        ~ScopedModule();

    private:
        RemoteDeviceModule* previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedModule)
    };
};

/** The module of a build without a remote device: nothing is sent, and the first buffer
    says so in JUCE's log, once, so a controller set to "PLOV" does not stay dark
    unexplained. */
class NoRemoteDevice final : public RemoteDeviceModule
{
public:
    static constexpr const char* logLine = "MIDI for the remote device \"PLOV\" is not sent: this build has no remote-device module";

    void sendMidiBuffer (const juce::MidiBuffer& buffer) override;

private:
    std::atomic<bool> told { false };
};
} // namespace midi
