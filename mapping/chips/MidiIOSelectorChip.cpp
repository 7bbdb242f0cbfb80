/*
 * Forwards two text inputs to their own outputs, one at a time, so choosing a new input name does
 * not set the output name again.
 */
#include "mapping/chips/MidiIOSelectorChip.h"

namespace mapped
{
MidiIOSelectorChip::MidiIOSelectorChip()
{
    addInputPin ("guiMidiIn", guiMidiIn, {});
    addInputPin ("guiMidiOut", guiMidiOut, {});
    addOutputPin ("midiIn", midiIn);
    addOutputPin ("midiOut", midiOut);
}

void MidiIOSelectorChip::inputChanged (mapping::ChipPin* pin)
{
    if (pin == guiMidiIn)
        midiIn->setValue (guiMidiIn->getValue());
    else if (pin == guiMidiOut)
        midiOut->setValue (guiMidiOut->getValue());
}
} // namespace mapped
