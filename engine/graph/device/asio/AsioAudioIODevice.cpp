/*
 * Runs one ASIO driver as a JUCE audio device. Construction loads the driver just to read its
 * rates, sizes and channel names; open loads it again, settles the format, creates the driver's
 * buffers and lays out one float row per active channel. After start, the driver's static
 * callbacks find the device through a global target and reach processBuffer, which converts input
 * to the rows, calls the JUCE callback and converts the output rows back. Driver thread and
 * message thread share an atomic word of state flags plus buffer counters. Requests from the
 * driver only set flags, which a polling timer turns into a delayed reopen or restart.
 */
#include "engine/graph/device/asio/AsioAudioIODevice.h"

#include "effects/zelp/Primitives.h"
#include "engine/graph/device/asio/AsioDeviceSettings.h"
#include "engine/graph/device/asio/AsioErrorTexts.h"

#include <algorithm>
#include <mutex>

namespace pace
{
namespace asio_callback_target
{
    // The driver's callbacks carry no context. The device they reach is the most recently
    // opened one still open: opening pushes a device, closing takes it out wherever it is
    // and hands the callbacks back to the one below. The list changes on the message
    // thread only; driver threads read the atomic target, which a device leaves only after
    // its driver has stopped and exited, so a callback never reaches a device being freed.
    std::mutex openDevicesLock;
    // Ordered by opening, newest last and without duplicates. After each change the target equals
    // the last entry, or null when the list is empty.
    std::vector<AsioAudioIODevice*> openDevices;
    std::atomic<AsioAudioIODevice*> target { nullptr };

    // Erasing first makes a repeated push move the device instead of listing it twice: pushing A,
    // B and A again gives B, A with A as the target.
    void push (AsioAudioIODevice* device)
    {
        const std::lock_guard<std::mutex> lock (openDevicesLock);
        openDevices.erase (std::remove (openDevices.begin(), openDevices.end(), device), openDevices.end());
        openDevices.push_back (device);
        target.store (device, std::memory_order_release);
    }

    // Does not mind a device that is not listed, which failOpen needs when open fails before the
    // push. With A, B listed, removing A leaves B as the target, while removing B hands the
    // callbacks back to A.
    void remove (AsioAudioIODevice* device)
    {
        const std::lock_guard<std::mutex> lock (openDevicesLock);
        openDevices.erase (std::remove (openDevices.begin(), openDevices.end(), device), openDevices.end());
        target.store (openDevices.empty() ? nullptr : openDevices.back(), std::memory_order_release);
    }

    // The acquire pairs with the release stores above, so a driver thread that gets a device also
    // sees what was written to it before the push.
    AsioAudioIODevice* get() { return target.load (std::memory_order_acquire); }
} // namespace asio_callback_target

namespace asio_device_timing
{
    // Upper bound for the waits in start and stop: a driver that delivers no buffer delays the
    // caller by about a second instead of blocking it.
    constexpr int waitForBufferMs = 1000;
    // The longest a requested reopen is put off while buffers keep coming.
    constexpr int reopenAfterResetMs = 1000;
    constexpr int restartAfterRateChangeMs = 100;
    // Driver requests are only flags until the relay looks at them, so this is also about how long
    // a request can go unnoticed.
    constexpr int relayIntervalMs = 10;
} // namespace asio_device_timing

// Passes each tick to the device together with the timer's slot number, so that one switch there
// serves all timers. It holds a plain reference and therefore must not outlive the device.
class AsioAudioIODevice::DeviceTimer final : public core::PumpedTimer
{
public:
    DeviceTimer (AsioAudioIODevice& d, int timerId) : device (d), id (timerId) {}
    ~DeviceTimer() override { stopTimerForGood(); }

