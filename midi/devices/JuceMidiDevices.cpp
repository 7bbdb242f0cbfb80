/*
 * Wraps JUCE's MIDI inputs and outputs in the program's own device interfaces. Opening looks the
 * name up in a freshly read list, opens JUCE's device by the identifier found, and hands out a
 * wrapper if that succeeded. Input messages then travel from JUCE's callback through the wrapper
 * to the receiver, while output calls are forwarded to the JUCE device the wrapper owns.
 */
#include "midi/devices/JuceMidiDevices.h"

namespace midi
{
namespace
{
juce::String identifierOf (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& name)
{
    // With several devices of one name the first is taken; the empty string returned at the end is
    // what the open methods read as "not found".
    for (const auto& device : devices)
        if (device.name == name)
            return device.identifier;
    return {};
}

class JuceInput final : public MidiInputDevice, private juce::MidiInputCallback
{
public:
    // The receiver is held by reference and must outlive this object. The device is opened in the
    // body, once `callback` and `info` are set, because JUCE is given `this` as its callback.
    JuceInput (juce::MidiDeviceInfo deviceInfo, MidiInputDeviceCallback& receiver)
        : callback (receiver), info (std::move (deviceInfo))
    {
        device = juce::MidiInput::openDevice (info.identifier, this);
    }

    // JUCE's input is deleted first: its destructor stops it and waits, under JUCE's
    // callback lock, for a delivery under way, so nothing reaches `callback` afterwards.
    ~JuceInput() override { device.reset(); }

    bool isOpen() const noexcept { return device != nullptr; }

    const juce::MidiDeviceInfo& getDeviceInfo() const noexcept override { return info; }
    // `device` is used unchecked here and in `stop`, so an input whose `isOpen` is false must not
    // be handed out; `openInput` drops it.
    void start() override { device->start(); }
    void stop() override { device->stop(); }

private:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        // The receiver gets this wrapper as the source, not JUCE's input, so it can compare it
        // with the device it was given by `openInput`.
        callback.handleIncomingMidiMessage (this, message);
    }
    void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8* data, int numBytes, double timestamp) override
    {
        callback.handlePartialSysexMessage (this, data, numBytes, timestamp);
    }

    MidiInputDeviceCallback& callback;
    const juce::MidiDeviceInfo info;
    std::unique_ptr<juce::MidiInput> device;
};

class JuceOutput final : public MidiOutputDevice
{
public:
    // `opened` must not be null, since the methods below use it unchecked; `openOutput` tests it
    // first.
    JuceOutput (juce::MidiDeviceInfo deviceInfo, std::unique_ptr<juce::MidiOutput> opened)
        : info (std::move (deviceInfo)), device (std::move (opened))
    {
    }

    const juce::MidiDeviceInfo& getDeviceInfo() const noexcept override { return info; }
    void sendMessageNow (const juce::MidiMessage& message) override { device->sendMessageNow (message); }

    void sendBlockOfMessages (const juce::MidiBuffer& buffer, double millisecondCounterToStartAt, double samplesPerSecondForBuffer) override
    {
        if (samplesPerSecondForBuffer > 0.0)
        {
            // JUCE sends a block from its background thread, so `startBackgroundThread` has to be
            // called for these events to go out.
            device->sendBlockOfMessages (buffer, millisecondCounterToStartAt, samplesPerSecondForBuffer);
            return;
        }
        // JUCE divides by the rate: a block due at once goes with every event at
        // position 0, which keeps the buffer's order.
        juce::MidiBuffer atOnce;
        for (const auto metadata : buffer)
            atOnce.addEvent (metadata.data, metadata.numBytes, 0);
        // With every position at 0 the rate has no effect on the times, so any value above 0 would
        // do: events at 0, 480 and 960 are all due at the start time.
        device->sendBlockOfMessages (atOnce, millisecondCounterToStartAt, 1000.0);
    }

    void clearAllPendingMessages() override { device->clearAllPendingMessages(); }
    void startBackgroundThread() override { device->startBackgroundThread(); }
    void stopBackgroundThread() override { device->stopBackgroundThread(); }
    bool isBackgroundThreadRunning() const override { return device->isBackgroundThreadRunning(); }

private:
    const juce::MidiDeviceInfo info;
    std::unique_ptr<juce::MidiOutput> device;
};
} // namespace

juce::Array<juce::MidiDeviceInfo> JuceMidiDevices::getInputDevices() { return juce::MidiInput::getAvailableDevices(); }

juce::Array<juce::MidiDeviceInfo> JuceMidiDevices::getOutputDevices() { return juce::MidiOutput::getAvailableDevices(); }

std::unique_ptr<MidiInputDevice> JuceMidiDevices::openInput (const juce::String& name, MidiInputDeviceCallback& callback)
{
    const auto identifier = identifierOf (getInputDevices(), name);
    if (identifier.isEmpty())
        return nullptr;
    auto input = std::make_unique<JuceInput> (juce::MidiDeviceInfo { name, identifier }, callback);
    if (! input->isOpen())
        return nullptr;
    // The input is returned open but not started; messages arrive after the caller's `start`.
    return input;
}

std::unique_ptr<MidiOutputDevice> JuceMidiDevices::openOutput (const juce::String& name)
{
    const auto identifier = identifierOf (getOutputDevices(), name);
    if (identifier.isEmpty())
        return nullptr;
    auto device = juce::MidiOutput::openDevice (identifier);
    if (device == nullptr)
        return nullptr;
    return std::make_unique<JuceOutput> (juce::MidiDeviceInfo { name, identifier }, std::move (device));
}
} // namespace midi
