#pragma once

#include "engine/graph/sequencer/Sequence.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace quelbrane_engine
{
/** The MIDI note of a drum pad index (column = index / 10, row = index modulo 10):
    12 + 10 x row + column, so notes 12 to 111 cover the grid; -1 outside the grid. */
int getDrumPadNote (int padIndex);

/** The drum pad index of a MIDI note: 10 x n - 99 x ((n - 12) / 10) - 120, the inverse of
    getDrumPadNote; -1 for notes outside 12..111 (above 111 the formula would give pads the
    grid does not have). */
int getDrumPadIndexForNote (int note);

/** Reads a standard MIDI file into a pad sequence with times in 500 ticks per beat. Only
    track 0 counts, and of it only note-ons and note-offs on MIDI channel 2 whose note has a
    pad: a hit per note-on with a velocity above 0, a release per note-off or note-on of
    velocity 0. The length is track 0's end, or its end-of-track event's time; the
    quantise (leading value) is -1. Entries come in time order, hits before releases at
    one time. Null when the file cannot be opened or read, has no track, or counts time in
    SMPTE frames. Any thread but the audio thread. */
std::unique_ptr<Sequence> readMidiFileSequence (const juce::File& file);

/** Writes a type-1 standard MIDI file of one track at 500 ticks per quarter note: every
    enabled entry at its tick as a note-on of velocity 127 (hit) or a note-off (release) on
    MIDI channel 2, then the end of the track at the sequence's length (or at the last
    note, should a note lie beyond it). The file is written beside the target and moved
    over it, so a failed write leaves the old file whole. False when the sequence is absent
    or has no entries, or the file cannot be written. Any thread but the audio thread. */
bool writeMidiFileSequence (const juce::File& file, const Sequence* sequence);
} // namespace quelbrane_engine