    void timerCallback() override { device.timerCallback (id); }

private:
    AsioAudioIODevice& device;
    const int id;
};

//==============================================================================
AsioAudioIODevice::AsioAudioIODevice (const juce::String& driverName, std::shared_ptr<AsioDriverHost> hostToUse)
    : juce::AudioIODevice (driverName, "ASIO"), host (std::move (hostToUse))
{
    // The slot index becomes the timer id. The slots are filled before probing because the
    // constructor returns early when the driver does not load.
    for (int i = 0; i < (int) timers.size(); ++i)
        timers[(size_t) i] = std::make_unique<DeviceTimer> (*this, i);

    // Probing: what the device offers is read from the driver, which is then let go until
    // open. The callback target is left alone, so probing never disturbs a running device.
    driver = loadAndInitialiseDriver();
    if (driver == nullptr)
        return;

    // Sizes are read even if the rates failed. Whatever text a reader left is then replaced: a
    // probe with either list missing reports the load error, a complete one clears it.
    const bool ratesRead = readSampleRates();
    const bool sizesRead = readBufferSizes();
    readChannelNames();
    exitDriver();
    lastError = ratesRead && sizesRead ? juce::String() : juce::String (asioText::cantLoad);
}

AsioAudioIODevice::~AsioAudioIODevice()
{
    // The timers go first, so no tick can reopen the device while it is being closed. This is why
    // close checks each slot for null.
    for (auto& timer : timers)
        timer.reset();
    close();
}

//==============================================================================
std::unique_ptr<AsioDriver> AsioAudioIODevice::loadAndInitialiseDriver()
{
    auto loaded = host->loadDriver (getName());
    if (loaded == nullptr)
    {
        lastError = asioText::cantLoad;
        return nullptr;
    }

    // Init failure destroys the loaded driver on return, so its message has to be read before
    // that. The initialised flag is set only once init has succeeded.
    if (! loaded->init (asioHostVersion, host->getSystemHandle()))
    {
        lastError = makeAsioLoadFailureText (loaded->getErrorMessage());
        return nullptr;
    }

    state.fetch_or (initialisedFlag);
    return loaded;
}

// Without a driver this returns an empty text, so failOpen and close may call it at any stage. It
// leaves lastError alone: close stores the returned text, the other callers drop it and keep their
// own error.
juce::String AsioAudioIODevice::exitDriver()
{
    if (driver == nullptr)
        return {};

    const auto result = driver->exit();
    driver.reset();
    state.fetch_and (~(std::uint32_t) initialisedFlag);
    return getAsioFailureText (result);
}

// Keeps the candidate rates the driver accepts, in candidate order. Accepting none of them counts
// as a failure.
bool AsioAudioIODevice::readSampleRates()
{
    sampleRates.clearQuick();
    for (const auto rate : asioCandidateSampleRates)
        if (driver->canSampleRate (rate) == asioResult::ok)
            sampleRates.add (rate);

    if (sampleRates.isEmpty())
    {
        lastError = asioText::cantSetup;
        return false;
    }
    return true;
}

// The size list is rebuilt only when the driver answers, so after a failure the earlier list still
// stands.
bool AsioAudioIODevice::readBufferSizes()
{
    const auto result = driver->getBufferSize (minBufferSize, maxBufferSize, preferredBufferSize, bufferGranularity);
    if (result != asioResult::ok)
    {
        lastError = getAsioFailureText (result);
        return false;
    }

    bufferSizes = makeAsioBufferSizes (minBufferSize, maxBufferSize, bufferGranularity);
    return true;
}

// Returns the driver's result instead of setting lastError. If the counts cannot be read they
// become zero, so loops over the channels find none.
AsioResult AsioAudioIODevice::readChannelNames()
{
    inputNames.clearQuick();
    outputNames.clearQuick();

    if (const auto result = driver->getChannels (totalInputs, totalOutputs); result != asioResult::ok)
    {
        totalInputs = totalOutputs = 0;
        return result;
    }

    // Bounds what the driver reports: -1 becomes 0 and 200 becomes 64. The upper limit matches the
    // 64 channels that reopen asks for.
    totalInputs = juce::jlimit (0, 64, (int) totalInputs);
    totalOutputs = juce::jlimit (0, 64, (int) totalOutputs);

    for (const bool isInput : { true, false })
    {
        auto& names = isInput ? inputNames : outputNames;
        for (std::int32_t channel = 0; channel < (isInput ? totalInputs : totalOutputs); ++channel)
        {
            AsioChannelInfo info;
            info.channel = channel;
            info.isInput = isInput;
            // A channel whose info cannot be read still gets an entry, an empty one, so that a
            // name's index stays equal to its channel number.
            names.add (driver->getChannelInfo (info) == asioResult::ok ? decodeAsioName (info.name, *host) : juce::String());
        }
    }
    return asioResult::ok;
}

//==============================================================================
juce::StringArray AsioAudioIODevice::getOutputChannelNames() { return outputNames; }
juce::StringArray AsioAudioIODevice::getInputChannelNames() { return inputNames; }
juce::Array<double> AsioAudioIODevice::getAvailableSampleRates() { return sampleRates; }
juce::Array<int> AsioAudioIODevice::getAvailableBufferSizes() { return bufferSizes; }
int AsioAudioIODevice::getDefaultBufferSize() { return preferredBufferSize; }
bool AsioAudioIODevice::isOpen() { return (state.load() & openFlag) != 0; }
juce::String AsioAudioIODevice::getLastError() { return lastError; }
int AsioAudioIODevice::getCurrentBufferSizeSamples() { return currentBufferSize; }
double AsioAudioIODevice::getCurrentSampleRate() { return currentSampleRate; }
int AsioAudioIODevice::getCurrentBitDepth() { return bitDepth; }
juce::BigInteger AsioAudioIODevice::getActiveOutputChannels() const { return activeOutputs; }
juce::BigInteger AsioAudioIODevice::getActiveInputChannels() const { return activeInputs; }
int AsioAudioIODevice::getOutputLatencyInSamples() { return outputLatency; }
int AsioAudioIODevice::getInputLatencyInSamples() { return inputLatency; }
bool AsioAudioIODevice::hasControlPanel() const { return true; }

bool AsioAudioIODevice::isPlaying()
{
    // Both tests are needed: start installs the callback before the driver runs, and the running
    // flag follows only when the driver has started.
    return (state.load() & runningFlag) != 0 && callback.load() != nullptr;
}

//==============================================================================
juce::String AsioAudioIODevice::failOpen (const juce::String& error)
{
    // Shared way out for a failed step of open, undoing whatever was done so far. The driver's
    // buffers are disposed of first, as that needs the driver still loaded.
    if (buffersCreated)
        driver->disposeBuffers();
    buffersCreated = false;
    freeWorkBuffer();
    exitDriver();
    state.store (0);
    asio_callback_target::remove (this);

    // The argument may be lastError itself, so nothing above may write to lastError before this
    // point.
    lastError = error;
    return lastError;
}

// Returns an empty text on success, otherwise the error. Each step builds on earlier ones:
// creating buffers needs the size and the channel list, the work buffer needs one row per created
// buffer, and routing needs both the driver's pointers and the rows.
juce::String AsioAudioIODevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                      double sampleRate, int bufferSizeSamples)
{
    if (isOpen())
        close();

    state.store (0);
    lastError = {};
    driver = loadAndInitialiseDriver();
    if (driver == nullptr)
        return failOpen (asioText::cantLoad);

    if (! readSampleRates())
        return failOpen (lastError);
    // A rate the driver does not offer is no error: the driver keeps its own. The rate is read
    // back afterwards, so currentSampleRate holds what the driver reports and not what was asked
    // for.
    if (sampleRates.contains (sampleRate))
        driver->setSampleRate (sampleRate);
    if (const auto result = driver->getSampleRate (currentSampleRate); result != asioResult::ok)
        return failOpen (getAsioFailureText (result));

    if (! readBufferSizes())
        return failOpen (lastError);
    currentBufferSize = bufferSizes.contains (bufferSizeSamples) ? bufferSizeSamples : (int) preferredBufferSize;

    if (const auto result = readChannelNames(); result != asioResult::ok)
        return failOpen (getAsioFailureText (result));
    activeInputs = inputChannels;
    // Clears requested channels the driver does not have. With bits 0 to 5 set and 2 inputs, the
    // highest bit is 5 and the 4 bits from 2 on are cleared; an empty mask gives a negative
    // length, which is raised to 0.
    activeInputs.setRange (totalInputs, juce::jmax (0, activeInputs.getHighestBit() + 1 - totalInputs), false);
    activeOutputs = outputChannels;
    activeOutputs.setRange (totalOutputs, juce::jmax (0, activeOutputs.getHighestBit() + 1 - totalOutputs), false);

    bufferInfos.clear();
    // Inputs come first, then outputs, each in rising channel order. allocateWorkBuffer and
    // routeChannels rely on this order to match buffers, rows and formats to the same channel.
    for (const bool isInput : { true, false })
    {
        const auto& active = isInput ? activeInputs : activeOutputs;
        for (int channel = active.findNextSetBit (0); channel >= 0; channel = active.findNextSetBit (channel + 1))
            bufferInfos.push_back ({ isInput, channel, { nullptr, nullptr } });
    }

    // The callbacks come to this device from the moment its driver has them.
    asio_callback_target::push (this);
    const AsioCallbacks callbacks { onBufferSwitch, onSampleRateDidChange, onMessage, onBufferSwitchTimeInfo };
    if (const auto result = driver->createBuffers (bufferInfos.data(), (std::int32_t) bufferInfos.size(), currentBufferSize, callbacks);
        result != asioResult::ok)
        return failOpen (getAsioFailureText (result));
    buffersCreated = true;

    if (! allocateWorkBuffer ((int) bufferInfos.size()))
        return failOpen (asioText::outOfMemory);

    if (! routeChannels())
        return failOpen (lastError);

    // In ASIO the latencies depend on the buffers in use, so they are asked for after these have
    // been created.
    std::int32_t inLatency = 0, outLatency = 0;
    if (const auto result = driver->getLatencies (inLatency, outLatency); result != asioResult::ok)
        return failOpen (getAsioFailureText (result));
    inputLatency = (int) inLatency;
    outputLatency = (int) outLatency;

    // Goes in as the capacity of the array and comes back as the number of sources, limited again
    // to what the array can hold.
    std::int32_t sources = (std::int32_t) clockSources.size();
    numClockSources = driver->getClockSources (clockSources.data(), sources) == asioResult::ok
                          ? juce::jlimit (0, (int) clockSources.size(), (int) sources)
                          : 0;
    // Asked once here; if the driver accepts the call, processBuffer repeats it after each buffer
    // it has written.
    postOutput = driver->outputReady() == asioResult::ok;

    // Set after every step that can fail, so isOpen is not true for a half-built device.
    state.fetch_or (openFlag);
    // Starts the relay from the present count, so that buffers from before this open do not look
    // like new ones.
    buffersSeenByRelay = switchedBuffers.load();
    timers[relayTimer]->startTimer (asio_device_timing::relayIntervalMs);
    return lastError;
}

