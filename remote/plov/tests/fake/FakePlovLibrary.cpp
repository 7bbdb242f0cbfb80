// A stand-in for the remote-device library, loaded by the module under test as the real
// one would be. Built twice: whole, and without getDeviceType (FAKE_PLOV_WITHOUT_DEVICE_TYPE).
#include "remote/plov/PlovCallbacks.h"
#include "remote/plov/tests/fake/FakePlovDevice.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#define FAKE_PLOV_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace
{
class Fake final : public FakePlovDevice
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

    static std::string hexBytes (const std::uint8_t* bytes, int count)
    {
        if (bytes == nullptr)
            return "none";
        std::ostringstream text;
        for (int i = 0; i < count; ++i)
            text << (i == 0 ? "" : ".") << std::hex << std::setw (2) << std::setfill ('0') << (int) bytes[i];
        return text.str();
    }

    void reset() override
    {
        join();
        const std::lock_guard<std::mutex> hold (lock);
        calls.clear();
        name.clear();
        id.clear();
        connectAnswer = -1;
    }

    std::vector<std::string> takeCalls() override
    {
        const std::lock_guard<std::mutex> hold (lock);
        return std::exchange (calls, {});
    }

    void setDevice (const std::string& newName, const std::string& newId) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        name = newName;
        id = newId;
    }

    void connect() override
    {
        act ([this] (plov::PlovCallbacks& callbacks) { connectAnswer = callbacks.deviceConnected() ? 1 : 0; });
    }

    void sendMidi (const std::vector<unsigned char>& bytes, int count) override
    {
        act ([bytes, count] (plov::PlovCallbacks& callbacks) {
            for (int i = 0; i < count; ++i)
                callbacks.midiReceived (bytes.data(), (int) bytes.size());
        });
    }

    void requestDisconnect() override
    {
        act ([] (plov::PlovCallbacks& callbacks) { callbacks.disconnectRequest(); });
    }

    void disconnect() override
    {
        act ([] (plov::PlovCallbacks& callbacks) { callbacks.deviceDisconnected(); });
    }

    bool finished() override { return running.load() == 0; }

    void join() override
    {
        std::vector<std::thread> done;
        {
            const std::lock_guard<std::mutex> hold (threadsLock);
            done.swap (threads);
        }
        for (auto& thread : done)
            thread.join();
    }

    int lastConnectAnswer() override { return connectAnswer.load(); }
    bool hasCallbacks() override { return callbacks.load() != nullptr; }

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

    std::atomic<plov::PlovCallbacks*> callbacks { nullptr };

private:
    // The callbacks are taken when the action starts, as a device already talking to the
    // library would be; deletePlov waits for the actions, as a library stops its threads.
    void act (std::function<void (plov::PlovCallbacks&)> action)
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

    std::mutex lock;
    std::vector<std::string> calls;
    std::string name, id, nameText, idText;
    std::atomic<int> connectAnswer { -1 };
    std::atomic<int> running { 0 };
    std::mutex threadsLock;
    std::vector<std::thread> threads;
};

Fake& fake()
{
    static Fake instance;
    return instance;
}
} // namespace

FAKE_PLOV_EXPORT FakePlovDevice* fakePlovDevice() { return &fake(); }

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
    fake().record ("sendMidiSysexFx", "'" + std::string (text) + "'", value, deck);
}
FAKE_PLOV_EXPORT void sendMidiSysexTitle (const char* text, std::int32_t deck)
{
    fake().record ("sendMidiSysexTitle", "'" + std::string (text) + "'", deck);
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
    fake().record ("sendMidiSysexPeaks", Fake::hexBytes (bytes, size), size, deck);
}
FAKE_PLOV_EXPORT void sendMidiMessage (const std::uint8_t* bytes) { fake().record ("sendMidiMessage", Fake::hexBytes (bytes, 3)); }
FAKE_PLOV_EXPORT void setPlovCallbacks (plov::PlovCallbacks* callbacks)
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
