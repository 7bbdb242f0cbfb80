#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace plov
{
/** Told by the remote-device module. `midiMessageReceived` comes on the module's (the
    device library's) thread under the module's listener lock; the others on the message
    thread. */
class ModuleListener
{
public:
    virtual ~ModuleListener() = default;
    /** A MIDI message from the connected device, time-stamped in seconds. */
    virtual void midiMessageReceived (const juce::MidiMessage&) {}
    virtual void deviceConnected() {}
    virtual void deviceDisconnected() {}
    /** Offered a device that connected: true takes it (display and MIDI then flow to it). */
    virtual bool acceptDevice (const juce::String& /*name*/, const juce::String& /*id*/) { return false; }
};

/** The remote device of the remote-control subsystem ("PLOV"), as the MIDI side sees it:
    a controller whose MIDI comes from and goes to the connected device. The remote-control
    layer's module installs itself while it exists; without it `get` answers
    `NoDeviceModule`, which has no device: it sends nothing and never delivers.

    `sendMidiBuffer` may be called on any thread (a controller's state thread); it queues
    and returns. Listeners are added and removed on any thread; once `removeListener`
    returns, no delivery to that listener is running. */
class Module
{
public:
    virtual ~Module() = default;

    /** Queues the buffer's three-byte messages for the connected device, in buffer order. */
    virtual void sendMidiBuffer (const juce::MidiBuffer& buffer) = 0;

    /** Adding twice keeps one entry; removing an absent listener does nothing. */
    void addListener (ModuleListener* listener);
    void removeListener (ModuleListener* listener);
    bool hasListener (ModuleListener* listener) const;

    /** The module in use: the installed one, else the process's `NoDeviceModule`. */
    static Module& get();

    /** Installs a module for the scope's life (the remote-control subsystem, tests);
        scopes nest. Installed and removed while nothing sends or listens. */
    class ScopedModule
    {
    public:
        explicit ScopedModule (Module& module);
        ~ScopedModule();

    private:
        Module* previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedModule)
    };

protected:
    /** Hands a message from the device to every listener, on the calling thread (the
        module's own). */
    void deliverMidi (const juce::MidiMessage& message);

    /** Visits the listeners in the order they were added, under the listener lock (so the
        set does not change meanwhile), until `visit` answers false. */
    void forEachListener (const std::function<bool (ModuleListener&)>& visit);

private:
    mutable std::recursive_mutex listenersLock;
    std::vector<ModuleListener*> listeners;
};

/** The module of a build without a remote device: nothing is sent, and the first buffer
    says so in JUCE's log, once, so a controller set to "PLOV" does not stay dark
    unexplained. */
class NoDeviceModule final : public Module
{
public:
    static constexpr const char* logLine = "MIDI for the remote device \"PLOV\" is not sent: this build has no remote-device module";

    void sendMidiBuffer (const juce::MidiBuffer& buffer) override;

private:
    std::atomic<bool> told { false };
};
} // namespace plov