// Gives each created buffer one row in a single block. For 100 samples the stride is 107 / 8 * 8 =
// 104, so 3 channels take 312 floats and start at 0, 104 and 208. With no active channels nothing
// is allocated and the result is still true.
bool AsioAudioIODevice::allocateWorkBuffer (int numRows)
{
    freeWorkBuffer();

    // Rows padded to whole vectors of 8 floats, the block 32-byte aligned.
    const int stride = (currentBufferSize + 7) / 8 * 8;
    if (numRows > 0)
    {
        workBlock = zelp::allocFloats (numRows * stride, 32);
        if (workBlock == nullptr)
            return false;
        workBlockSamples = numRows * stride;
        zelp::zeroFloats (workBlock, workBlockSamples);
    }

    inputRoutes.clear();
    outputRoutes.clear();
    inputRows.clear();
    outputRows.clear();

    int row = 0;
    for (const auto& info : bufferInfos)
    {
        ChannelRoute route;
        route.halves = info.buffers;
        route.row = workBlock + (size_t) (row++ * stride);
        if (info.isInput)
        {
            inputRoutes.push_back (route);
            // The same pointers are kept as a plain list because the JUCE callback takes an array
            // of channel pointers.
            inputRows.push_back (route.row);
        }
        else
        {
            outputRoutes.push_back (route);
            outputRows.push_back (route.row);
        }
    }
    return true;
}

