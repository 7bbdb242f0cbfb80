#pragma once

#include <string>
#include <vector>

/** The test's handle on the fake remote-device library (FakePlovLibrary.cpp), found in it
    by the exported `fakePlovDevice`. The fake records every entry-point call, one line
    each ("sendMidiSysexBpm 120 1"), and plays a device: each action runs on a thread of
    the fake's own, as the real library calls back. */
class FakePlovDevice
{
public:
    /** Forgets the calls, the device texts and the answers; joins finished actions. */
    virtual void reset() = 0;
    virtual std::vector<std::string> takeCalls() = 0;
    /** What getDeviceName and getDeviceId answer. */
    virtual void setDevice (const std::string& name, const std::string& id) = 0;

    /** Calls deviceConnected and keeps its answer. */
    virtual void connect() = 0;
    /** Calls midiReceived with the bytes, count times over. */
    virtual void sendMidi (const std::vector<unsigned char>& bytes, int count) = 0;
    virtual void requestDisconnect() = 0;
    virtual void disconnect() = 0;

    /** Every action started so far has returned. */
    virtual bool finished() = 0;
    /** Waits for every action. */
    virtual void join() = 0;
    /** -1 before any connect, else 0 or 1. */
    virtual int lastConnectAnswer() = 0;
    virtual bool hasCallbacks() = 0;

protected:
    ~FakePlovDevice() = default;
};

using FakePlovDeviceGetter = FakePlovDevice* (*) ();
