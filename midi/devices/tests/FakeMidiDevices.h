#pragma once

#include "midi/devices/MidiDeviceProvider.h"
#include "midi/devices/MidiSendingThread.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace midi::testing
{
/** A device provider of the test's own: devices are plugged and unplugged by the test, an
    input delivers what the test plays into it on the test's thread, and an output keeps
    what it was asked to send. Install it with MidiDeviceProvider::ScopedProvider. */
class FakeMidiDevices final : public MidiDeviceProvider
{
public:
    class Input;
    class Output;

    void plugInput (const juce::String& name, const juce::String& identifier = {})
    {
        const std::lock_guard<std::mutex> hold (lock);
        inputs.add ({ name, identifier.isEmpty() ? "in:" + name : identifier });
    }
    void plugOutput (const juce::String& name, const juce::String& identifier = {})
    {
        const std::lock_guard<std::mutex> hold (lock);
        outputs.add ({ name, identifier.isEmpty() ? "out:" + name : identifier });
    }
    /** Listed without an identifier, as some systems list their devices. */
    void plugUnidentifiedInput (const juce::String& name)
    {
        const std::lock_guard<std::mutex> hold (lock);
        inputs.add ({ name, {} });
    }
    void plugUnidentifiedOutput (const juce::String& name)
    {
        const std::lock_guard<std::mutex> hold (lock);
        outputs.add ({ name, {} });
    }
    /** Removes the first listed device of that name; one already open stays open, as a
        system device does until it is closed. */
    void unplugInput (const juce::String& name) { unplug (inputs, name); }
    void unplugOutput (const juce::String& name) { unplug (outputs, name); }
    /** Listed devices of that name refuse to open. */
    void setRefusing (const juce::String& name, bool refuse)
    {
        const std::lock_guard<std::mutex> hold (lock);
        refusing.removeString (name);
        if (refuse)
            refusing.add (name);
    }

    /** Delivers the message on the calling thread to every started input of that name;
        false when none is started. An input being deleted meanwhile waits for the
        delivery to end, as a system device does. */
    bool play (const juce::String& inputName, const juce::MidiMessage& message);

    /** What every output opened under that name was asked to send so far, in order. */
    std::vector<juce::MidiMessage> sentTo (const juce::String& outputName) const
    {
        const std::lock_guard<std::mutex> hold (lock);
        std::vector<juce::MidiMessage> found;
        for (const auto& s : sent)
            if (s.first == outputName)
                found.push_back (s.second);
        return found;
    }
    int openInputCount (const juce::String& name) const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return static_cast<int> (std::count_if (openInputs.begin(), openInputs.end(),
                                                [&] (const Input* i) { return i->getDeviceInfo().name == name; }));
    }
    /** How often inputs of that name were started, over all of them. */
    int startCount (const juce::String& name) const
    {
        const std::lock_guard<std::mutex> hold (lock);
        const auto found = starts.find (name);
        return found == starts.end() ? 0 : found->second;
    }
    int openOutputCount (const juce::String& name) const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return static_cast<int> (std::count_if (openOutputs.begin(), openOutputs.end(),
                                                [&] (const Output* o) { return o->getDeviceInfo().name == name; }));
    }

    // MidiDeviceProvider
    juce::Array<juce::MidiDeviceInfo> getInputDevices() override
    {
        const std::lock_guard<std::mutex> hold (lock);
        return inputs;
    }
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override
    {
        const std::lock_guard<std::mutex> hold (lock);
        return outputs;
    }
    std::unique_ptr<MidiInputDevice> openInput (const juce::String& name, MidiInputDeviceCallback& callback) override;
    std::unique_ptr<MidiOutputDevice> openOutput (const juce::String& name) override;

    class Input final : public MidiInputDevice
    {
    public:
        Input (FakeMidiDevices& owner, juce::MidiDeviceInfo deviceInfo, MidiInputDeviceCallback& receiver)
            : devices (owner), info (std::move (deviceInfo)), callback (receiver)
        {
        }
        ~Input() override
        {
            // As a system device: once deleted, no delivery is running or will run.
            const std::lock_guard<std::recursive_mutex> delivering (devices.deliveryLock);
            const std::lock_guard<std::mutex> hold (devices.lock);
            devices.openInputs.erase (std::remove (devices.openInputs.begin(), devices.openInputs.end(), this), devices.openInputs.end());
        }
        const juce::MidiDeviceInfo& getDeviceInfo() const noexcept override { return info; }
        void start() override
        {
            const std::lock_guard<std::mutex> hold (devices.lock);
            ++devices.starts[info.name];
            started = true;
        }
        void stop() override { started = false; }
        bool isStarted() const noexcept { return started; }

    private:
        friend class FakeMidiDevices;
        FakeMidiDevices& devices;
        const juce::MidiDeviceInfo info;
        MidiInputDeviceCallback& callback;
        std::atomic<bool> started { false };
    };

    class Output final : public MidiOutputDevice
    {
    public:
        Output (FakeMidiDevices& owner, juce::MidiDeviceInfo deviceInfo) : devices (owner), info (std::move (deviceInfo)) {}
        ~Output() override
        {
            const std::lock_guard<std::mutex> hold (devices.lock);
            devices.openOutputs.erase (std::remove (devices.openOutputs.begin(), devices.openOutputs.end(), this), devices.openOutputs.end());
        }
        const juce::MidiDeviceInfo& getDeviceInfo() const noexcept override { return info; }
        void sendMessageNow (const juce::MidiMessage& message) override { record (message); }
        void sendBlockOfMessages (const juce::MidiBuffer& buffer, double millisecondCounterToStartAt, double samplesPerSecondForBuffer) override
        {
            // Sent at once: the test reads what a sending thread would have sent. As a
            // sending thread does, a message already later than the late limit is dropped.
            const double now = juce::Time::getMillisecondCounterHiRes();
            for (const auto metadata : buffer)
            {
                const double due = millisecondCounterToStartAt
                                   + (samplesPerSecondForBuffer > 0.0 ? 1000.0 * metadata.samplePosition / samplesPerSecondForBuffer : 0.0);
                if (due > now - MidiSendingThread::lateLimitMs)
                    record (metadata.getMessage());
            }
        }
        void clearAllPendingMessages() override {}
        void startBackgroundThread() override { running = true; }
        void stopBackgroundThread() override { running = false; }
        bool isBackgroundThreadRunning() const override { return running; }

    private:
        void record (const juce::MidiMessage& message)
        {
            const std::lock_guard<std::mutex> hold (devices.lock);
            devices.sent.emplace_back (info.name, message);
        }

        FakeMidiDevices& devices;
        const juce::MidiDeviceInfo info;
        std::atomic<bool> running { false };
    };

