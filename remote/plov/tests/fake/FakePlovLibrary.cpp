// A stand-in for the remote-device library, loaded by the module under test as the real
// one would be: by file name, through its C entry points. Built twice: whole, and without
// getDeviceType (FAKE_PLOV_WITHOUT_DEVICE_TYPE).
//
// Like an outside library it declares the callback interface itself, under the module's
// name for it (so a checked build sees one type); it must stay the one of
// remote/plov/PlovCallbacks.h, which the tests therefore check through these calls.
//
// The test drives it through the exported fakePlov* functions: each device action runs on
// a thread of the fake's own, as the real library calls back.
#include <atomic>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#define FAKE_PLOV_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace plov
{
class PlovCallbacks
{
public:
    virtual ~PlovCallbacks() = default;
    virtual void midiReceived (const unsigned char* bytes, int length) = 0;
    virtual bool deviceConnected() = 0;
    virtual void disconnectRequest() = 0;
    virtual void deviceDisconnected() = 0;
};
} // namespace plov

namespace fake_plov
{
using Callbacks = plov::PlovCallbacks;

class Fake final
{
public:
    ~Fake() { join(); }

    template <typename... Parts>
    void record (const Parts&... parts)
    {
        std::ostringstream line;
        int index = 0;
        ((line << (index++ == 0 ? "" : " ") << parts), ...);
        const std::lock_guard<std::mutex> hold (lock);
        calls.push_back (line.str());
    }

    /** Quoted, with line breaks written as \n: the calls travel one a line. */
    static std::string quoted (const char* text)
    {
        std::string result = "'";
        for (const char* c = text; *c != 0; ++c)
            result += *c == '\n' ? std::string ("\\n") : std::string (1, *c);
        return result + "'";
    }

    static std::string hexBytes (const std::uint8_t* bytes, int count)
    {
        if (bytes == nullptr)
            return "none";
        std::ostringstream text;
        for (int i = 0; i < count; ++i)
            text << (i == 0 ? "" : ".") << std::hex << std::setw (2) << std::setfill ('0') << (int) bytes[i];
        return text.str();
    }

    void reset()
    {
        join();
        const std::lock_guard<std::mutex> hold (lock);
        calls.clear();
        name.clear();
        id.clear();
        connectAnswer = -1;
    }

    /** The calls so far, one a line; forgets them. */
    const char* takeCalls()
    {
        const std::lock_guard<std::mutex> hold (lock);
        taken.clear();
        for (const auto& call : calls)
            taken += call + "\n";
        calls.clear();
        return taken.c_str();
    }

    void setDevice (const char* newName, const char* newId)
    {
        const std::lock_guard<std::mutex> hold (lock);
        name = newName;
        id = newId;
    }

    const char* getName()
    {
        const std::lock_guard<std::mutex> hold (lock);
        nameText = name;
        return nameText.c_str();
    }

    const char* getId()
    {
        const std::lock_guard<std::mutex> hold (lock);
        idText = id;
        return idText.c_str();
    }

    // The callbacks are taken when the action starts, as a device already talking to the
    // library would be; deletePlov waits for the actions, as a library stops its threads.
    void act (std::function<void (Callbacks&)> action)
    {
        auto* target = callbacks.load();
        if (target == nullptr)
            return;
        ++running;
        const std::lock_guard<std::mutex> hold (threadsLock);
        threads.emplace_back ([this, target, action = std::move (action)] {
            action (*target);
            --running;
        });
    }

    void join()
    {
        std::vector<std::thread> done;
        {
            const std::lock_guard<std::mutex> hold (threadsLock);
            done.swap (threads);
        }
        for (auto& thread : done)
            thread.join();
    }

    std::atomic<Callbacks*> callbacks { nullptr };
    std::atomic<int> connectAnswer { -1 };
    std::atomic<int> running { 0 };

private:
    std::mutex lock;
    std::vector<std::string> calls;
    std::string taken, name, id, nameText, idText;
    std::mutex threadsLock;
    std::vector<std::thread> threads;
};

Fake& fake()
{
    static Fake instance;
    return instance;
}
} // namespace fake_plov

using fake_plov::Callbacks;
using fake_plov::fake;

