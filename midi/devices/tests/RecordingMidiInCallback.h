/*
 * Records incoming MIDI events and their sources under one lock, so that a test can read copies of
 * them while a device thread is still delivering.
 */
#pragma once

#include "midi/devices/MidiEvent.h"
#include "midi/devices/MidiInCallback.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace midi::testing
{
/** A MIDI input callback that keeps a copy of every event it is given, from any thread. */
class RecordingMidiInCallback final : public MidiInCallback
{
public:
    explicit RecordingMidiInCallback (bool ignoreSystemMessages = true) : ignoring (ignoreSystemMessages) {}

    // Both lists grow under the same lock, so an event and its source share an index. The count
    // rises last: a reader that sees n and then asks for the events gets at least n.
    bool midiEventReceived (MidiInputDevice* source, const MidiEvent& event) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        events.push_back (event);
        sources.push_back (source);
        count.fetch_add (1);
        return true;
    }
    bool ignoresSystemMessages() const override { return ignoring; }

    std::vector<MidiEvent> getEvents() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return events;
    }
    // Locks separately from `getEvents`, so an event arriving between the two calls can make this
    // list longer.
    std::vector<MidiInputDevice*> getSources() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return sources;
    }
    int getCount() const noexcept { return count.load(); }

private:
    const bool ignoring;
    mutable std::mutex lock;
    std::vector<MidiEvent> events;
    std::vector<MidiInputDevice*> sources;
    std::atomic<int> count { 0 };
};
} // namespace midi::testing
