/*
 * Collects MIDI messages in one buffer and sends them on from a second, so adding can go on while
 * a delivery travels. `addMessage` fills `gathering`, `deliver` swaps it into `delivered` and
 * notifies, and a connected pin fetches that through `copyFrom`.
 */
#include "midi/devices/MidiBufferPin.h"

#include <optional>

namespace midi
{
MidiBufferPin::MidiBufferPin (mapping::Chip* owner) : mapping::ChipPin (owner) {}

MidiBufferPin::~MidiBufferPin()
{
    // JUCE requires a pending update to be cancelled before its `AsyncUpdater` is destroyed.
    cancelPendingUpdate();
}

juce::MidiBuffer MidiBufferPin::getBuffer() const
{
    const juce::ScopedLock hold (lock);
    return delivered;
}

void MidiBufferPin::addMessage (const juce::MidiMessage& message)
{
    {
        const juce::ScopedLock hold (lock);
        gathering.addEvent (message, 0);
    }

    if (deliverAtOnce)
    {
        // The delivery below also takes messages still waiting for the asynchronous update, which
        // is then not needed.
        cancelPendingUpdate();
        deliver();
    }
    else
        triggerAsyncUpdate();
}

void MidiBufferPin::handleAsyncUpdate()
{
    deliver();
}

void MidiBufferPin::deliver()
{
    // Re-entrant: a thread that drives the circuit holds the lock already; the message
    // thread's update takes it, since the state thread may drive the circuit meanwhile.
    std::optional<mapping::CircuitLock::ScopedLockType> circuit;
    // The circuit lock comes before the pin's lock; `addMessage` lets go of the latter first, so
    // the two are not taken in opposite orders.
    if (const auto* chip = getOwner())
        circuit.emplace (chip->getCircuitLock());

    bool any = false;
    {
        const juce::ScopedLock hold (lock);
        delivered.swapWith (gathering);
        gathering.clear();
        any = ! delivered.isEmpty();
    }
    // The pin's lock is free during propagation, so other threads can keep adding messages.
    if (any)
        changed();

    const juce::ScopedLock hold (lock);
    delivered.clear();
}

bool MidiBufferPin::canConnect (const mapping::ChipPin& other) const
{
    return dynamic_cast<const MidiBufferPin*> (&other) != nullptr;
}

bool MidiBufferPin::copyFrom (const mapping::ChipPin& source)
{
    auto* other = dynamic_cast<const MidiBufferPin*> (&source);
    if (other == nullptr)
        return false;

    // The source's lock is released again before this pin's is taken, so two connected pins cannot
    // block each other.
    auto copy = other->getBuffer();
    {
        const juce::ScopedLock hold (lock);
        delivered.swapWith (copy);
    }
    changed();
    return true;
}

bool MidiBufferPin::setFromString (const juce::String&, bool)
{
    return false;
}

bool MidiBufferPin::toString (juce::String&) const
{
    return false;
}
} // namespace midi
