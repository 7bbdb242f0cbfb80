/*
 * Keeps the remote device's view of the decks up to date. A typical setter checks its deck or
 * slot, stores the value in the caches and queues a matching request, both under cacheLock, so the
 * cached state and the order of requests agree. resendAll replays those caches under the same
 * lock. Two paths differ: setKeptNameList only stores, and sendMidiBuffer only queues.
 */
#include "remote/plov/RemoteDeviceModule.h"

#include "effects/zelp/Primitives.h"
#include "remote/plov/PlovMidiThread.h"
#include "remote/plov/RemoteDeviceModuleImpl.h"

#include <cstring>

namespace plov
{
namespace module_detail
{
using Request = RemoteDeviceModule::Impl::Request;

bool validDeck (int deck) { return deck >= 0 && deck < RemoteDeviceModule::Impl::numDecks; }

std::unique_ptr<Request> makeRequest (int kind, float value, int deck, int number = 0)
{
    auto request = std::make_unique<Request>();
    request->kind = kind;
    request->value = value;
    request->deck = deck;
    request->number = number;
    return request;
}

std::unique_ptr<Request> makeNameRequest (const juce::String& name, int number, int deck)
{
    auto request = makeRequest (Request::effectName, 0.0f, deck, number);
    request->text = name;
    return request;
}

// Reads exactly three bytes, so the caller must supply at least that many. The deck of 0 is just a
// filler.
std::unique_ptr<Request> makeMidiRequest (const juce::uint8* bytes)
{
    auto request = makeRequest (Request::midiMessage, 0.0f, 0);
    request->setData (bytes, 3);
    return request;
}

// The title slot travels in the request's deck field.
std::unique_ptr<Request> makeTitleRequest (const juce::String& title, int slot)
{
    auto request = makeRequest (Request::title, 0.0f, slot);
    request->text = title;
    return request;
}

std::unique_ptr<Request> makePeaksRequest (const std::uint8_t* block, int size, int deck)
{
    auto request = makeRequest (Request::peaks, 0.0f, deck);
    request->setData (block, size);
    return request;
}

std::unique_ptr<Request> makeIndicatorRequest (bool on)
{
    // A MIDI note-on on channel 3, note 18, with velocity 127 for on and 0 for off.
    const juce::uint8 bytes[3] = { 0x92, 0x12, static_cast<juce::uint8> (on ? 0x7F : 0x00) };
    return makeMidiRequest (bytes);
}

// Rebuilds the list and passes each entry to send as it goes. The first entry has an empty name
// and the total count; after it, enabled names are numbered from 1 and disabled ones get 0. For A
// on, B off, C on, the sequence is ("", 3), (A, 1), (B, 0), (C, 2).
void fillNameList (std::vector<RemoteDeviceModule::Impl::NameEntry>& list, const std::vector<std::pair<juce::String, bool>>& entries,
                   const std::function<void (const juce::String&, int)>& send)
{
    list.clear();
    const int count = static_cast<int> (entries.size());
    RemoteDeviceModule::Impl::enterName (list, {}, count, true);
    send ({}, count);
    int enabledNumber = 0;
    for (const auto& [name, enabled] : entries)
    {
        const int number = enabled ? ++enabledNumber : 0;
        RemoteDeviceModule::Impl::enterName (list, name, number, enabled);
        send (name, number);
    }
}
} // namespace module_detail

RemoteDeviceModule::RemoteDeviceModule (const juce::String& libraryName)
    : impl (std::make_unique<Impl> (*this, libraryName))
{
    installed.emplace (*this);
}

RemoteDeviceModule::~RemoteDeviceModule()
{
    // Built last from this module, so removed first, while impl still exists.
    installed.reset();
    impl.reset();
}

bool RemoteDeviceModule::setConnected (bool connect, juce::String& errorText) { return impl->setConnected (connect, errorText); }
bool RemoteDeviceModule::isBound() const noexcept { return impl->isBound(); }
bool RemoteDeviceModule::isDeviceReady() const noexcept { return impl->isDeviceReady(); }

void RemoteDeviceModule::setBpm (float tempo, int deck)
{
    if (! module_detail::validDeck (deck))
        return;
    // Held across both the store and the queueing. Otherwise resendAll could read the old tempo
    // and queue it behind the new one.
    const juce::ScopedLock hold (impl->cacheLock);
    impl->caches.tempo[(size_t) deck] = tempo;
    impl->queue (module_detail::makeRequest (Impl::Request::bpm, tempo, deck));
}

void RemoteDeviceModule::setTotalTime (float milliseconds, int deck)
{
    if (! module_detail::validDeck (deck))
        return;
    const juce::ScopedLock hold (impl->cacheLock);
    // Cached in seconds, the unit the request carries, so resendAll needs no conversion: 90,500 ms
    // is stored as 90.5.
    impl->caches.totalTime[(size_t) deck] = milliseconds / 1000.0f;
    impl->queue (module_detail::makeRequest (Impl::Request::totalTime, milliseconds / 1000.0f, deck));
}

void RemoteDeviceModule::setPitch (float pitch, int deck)
{
    if (! module_detail::validDeck (deck))
        return;
    const juce::ScopedLock hold (impl->cacheLock);
    impl->caches.pitch[(size_t) deck] = pitch;
    impl->queue (module_detail::makeRequest (Impl::Request::pitch, pitch, deck));
}

void RemoteDeviceModule::setElapsedTime (float milliseconds, int deck)
{
    if (! module_detail::validDeck (deck))
        return;
    const juce::ScopedLock hold (impl->cacheLock);
    impl->caches.elapsedTime[(size_t) deck] = milliseconds / 1000.0f;
    impl->queue (module_detail::makeRequest (Impl::Request::elapsedTime, milliseconds / 1000.0f, deck));
}

// With valid false the milliseconds are ignored and noLocatorTime is both cached and sent, so a
// resend repeats the unset state too.
void RemoteDeviceModule::setLocatorTime (float milliseconds, int n, int deck, bool valid)
{
    if (n < 0 || n > Impl::lastLocatorTime || ! module_detail::validDeck (deck))
        return;
    const float seconds = valid ? milliseconds / 1000.0f : noLocatorTime;
    const juce::ScopedLock hold (impl->cacheLock);
    impl->caches.locatorTime[(size_t) deck][(size_t) (n - Impl::firstLocator)] = seconds;
    impl->queue (module_detail::makeRequest (Impl::Request::locatorTime, seconds, deck, n));
}

// Here n counts from 1 to 8, while the request carries n - 1: a length given for n = 3 goes out as
// number 2. setLocatorTime sends its n unchanged.
void RemoteDeviceModule::setLocatorLength (float milliseconds, int n, int deck)
{
    if (n < 1 || n > 8 || ! module_detail::validDeck (deck))
        return;
    const float seconds = milliseconds / 1000.0f;
    const juce::ScopedLock hold (impl->cacheLock);
    impl->caches.locatorLength[(size_t) deck][(size_t) (n - 1 - Impl::firstLocator)] = seconds;
    impl->queue (module_detail::makeRequest (Impl::Request::locatorLength, seconds, deck, n - 1));
}

void RemoteDeviceModule::setPeaks (const void* bytes, int size, int deck)
{
    if (! module_detail::validDeck (deck))
        return;
    const juce::ScopedLock hold (impl->cacheLock);
    auto& block = impl->caches.peaks[(size_t) deck];
    auto& blockSize = impl->caches.peaksSize[(size_t) deck];
    // Null with size 0 is the explicit way to clear. The cached size becomes 0 rather than
    // negative, so resendAll repeats the clearing as well.
    if (bytes == nullptr && size == 0)
    {
        block.reset();
        blockSize = 0;
        impl->queue (module_detail::makePeaksRequest (nullptr, 0, deck));
        return;
    }
    // Other null or empty input leaves the cache alone and sends nothing.
    if (bytes == nullptr || size <= 0)
        return;
    // A block that is large enough is reused; going from 300 to 400 bytes releases it here and
    // allocates again below.
    if (block != nullptr && blockSize < size)
        block.reset();
    if (block == nullptr)
    {
        block.reset (zelp::allocBytesAligned (size, 32));
        blockSize = size;
    }
    std::memcpy (block.get(), bytes, (size_t) size);
    impl->queue (module_detail::makePeaksRequest (block.get(), blockSize, deck));
}

void RemoteDeviceModule::setTitle (const juce::String& a, const juce::String& b, const juce::String& c, int slot)
{
    // The limit is the size of the titles array, not the number of decks.
    if (slot < 0 || slot >= (int) impl->caches.titles.size())
        return;
    // "One", "Two" and "Three" give "One", a line break, then "Two : Three", with spaces around
    // the break. Three empty parts give an empty title instead of bare separators.
    const auto title = a.isEmpty() && b.isEmpty() && c.isEmpty() ? juce::String() : a + " \n " + b + " : " + c;
    const juce::ScopedLock hold (impl->cacheLock);
    impl->caches.titles[(size_t) slot] = title;
    impl->queue (module_detail::makeTitleRequest (title, slot));
}

void RemoteDeviceModule::setNameList (const std::vector<std::pair<juce::String, bool>>& entries, int deck)
{
    if (! module_detail::validDeck (deck))
        return;
    // One hold for the entire list, so another setter's request cannot land between its header and
    // its names.
    const juce::ScopedLock hold (impl->cacheLock);
    module_detail::fillNameList (impl->caches.sentNames[(size_t) deck], entries, [this, deck] (const juce::String& name, int number) {
        impl->queue (module_detail::makeNameRequest (name, number, deck));
    });
}

// Numbers the entries as setNameList does, but the send function is empty. resendAll reads
// sentNames, so this list is not replayed there either.
void RemoteDeviceModule::setKeptNameList (const std::vector<std::pair<juce::String, bool>>& entries, int deck)
{
    if (! module_detail::validDeck (deck))
        return;
    const juce::ScopedLock hold (impl->cacheLock);
    module_detail::fillNameList (impl->caches.keptNames[(size_t) deck], entries, [] (const juce::String&, int) {});
}

void RemoteDeviceModule::setIndicator (bool on)
{
    const juce::ScopedLock hold (impl->cacheLock);
    impl->caches.indicator = on;
    impl->queue (module_detail::makeIndicatorRequest (on));
}

// These messages are momentary: they are not cached, and they are dropped when the request thread
// is not running.
void RemoteDeviceModule::sendMidiBuffer (const juce::MidiBuffer& buffer)
{
    if (! impl->isRequestThreadRunning())
        return;
    // Messages of any other length are skipped, since the library's MIDI entry takes exactly three
    // bytes.
    for (const auto metadata : buffer)
        if (metadata.numBytes == 3)
            impl->queue (module_detail::makeMidiRequest (metadata.data));
}

void RemoteDeviceModule::resendAll()
{
    using Request = Impl::Request;
    // Held to the end, so setters on other threads wait and their newer values are queued after
    // this whole replay.
    const juce::ScopedLock hold (impl->cacheLock);
    auto& caches = impl->caches;
    impl->queue (module_detail::makeIndicatorRequest (caches.indicator));
    // The stored list includes the header entry with the count, so the device gets the same
    // sequence as from setNameList.
    for (int deck = 0; deck < Impl::numDecks; ++deck)
        for (const auto& entry : caches.sentNames[(size_t) deck])
            impl->queue (module_detail::makeNameRequest (entry.name, entry.number, deck));
    for (int slot = 0; slot < (int) caches.titles.size(); ++slot)
        impl->queue (module_detail::makeTitleRequest (caches.titles[(size_t) slot], slot));
    const std::pair<int, const std::array<float, Impl::numDecks>*> values[] = {
        { Request::bpm, &caches.tempo },
        { Request::totalTime, &caches.totalTime },
        { Request::pitch, &caches.pitch },
        { Request::elapsedTime, &caches.elapsedTime },
    };
    // Goes kind by kind: the tempo of every deck, then every total time, and so on.
    for (const auto& [kind, perDeck] : values)
        for (int deck = 0; deck < Impl::numDecks; ++deck)
            impl->queue (module_detail::makeRequest (kind, (*perDeck)[(size_t) deck], deck));
    for (int deck = 0; deck < Impl::numDecks; ++deck)
    {
        // Times and lengths share the index, but lengths stop at lastLocatorLength. n is sent as
        // it stands for both, because setLocatorLength already stored its value under the number
        // it sent.
        for (int n = Impl::firstLocator; n <= Impl::lastLocatorTime; ++n)
        {
            const auto index = (size_t) (n - Impl::firstLocator);
            impl->queue (module_detail::makeRequest (Request::locatorTime, caches.locatorTime[(size_t) deck][index], deck, n));
            if (n <= Impl::lastLocatorLength)
                impl->queue (module_detail::makeRequest (Request::locatorLength, caches.locatorLength[(size_t) deck][index], deck, n));
        }
    }
    // A size of 0 is a cleared block and is sent as such; a negative size means there is nothing
    // to send for that deck.
    for (int deck = 0; deck < Impl::numDecks; ++deck)
        if (caches.peaksSize[(size_t) deck] >= 0)
            impl->queue (module_detail::makePeaksRequest (caches.peaks[(size_t) deck].get(), caches.peaksSize[(size_t) deck], deck));
}
} // namespace plov
