/*
 * Opens the device library by name, keeps its functions in a table of atomic slots, and carries
 * traffic both ways between device and program. The library calls back on its own threads:
 * connection notices are handed to the message thread, while received MIDI goes straight to the
 * listeners. Outgoing display data and MIDI pass through a request thread that calls the matching
 * slot. Sending opens in steps: bind, wait for a device, let a listener accept it, fill the send
 * slots, start the thread, raise the ready flag. Unbinding stops that thread before the slots are
 * reset and the library is closed.
 */
#include "remote/plov/RemoteDeviceModuleImpl.h"

#include "effects/zelp/Primitives.h"
#include "remote/plov/PlovAudioThread.h"
#include "remote/plov/PlovMidiThread.h"

#include <cstring>

namespace plov
{
namespace impl_detail
{
// The slot's own type supplies the signature for the cast, so a slot declared differently from the
// library's function would compile and then be called wrongly. An unknown name stores null.
template <typename Function>
void fill (std::atomic<Function>& slot, juce::DynamicLibrary& library, const char* name)
{
    slot = reinterpret_cast<Function> (library.getFunction (name));
}

// Null and empty text both become the placeholder, so a listener asked to accept a device gets a
// non-empty name and id.
juce::String deviceText (const char* text)
{
    const auto value = text != nullptr ? juce::String::fromUTF8 (text) : juce::String();
    return value.isEmpty() ? juce::String (RemoteDeviceModule::Impl::unknownDevice) : value;
}

bool messageLoopStopping()
{
    // Asked for without creating one, because this also runs on library threads, which must not
    // bring a message manager into being. None at all counts as stopping.
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager == nullptr || manager->hasStopMessageBeenSent();
}

// How often a callback waiting for the message thread looks whether it should give up.
constexpr int waitStepMs = 10;
} // namespace impl_detail

void RemoteDeviceModule::Impl::Request::FreeBlock::operator() (std::uint8_t* block) const noexcept
{
    // The block comes from zelp's aligned allocator, so it has to go back through zelp and not
    // through delete.
    zelp::free (block);
}

void RemoteDeviceModule::Impl::Request::setData (const void* bytes, int count)
{
    data.reset();
    // A negative count becomes 0; with 0, or with null bytes, the request holds no block.
    size = std::max (0, count);
    if (bytes == nullptr || size == 0)
        return;
    data.reset (zelp::allocBytesAligned (size, 32));
    std::memcpy (data.get(), bytes, static_cast<size_t> (size));
}

RemoteDeviceModule::Impl::Caches::Caches()
{
    pitch.fill (1.0f);
    for (auto& deck : locatorTime)
        deck.fill (RemoteDeviceModule::noLocatorTime);
    // -1 stays distinct from 0, the size of peaks that were set to empty.
    peaksSize.fill (-1);
}

RemoteDeviceModule::Impl::Impl (RemoteDeviceModule& ownerToUse, const juce::String& libraryNameToUse)
    : owner (ownerToUse),
      libraryName (libraryNameToUse),
      requestThread (std::make_unique<PlovMidiThread> (*this)),
      alive (std::make_shared<std::atomic<Impl*>> (this))
{
}

RemoteDeviceModule::Impl::~Impl()
{
    // The order matters. closing releases library threads that wait for the message thread, which
    // unbindLibrary is about to occupy; clearing alive turns calls already posted into no-ops;
    // cancelling the update keeps handleAsyncUpdate from running on a destroyed object.
    closing = true;
    alive->store (nullptr);
    cancelPendingUpdate();
    unbindLibrary();
    requestThread->stopAndClear (5000);
    audioThread.reset();
    requestThread.reset();
    library.close();
}

bool RemoteDeviceModule::Impl::bindLibrary (juce::String& errorText)
{
    if (! library.open (libraryName))
    {
        errorText = "Can't find " + libraryName + ".";
        bound = false;
        return false;
    }
    // The names are checked before a slot is written, so a library lacking one leaves the table as
    // it was.
    for (const auto* name : PlovEntryPoints::names)
    {
        if (library.getFunction (name) == nullptr)
        {
            errorText = "Invalid " + libraryName + ".";
            library.close();
            bound = false;
            return false;
        }
    }
    impl_detail::fill (entries.initPlov, library, "initPlov");
    impl_detail::fill (entries.deletePlov, library, "deletePlov");
    impl_detail::fill (entries.waitForIPadConnection, library, "waitForIPadConnection");
    impl_detail::fill (entries.disconnectPlov, library, "disconnectPlov");
    impl_detail::fill (entries.setPlovCallbacks, library, "setPlovCallbacks");
    impl_detail::fill (entries.getDeviceName, library, "getDeviceName");
    impl_detail::fill (entries.getDeviceId, library, "getDeviceId");
    impl_detail::fill (entries.getDeviceType, library, "getDeviceType");

    // A device may call back from here on. acceptConnectedDevice reads bound on the message
    // thread, which is running this method, so it cannot see the binding half done.
    entries.initPlov.load()();
    entries.setPlovCallbacks.load() (this);
    bound = true;
    return true;
}

// Must run before the request thread starts, since dispatch calls these slots without checking
// them for null.
void RemoteDeviceModule::Impl::bindSysexEntryPoints()
{
    impl_detail::fill (entries.sendMidiSysexFx, library, "sendMidiSysexFx");
    impl_detail::fill (entries.sendMidiSysexTitle, library, "sendMidiSysexTitle");
    impl_detail::fill (entries.sendMidiSysexBpm, library, "sendMidiSysexBpm");
    impl_detail::fill (entries.sendMidiSysexTotalTime, library, "sendMidiSysexTotalTime");
    impl_detail::fill (entries.sendMidiSysexPitch, library, "sendMidiSysexPitch");
    impl_detail::fill (entries.sendMidiSysexElapsedTime, library, "sendMidiSysexElapsedTime");
    impl_detail::fill (entries.sendMidiSysexLocatorTime, library, "sendMidiSysexLocatorTime");
    impl_detail::fill (entries.sendMidiSysexLocatorLength, library, "sendMidiSysexLocatorLength");
    impl_detail::fill (entries.sendMidiSysexPeaks, library, "sendMidiSysexPeaks");
    impl_detail::fill (entries.sendMidiMessage, library, "sendMidiMessage");
}

void RemoteDeviceModule::Impl::resetSendEntryPoints()
{
    entries.resetSend();
}

// Disconnecting does not unbind here: the library reports back through deviceDisconnected, which
// sees disconnectRequested and triggers the update that unbinds. The result is therefore false
// after a disconnect, although bound may still be true.
bool RemoteDeviceModule::Impl::setConnected (bool connect, juce::String& errorText)
{
    errorText = {};
    cancelPendingUpdate();
    disconnectRequested = false;
    if (connect)
    {
        if (! bound)
        {
            if (! bindLibrary (errorText))
                return false;
            entries.waitForIPadConnection.load()();
        }
    }
    else if (bound)
    {
        entries.disconnectPlov.load()();
        disconnectRequested = true;
    }
    return bound && ! disconnectRequested;
}

void RemoteDeviceModule::Impl::unbindLibrary()
{
    // Raised before anything can block: library threads waiting for the message thread give up,
    // and deviceDisconnected neither waits, nor asks for a new device, nor triggers another
    // unbinding.
    unbinding = true;
    // The request thread may be inside a send entry point: it ends before the library goes.
    stopRequestThread();
    // These three calls need the library loaded. The slots point into it, so they are reset before
    // it is closed.
    entries.disconnectPlov.load()();
    entries.setPlovCallbacks.load() (nullptr);
    entries.deletePlov.load()();
    entries.resetAll();
    library.close();
    bound = false;
    unbinding = false;
}

void RemoteDeviceModule::Impl::stopRequestThread()
{
    requestThread->stopAndClear (5000);
}

bool RemoteDeviceModule::Impl::isRequestThreadRunning() const
{
    return requestThread->isThreadRunning();
}

// Runs from the message loop, so the library is not unloaded from inside its own callback, whose
// code would vanish under it.
void RemoteDeviceModule::Impl::handleAsyncUpdate()
{
    unbindLibrary();
}

void RemoteDeviceModule::Impl::midiReceived (const unsigned char* bytes, int length)
{
    if (bytes == nullptr || length <= 0)
        return;
    // The time stamp is in seconds and the counter in milliseconds, so 2500 becomes 2.5.
    const juce::MidiMessage message (bytes, length, juce::Time::getMillisecondCounterHiRes() / 1000.0);
    // The module's MIDI lock is the listener lock, which deliverMidi holds.
    owner.deliverMidi (message);
}

bool RemoteDeviceModule::Impl::deviceConnected()
{
    // Holds the library's thread until the message thread has asked the listeners; a wait given up
    // counts as a refusal.
    return callOnMessageThreadAndWait ([this] { return acceptConnectedDevice(); });
}

bool RemoteDeviceModule::Impl::acceptConnectedDevice()
{
    // The call was posted, so the library may have been unbound before the message thread reached
    // it.
    if (! bound)
        return false;
    const auto name = impl_detail::deviceText (entries.getDeviceName.load()());
    const auto id = impl_detail::deviceText (entries.getDeviceId.load()());
    (void) entries.getDeviceType.load()();

    bool accepted = false;
    // accepted holds the answer of the listener asked last, so the walk has to end at the first
    // yes.
    owner.forEachListener ([&] (ModuleListener& listener) {
        accepted = listener.acceptDevice (name, id);
        return ! accepted;
    });
    if (! accepted)
    {
        // The thread stops before the slots are reset, because a request being dispatched still
        // reads them.
        stopRequestThread();
        resetSendEntryPoints();
        return false;
    }
    // Slots first, then the thread that calls them, then the flag that lets queue take requests.
    // The listeners come last, so what they send from their notice is already queued.
    bindSysexEntryPoints();
    if (! requestThread->isThreadRunning())
        requestThread->startRequests();
    deviceReady = true;
    tellListeners (&ModuleListener::deviceConnected);
    return true;
}

// Leaves disconnectRequested alone, so unless setConnected raised it, deviceDisconnected goes back
// to waiting for a device and the library stays bound.
void RemoteDeviceModule::Impl::disconnectRequest()
{
    entries.disconnectPlov.load()();
}

void RemoteDeviceModule::Impl::deviceDisconnected()
{
    // Cleared first, so queue drops new requests while the listeners are being told.
    deviceReady = false;
    // During unbinding the message thread is busy in unbindLibrary and could not answer, so the
    // notice is posted without waiting.
    if (unbinding)
        postToMessageThread ([this] { tellListeners (&ModuleListener::deviceDisconnected); });
    else
        callOnMessageThreadAndWait ([this] {
            tellListeners (&ModuleListener::deviceDisconnected);
            return true;
        });

    // Read again, since unbinding may have begun during the wait above.
    if (! unbinding)
    {
        if (disconnectRequested)
            triggerAsyncUpdate();
        else if (bound)
            entries.waitForIPadConnection.load()();
    }
    disconnectRequested = false;
}

void RemoteDeviceModule::Impl::tellListeners (void (ModuleListener::*notice)())
{
    owner.forEachListener ([notice] (ModuleListener& listener) {
        (listener.*notice)();
        return true;
    });
}

bool RemoteDeviceModule::Impl::callOnMessageThreadAndWait (std::function<bool()> call)
{
    // The message thread waiting for itself would never finish.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return call();
    if (closing || impl_detail::messageLoopStopping())
        return false;

    struct Pending
    {
        juce::WaitableEvent done;
        std::atomic<bool> result { false };
    };
    // Shared between waiter and posted call: a waiter that gave up returns while the call still
    // has a result to store and an event to signal.
    auto pending = std::make_shared<Pending>();
    const bool posted = juce::MessageManager::callAsync ([pending, call = std::move (call), module = alive] {
        // The module is deleted on this same thread, so it cannot go between the check and the
        // call. The signal follows either way, to release the waiter.
        if (module->load() != nullptr)
            pending->result = call();
        pending->done.signal();
    });
    if (! posted)
        return false;
    // The message thread may never come to the call (the loop stops, or the module is
    // being unbound or deleted and waits in the library for this very thread): give up
    // then rather than hang.
    while (! pending->done.wait (impl_detail::waitStepMs))
        if (closing || unbinding || impl_detail::messageLoopStopping())
            return false;
    return pending->result;
}

void RemoteDeviceModule::Impl::postToMessageThread (std::function<void()> call)
{
    if (impl_detail::messageLoopStopping())
        return;
    juce::MessageManager::callAsync ([call = std::move (call), module = alive] {
        if (module->load() != nullptr)
            call();
    });
}

void RemoteDeviceModule::Impl::queue (std::unique_ptr<Request> request)
{
    if (! deviceReady || ! requestThread->isThreadRunning())
        return;
    requestThread->add (std::move (request));
}

void RemoteDeviceModule::Impl::dispatch (const Request& request)
{
    // Points into request.text, so it holds only as long as the request does.
    const auto* text = request.text.toRawUTF8();
    switch (request.kind)
    {
        case Request::title:
            entries.sendMidiSysexTitle.load() (text, request.deck);
            break;
        case Request::bpm:
            entries.sendMidiSysexBpm.load() (request.value, request.deck);
            break;
        case Request::totalTime:
            entries.sendMidiSysexTotalTime.load() (request.value, request.deck);
            break;
        case Request::pitch:
            entries.sendMidiSysexPitch.load() (request.value, request.deck);
            break;
        case Request::elapsedTime:
            entries.sendMidiSysexElapsedTime.load() (request.value, request.deck);
            break;
        case Request::locatorTime:
            entries.sendMidiSysexLocatorTime.load() (request.value, request.number, request.deck);
            break;
        case Request::locatorLength:
            entries.sendMidiSysexLocatorLength.load() (request.value, request.number, request.deck);
            break;
        case Request::midiMessage:
            // The entry is given no length, so a message shorter than three bytes must not reach
            // it.
            if (request.data != nullptr && request.size >= 3)
                entries.sendMidiMessage.load() (request.data.get());
            break;
        case Request::peaks:
            entries.sendMidiSysexPeaks.load() (request.data.get(), request.size, request.deck);
            break;
        case Request::effectName:
            entries.sendMidiSysexFx.load() (text, request.number, request.deck);
            break;
        // kind is a plain int; nothing and unknown values end here and send nothing.
        default:
            break;
    }
}

// Bypasses the request queue and its device-ready check.
void RemoteDeviceModule::Impl::sendAudio (const std::int16_t* samples, int count)
{
    entries.sendAudio.load() (samples, count);
}

void RemoteDeviceModule::Impl::enterName (std::vector<NameEntry>& list, const juce::String& name, int number, bool enabled)
{
    // With A as 1 and B as 2 in the list, entering A as 3 gives A 3, B 2; a new name C goes to the
    // end.
    for (auto& entry : list)
    {
        if (entry.name == name)
        {
            entry.number = number;
            entry.enabled = enabled;
            return;
        }
    }
    list.push_back ({ name, number, enabled });
}
} // namespace plov
