#pragma once

namespace quelbrane_engine
{
/** The keys of the engine settings the session and its parts read and write (the
    program's engine settings provider declares them with their labels and defaults). */
namespace engine_settings
{
constexpr int exclusiveColumnMode = static_cast<int> (0xFF020014u);
constexpr int oneShotRetriggerMode = static_cast<int> (0xFF020015u);
constexpr int midiVelocityEnabled = static_cast<int> (0xFF020016u);
constexpr int masterClockNumBeats = static_cast<int> (0xFF020017u);
constexpr int recordBasePath = static_cast<int> (0xFF020018u);
constexpr int recordAudioFormat = static_cast<int> (0xFF02001Bu);
constexpr int drumPadRecordingMode = static_cast<int> (0xFF02001Eu);
constexpr int recordLengthInBeats = static_cast<int> (0xFF02001Fu);
constexpr int recordOverdub = static_cast<int> (0xFF020020u);
constexpr int syncWithHost = static_cast<int> (0xFF02002Bu);
constexpr int adsrEditSnap = static_cast<int> (0xFF02002Cu);
constexpr int autopilotPattern = static_cast<int> (0xFF02002Du);
constexpr int autopilotAdvanceSpeed = static_cast<int> (0xFF02002Eu);
constexpr int autopilotMaxPlayingPads = static_cast<int> (0xFF02002Fu);
constexpr int reactToAudioInput = static_cast<int> (0xFF020030u);
constexpr int metronomeSound = static_cast<int> (0xFF020032u);
constexpr int focusPadOnPlay = static_cast<int> (0xFF020033u);
/** Threads the session's columns render on, the device thread included; 0 (the default)
    is the machine's cores less one, at least 1 and at most 8. */
constexpr int renderThreads = static_cast<int> (0xFF020036u);
} // namespace engine_settings
} // namespace quelbrane_engine