// The test's side.
FAKE_PLOV_EXPORT void fakePlovReset() { fake().reset(); }
FAKE_PLOV_EXPORT const char* fakePlovTakeCalls() { return fake().takeCalls(); }
FAKE_PLOV_EXPORT void fakePlovSetDevice (const char* name, const char* id) { fake().setDevice (name, id); }
FAKE_PLOV_EXPORT void fakePlovConnect()
{
    fake().act ([] (Callbacks& callbacks) { fake().connectAnswer = callbacks.deviceConnected() ? 1 : 0; });
}
FAKE_PLOV_EXPORT void fakePlovSendMidi (const unsigned char* bytes, int length, int count)
{
    fake().act ([message = std::vector<unsigned char> (bytes, bytes + length), count] (Callbacks& callbacks) {
        for (int i = 0; i < count; ++i)
            callbacks.midiReceived (message.data(), (int) message.size());
    });
}
FAKE_PLOV_EXPORT void fakePlovRequestDisconnect()
{
    fake().act ([] (Callbacks& callbacks) { callbacks.disconnectRequest(); });
}
FAKE_PLOV_EXPORT void fakePlovDisconnect()
{
    fake().act ([] (Callbacks& callbacks) { callbacks.deviceDisconnected(); });
}
FAKE_PLOV_EXPORT int fakePlovFinished() { return fake().running.load() == 0 ? 1 : 0; }
FAKE_PLOV_EXPORT void fakePlovJoin() { fake().join(); }
FAKE_PLOV_EXPORT int fakePlovLastConnectAnswer() { return fake().connectAnswer.load(); }
FAKE_PLOV_EXPORT int fakePlovHasCallbacks() { return fake().callbacks.load() != nullptr ? 1 : 0; }

// The library's entry points.
FAKE_PLOV_EXPORT void initPlov() { fake().record ("initPlov"); }
FAKE_PLOV_EXPORT void deletePlov()
{
    fake().record ("deletePlov");
    fake().join();
}
FAKE_PLOV_EXPORT void waitForIPadConnection() { fake().record ("waitForIPadConnection"); }
FAKE_PLOV_EXPORT void disconnectPlov() { fake().record ("disconnectPlov"); }

FAKE_PLOV_EXPORT void sendMidiSysexFx (const char* text, std::int32_t value, std::int32_t deck)
{
    fake().record ("sendMidiSysexFx", fake_plov::Fake::quoted (text), value, deck);
}
FAKE_PLOV_EXPORT void sendMidiSysexTitle (const char* text, std::int32_t deck)
{
    fake().record ("sendMidiSysexTitle", fake_plov::Fake::quoted (text), deck);
}
FAKE_PLOV_EXPORT void sendMidiSysexBpm (float value, std::int32_t deck) { fake().record ("sendMidiSysexBpm", value, deck); }
FAKE_PLOV_EXPORT void sendMidiSysexTotalTime (float value, std::int32_t deck) { fake().record ("sendMidiSysexTotalTime", value, deck); }
FAKE_PLOV_EXPORT void sendMidiSysexPitch (float value, std::int32_t deck) { fake().record ("sendMidiSysexPitch", value, deck); }
FAKE_PLOV_EXPORT void sendMidiSysexElapsedTime (float value, std::int32_t deck) { fake().record ("sendMidiSysexElapsedTime", value, deck); }
FAKE_PLOV_EXPORT void sendMidiSysexLocatorTime (float value, std::int32_t n, std::int32_t deck)
{
    fake().record ("sendMidiSysexLocatorTime", value, n, deck);
}
FAKE_PLOV_EXPORT void sendMidiSysexLocatorLength (float value, std::int32_t n, std::int32_t deck)
{
    fake().record ("sendMidiSysexLocatorLength", value, n, deck);
}
FAKE_PLOV_EXPORT void sendMidiSysexPeaks (const std::uint8_t* bytes, std::int32_t size, std::int32_t deck)
{
    fake().record ("sendMidiSysexPeaks", fake_plov::Fake::hexBytes (bytes, size), size, deck);
}
FAKE_PLOV_EXPORT void sendMidiMessage (const std::uint8_t* bytes) { fake().record ("sendMidiMessage", fake_plov::Fake::hexBytes (bytes, 3)); }
FAKE_PLOV_EXPORT void setPlovCallbacks (Callbacks* callbacks)
{
    fake().callbacks = callbacks;
    fake().record ("setPlovCallbacks", callbacks != nullptr ? "module" : "none");
}
FAKE_PLOV_EXPORT const char* getDeviceName()
{
    fake().record ("getDeviceName");
    return fake().getName();
}
FAKE_PLOV_EXPORT const char* getDeviceId()
{
    fake().record ("getDeviceId");
    return fake().getId();
}
#ifndef FAKE_PLOV_WITHOUT_DEVICE_TYPE
FAKE_PLOV_EXPORT std::int32_t getDeviceType()
{
    fake().record ("getDeviceType");
    return 2;
}
#endif
