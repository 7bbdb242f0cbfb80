/*
 * Plays an ASIO driver and its host for the device tests. The driver answers calls from its
 * FakeDriverSetup, and its own thread stands in for the hardware: for each buffer half it fills
 * the inputs with known values, calls the device, counts the allocations and blocking locks made
 * meanwhile, and records the outputs. createBuffers has to come before start, since it supplies
 * the buffers and callbacks, and stop before disposeBuffers, since the thread uses both without a
 * lock. The host keeps a list of living drivers so that tests can reach the one a device has
 * loaded.
 */
#include "engine/graph/device/asio/tests/FakeAsioDriver.h"

#include "engine/graph/device/asio/tests/AsioSampleEncoding.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace asio_test
{
using namespace pace;

namespace
{
    void fakeAsioCopyName (AsioName& field, const std::string& text)
    {
        // Clearing first leaves no remains of a longer old name. Text that fills the field gets no
        // terminating zero.
        field = {};
        std::memcpy (field.data(), text.data(), std::min (text.size(), field.size()));
    }
} // namespace

// The host is held by reference and called again in the destructor, so it has to outlive the
// driver. currentRate reads the member setup because s has been moved from by then, which requires
// setup to be declared first.
FakeAsioDriver::FakeAsioDriver (FakeDriverSetup s, FakeAsioHost& h)
    : setup (std::move (s)), host (h), currentRate (setup.currentRate)
{
}

FakeAsioDriver::~FakeAsioDriver()
{
    // The thread uses the driver's members, so it has to be joined before they are destroyed.
    stop();
    host.driverGone (this);
}

bool FakeAsioDriver::init (std::int32_t hostVersion, void* systemHandle)
{
    ++host.inits;
    // The device has to pass the expected version and this very host's handle. The attempt is
    // counted even when it fails.
    return ! setup.initFails && hostVersion == asioHostVersion && systemHandle == &host.systemHandle;
}

AsioResult FakeAsioDriver::exit()
{
    ++host.exits;
    return asioResult::ok;
}

AsioResult FakeAsioDriver::start()
{
    if (setup.startResult != asioResult::ok)
        return setup.startResult;
    // A second start changes nothing. Without this check it would assign over a joinable
    // std::thread, which ends the program.
    if (running.exchange (true))
        return asioResult::ok;
    thread = std::thread ([this] { run(); });
    return asioResult::ok;
}

AsioResult FakeAsioDriver::stop()
{
    // The flag goes down first, or join would wait forever for run's loop. After a join the thread
    // is no longer joinable, so stopping twice does no harm. A callback must not call this, as the
    // thread would then join itself.
    running.store (false);
    if (thread.joinable())
        thread.join();
    return asioResult::ok;
}

AsioResult FakeAsioDriver::getChannels (std::int32_t& inputs, std::int32_t& outputs)
{
    inputs = (std::int32_t) setup.inputTypes.size();
    outputs = (std::int32_t) setup.outputTypes.size();
    return asioResult::ok;
}

AsioResult FakeAsioDriver::getLatencies (std::int32_t& input, std::int32_t& output)
{
    input = setup.inputLatency;
    output = setup.outputLatency;
    // The values are filled in even when the setup asks for a failing result, so a device has to
    // go by the result. getBufferSize does the same.
    return setup.latenciesResult;
}

AsioResult FakeAsioDriver::getBufferSize (std::int32_t& minimum, std::int32_t& maximum, std::int32_t& preferred,
                                          std::int32_t& granularity)
{
    minimum = setup.minSize;
    maximum = setup.maxSize;
    preferred = setup.preferredSize;
    granularity = setup.granularity;
    return setup.bufferSizeResult;
}

AsioResult FakeAsioDriver::canSampleRate (double rate)
{
    // Rates are compared exactly, so 44100.5 does not match a listed 44100.
    return std::find (setup.rates.begin(), setup.rates.end(), rate) != setup.rates.end() ? asioResult::ok : asioResult::noClock;
}

AsioResult FakeAsioDriver::getSampleRate (double& rate)
{
    rate = currentRate.load();
    return asioResult::ok;
}

AsioResult FakeAsioDriver::setSampleRate (double rate)
{
    // An unlisted rate gives invalidMode here but noClock from canSampleRate. An accepted rate is
    // stored without a callback; only postSampleRateChange announces one.
    if (canSampleRate (rate) != asioResult::ok)
        return asioResult::invalidMode;
    currentRate.store (rate);
    return asioResult::ok;
}

AsioResult FakeAsioDriver::getClockSources (AsioClockSource* sources, std::int32_t& count)
{
    // count carries the room in the caller's array on the way in and the number filled on the way
    // out: with room for 2 and 3 sources set up, it comes back as 2.
    count = std::min (count, (std::int32_t) setup.numClockSources);
    for (std::int32_t i = 0; i < count; ++i)
    {
        sources[i].index = i;
        sources[i].isCurrentSource = i == 0;
        fakeAsioCopyName (sources[i].name, "Clock " + std::to_string (i));
    }
    return asioResult::ok;
}

AsioResult FakeAsioDriver::getSamplePosition (std::int64_t& samplePosition, std::uint64_t& systemTimeNs)
{
    samplePosition = position.load();
    // The time is the sample position used as nanoseconds, not a real clock.
    systemTimeNs = (std::uint64_t) samplePosition;
    return asioResult::ok;
}

AsioResult FakeAsioDriver::getChannelInfo (AsioChannelInfo& info)
{
    // The caller sets channel and isInput in info to choose the channel; the other fields written
    // here are the answer.
    const auto& types = info.isInput ? setup.inputTypes : setup.outputTypes;
    const auto& names = info.isInput ? setup.inputNames : setup.outputNames;
    if (setup.channelInfoResult != asioResult::ok)
        return setup.channelInfoResult;
    if (info.channel < 0 || info.channel >= (std::int32_t) types.size())
        return asioResult::invalidParameter;

    info.type = types[(size_t) info.channel];
    // A channel counts as active when the last createBuffers call asked for it, so this turns
    // false again after disposeBuffers.
    info.isActive = std::any_of (infos.begin(), infos.end(), [&] (const AsioBufferInfo& b) {
        return b.isInput == info.isInput && b.channelNumber == info.channel;
    });
    // Channels beyond the given names get numbers that start at 1, so input channel 0 becomes "In
    // 1".
    fakeAsioCopyName (info.name, (size_t) info.channel < names.size() ? names[(size_t) info.channel]
                                                              : (info.isInput ? "In " : "Out ") + std::to_string (info.channel + 1));
    return asioResult::ok;
}

AsioResult FakeAsioDriver::createBuffers (AsioBufferInfo* newInfos, std::int32_t count, std::int32_t bufferSize,
                                          const AsioCallbacks& newCallbacks)
{
    if (setup.createBuffersResult != asioResult::ok)
        return setup.createBuffersResult;

    infos.assign (newInfos, newInfos + count);
    storage.clear();
    for (auto& info : infos)
    {
        const auto& types = info.isInput ? setup.inputTypes : setup.outputTypes;
        if (info.channelNumber < 0 || info.channelNumber >= (std::int32_t) types.size())
            return asioResult::invalidParameter;

        // 256 samples of a 3-byte type need 768 bytes for each half.
        const auto bytes = (size_t) (layoutOf (types[(size_t) info.channelNumber]).bytes * bufferSize);
        for (auto& half : info.buffers)
        {
            // The pattern is not silence in any layout, so an output that the device forgets to
            // write stands out in the records.
            storage.emplace_back (bytes, (std::uint8_t) 0xAB);
            half = storage.back().data();
        }
    }

    // The buffer pointers were set in the driver's own copy, and the caller sees them only through
    // this copy back.
    std::copy (infos.begin(), infos.end(), newInfos);
    createdBufferSize = bufferSize;
    callbacks = newCallbacks;
    return asioResult::ok;
}

AsioResult FakeAsioDriver::disposeBuffers()
{
    infos.clear();
    // This frees the memory that the device was given pointers to in createBuffers.
    storage.clear();
    return asioResult::ok;
}

AsioResult FakeAsioDriver::controlPanel()
{
    ++controlPanelCalls;
    return asioResult::ok;
}

AsioResult FakeAsioDriver::outputReady()
{
    if (! setup.supportsOutputReady)
        return asioResult::hardwareUnavailable;
    ++outputReadyCalls;
    return asioResult::ok;
}

void FakeAsioDriver::postMessage (std::int32_t selector, std::int32_t value)
{
    const std::lock_guard<std::mutex> lock (queueLock);
    // The call waits for the driver's thread and runs there before its next switch, whereas
    // sendMessage runs at once on the caller's thread.
    queue.push_back ([this, selector, value] { sendMessage (selector, value); });
}

void FakeAsioDriver::postSampleRateChange (double newRate)
{
    const std::lock_guard<std::mutex> lock (queueLock);
    queue.push_back ([this, newRate] {
        // The rate changes before the callback, so a device that asks getSampleRate from inside it
        // gets the new one. The rate is not checked against the setup's list.
        currentRate.store (newRate);
        callbacks.sampleRateDidChange (newRate);
    });
}

std::int32_t FakeAsioDriver::sendMessage (std::int32_t selector, std::int32_t value)
{
    return callbacks.message != nullptr ? callbacks.message (selector, value) : 0;
}

bool FakeAsioDriver::waitForMoreSwitches (std::int64_t count, int timeoutMs)
{
    // The target counts from the present, so switches made earlier do not help. run raises
    // switches only after recording, so on success the records of those switches exist, unless
    // they have been taken already.
    const auto target = switches.load() + count;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (switches.load() < target)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return true;
}

std::vector<SwitchRecord> FakeAsioDriver::takeRecords()
{
    const std::lock_guard<std::mutex> lock (recordLock);
    // The list is left empty, so the next call returns only newer switches.
    return std::exchange (records, {});
}

void FakeAsioDriver::fillInputs (int half)
{
    for (auto& info : infos)
    {
        if (! info.isInput)
            continue;
        const auto type = setup.inputTypes[(size_t) info.channelNumber];
        const int bytes = layoutOf (type).bytes;
        auto* out = static_cast<std::uint8_t*> (info.buffers[(size_t) half]);
        // The value depends on the channel and on the absolute sample position. A test can
        // therefore tell which input and which moment a sample came from, across buffer borders
        // too.
        for (std::int32_t i = 0; i < createdBufferSize; ++i)
            encodeValue (type, fakeInputValue (info.channelNumber, position.load() + i), out + i * bytes);
    }
}

void FakeAsioDriver::record (int half)
{
    SwitchRecord entry;
    entry.position = position.load();
    for (auto& info : infos)
    {
        if (info.isInput)
            continue;
        const int bytes = layoutOf (setup.outputTypes[(size_t) info.channelNumber]).bytes * createdBufferSize;
        const auto* data = static_cast<const std::uint8_t*> (info.buffers[(size_t) half]);
        // The raw driver bytes are copied, since the device will write to this half again two
        // switches later. The two lists run in parallel: outputs[i] belongs to outputChannels[i].
        entry.outputs.emplace_back (data, data + bytes);
        entry.outputChannels.push_back (info.channelNumber);
    }

    // The entry is built before the lock is taken, so the lock covers no more than the push.
    const std::lock_guard<std::mutex> lock (recordLock);
    records.push_back (std::move (entry));
}

void FakeAsioDriver::run()
{
    int half = 0;
    while (running.load())
    {
        std::deque<std::function<void()>> due;
        {
            const std::lock_guard<std::mutex> lock (queueLock);
            // The calls are swapped out under the lock but run after it is released, so one that
            // posts again does not block on queueLock. Its new call waits for the next round.
            due.swap (queue);
        }
        for (auto& call : due)
        {
            call();
            // Holds how many switches were complete when the latest posted call returned.
            lastPostedAt.store (switches.load());
        }

        // While paused, posted calls still run, but the position and the switch count stand still.
        if (paused.load())
        {
            std::this_thread::sleep_for (std::chrono::microseconds (200));
            continue;
        }

        fillInputs (half);
        {
            // Only the device's callback lies in this scope. record allocates and locks, and would
            // spoil the counts if it were inside.
            const quelbrane_testing::AllocationCounter allocations;
            // The lock counter keeps running from switch to switch, so only the difference belongs
            // to this one.
            const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
            if (setup.useTimeInfo)
            {
                // This lives on the stack, so the device must not keep the pointer after the
                // callback returns.
                AsioTime time;
                time.samplePosition = position.load();
                time.systemTimeNs = (std::uint64_t) time.samplePosition;
                time.flags = AsioTime::systemTimeValid | AsioTime::samplePositionValid;
                callbacks.bufferSwitchTimeInfo (&time, half, true);
            }
            else
            {
                callbacks.bufferSwitch (half, true);
            }
            allocationsInSwitches += allocations.count();
            blockingLocksInSwitches += core::getBlockingLocksOnRealtimeThreads() - locksBefore;
        }
        record (half);

        // The position moves on before switches goes up, so a waiting test that sees the new count
        // also sees the new position.
        position += createdBufferSize;
        ++switches;
        // Alternates 0, 1, 0 and so on, as the two halves of a double buffer do.
        half ^= 1;
        std::this_thread::sleep_for (std::chrono::microseconds (setup.microsecondsBetweenBuffers));
    }
}

//==============================================================================
FakeAsioHost::FakeAsioHost (std::vector<FakeDriverSetup> drivers) : setups (std::move (drivers)) {}

int FakeAsioHost::getDriverNames (AsioDriverNameList& names)
{
    const int count = std::min ((int) setups.size(), maxAsioDrivers);
    for (int i = 0; i < count; ++i)
        fakeAsioCopyName (names[(size_t) i], setups[(size_t) i].name);
    return count;
}

std::unique_ptr<AsioDriver> FakeAsioHost::loadDriver (const juce::String& name)
{
    for (const auto& s : setups)
    {
        // A setup that fails to load is skipped like one with another name, so the result is null
        // unless a later setup also matches. loads counts only successes.
        if (juce::String::fromUTF8 (s.name.c_str()) != name || s.loadFails)
            continue;

        ++loads;
        auto driver = std::make_unique<FakeAsioDriver> (s, *this);
        const std::lock_guard<std::mutex> lock (loadedLock);
        // The host keeps just a plain pointer and the caller owns the driver. driverGone removes
        // the entry before it can dangle.
        loaded.emplace_back (name, driver.get());
        return driver;
    }
    return nullptr;
}

juce::String FakeAsioHost::fromSystemCodePage (const char* bytes, int numBytes)
{
    ++codePageConversions;
    juce::String text;
    for (int i = 0; i < numBytes; ++i)
        text += juce::String::charToString ((juce::juce_wchar) (unsigned char) bytes[i]);
    return text;
}

FakeAsioDriver* FakeAsioHost::getLoadedDriver (const juce::String& name)
{
    const std::lock_guard<std::mutex> lock (loadedLock);
    // Searched from the newest, so a name loaded twice gives the latest driver still alive.
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
        if (it->first == name)
            return it->second;
    return nullptr;
}

void FakeAsioHost::driverGone (FakeAsioDriver* driver)
{
    const std::lock_guard<std::mutex> lock (loadedLock);
    // Matched by pointer because several living drivers may share a name, and only the one being
    // destroyed may go.
    loaded.erase (std::remove_if (loaded.begin(), loaded.end(), [driver] (const auto& entry) { return entry.second == driver; }),
                  loaded.end());
}
} // namespace asio_test
