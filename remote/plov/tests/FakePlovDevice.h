#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace plov_testing
{
/** The test's handle on the fake remote-device library (tests/fake), through the functions
    it exports beside the library's own. The fake records every entry-point call, one line
    each ("sendMidiSysexBpm 120 1"), and plays a device: each action runs on a thread of
    the fake's own, as the real library calls back. Message thread (the test's). */
class FakePlovDevice
{
public:
    /** False when the file or one of the functions is missing. */
    bool open (const juce::String& path);

    /** Forgets the calls, the device texts and the answers; joins finished actions. */
    void reset() { resetFn(); }
    std::vector<std::string> takeCalls();
    /** What getDeviceName and getDeviceId answer. */
    void setDevice (const std::string& name, const std::string& id) { setDeviceFn (name.c_str(), id.c_str()); }

    /** Calls deviceConnected and keeps its answer. */
    void connect() { connectFn(); }
    /** Calls midiReceived with the bytes, count times over. */
    void sendMidi (const std::vector<unsigned char>& bytes, int count) { sendMidiFn (bytes.data(), (int) bytes.size(), count); }
    void requestDisconnect() { requestDisconnectFn(); }
    void disconnect() { disconnectFn(); }

    /** Every action started so far has returned. */
    bool finished() { return finishedFn() != 0; }
    /** Waits for every action. */
    void join() { joinFn(); }
    /** -1 before any connect, else 0 or 1. */
    int lastConnectAnswer() { return lastConnectAnswerFn(); }
    bool hasCallbacks() { return hasCallbacksFn() != 0; }

private:
    template <typename Function>
    bool find (Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (library.getFunction (name));
        return function != nullptr;
    }

    juce::DynamicLibrary library;
    void (*resetFn)() = nullptr;
    const char* (*takeCallsFn)() = nullptr;
    void (*setDeviceFn) (const char*, const char*) = nullptr;
    void (*connectFn)() = nullptr;
    void (*sendMidiFn) (const unsigned char*, int, int) = nullptr;
    void (*requestDisconnectFn)() = nullptr;
    void (*disconnectFn)() = nullptr;
    int (*finishedFn)() = nullptr;
    void (*joinFn)() = nullptr;
    int (*lastConnectAnswerFn)() = nullptr;
    int (*hasCallbacksFn)() = nullptr;
};

inline bool FakePlovDevice::open (const juce::String& path)
{
    return library.open (path) && find (resetFn, "fakePlovReset") && find (takeCallsFn, "fakePlovTakeCalls")
           && find (setDeviceFn, "fakePlovSetDevice") && find (connectFn, "fakePlovConnect") && find (sendMidiFn, "fakePlovSendMidi")
           && find (requestDisconnectFn, "fakePlovRequestDisconnect") && find (disconnectFn, "fakePlovDisconnect")
           && find (finishedFn, "fakePlovFinished") && find (joinFn, "fakePlovJoin")
           && find (lastConnectAnswerFn, "fakePlovLastConnectAnswer") && find (hasCallbacksFn, "fakePlovHasCallbacks");
}

inline std::vector<std::string> FakePlovDevice::takeCalls()
{
    std::vector<std::string> calls;
    std::string text (takeCallsFn());
    for (size_t start = 0, end; (end = text.find ('\n', start)) != std::string::npos; start = end + 1)
        calls.push_back (text.substr (start, end - start));
    return calls;
}
} // namespace plov_testing
