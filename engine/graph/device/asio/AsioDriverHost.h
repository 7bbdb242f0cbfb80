#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

/** The driver-host layer under the "ASIO" device type: the list of installed drivers,
    loading one by name, and the calls a loaded driver answers, with the four callbacks
    the driver makes into the program.

    This is the program's own description of that layer, written from what the device
    type needs of it; a platform that has such drivers implements `AsioDriverHost` and
    `AsioDriver` over its native layer, and tests implement them with a fake driver.
    `getSystemAsioDriverHost` answers this machine's layer, which on Linux lists no
    drivers.

    Threads: the host and a driver are called on the message thread, except the calls a
    driver's own thread makes through `AsioCallbacks` and the ones the device makes from
    inside those callbacks (`getSamplePosition`, `outputReady`). */
namespace pace
{
/** Results of driver calls: 0 is success, the negative codes are the failures the
    device turns into texts (getAsioErrorText). */
using AsioResult = std::int32_t;

namespace asioResult
{
    constexpr AsioResult ok = 0;
    constexpr AsioResult hardwareUnavailable = -1000;
    constexpr AsioResult hardwareMalfunction = -999;
    constexpr AsioResult invalidParameter = -998;
    constexpr AsioResult invalidMode = -997;
    constexpr AsioResult samplePositionNotAdvancing = -996;
    constexpr AsioResult noClock = -995;
    constexpr AsioResult noMemory = -994;
} // namespace asioResult

/** How a driver stores the samples of one channel in its buffers (MSB: big-endian,
    LSB: little-endian; Int32 with N bits: an N-bit value in the low bits of a 32-bit word). */
enum class AsioSampleType : std::int32_t
{
    int16MSB = 0,
    int24MSB = 1,
    int32MSB = 2,
    float32MSB = 3,
    float64MSB = 4,
    int32MSB16 = 8,
    int32MSB18 = 9,
    int32MSB20 = 10,
    int32MSB24 = 11,
    int16LSB = 16,
    int24LSB = 17,
    int32LSB = 18,
    float32LSB = 19,
    float64LSB = 20,
    int32LSB16 = 24,
    int32LSB18 = 25,
    int32LSB20 = 26,
    int32LSB24 = 27
};

/** The version of the host interface the device asks a driver for at init. */
constexpr std::int32_t asioHostVersion = 2;

/** Names are fixed fields of 32 bytes as drivers give them (NUL-terminated when shorter). */
constexpr int asioNameBytes = 32;
using AsioName = std::array<char, asioNameBytes>;

constexpr int maxAsioDrivers = 64;
using AsioDriverNameList = std::array<AsioName, maxAsioDrivers>;

/** What a driver tells about one of its channels. */
struct AsioChannelInfo
{
    std::int32_t channel = 0;  ///< filled in by the caller
    bool isInput = false;      ///< filled in by the caller
    bool isActive = false;
    std::int32_t channelGroup = 0;
    AsioSampleType type = AsioSampleType::float32LSB;
    AsioName name {};
};

/** One channel's pair of buffers: the caller fills `isInput` and `channelNumber`,
    `createBuffers` fills the two halves the driver switches between. */
struct AsioBufferInfo
{
    bool isInput = false;
    std::int32_t channelNumber = 0;
    std::array<void*, 2> buffers { nullptr, nullptr };
};

struct AsioClockSource
{
    std::int32_t index = 0;
    std::int32_t associatedChannel = -1;
    std::int32_t associatedGroup = -1;
    bool isCurrentSource = false;
    AsioName name {};
};

/** The position of a buffer, as the driver reports it with the time-info buffer switch
    or through `getSamplePosition`. */
struct AsioTime
{
    enum Flags : std::uint32_t
    {
        systemTimeValid = 1,
        samplePositionValid = 2,
        sampleRateValid = 4
    };