void AsioAudioIODevice::freeWorkBuffer()
{
    zelp::free (workBlock);
    workBlock = nullptr;
    workBlockSamples = 0;
    // The routes and row lists point into the freed block and must be emptied with it.
    inputRoutes.clear();
    outputRoutes.clear();
    inputRows.clear();
    outputRows.clear();
}

// Completes the routes with sample type and converter. Inactive channels are queried too, so a
// failing query on any channel fails the open.
bool AsioAudioIODevice::routeChannels()
{
    bitDepth = 0;
    size_t inputIndex = 0, outputIndex = 0;

    for (const bool isInput : { true, false })
    {
        const auto& active = isInput ? activeInputs : activeOutputs;
        for (std::int32_t channel = 0; channel < (isInput ? totalInputs : totalOutputs); ++channel)
        {
            AsioChannelInfo info;
            info.channel = channel;
            info.isInput = isInput;
            if (const auto result = driver->getChannelInfo (info); result != asioResult::ok)
            {
                lastError = getAsioFailureText (result);
                return false;
            }

            if (! active[channel])
                continue;

            // The index moves on only for active channels: with channels 0 and 2 active out of 4,
            // they take routes 0 and 1. The masks were cut to the channel counts, which keeps it
            // within the list.
            auto& route = isInput ? inputRoutes[inputIndex++] : outputRoutes[outputIndex++];
            route.type = info.type;
            route.converter = getAsioSampleConverter (info.type);

            // A format the device has no converter for would play as noise.
            if (! route.converter.isValid())
            {
                lastError = asioText::cantSetup;
                return false;
            }
        }
    }

    // One depth stands for the whole device: that of the first active output, else of the first
    // active input, else 0.
    if (! outputRoutes.empty())
        bitDepth = outputRoutes.front().converter.bitDepth;
    else if (! inputRoutes.empty())
        bitDepth = inputRoutes.front().converter.bitDepth;
    return true;
}

