#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>

namespace device_test
{
/** What the tests ask of the fake devices, shared by a fake device type and every device
    it makes: which opens to refuse, and counters of what the device manager did. */
struct FakeDeviceRules
{
    std::atomic<bool> refuseInputs { false };
    std::atomic<bool> refuseAll { false };
    std::atomic<int> opens { 0 }, closes { 0 }, failedOpens { 0 };
    std::atomic<int> lastInputCount { -1 };
    std::atomic<int> lastBufferSize { 0 };
    juce::Array<double> rates { 44100.0, 48000.0 };
    juce::Array<int> bufferSizes { 256, 512 };
};

/** A device of the test's own with two inputs and two outputs. It renders only when the
    test calls `render` (on any thread: that thread is then the device thread), with a ramp
    on its inputs, and keeps the last output block for the test to read. Like JUCE's own
    devices, it tells a callback that it starts before the callback's first block and that
    it stopped after its last. */
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    static constexpr int maximumBlock = 8192;

    FakeAudioDevice (const juce::String& name, std::shared_ptr<FakeDeviceRules> deviceRules, double rate = 48000.0,
                     int bufferSize = 512)
        : juce::AudioIODevice (name, "Fake"), rules (std::move (deviceRules)), currentRate (rate),
          currentBufferSize (bufferSize), inputBlock (2, maximumBlock), outputBlock (2, maximumBlock)
    {
    }

    ~FakeAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "In 1", "In 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return rules->rates; }
    juce::Array<int> getAvailableBufferSizes() override { return rules->bufferSizes; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int bufferSize) override
    {
        close();
        if (rules->refuseAll.load())
            lastError = "The fake device is unplugged";
        else if (rules->refuseInputs.load() && ! inputs.isZero())
            lastError = "The fake device has no inputs";
        else
            lastError.clear();
        if (lastError.isNotEmpty())
        {
            ++rules->failedOpens;
            return lastError;
        }
        activeInputs = inputs;
        activeOutputs = outputs;
        currentRate = rate > 0.0 ? rate : 48000.0;
        currentBufferSize = bufferSize > 0 ? bufferSize : 512;
        rules->lastInputCount.store (inputs.countNumberOfSetBits());
        rules->lastBufferSize.store (currentBufferSize);
        ++rules->opens;
        isOpenFlag = true;
        return {};
    }

    void close() override
    {
        if (! isOpenFlag)
            return;
        stop();
        isOpenFlag = false;
        ++rules->closes;
    }

    bool isOpen() override { return isOpenFlag; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (! isOpenFlag || newCallback == callback)
            return;
        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);
        auto* const old = callback;
        {
            const juce::ScopedLock sl (callbackLock);
            callback = newCallback;
        }
        if (old != nullptr)
            old->audioDeviceStopped();
    }

    void stop() override { start (nullptr); }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return lastError; }
    int getCurrentBufferSizeSamples() override { return currentBufferSize; }
    double getCurrentSampleRate() override { return currentRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** One device block of numSamples (at most maximumBlock) through the running callback,
        inputs ramping on from the samples rendered before; the outputs hold 7.0 before the
        callback, so a callback that leaves them shows. Answers whether a callback ran. */
    bool render (int numSamples)
    {
        const float* inputs[2] {};
        float* outputs[2] {};
        int numInputs = 0, numOutputs = 0;
        for (int c = 0; c < 2; ++c)
        {
            auto* in = inputBlock.getWritePointer (c);
            for (int i = 0; i < numSamples; ++i)
                in[i] = static_cast<float> ((rendered + i) % 997) * 0.001f * static_cast<float> (c + 1);
            if (activeInputs[c])
                inputs[numInputs++] = in;
            juce::FloatVectorOperations::fill (outputBlock.getWritePointer (c), 7.0f, numSamples);
            if (activeOutputs[c])
                outputs[numOutputs++] = outputBlock.getWritePointer (c);
        }
        rendered += numSamples;
        const juce::ScopedLock sl (callbackLock);
        if (callback == nullptr)
            return false;
        callback->audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, {});
        return true;
    }

    const juce::AudioBuffer<float>& getLastOutput() const noexcept { return outputBlock; }

private:
    std::shared_ptr<FakeDeviceRules> rules;
    double currentRate;
    int currentBufferSize;
    juce::String lastError;
    juce::BigInteger activeInputs, activeOutputs;
    bool isOpenFlag = false;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::CriticalSection callbackLock;
    juce::AudioBuffer<float> inputBlock, outputBlock;
    juce::int64 rendered = 0;
};

/** The device type "Fake" with one device, "Fake Device", made by the rules given. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeAudioDeviceType (std::shared_ptr<FakeDeviceRules> deviceRules)
        : juce::AudioIODeviceType ("Fake"), rules (std::move (deviceRules))
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Fake Device" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
    {
        return device != nullptr && device->getName() == "Fake Device" ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        const auto name = outputName.isNotEmpty() ? outputName : inputName;
        if (name != "Fake Device")
            return nullptr;
        return new FakeAudioDevice (name, rules);
    }

private:
    std::shared_ptr<FakeDeviceRules> rules;
};
} // namespace device_test
