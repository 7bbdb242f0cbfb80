#pragma once

#include <atomic>
#include <cstdint>

namespace plov
{
class PlovCallbacks;

/** The C entry points of the remote-device library, in table order (slot 14, the audio
    entry, has no name and is never looked up). Every slot starts at a function that does
    nothing and answers 0 (`getDeviceType`: -1), so the module can call any of them
    whether the library is bound or not.

    Slots are atomic: the send slots are filled and reset on the message thread while the
    request thread calls them. */
struct PlovEntryPoints
{
    using Plain = void (*)();
    using SendFx = void (*) (const char* text, std::int32_t value, std::int32_t deck);
    using SendText = void (*) (const char* text, std::int32_t deck);
    using SendValue = void (*) (float value, std::int32_t deck);
    using SendLocator = void (*) (float seconds, std::int32_t number, std::int32_t deck);
    using SendPeaks = void (*) (const std::uint8_t* bytes, std::int32_t size, std::int32_t deck);
    using SendAudio = void (*) (const std::int16_t* samples, std::int32_t count);
    using SendMidi = void (*) (const std::uint8_t* threeBytes);
    using SetCallbacks = void (*) (PlovCallbacks* callbacks);
    using GetText = const char* (*) ();
    using GetInt = std::int32_t (*) ();

    static constexpr int numSlots = 19;
    /** The 18 names looked up when binding, slots 1 to 13 then 15 to 19. */
    static const char* const names[18];

    PlovEntryPoints() { resetAll(); }

    /** Do-nothing functions into all 19 slots. */
    void resetAll();
    /** Do-nothing functions into the send slots, 5 to 15. */
    void resetSend();

    std::atomic<Plain> initPlov, deletePlov, waitForIPadConnection, disconnectPlov;
    std::atomic<SendFx> sendMidiSysexFx;
    std::atomic<SendText> sendMidiSysexTitle;
    std::atomic<SendValue> sendMidiSysexBpm, sendMidiSysexTotalTime, sendMidiSysexPitch, sendMidiSysexElapsedTime;
    std::atomic<SendLocator> sendMidiSysexLocatorTime, sendMidiSysexLocatorLength;
    std::atomic<SendPeaks> sendMidiSysexPeaks;
    std::atomic<SendAudio> sendAudio;
    std::atomic<SendMidi> sendMidiMessage;
    std::atomic<SetCallbacks> setPlovCallbacks;
    std::atomic<GetText> getDeviceName, getDeviceId;
    std::atomic<GetInt> getDeviceType;
};
} // namespace plov