void AsioAudioIODevice::close()
{
    // Timers are stopped first so that no pending reopen or restart fires on a closed device.
    for (const auto id : { reopenAfterBuffersTimer, reopenAfterResetTimer, restartAfterRateChangeTimer, relayTimer })
        if (timers[(size_t) id] != nullptr)
            timers[(size_t) id]->stopTimer();

    // The callback alone is reason enough to stop: when the driver refused to start, it is
    // installed without the running flag and still has to hear audioDeviceStopped.
    if ((state.load() & runningFlag) != 0 || callback.load() != nullptr)
        stop();

    state.fetch_and (~(std::uint32_t) openFlag);

    if (buffersCreated && driver != nullptr)
        driver->disposeBuffers();
    buffersCreated = false;
    freeWorkBuffer();
    lastError = exitDriver();

    state.store (0);
    signalledBuffers.store (0);
    // Given up last, once the driver has exited and can no longer call in.
    asio_callback_target::remove (this);
}

//==============================================================================
bool AsioAudioIODevice::waitForSignalledBufferAfter (std::uint64_t count, int timeoutMs) const
{
    // A bounded poll: the driver thread only bumps an atomic, it never wakes anyone.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    // Any change of the count ends the wait, however many buffers came. The caller must read the
    // count before the action whose buffer it waits for.
    while (signalledBuffers.load() == count)
    {
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

void AsioAudioIODevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! isOpen() || newCallback == nullptr)
        return;

    if ((state.load() & runningFlag) != 0 || callback.load() != nullptr)
        stop();

    {
        // The callback prepares itself before the driver is started, and under the lock, so no
        // buffer can reach it half prepared.
        const core::CheckedCriticalSection::ScopedLockType lock (callbackLock);
        callback.store (newCallback);
        newCallback->audioDeviceAboutToStart (this);
    }

    state.fetch_and (~(std::uint32_t) (firstBufferSeenFlag | stopRequestedFlag | resyncRequestedFlag));
    // Read before the driver starts, since its first buffer may arrive before start returns.
    const auto signalled = signalledBuffers.load();

    const auto result = driver->start();
    lastError = getAsioFailureText (result);
    if (result != asioResult::ok)
        return;

    // Buffers that arrive before this flag play silence. The first one to see it is silent as well
    // but is counted, which ends the wait; the next one calls the callback. Running out of time is
    // not treated as an error.
    state.fetch_or (runningFlag);
    waitForSignalledBufferAfter (signalled, asio_device_timing::waitForBufferMs);
}