private:
    void unplug (juce::Array<juce::MidiDeviceInfo>& list, const juce::String& name)
    {
        const std::lock_guard<std::mutex> hold (lock);
        for (int i = 0; i < list.size(); ++i)
            if (list.getReference (i).name == name)
            {
                list.remove (i);
                return;
            }
    }
    bool listed (const juce::Array<juce::MidiDeviceInfo>& list, const juce::String& name, juce::MidiDeviceInfo& found) const
    {
        for (const auto& info : list)
            if (info.name == name)
            {
                found = info;
                return ! refusing.contains (name);
            }
        return false;
    }

    mutable std::mutex lock;
    // Held by `play` for the whole delivery and by an input's deletion (taken first).
    std::recursive_mutex deliveryLock;
    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
    std::map<juce::String, int> starts;
    juce::StringArray refusing;
    std::vector<Input*> openInputs;
    std::vector<Output*> openOutputs;
    std::vector<std::pair<juce::String, juce::MidiMessage>> sent;
};

inline std::unique_ptr<MidiInputDevice> FakeMidiDevices::openInput (const juce::String& name, MidiInputDeviceCallback& callback)
{
    const std::lock_guard<std::mutex> hold (lock);
    juce::MidiDeviceInfo info;
    if (! listed (inputs, name, info))
        return nullptr;
    auto device = std::make_unique<Input> (*this, info, callback);
    openInputs.push_back (device.get());
    return device;
}

inline std::unique_ptr<MidiOutputDevice> FakeMidiDevices::openOutput (const juce::String& name)
{
    const std::lock_guard<std::mutex> hold (lock);
    juce::MidiDeviceInfo info;
    if (! listed (outputs, name, info))
        return nullptr;
    auto device = std::make_unique<Output> (*this, info);
    openOutputs.push_back (device.get());
    return device;
}

inline bool FakeMidiDevices::play (const juce::String& inputName, const juce::MidiMessage& message)
{
    // Delivered outside the list's lock, as a device thread does, but under the delivery
    // lock, so an input closed meanwhile on another thread waits for the delivery to end.
    const std::lock_guard<std::recursive_mutex> delivering (deliveryLock);
    std::vector<Input*> targets;
    {
        const std::lock_guard<std::mutex> hold (lock);
        for (auto* input : openInputs)
            if (input->info.name == inputName && input->started)
                targets.push_back (input);
    }
    for (auto* input : targets)
        input->callback.handleIncomingMidiMessage (input, message);
    return ! targets.empty();
}
} // namespace midi::testing
