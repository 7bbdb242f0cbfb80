#pragma once

#include "engine/graph/device/asio/AsioDriverHost.h"
#include "engine/graph/device/asio/AsioSampleConverters.h"
#include "foundation/core/RealtimeChecks.h"
#include "foundation/core/TimerSource.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace pace
{
/** One driver of the host layer as a JUCE audio device.

    Construction probes the driver (load, init, read its rates, buffer sizes and channels,
    exit); `open` loads it again and creates its buffers, `start` runs it. The driver's
    thread calls the buffer switch, which converts the inputs of the due half to float rows,
    runs the JUCE callback and converts the output rows back into the driver's format.

    Threads: the JUCE device interface and the timers run on the message thread (created
    and owned by JUCE's device manager, or by whoever made it through
    AsioAudioIODeviceType::createDevice). The driver's callbacks arrive on the driver's
    threads: the buffer switch never allocates and only try-locks; the others only set
    atomic requests that a relay timer on the message thread turns into the reset and
    restart timers. The driver's context-less callbacks reach the device that is open most
    recently; probing a device does not touch that, so a running device keeps its callbacks.
    Like the drivers themselves, the device expects one open driver at a time (JUCE's device
    manager deletes its device before it opens another).
*/
class AsioAudioIODevice final : public juce::AudioIODevice
{
public:
    AsioAudioIODevice (const juce::String& driverName, std::shared_ptr<AsioDriverHost> host);
    ~AsioAudioIODevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;

    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;

    bool hasControlPanel() const override;
    bool showControlPanel() override;

    /** Asks for the device to be closed and opened again from the message thread: 8 buffer
        lengths after the last buffer switch, or after 1000 ms when buffers keep coming.
        Any thread (the driver's message callback calls it). */
    void requestReset();

    /** The clock sources read at the last open. Message thread. */
    int getNumClockSources() const noexcept { return numClockSources; }

    /** Whether the driver asked for output-ready calls, read at the last open. Message thread. */
    bool usesOutputReady() const noexcept { return postOutput; }

private:
    enum StateFlag : std::uint32_t
    {
        initialisedFlag = 1u << 0,
        openFlag = 1u << 1,
        runningFlag = 1u << 2,
        resetRequestedFlag = 1u << 3,
        resyncRequestedFlag = 1u << 4,
        firstBufferSeenFlag = 1u << 5,
        stopRequestedFlag = 1u << 6,
        rateChangedFlag = 1u << 7
    };

    /** The device's timers on the message thread: 0 and 1 reopen the device, 2 restarts it
        after a rate change, and the relay turns the driver threads' requests into those. */
    enum TimerId
    {
        reopenAfterBuffersTimer = 0,
        reopenAfterResetTimer = 1,
        restartAfterRateChangeTimer = 2,
        relayTimer = 3
    };

    class DeviceTimer;

    /** One active channel: its converter, its driver buffer halves and its float row. */
    struct ChannelRoute
    {
        AsioSampleConverter converter;
        std::array<void*, 2> halves { nullptr, nullptr };
        float* row = nullptr;
        AsioSampleType type = AsioSampleType::float32LSB;
    };

    std::unique_ptr<AsioDriver> loadAndInitialiseDriver();
    /** Exits and lets go of the driver; answers the text of the exit's result. */
    juce::String exitDriver();
    bool readSampleRates();
    bool readBufferSizes();
    /** Reads the channel counts (at most 64 each) and names; answers the count query's result. */
    AsioResult readChannelNames();
    juce::String failOpen (const juce::String& error);
    bool allocateWorkBuffer (int numRows);
    void freeWorkBuffer();
    bool routeChannels();

    void timerCallback (int timerId);
    void relayDriverRequests();
    void reopen();
    void restartAfterRateChange();
    bool waitForSignalledBufferAfter (std::uint64_t count, int timeoutMs) const;

    static void onBufferSwitch (std::int32_t index, bool processNow);
    static AsioTime* onBufferSwitchTimeInfo (AsioTime* time, std::int32_t index, bool processNow);
    static void onSampleRateDidChange (double newRate);
    static std::int32_t onMessage (std::int32_t selector, std::int32_t value);

    void processBuffer (std::int32_t index, const AsioTime* time);
    std::int32_t handleMessage (std::int32_t selector, std::int32_t value);

    std::shared_ptr<AsioDriverHost> host;
    std::unique_ptr<AsioDriver> driver;
    juce::String lastError;

    juce::Array<double> sampleRates;
    double currentSampleRate = 0.0;
    juce::Array<int> bufferSizes;
    std::int32_t minBufferSize = 0, maxBufferSize = 0, preferredBufferSize = 0, bufferGranularity = 0;
    int currentBufferSize = 0;

    std::int32_t totalInputs = 0, totalOutputs = 0;
    juce::StringArray inputNames, outputNames;
    juce::BigInteger activeInputs, activeOutputs;
    std::vector<AsioBufferInfo> bufferInfos;
    bool buffersCreated = false;

    // These, `driver`, `currentBufferSize` and `postOutput` are written by open on the
    // message thread before the driver starts and read by the driver thread only while it
    // runs: the driver's start publishes them to its thread, and its stop (which returns
    // only once no buffer switch runs) comes before close changes them again.
    std::vector<ChannelRoute> inputRoutes, outputRoutes;
    float* workBlock = nullptr;
    int workBlockSamples = 0;
    std::vector<const float*> inputRows;
    std::vector<float*> outputRows;

    int inputLatency = 0, outputLatency = 0, bitDepth = 0;
    bool postOutput = false;
    std::array<AsioClockSource, 16> clockSources {};
    int numClockSources = 0;

    // The callback is written on the message thread under this lock; the driver thread
    // only try-locks it to call the callback and plays silence when it cannot have it, so
    // audioDeviceStopped never overlaps a callback.
    core::CheckedCriticalSection callbackLock;
    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };

    // Driver threads and the message thread meet only through these atomics.
    std::atomic<std::uint32_t> state { 0 };
    std::atomic<std::uint64_t> switchedBuffers { 0 };
    std::atomic<std::uint64_t> signalledBuffers { 0 };
    std::atomic<double> reportedSampleRate { 0.0 };

    std::uint64_t buffersSeenByRelay = 0;
    std::array<std::unique_ptr<DeviceTimer>, 4> timers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AsioAudioIODevice)
};
} // namespace pace
