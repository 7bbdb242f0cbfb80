#pragma once

#include "foundation/core/RefCounted.h"
#include "foundation/core/Singleton.h"
#include "foundation/core/TimerSource.h"
#include "mapping/core/Chip.h"
#include "mapping/core/Pins.h"
#include "midi/devices/MidiIn.h"
#include "midi/devices/NamedRegistry.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace midi
{
/** The one keeper of the program's MIDI inputs: it tracks the system's input devices,
    keeps one `MidiIn` per device name, publishes the names on its output pin
    "midiInputs" (string array) and routes the events of each input to the callbacks
    routed to it (the event queues of the controller mappings).

    Tracking is a poll (`updateRouting`, every 500 ms once `setRoutingMode` ran): devices
    the system lists are registered, inputs whose device went are unregistered with their
    routes, and a change publishes the names, asynchronously, on the message thread.
    Permanent names ("VST MIDI" in the plug-in build) are registered whether or not the
    system lists them, and keep the system's inputs of that name with a bracketed suffix
    ("VST MIDI (2)"). With the scan flag off only permanent names are registered.

    An input opens with its first route (or `openInput`) and closes with its last route
    (or `closeInput`). Devices are opened and closed on the message thread outside the
    routing lock, because a device's deletion waits for its delivery, which may be
    waiting for that lock.

    Process-wide through `getInstance` (made on first use; its timer binds to the timer
    source in force then); the program's shutdown deletes it with `deleteInstance`, which
    tests use to start afresh. Threads: message thread, except `Routing`'s delivery. */
class MidiInputs : public core::Singleton<MidiInputs>, public mapping::Chip, private core::PumpedTimer, private juce::AsyncUpdater
{
public:
    /** Passes the events of every input to the callbacks routed to it.

        Routes are (input, callback) pairs kept in input-name order, routes of one input
        in the order they were added. The routing lock (re-entrant) guards them: taken on
        the delivering thread for the whole delivery of an event and on the message
        thread for every change, so a callback, once its route is removed, is never
        called again. A callback must not wait for a thread that takes the routing lock. */
    class Routing final : public MidiInCallback
    {
    public:
        /** On the delivering thread. Active sensing (0xFE) is dropped; an event of a
            source that is no routed input, or of a closed one, goes nowhere; system
            messages (0xF0 and above) skip callbacks that ignore them. */
        bool midiEventReceived (MidiInputDevice* source, const MidiEvent& event) override;

        /** The input of the first route whose input is the source (`MidiIn::isSourceOf`). */
        core::Ref<MidiIn> findInput (const MidiInputDevice* source) const;

        /** Adds the route unless it exists; true when it was added. */
        bool addRoute (const core::Ref<MidiIn>& input, MidiInCallback* callback);
        /** Removes the route; true when it was the input's last. */
        bool removeRoute (const MidiIn* input, MidiInCallback* callback);
        void removeRoutes (const MidiIn* input);

    private:
        struct Route
        {
            core::Ref<MidiIn> input;
            MidiInCallback* callback;
        };

        juce::CriticalSection lock;
        std::vector<Route> routes; // by input name, then in the order added
    };

    MidiInputs();
    ~MidiInputs() override;

    /** Sets the scan flag, runs `updateRouting` at once and (re)starts the 500 ms poll. */
    void setRoutingMode (bool scanSystemDevices);
    /** A name registered by the next `updateRouting` and never unregistered. */
    void addPermanentInput (const juce::String& name);

    /** Null for a name that is not registered. */
    core::Ref<MidiIn> getInput (const juce::String& name) const;

    /** Routes the callback to the registered input of that name, opening it with the
        input's first route; false, routing nothing, for a name not registered. */
    bool addCallback (const juce::String& name, MidiInCallback* callback);
    /** Removes that route; the input closes with its last route. */
    void removeCallback (const juce::String& name, MidiInCallback* callback);
    /** Sets the input's high-resolution flag and opens it; false for a name not
        registered or a device that does not open. */
    bool openInput (const juce::String& name, bool highResolution);
    /** Closes the input (its routes stay); false for a name not registered. */
    bool closeInput (const juce::String& name);

    /** One pass of device tracking (see the class comment). */
    void updateRouting();

    /** The registered names, in registration order (what "midiInputs" publishes). */
    const juce::StringArray& getNames() const noexcept { return names; }

    /** Whether the input name is kept by the permanent name. */
    static bool matchesPermanentName (const juce::String& name, const juce::String& permanentName);

    static constexpr int pollIntervalMs = 500;

    // mapping::Chip: there are no input pins.
    void inputChanged (mapping::ChipPin*) override {}

private:
    void timerCallback() override { updateRouting(); }
    void handleAsyncUpdate() override;

    void addInput (const juce::String& name);
    void removeInput (const juce::String& name);
    bool isPermanent (const juce::String& name) const;

    mapping::StringArrayPin* const midiInputsPin = new mapping::StringArrayPin (this);
    Routing routing;
    NamedRegistry<MidiIn> inputs;
    std::vector<juce::String> permanentNames;
    juce::StringArray names;
    bool scan = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInputs)
};
} // namespace midi
