#pragma once

#include "engine/graph/device/asio/AsioDriverHost.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/** A driver host and drivers made for tests: the drivers are described by a setup,
    answer every call from it, and once started run their own thread that fills the input
    halves with a known signal, calls the buffer switch and keeps what the device wrote
    into the output halves. */
namespace asio_test
{
/** The signal a fake driver plays on an input channel: multiples of 1/4096 in -0.5..0.5,
    which every sample type holds exactly. */
inline double fakeInputValue (int channel, std::int64_t position)
{
    return (double) ((position * 37 + channel * 101) % 4096 - 2048) / 4096.0;
}

struct FakeDriverSetup
{
    std::string name = "Fake Driver";
    bool loadFails = false;
    bool initFails = false;
    std::string initErrorMessage;

    std::vector<double> rates { 44100.0, 48000.0, 96000.0 };
    double currentRate = 48000.0;
    std::int32_t minSize = 64, maxSize = 2048, preferredSize = 256, granularity = -1;
    pace::AsioResult bufferSizeResult = pace::asioResult::ok;

    std::vector<pace::AsioSampleType> inputTypes = std::vector<pace::AsioSampleType> (2, pace::AsioSampleType::float32LSB);
    std::vector<pace::AsioSampleType> outputTypes = std::vector<pace::AsioSampleType> (2, pace::AsioSampleType::float32LSB);
    /** Raw name bytes per channel; empty means "In n" / "Out n". */
    std::vector<std::string> inputNames, outputNames;

    pace::AsioResult createBuffersResult = pace::asioResult::ok;
    pace::AsioResult latenciesResult = pace::asioResult::ok;
    pace::AsioResult startResult = pace::asioResult::ok;
    pace::AsioResult channelInfoResult = pace::asioResult::ok;
    std::int32_t inputLatency = 32, outputLatency = 96;
    int numClockSources = 2;
    bool supportsOutputReady = false;
    /** The switch with time information, else the plain one. */
    bool useTimeInfo = true;
    int microsecondsBetweenBuffers = 300;
};

/** What one output channel held after one buffer switch. */
struct SwitchRecord
{
    std::int64_t position = 0;
    std::vector<std::vector<std::uint8_t>> outputs; ///< per buffer record of an output, in order
    std::vector<std::int32_t> outputChannels;
};

class FakeAsioHost;

class FakeAsioDriver final : public pace::AsioDriver
{
public:
    FakeAsioDriver (FakeDriverSetup setup, FakeAsioHost& host);
    ~FakeAsioDriver() override;

    bool init (std::int32_t hostVersion, void* systemHandle) override;
    std::string getErrorMessage() override { return setup.initErrorMessage; }
    pace::AsioResult exit() override;
    pace::AsioResult start() override;
    pace::AsioResult stop() override;
    pace::AsioResult getChannels (std::int32_t& inputs, std::int32_t& outputs) override;
    pace::AsioResult getLatencies (std::int32_t& input, std::int32_t& output) override;
    pace::AsioResult getBufferSize (std::int32_t& minimum, std::int32_t& maximum, std::int32_t& preferred,
                                    std::int32_t& granularity) override;
    pace::AsioResult canSampleRate (double rate) override;
    pace::AsioResult getSampleRate (double& rate) override;
    pace::AsioResult setSampleRate (double rate) override;
    pace::AsioResult getClockSources (pace::AsioClockSource* sources, std::int32_t& count) override;
    pace::AsioResult getSamplePosition (std::int64_t& samplePosition, std::uint64_t& systemTimeNs) override;
    pace::AsioResult getChannelInfo (pace::AsioChannelInfo& info) override;
    pace::AsioResult createBuffers (pace::AsioBufferInfo* infos, std::int32_t count, std::int32_t bufferSize,
                                    const pace::AsioCallbacks& callbacks) override;
    pace::AsioResult disposeBuffers() override;
    pace::AsioResult controlPanel() override;
    pace::AsioResult outputReady() override;

    /** Sends a message through the device's callback from the driver thread before its
        next buffer (at once, from the calling thread, when the driver does not run). */
    void postMessage (std::int32_t selector, std::int32_t value);
    /** Reports a rate change from the driver thread before its next buffer. */
    void postSampleRateChange (double newRate);
    /** Calls the message callback on the calling thread. */
    std::int32_t sendMessage (std::int32_t selector, std::int32_t value);

    /** Stops or resumes the buffer switches while the driver stays started. */
    void setPaused (bool shouldPause) { paused.store (shouldPause); }
    /** Waits (bounded) until at least `count` more switches than now have been made. */
    bool waitForMoreSwitches (std::int64_t count, int timeoutMs = 5000);
    std::int64_t getNumSwitches() const { return switches.load(); }

    std::vector<SwitchRecord> takeRecords();
    /** The switch index at which the last posted message went out. */
    std::int64_t getLastPostedAtSwitch() const { return lastPostedAt.load(); }

    std::int32_t getCreatedBufferSize() const { return createdBufferSize; }
    int getNumCreatedBuffers() const { return (int) infos.size(); }
    double getRate() const { return currentRate.load(); }

    /** Heap allocations and blocking real-time lock acquisitions seen inside the switches. */
    std::atomic<long> allocationsInSwitches { 0 };
    std::atomic<std::int64_t> blockingLocksInSwitches { 0 };
    std::atomic<int> outputReadyCalls { 0 };
    std::atomic<int> controlPanelCalls { 0 };

private:
    void run();
    void fillInputs (int half);
    void record (int half);

    FakeDriverSetup setup;
    FakeAsioHost& host;
    std::atomic<double> currentRate;
    std::int32_t createdBufferSize = 0;
    std::vector<pace::AsioBufferInfo> infos;
    std::vector<std::vector<std::uint8_t>> storage;
    pace::AsioCallbacks callbacks;

    std::thread thread;
    std::atomic<bool> running { false }, paused { false };
    std::atomic<std::int64_t> switches { 0 }, position { 0 }, lastPostedAt { -1 };

    std::mutex queueLock;
    std::deque<std::function<void()>> queue;
    std::mutex recordLock;
    std::vector<SwitchRecord> records;
};

/** The host over a list of fake driver setups. Keeps count of what happened to drivers. */
class FakeAsioHost final : public pace::AsioDriverHost
{
public:
    explicit FakeAsioHost (std::vector<FakeDriverSetup> drivers);

    int getDriverNames (pace::AsioDriverNameList& names) override;
    std::unique_ptr<pace::AsioDriver> loadDriver (const juce::String& name) override;
    void* getSystemHandle() override { return &systemHandle; }
    juce::String fromSystemCodePage (const char* bytes, int numBytes) override;

    /** The loaded driver of that name made last, null when none is loaded. */
    FakeAsioDriver* getLoadedDriver (const juce::String& name);

    std::atomic<int> loads { 0 }, inits { 0 }, exits { 0 }, codePageConversions { 0 };
    int systemHandle = 0;

private:
    friend class FakeAsioDriver;
    void driverGone (FakeAsioDriver* driver);

    std::vector<FakeDriverSetup> setups;
    std::mutex loadedLock;
    std::vector<std::pair<juce::String, FakeAsioDriver*>> loaded;
};
} // namespace asio_test
