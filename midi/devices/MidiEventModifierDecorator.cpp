/*
 * Reads an event's MIDI message to tell whether it presses or releases a note, and writes the
 * modifier condition into the event. An event of another kind is neither and stays unchanged.
 */
#include "midi/devices/MidiEventModifierDecorator.h"

#include "midi/devices/MidiEvent.h"

namespace midi
{
namespace midi_event_modifier_decorator
{
const juce::MidiMessage* messageOf (const control::Event& event)
{
    const auto* midiEvent = dynamic_cast<const MidiEvent*> (&event);
    return midiEvent != nullptr ? &midiEvent->getMessage() : nullptr;
}
} // namespace midi_event_modifier_decorator

using midi_event_modifier_decorator::messageOf;

bool MidiEventModifierDecorator::isPressOrRelease (const control::Event& event) const
{
    const auto* message = messageOf (event);
    return message != nullptr && message->isNoteOnOrOff();
}

bool MidiEventModifierDecorator::isPress (const control::Event& event) const
{
    const auto* message = messageOf (event);
    // With false, a note on with velocity 0 is no press; `isRelease` passes true and takes it, so
    // no event is both.
    return message != nullptr && message->isNoteOn (false);
}

bool MidiEventModifierDecorator::isRelease (const control::Event& event) const
{
    const auto* message = messageOf (event);
    return message != nullptr && message->isNoteOff (true);
}

void MidiEventModifierDecorator::applyCondition (control::Event& event, const control::ModifierCondition& condition) const
{
    if (auto* midiEvent = dynamic_cast<MidiEvent*> (&event))
        midiEvent->setModifierCondition (condition);
}
} // namespace midi
