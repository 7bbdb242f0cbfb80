/*
 * Keeps a registry of MIDI inputs by device name and hands arriving events to the callbacks routed
 * to them. A timer pass compares the system's device list with the registry, adds and removes
 * inputs, and publishes the names if something changed. Callers name an input, which is looked up
 * in the registry; what `Routing` reports about its routes then decides whether the device is
 * asked to open or close. Delivery meets these changes at the route table, under that table's own
 * lock.
 */
#include "midi/devices/MidiInputs.h"

#include "midi/devices/MidiEvent.h"

#include <algorithm>

namespace midi
{
//==============================================================================
bool MidiInputs::Routing::midiEventReceived (MidiInputDevice* source, const MidiEvent& event)
{
    const auto* raw = event.getMessage().getRawData();
    // The size is tested first, so the first byte of an empty message is not read.
    if (event.getMessage().getRawDataSize() > 0 && raw[0] == 0xfe)
        return false;

    const bool systemMessage = event.isSystemMessage();
    const juce::ScopedLock hold (lock);
    // Held inside the lock, so the last reference of an input never goes on this thread.
    const auto input = findInput (source);
    // `closeInput` leaves the routes in place, so a routed input can be closed; its late events
    // stop here.
    if (input == nullptr || ! input->isOpen())
        return false;
    // By position and name, not by iterator: a callback may change routes (the lock is
    // re-entrant), and a route removed meanwhile is not called.
    for (size_t i = 0; i < routes.size(); ++i)
    {
        if (routes[i].input != input)
            continue;
        auto* callback = routes[i].callback;
        if (systemMessage && callback->ignoresSystemMessages())
            continue;
        callback->midiEventReceived (source, event);
    }
    return true;
}

core::Ref<MidiIn> MidiInputs::Routing::findInput (const MidiInputDevice* source) const
{
    const juce::ScopedLock hold (lock);
    for (const auto& route : routes)
        if (route.input->isSourceOf (source))
            return route.input;
    return {};
}

bool MidiInputs::Routing::addRoute (const core::Ref<MidiIn>& input, MidiInCallback* callback)
{
    const juce::ScopedLock hold (lock);
    for (const auto& route : routes)
        if (route.input == input && route.callback == callback)
            return false;
    // `upper_bound` lands behind the routes of equal name: with inputs A, B, B, C a new B goes to
    // position 3. This relies on the table being sorted already, and `input` must not be null.
    const auto place = std::upper_bound (routes.begin(), routes.end(), input->getName(),
                                         [] (const juce::String& name, const Route& r) { return name < r.input->getName(); });
    routes.insert (place, { input, callback });
    return true;
}

bool MidiInputs::Routing::removeRoute (const MidiIn* input, MidiInCallback* callback)
{
    const juce::ScopedLock hold (lock);
    const auto found = std::find_if (routes.begin(), routes.end(),
                                     [&] (const Route& r) { return r.input.get() == input && r.callback == callback; });
    if (found == routes.end())
        return false;
    routes.erase (found);
    // Asked after the erase, so the removed route does not count: with two routes on an input the
    // first removal gives false, the second true. A route not found gives false too, so the caller
    // closes nothing for it.
    return std::none_of (routes.begin(), routes.end(), [&] (const Route& r) { return r.input.get() == input; });
}

void MidiInputs::Routing::removeRoutes (const MidiIn* input)
{
    const juce::ScopedLock hold (lock);
    routes.erase (std::remove_if (routes.begin(), routes.end(), [&] (const Route& r) { return r.input.get() == input; }), routes.end());
}

//==============================================================================
MidiInputs::MidiInputs() { addOutputPin ("midiInputs", midiInputsPin); }

MidiInputs::~MidiInputs()
{
    // The poll and the pending publication stop first, so neither runs while the inputs are being
    // closed.
    stopTimerForGood();
    cancelPendingUpdate();
    // Closed here, on the message thread, rather than wherever a last reference goes.
    for (int i = 0; i < inputs.count(); ++i)
    {
        auto input = inputs.get (i);
        routing.removeRoutes (input.get());
        input->close();
    }
}

void MidiInputs::setRoutingMode (bool scanSystemDevices)
{
    scan = scanSystemDevices;
    updateRouting();
    startTimer (pollIntervalMs);
}

void MidiInputs::addPermanentInput (const juce::String& name) { permanentNames.push_back (name); }

core::Ref<MidiIn> MidiInputs::getInput (const juce::String& name) const { return inputs.findByName (name); }

bool MidiInputs::addCallback (const juce::String& name, MidiInCallback* callback)
{
    const auto input = inputs.findByName (name);
    if (input == nullptr)
        return false;
    // Adding a route that exists already does not reopen an input closed by `closeInput`. The
    // result tells that the name is registered, not that the device opened.
    if (routing.addRoute (input, callback))
        input->open();
    return true;
}

void MidiInputs::removeCallback (const juce::String& name, MidiInCallback* callback)
{
    if (const auto input = inputs.findByName (name))
        if (routing.removeRoute (input.get(), callback))
            input->close();
}

bool MidiInputs::openInput (const juce::String& name, bool highResolution)
{
    const auto input = inputs.findByName (name);
    if (input == nullptr)
        return false;
    input->setHighResolution (highResolution);
    return input->open();
}

bool MidiInputs::closeInput (const juce::String& name)
{
    const auto input = inputs.findByName (name);
    return input != nullptr && input->close();
}

void MidiInputs::updateRouting()
{
    const auto devices = MidiDeviceProvider::get().getInputDevices();
    bool changed = false;

    for (const auto& name : permanentNames)
        if (name.isNotEmpty() && ! inputs.contains (name))
        {
            addInput (name);
            changed = true;
        }

    // With the flag off the removal below is skipped too, so inputs registered earlier stay.
    if (scan)
    {
        juce::StringArray listed;
        for (const auto& device : devices)
            listed.add (device.name);

        for (const auto& name : listed)
            if (name.isNotEmpty() && ! inputs.contains (name))
            {
                addInput (name);
                changed = true;
            }

        // Each input is looked at once: after a removal the next one has moved down.
        for (int i = 0; i < inputs.count();)
        {
            // The local copy stays valid while `removeInput` drops the input it came from.
            const auto name = inputs.get (i)->getName();
            if (! isPermanent (name) && ! listed.contains (name))
            {
                removeInput (name);
                changed = true;
            }
            else
            {
                ++i;
            }
        }
    }

    // However many names one pass adds or removes, they are published together, and a pass without
    // changes publishes nothing.
    if (changed)
        triggerAsyncUpdate();
}

void MidiInputs::handleAsyncUpdate()
{
    const mapping::CircuitLock::ScopedLockType hold (getCircuitLock());
    midiInputsPin->setValue (names);
}

void MidiInputs::addInput (const juce::String& name)
{
    inputs.add (name, core::Ref<MidiIn> (new MidiIn (name, routing, false)));
    names.add (name);
}

void MidiInputs::removeInput (const juce::String& name)
{
    // This reference keeps the input alive once the registry drops it, as the routes and the close
    // still need it. The name must be registered; `updateRouting` takes it from the registry.
    const auto input = inputs.findByName (name);
    inputs.remove (input.get());
    names.removeString (name);
    routing.removeRoutes (input.get());
    // The device goes now, on this thread; the input itself when its last reference does.
    input->close();
}

bool MidiInputs::isPermanent (const juce::String& name) const
{
    return std::any_of (permanentNames.begin(), permanentNames.end(), [&] (const juce::String& p) { return matchesPermanentName (name, p); });
}

bool MidiInputs::matchesPermanentName (const juce::String& name, const juce::String& permanentName)
{
    if (name == permanentName)
        return true;
    // Every name starts with the empty string, so without this test an empty permanent name would
    // keep a device called "(USB)".
    if (permanentName.isEmpty() || ! name.startsWith (permanentName))
        return false;
    // For "VST MIDI", the name "VST MIDI (2)" leaves "(2)" after the trim and is kept; "VST MIDI
    // 2" leaves "2" and is not.
    const auto rest = name.substring (permanentName.length()).trim();
    return rest.startsWithChar ('(') && name.endsWithChar (')');
}
} // namespace midi