void AsioAudioIODevice::stop()
{
    // Keeps the flags as they were before the request. If no first buffer has been seen,
    // signalledBuffers does not move yet and waiting for it would only use up the timeout.
    const auto flags = state.fetch_or (stopRequestedFlag);

    // The buffer that follows the request plays silence; waiting for it lets the driver
    // stop on a quiet buffer.
    if ((flags & runningFlag) != 0 && (flags & firstBufferSeenFlag) != 0)
        waitForSignalledBufferAfter (signalledBuffers.load(), asio_device_timing::waitForBufferMs);

    if ((flags & runningFlag) != 0 && driver != nullptr)
        driver->stop();

    // The open and initialised flags stay, so start may follow without another open.
    state.fetch_and (~(std::uint32_t) (runningFlag | firstBufferSeenFlag | stopRequestedFlag | resyncRequestedFlag));

    // Under the callback lock, which the driver thread only try-locks: no callback is under
    // way while the old callback hears that it stopped.
    const core::CheckedCriticalSection::ScopedLockType lock (callbackLock);
    // Exchanging with null means a second stop finds nothing and does not notify the callback
    // again.
    if (auto* stopped = callback.exchange (nullptr))
        stopped->audioDeviceStopped();
}

//==============================================================================
bool AsioAudioIODevice::showControlPanel()
{
    if (driver != nullptr)
    {
        const auto result = driver->controlPanel();
        lastError = getAsioFailureText (result);
        return result == asioResult::ok;
    }

    // With no driver loaded, one is loaded just for the panel and exited again. lastError then
    // tells how the panel call went, not the exit.
    driver = loadAndInitialiseDriver();
    if (driver == nullptr)
        return false;

    const auto result = driver->controlPanel();
    exitDriver();
    lastError = getAsioFailureText (result);
    return result == asioResult::ok;
}

// Only sets a flag, because handleMessage calls it on behalf of the driver and reopening there
// would destroy the driver in the middle of its own call.
void AsioAudioIODevice::requestReset()
{
    state.fetch_or (resetRequestedFlag);
}

void AsioAudioIODevice::timerCallback (int timerId)
{
    switch (timerId)
    {
        // Whichever of the two timers fires first does the reopen, which stops the other.
        case reopenAfterBuffersTimer:
        case reopenAfterResetTimer: reopen(); break;
        case restartAfterRateChangeTimer: restartAfterRateChange(); break;
        case relayTimer: relayDriverRequests(); break;
        default: break;
    }
}

