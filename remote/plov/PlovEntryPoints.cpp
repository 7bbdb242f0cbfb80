/*
 * Supplies the do-nothing functions that stand in for the library's entry points, and the names
 * used to look up the real ones. resetAll fills the whole table and runs from the constructor, so
 * no slot is read before it holds a callable function. It relies on resetSend for the send group,
 * which can also be reset alone while the other slots stay as they are.
 */
#include "remote/plov/PlovEntryPoints.h"

namespace plov
{
namespace entry_defaults
{
void plain() {}
void sendFx (const char*, std::int32_t, std::int32_t) {}
void sendText (const char*, std::int32_t) {}
void sendValue (float, std::int32_t) {}
void sendLocator (float, std::int32_t, std::int32_t) {}
void sendPeaks (const std::uint8_t*, std::int32_t, std::int32_t) {}
void sendAudio (const std::int16_t*, std::int32_t) {}
void sendMidi (const std::uint8_t*) {}
void setCallbacks (PlovCallbacks*) {}
// Callers of the text slots must be ready for a null pointer.
const char* noText() { return nullptr; }
std::int32_t noType() { return -1; }
} // namespace entry_defaults

// The order matters, and the nameless audio slot shifts it: index 12 is slot 13, but index 13,
// sendMidiMessage, is slot 15.
const char* const PlovEntryPoints::names[18] = {
    "initPlov",           "deletePlov",         "waitForIPadConnection",  "disconnectPlov",   "sendMidiSysexFx",
    "sendMidiSysexTitle", "sendMidiSysexBpm",   "sendMidiSysexTotalTime", "sendMidiSysexPitch",
    "sendMidiSysexElapsedTime", "sendMidiSysexLocatorTime", "sendMidiSysexLocatorLength", "sendMidiSysexPeaks",
    "sendMidiMessage",    "setPlovCallbacks",   "getDeviceName",          "getDeviceId",      "getDeviceType",
};

void PlovEntryPoints::resetAll()
{
    initPlov = entry_defaults::plain;
    deletePlov = entry_defaults::plain;
    waitForIPadConnection = entry_defaults::plain;
    disconnectPlov = entry_defaults::plain;
    resetSend();
    setPlovCallbacks = entry_defaults::setCallbacks;
    getDeviceName = entry_defaults::noText;
    getDeviceId = entry_defaults::noText;
    getDeviceType = entry_defaults::noType;
}

// Each store is atomic but the group is not, so another thread may briefly see a mix of old and
// new functions.
void PlovEntryPoints::resetSend()
{
    sendMidiSysexFx = entry_defaults::sendFx;
    sendMidiSysexTitle = entry_defaults::sendText;
    sendMidiSysexBpm = entry_defaults::sendValue;
    sendMidiSysexTotalTime = entry_defaults::sendValue;
    sendMidiSysexPitch = entry_defaults::sendValue;
    sendMidiSysexElapsedTime = entry_defaults::sendValue;
    sendMidiSysexLocatorTime = entry_defaults::sendLocator;
    sendMidiSysexLocatorLength = entry_defaults::sendLocator;
    sendMidiSysexPeaks = entry_defaults::sendPeaks;
    sendAudio = entry_defaults::sendAudio;
    sendMidiMessage = entry_defaults::sendMidi;
}
} // namespace plov