    std::int64_t samplePosition = 0;
    std::uint64_t systemTimeNs = 0;
    double sampleRate = 0.0;
    std::uint32_t flags = 0;
};

/** Messages a driver sends through `AsioCallbacks::message`. */
namespace asioMessage
{
    constexpr std::int32_t selectorSupported = 1;
    constexpr std::int32_t engineVersion = 2;
    constexpr std::int32_t resetRequest = 3;
    constexpr std::int32_t bufferSizeChange = 4;
    constexpr std::int32_t resyncRequest = 5;
    constexpr std::int32_t latenciesChanged = 6;
    constexpr std::int32_t supportsTimeInfo = 7;
    constexpr std::int32_t supportsTimeCode = 8;
} // namespace asioMessage

/** The four calls a driver makes into the program once its buffers exist. They carry no
    context: the program finds the device they are for itself. A driver calls them from
    its own thread (the buffer switches) or from any thread (the other two). */
struct AsioCallbacks
{
    /** Buffer half `index` (0 or 1) is due: read its inputs, fill its outputs. */
    void (*bufferSwitch) (std::int32_t index, bool processNow) = nullptr;
    void (*sampleRateDidChange) (double newRate) = nullptr;
    std::int32_t (*message) (std::int32_t selector, std::int32_t value) = nullptr;
    /** As bufferSwitch, with the buffer's position; answers the time it was given. */
    AsioTime* (*bufferSwitchTimeInfo) (AsioTime* time, std::int32_t index, bool processNow) = nullptr;
};

/** One loaded driver. Destroying it removes it from the process; `exit` comes first. */
class AsioDriver
{
public:
    virtual ~AsioDriver() = default;

    /** Prepares the driver; false on failure, with `getErrorMessage` telling why. */
    virtual bool init (std::int32_t hostVersion, void* systemHandle) = 0;
    /** The driver's own text about its last failure, as raw bytes. */
    virtual std::string getErrorMessage() = 0;
    virtual AsioResult exit() = 0;

    virtual AsioResult start() = 0;
    /** Once this answers, no buffer switch call is under way and none follows. */
    virtual AsioResult stop() = 0;

    virtual AsioResult getChannels (std::int32_t& inputs, std::int32_t& outputs) = 0;
    virtual AsioResult getLatencies (std::int32_t& input, std::int32_t& output) = 0;
    virtual AsioResult getBufferSize (std::int32_t& minimum, std::int32_t& maximum, std::int32_t& preferred,
                                      std::int32_t& granularity) = 0;
    /** ok when the driver can run at that rate. */
    virtual AsioResult canSampleRate (double rate) = 0;
    virtual AsioResult getSampleRate (double& rate) = 0;
    virtual AsioResult setSampleRate (double rate) = 0;
    /** `count` gives the room in `sources` and answers how many were filled. */
    virtual AsioResult getClockSources (AsioClockSource* sources, std::int32_t& count) = 0;
    virtual AsioResult getSamplePosition (std::int64_t& samplePosition, std::uint64_t& systemTimeNs) = 0;
    /** Fills `info` for the channel and direction set in it. */
    virtual AsioResult getChannelInfo (AsioChannelInfo& info) = 0;

    /** Makes both halves for each record, at `bufferSize` samples, and takes the callbacks
        it will call once started. */
    virtual AsioResult createBuffers (AsioBufferInfo* infos, std::int32_t count, std::int32_t bufferSize,
                                      const AsioCallbacks& callbacks) = 0;
    virtual AsioResult disposeBuffers() = 0;

    virtual AsioResult controlPanel() = 0;
    /** Tells the driver the outputs of the current half are written; a driver that does
        not need it answers hardwareUnavailable. */
    virtual AsioResult outputReady() = 0;
};

/** The list of installed drivers and the loading of one. */
class AsioDriverHost
{
public:
    virtual ~AsioDriverHost() = default;

    /** Fills up to `maxAsioDrivers` names; answers how many. */
    virtual int getDriverNames (AsioDriverNameList& names) = 0;
    /** The driver of that name, loaded and not yet initialised; null when it cannot be
        loaded. One driver at a time is the rule drivers expect. */
    virtual std::unique_ptr<AsioDriver> loadDriver (const juce::String& name) = 0;
    /** What drivers get as the program's window at init (null where the platform has none). */
    virtual void* getSystemHandle() = 0;
    /** Text in the system's own 8-bit code page, for names that are not valid UTF-8. */
    virtual juce::String fromSystemCodePage (const char* bytes, int numBytes) = 0;
};

/** This machine's host layer, alive for the whole process. Linux has no such drivers:
    its host lists none and loads none. */
std::shared_ptr<AsioDriverHost> getSystemAsioDriverHost();
} // namespace pace
