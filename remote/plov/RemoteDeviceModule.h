#pragma once

#include "foundation/core/Singleton.h"
#include "midi/devices/PlovModule.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace plov
{
/** The remote device (a tablet with a display and MIDI controls) through the outside
    library "libPlov.so", opened by name at run time and called through plain C entry
    points (PlovEntryPoints.h). It is the `Module` that the MIDI layer holds: while it
    exists, `Module::get` answers it.

    The module binds the library (`setConnected`), offers each device that connects to
    its listeners, hands the device's MIDI to them, and, once a listener took the device,
    sends it display data and MIDI through its request thread "PlovMidiThread", one request
    at a time. Every display operation stores its value first, so `resendAll` can send the
    whole display again; while no device is ready the values are only stored.

    Threads: `setConnected`, construction and destruction on the message thread; the
    display operations and `sendMidiBuffer` on any thread; listeners are added and removed
    on any thread (the module's MIDI lock). The library calls back on threads of its own.

    The process-wide instance is made on first use (`getInstance`); tests make their own,
    naming the library file to open. */
class RemoteDeviceModule final : public Module, public core::Singleton<RemoteDeviceModule>
{
public:
    static constexpr const char* defaultLibraryName = "libPlov.so";
    /** Locator times of a never-set or invalid locator. */
    static constexpr float noLocatorTime = -666.0f;

    /** Opens `libraryName` when connected (the dynamic linker's search rules apply). */
    explicit RemoteDeviceModule (const juce::String& libraryName = defaultLibraryName);
    ~RemoteDeviceModule() override;

    /** connect: binds the library unless it is bound, and waits for a device; disconnect:
        asks the library to let the device go, which unbinds it once the device reports its
        disconnection. False with errorText set when the library cannot be bound; false too
        while a disconnection is pending. Message thread. */
    bool setConnected (bool connect, juce::String& errorText);
    bool isBound() const noexcept;
    bool isDeviceReady() const noexcept;

    // Display data, decks 0 and 1 (other decks are ignored).
    void setBpm (float tempo, int deck);
    void setTotalTime (float milliseconds, int deck);
    void setPitch (float pitch, int deck);
    void setElapsedTime (float milliseconds, int deck);
    /** n from 0 to 8; an invalid locator reads -666 seconds. */
    void setLocatorTime (float milliseconds, int n, int deck, bool valid);
    /** n from 1 to 8, stored and sent as locator n - 1. */
    void setLocatorLength (float milliseconds, int n, int deck);
    /** No bytes and size 0 empties the deck's peaks. */
    void setPeaks (const void* bytes, int size, int deck);
    /** Title slot 0 to 2: a + " \n " + b + " : " + c, or empty when all three are. */
    void setTitle (const juce::String& a, const juce::String& b, const juce::String& c, int slot);
    /** Effect names with their enabled flags, numbered 1, 2, ... over the enabled ones. */
    void setNameList (const std::vector<std::pair<juce::String, bool>>& entries, int deck);
    /** As setNameList into the kept lists, which are never sent. */
    void setKeptNameList (const std::vector<std::pair<juce::String, bool>>& entries, int deck);
    void setIndicator (bool on);
    /** Queues every event of exactly three bytes. */
    void sendMidiBuffer (const juce::MidiBuffer& buffer) override;
    /** Queues the whole stored display. */
    void resendAll();

    class Impl;
    /** The binding itself, for the audio sink and for tests. */
    Impl& getImpl() noexcept { return *impl; }

private:
    friend class Impl;
    std::unique_ptr<Impl> impl;
    // Uninstalled first on destruction, before the binding goes.
    std::optional<Module::ScopedModule> installed;

    JUCE_DECLARE_NON_COPYABLE (RemoteDeviceModule)
};
} // namespace plov
