#pragma once

#include "control/mappings/EventModifierDecorator.h"

namespace midi
{
/** The modifier decorator of a MIDI controller's event queue: notes are the
    presses and releases (a note on with velocity 0 is a release), and the
    condition is stamped on the `MidiEvent`, whose key then carries it. Events of
    other kinds are neither.

    Threads: as the base. The condition is an atomic word that the modifier's
    thread writes and the MIDI input thread reads; the memory of held notes
    belongs to the MIDI input thread alone. */
class MidiEventModifierDecorator : public control::EventModifierDecorator
{
public:
    bool isPressOrRelease (const control::Event& event) const override;
    /** A note on with a velocity above 0. */
    bool isPress (const control::Event& event) const override;
    /** A note off, or a note on with velocity 0. */
    bool isRelease (const control::Event& event) const override;
    void applyCondition (control::Event& event, const control::ModifierCondition& condition) const override;
};
} // namespace midi
