#pragma once

#include "engine/graph/sequencer/Sequence.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace quelbrane_engine
{
/** The MIDI note of a drum pad index (10 x 10 table: row = index modulo 10, column = index / 10),
    or -1 outside the table. */
int getDrumPadNote (int padIndex);

/** The drum pad index of a MIDI note, or -1 when no pad has it. */
int getDrumPadIndexForNote (int note);

/** Reads a standard MIDI file into a sequence with times in 500 ticks per beat: one press per
    note-on and one release per note-off (or note-on of velocity 0) on any channel, pad index
    from the note; notes without a pad are skipped; the length is the end of the last track.
    Null when the file is unreadable or counts time in SMPTE frames. Events come in time
    order, events at one time in file order. Any thread but the audio thread. */
std::unique_ptr<Sequence> readMidiFileSequence (const juce::File& file);

/** Writes a type-1 standard MIDI file of one track at 500 ticks per quarter note: every
    enabled event at its tick as a note-on of velocity 127 (press) or a note-off (release) on
    MIDI channel 2, then the end of the track at the sequence's length. The file is written
    beside the target and moved over it, so a failed write leaves the old file whole. False
    when the sequence is absent or has no enabled events, or the file cannot be written.
    Any thread but the audio thread. */
bool writeMidiFileSequence (const juce::File& file, const Sequence* sequence);
} // namespace quelbrane_engine
