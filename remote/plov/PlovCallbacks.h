#pragma once

namespace plov
{
/** What the remote-device library calls back, on threads of its own, once the module has
    handed it a pointer (`setPlovCallbacks`). The library calls through this object's
    virtual table, so the order of the operations is part of the library's interface. */
class PlovCallbacks
{
public:
    virtual ~PlovCallbacks() = default;
    /** MIDI bytes from the device (one message). */
    virtual void midiReceived (const unsigned char* bytes, int length) = 0;
    /** A device connected: true when the module takes it. The caller waits for the answer. */
    virtual bool deviceConnected() = 0;
    /** The device asks to be let go. */
    virtual void disconnectRequest() = 0;
    /** The device is gone. */
    virtual void deviceDisconnected() = 0;
};
} // namespace plov