void AsioAudioIODevice::relayDriverRequests()
{
    const auto flags = state.load();
    const auto switched = switchedBuffers.load();
    const bool buffersCame = switched != buffersSeenByRelay;
    buffersSeenByRelay = switched;

    // This flag is not cleared here but by close, so each pass until the reopen comes through
    // again. Hence the checks for timers already running.
    if ((flags & resetRequestedFlag) != 0)
    {
        if (! timers[reopenAfterResetTimer]->isTimerRunning())
            timers[reopenAfterResetTimer]->startTimer (asio_device_timing::reopenAfterResetMs);

        // While buffers keep coming the reopen waits for them to stop, for 8 buffer lengths.
        if (buffersCame || ! timers[reopenAfterBuffersTimer]->isTimerRunning())
        {
            // Eight buffers in milliseconds: 512 samples at 48000 Hz give 512 * 8000 / 48000,
            // about 85. The lower bound of 1 keeps very short buffers from giving an interval of
            // 0.
            const double rate = currentSampleRate > 0.0 ? currentSampleRate : 44100.0;
            timers[reopenAfterBuffersTimer]->startTimer (juce::jmax (1, juce::roundToInt (currentBufferSize * 8000.0 / rate)));
        }
    }

    // Clears the flag and reads its old value in one atomic step, so a report arriving meanwhile
    // is kept for the next pass.
    if ((state.fetch_and (~(std::uint32_t) rateChangedFlag) & rateChangedFlag) != 0)
        timers[restartAfterRateChangeTimer]->startTimer (asio_device_timing::restartAfterRateChangeMs);
}

void AsioAudioIODevice::reopen()
{
    timers[reopenAfterBuffersTimer]->stopTimer();
    timers[reopenAfterResetTimer]->stopTimer();

    // Remembered before close, whose stop empties the callback. If the new open fails, the
    // callback stays disconnected, having been told that the device stopped.
    auto* installed = callback.load();
    const double rate = currentSampleRate;
    close();

    // Every channel the driver has now, and a buffer size of 0, which no driver offers,
    // so that the driver's preferred size (perhaps a new one) is taken.
    juce::BigInteger everyChannel;
    everyChannel.setRange (0, 64, true);
    open (everyChannel, everyChannel, rate, 0);

    if (isOpen() && installed != nullptr)
        start (installed);
}

// Keeps the driver and its buffers. The callback hears a stop and a new start, and can read the
// new rate from the device when it is prepared again.
void AsioAudioIODevice::restartAfterRateChange()
{
    timers[restartAfterRateChangeTimer]->stopTimer();

    auto* installed = callback.load();
    stop();
    // A reported rate of 0 or less leaves the current one in place.
    if (const double rate = reportedSampleRate.load(); rate > 0.0)
        currentSampleRate = rate;
    if (installed != nullptr)
        start (installed);
}

//==============================================================================
void AsioAudioIODevice::onBufferSwitch (std::int32_t index, bool)
{
    // This driver entry brings no time, so the position is fetched here. The valid flags are set
    // only if the driver supplied it, as processBuffer passes a host time on only with its flag
    // set.
    if (auto* device = asio_callback_target::get())
    {
        AsioTime time;
        if (device->driver->getSamplePosition (time.samplePosition, time.systemTimeNs) == asioResult::ok)
            time.flags = AsioTime::systemTimeValid | AsioTime::samplePositionValid;
        device->processBuffer (index, &time);
    }
}

AsioTime* AsioAudioIODevice::onBufferSwitchTimeInfo (AsioTime* time, std::int32_t index, bool)
{
    if (auto* device = asio_callback_target::get())
        device->processBuffer (index, time);
    return time;
}

void AsioAudioIODevice::onSampleRateDidChange (double newRate)
{
    if (auto* device = asio_callback_target::get(); device != nullptr && device->callback.load() != nullptr)
    {
        // The rate is stored before the flag, so whoever sees the flag reads the rate that belongs
        // to it.
        device->reportedSampleRate.store (newRate);
        device->state.fetch_or (rateChangedFlag);
    }
}

