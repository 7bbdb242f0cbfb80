#pragma once

#include "mapping/core/Pins.h"

namespace mapped
{
/** Hands the MIDI input and output names chosen in a device selector window to
    the graph: a change of "guiMidiIn" sets "midiIn" to the same text, a change of
    "guiMidiOut" sets "midiOut" (both propagating). The selector component's own
    outputs are connected to the two inputs while its window is open.

    Threads: those of the circuit; the selector drives it from the message thread. */
class MidiIOSelectorChip : public mapping::Chip
{
public:
    MidiIOSelectorChip();

    void inputChanged (mapping::ChipPin* pin) override;

private:
    mapping::StringPin* const guiMidiIn = new mapping::StringPin (this);
    mapping::StringPin* const guiMidiOut = new mapping::StringPin (this);
    mapping::StringPin* const midiIn = new mapping::StringPin (this);
    mapping::StringPin* const midiOut = new mapping::StringPin (this);
};
} // namespace mapped
