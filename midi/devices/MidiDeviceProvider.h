#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace midi
{
class MidiInputDevice;

/** Receives what one opened input device delivers, on that device's own thread (JUCE's ALSA
    input thread, the JACK process thread's relay, or the thread a test drives). */
class MidiInputDeviceCallback
{
public:
    virtual ~MidiInputDeviceCallback() = default;
    virtual void handleIncomingMidiMessage (MidiInputDevice* source, const juce::MidiMessage& message) = 0;
    virtual void handlePartialSysexMessage (MidiInputDevice* source, const juce::uint8* data, int numBytes, double timestamp) = 0;
};

/** One system MIDI input, opened. Delivery runs between `start` and `stop`; deleting the
    device stops it first and returns only once no delivery is running. Message thread. */
class MidiInputDevice
{
public:
    virtual ~MidiInputDevice() = default;
    virtual const juce::MidiDeviceInfo& getDeviceInfo() const noexcept = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

/** One system MIDI output, opened, with a sending thread of its own as juce::MidiOutput has:
    `sendBlockOfMessages` queues a buffer for that thread and returns at once. Deleting the
    device stops the thread (pending messages are dropped). Sending may be called on any one
    thread at a time; opening, the thread's start and stop and deletion on the message thread. */
class MidiOutputDevice
{
public:
    virtual ~MidiOutputDevice() = default;
    virtual const juce::MidiDeviceInfo& getDeviceInfo() const noexcept = 0;
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
    /** As juce::MidiOutput: messages due at millisecondCounterToStartAt plus their sample
        position at samplesPerSecondForBuffer (0: all due at once, in buffer order). */
    virtual void sendBlockOfMessages (const juce::MidiBuffer& buffer, double millisecondCounterToStartAt, double samplesPerSecondForBuffer) = 0;
    virtual void clearAllPendingMessages() = 0;
    virtual void startBackgroundThread() = 0;
    virtual void stopBackgroundThread() = 0;
    virtual bool isBackgroundThreadRunning() const = 0;
};

/** Where the program finds and opens MIDI devices: the system's (JUCE's ALSA devices, and
    JACK MIDI ports while a JACK server runs) or, in tests, a provider of the test's own.

    Device lists come in the system's order; a name may occur twice (two devices of one
    model): opening by name takes the first. Open calls return null when the device is not
    listed or refuses. Message thread, except where a device's own operations say. */
class MidiDeviceProvider
{
public:
    virtual ~MidiDeviceProvider() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getInputDevices() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getOutputDevices() = 0;
    virtual std::unique_ptr<MidiInputDevice> openInput (const juce::String& name, MidiInputDeviceCallback& callback) = 0;
    virtual std::unique_ptr<MidiOutputDevice> openOutput (const juce::String& name) = 0;

    /** The provider in use: the system's unless a test installed its own. */
    static MidiDeviceProvider& get();

    /** Installs a provider for the scope's life (tests); scopes nest. Message thread, while
        no device of the provider in use is open. */
    class ScopedProvider
    {
    public:
        explicit ScopedProvider (MidiDeviceProvider& provider);
        ~ScopedProvider();

    private:
        MidiDeviceProvider* previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedProvider)
    };
};
} // namespace midi