std::int32_t AsioAudioIODevice::onMessage (std::int32_t selector, std::int32_t value)
{
    if (auto* device = asio_callback_target::get())
        return device->handleMessage (selector, value);
    return 0;
}

std::int32_t AsioAudioIODevice::handleMessage (std::int32_t selector, std::int32_t value)
{
    switch (selector)
    {
        case asioMessage::selectorSupported:
            // A range test on the selector numbers, so it depends on their numeric order and not
            // on the cases below. A selector added outside the range would be reported as
            // unsupported.
            return value >= asioMessage::engineVersion && value <= asioMessage::supportsTimeCode ? 1 : 0;
        case asioMessage::engineVersion: return 2;
        case asioMessage::supportsTimeInfo:
        case asioMessage::supportsTimeCode: return 1;
        case asioMessage::resyncRequest:
            state.fetch_or (resyncRequestedFlag);
            return 1;
        // Sizes and latencies are read only in open, so all three requests lead to a full reopen.
        // The driver gets its answer at once; the work follows from the timers.
        case asioMessage::resetRequest:
        case asioMessage::bufferSizeChange:
        case asioMessage::latenciesChanged:
            requestReset();
            return 1;
        default: return 0;
    }
}

void AsioAudioIODevice::processBuffer (std::int32_t index, const AsioTime* time)
{
    const core::ScopedRealtimeThread realtimeThread;
    // The driver alternates between two halves of each buffer, and the lowest bit of the index
    // picks the one to use.
    const size_t half = (size_t) (index & 1);
    const int numSamples = currentBufferSize;

    // Counted for the relay, which keeps a requested reopen waiting while buffers come.
    switchedBuffers.fetch_add (1);

    const auto flags = state.load();
    const bool fullyRunning = (flags & runningFlag) != 0 && (flags & firstBufferSeenFlag) != 0;

    // Silence for the first buffer after a start and for the one after a resync request. Clearing
    // the whole block also clears the output rows, which are written to the driver below.
    if (! fullyRunning || (flags & resyncRequestedFlag) != 0)
    {
        if (workBlock != nullptr)
            zelp::zeroFloats (workBlock, workBlockSamples);
        state.fetch_and (~(std::uint32_t) resyncRequestedFlag);
        if ((flags & runningFlag) != 0)
            state.fetch_or (firstBufferSeenFlag);
    }
    else
    {
        for (const auto& route : inputRoutes)
            route.converter.read (route.row, route.halves[half], numSamples);

        bool called = false;
        if ((flags & stopRequestedFlag) == 0)
        {
            // Start and stop hold this lock while they swap the callback. Waiting for them would
            // stall the driver, so a buffer that finds it taken plays silence.
            const core::CheckedCriticalSection::ScopedTryLockType lock (callbackLock);
            if (lock.isLocked())
            {
                if (auto* current = callback.load())
                {
                    juce::AudioIODeviceCallbackContext context;
                    // The context points into the driver's time structure, so the host time is
                    // good only during this call.
                    if (time != nullptr && (time->flags & AsioTime::systemTimeValid) != 0)
                        context.hostTimeNs = &time->systemTimeNs;

                    current->audioDeviceIOCallbackWithContext (inputRows.data(), (int) inputRows.size(), outputRows.data(),
                                                               (int) outputRows.size(), numSamples, context);
                    called = true;
                }
            }
        }

        // The rows still hold the previous output, which would be heard again if they were not
        // cleared.
        if (! called)
            for (auto* row : outputRows)
                zelp::zeroFloats (row, numSamples);
    }

    for (const auto& route : outputRoutes)
        route.converter.write (route.halves[half], route.row, numSamples);

    if (postOutput)
        driver->outputReady();

    // The state is read afresh so that the silent first buffer, which has just set the flag,
    // counts too; start waits for it. Counting comes after the output is written, so a waiting
    // stop does not go on before that.
    if ((state.load() & firstBufferSeenFlag) != 0)
        signalledBuffers.fetch_add (1);
}
} // namespace pace
