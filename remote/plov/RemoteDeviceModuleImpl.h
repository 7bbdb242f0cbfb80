#pragma once

#include "remote/plov/PlovCallbacks.h"
#include "remote/plov/PlovEntryPoints.h"
#include "remote/plov/RemoteDeviceModule.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace plov
{
/** The binding of the library: the entry-point table, the callbacks the library calls,
    the display caches and the request and audio threads. Owned by RemoteDeviceModule.

    Threads: the flags are atomic because the library's threads read them; the caches
    have a lock of their own (any caller thread against `resendAll`); the request FIFO
    has the request thread's lock. Lock order: cache lock, then the request lock. */
class RemoteDeviceModule::Impl final : public PlovCallbacks, private juce::AsyncUpdater
{
public:
    class PlovMidiThread;
    class PlovAudioThread;

    /** What the request thread hands to one send entry point. */
    struct Request
    {
        enum Kind
        {
            title = 0,
            bpm = 1,
            totalTime = 2,
            pitch = 3,
            elapsedTime = 4,
            locatorTime = 5,
            nothing = 6,
            midiMessage = 7,
            peaks = 8,
            effectName = 9,
            // Lengths have a kind of their own, so every locator time reaches the time
            // entry and every length the length entry.
            locatorLength = 10
        };

        struct FreeBlock
        {
            void operator() (std::uint8_t* block) const noexcept;
        };

        /** Copies size bytes into a 32-byte-aligned block of the request's own. */
        void setData (const void* bytes, int size);

        int kind = nothing;
        std::unique_ptr<std::uint8_t, FreeBlock> data;
        int size = 0;
        float value = 0.0f;
        int deck = 0;
        int number = 0;
        juce::String text;
    };

    static constexpr int numDecks = 2;
    static constexpr int firstLocator = -2;
    static constexpr int lastLocatorTime = 8;
    static constexpr int lastLocatorLength = 7;
    static constexpr const char* unknownDevice = "-- Unknown --";

    Impl (RemoteDeviceModule& owner, const juce::String& libraryName);
    ~Impl() override;

    bool bindLibrary (juce::String& errorText);
    void bindSysexEntryPoints();
    void resetSendEntryPoints();
    bool setConnected (bool connect, juce::String& errorText);
    /** Message thread. */
    void unbindLibrary();

    // PlovCallbacks, on the library's threads.
    void midiReceived (const unsigned char* bytes, int length) override;
    bool deviceConnected() override;
    void disconnectRequest() override;
    void deviceDisconnected() override;

    /** Queued only while the request thread runs and a device is ready; else dropped. */
    void queue (std::unique_ptr<Request> request);
    /** Calls the entry point of the request's kind. Request thread. */
    void dispatch (const Request& request);
    /** The audio entry (slot 14). Audio sink thread. */
    void sendAudio (const std::int16_t* samples, int count);

    bool isBound() const noexcept { return bound.load(); }
    bool isDeviceReady() const noexcept { return deviceReady.load(); }
    bool isRequestThreadRunning() const;
    const juce::String& getLibraryName() const noexcept { return libraryName; }
    /** The table, for tests that stand in for an entry point the library does not give. */
    PlovEntryPoints& getEntryPoints() noexcept { return entries; }

    /** The display caches, guarded by `cacheLock`. */
    struct NameEntry
    {
        juce::String name;
        int number = 0;
        bool enabled = false;
    };
    struct Caches
    {
        Caches();

        bool indicator = false;
        std::array<std::vector<NameEntry>, numDecks> sentNames, keptNames;
        std::array<juce::String, 3> titles;
        std::array<float, numDecks> tempo {}, totalTime {}, pitch {}, elapsedTime {};
        std::array<std::array<float, lastLocatorTime - firstLocator + 1>, numDecks> locatorTime {};
        std::array<std::array<float, lastLocatorLength - firstLocator + 1>, numDecks> locatorLength {};
        std::array<std::unique_ptr<std::uint8_t, Request::FreeBlock>, numDecks> peaks;
        std::array<int, numDecks> peaksSize {};
    };
    juce::CriticalSection cacheLock;
    Caches caches;

    /** Enters an entry into a name list: a name already there keeps its place. */
    static void enterName (std::vector<NameEntry>& list, const juce::String& name, int number, bool enabled);

    RemoteDeviceModule& owner;

private:
    void handleAsyncUpdate() override;
    bool acceptConnectedDevice();
    /** Runs `call` on the message thread and waits for its answer; false without calling
        it when the message loop is stopping or the module is going. */
    bool callOnMessageThreadAndWait (std::function<bool()> call);
    void postToMessageThread (std::function<void()> call);
    void tellListeners (void (ModuleListener::*notice)());
    void stopRequestThread();

    juce::String libraryName;
    PlovEntryPoints entries;
    std::unique_ptr<PlovMidiThread> requestThread;
    juce::DynamicLibrary library;
    std::unique_ptr<PlovAudioThread> audioThread;

    std::atomic<bool> bound { false }, unbinding { false }, deviceReady { false }, disconnectRequested { false };
    // Raised first in the destructor: callbacks waiting for the message thread give up.
    std::atomic<bool> closing { false };
    // Posted calls check it on the message thread, where the module is deleted.
    std::shared_ptr<std::atomic<Impl*>> alive;

    JUCE_DECLARE_NON_COPYABLE (Impl)
};
} // namespace plov
