"""Pad-sequence MIDI files as another program sees them, through Debian's mido.

    mido_sequence_files.py write FILE   writes a type-1 file at 960 ticks per beat
    mido_sequence_files.py read FILE    prints the file's header, its notes and its end

Used by MidiFileSequenceTest; the expected results stand there."""

import sys

import mido


def write(path):
    midi = mido.MidiFile(type=1, ticks_per_beat=960)
    first = mido.MidiTrack()
    midi.tracks.append(first)
    # (delta ticks, message); mido counts channels from 0, so channel=1 is MIDI channel 2.
    for delta, message in [
        (0, mido.Message('note_on', channel=1, note=12, velocity=100)),     # pad 0 hit at 0
        (0, mido.Message('note_on', channel=0, note=13, velocity=100)),     # channel 1: ignored
        (0, mido.Message('note_on', channel=9, note=14, velocity=100)),     # channel 10: ignored
        (480, mido.Message('note_on', channel=1, note=12, velocity=0)),     # pad 0 release at 480
        (0, mido.Message('note_on', channel=1, note=57, velocity=90)),      # pad 54 hit at 480
        (480, mido.Message('note_off', channel=1, note=57, velocity=64)),   # pad 54 release at 960
        (0, mido.Message('note_on', channel=1, note=112, velocity=90)),     # beyond the grid: skipped
        (0, mido.Message('note_on', channel=1, note=11, velocity=90)),      # below the grid: skipped
        (960, mido.Message('note_on', channel=1, note=111, velocity=1)),    # pad 99 hit at 1920
        (1920, mido.MetaMessage('end_of_track')),                           # the end at 3840
    ]:
        message.time = delta
        first.append(message)
    second = mido.MidiTrack()
    midi.tracks.append(second)
    second.append(mido.Message('note_on', channel=1, note=20, velocity=100, time=0))
    second.append(mido.MetaMessage('end_of_track', time=100))
    midi.save(path)


def read(path):
    midi = mido.MidiFile(path)
    print(midi.type, midi.ticks_per_beat, len(midi.tracks))
    ticks = 0
    for message in midi.tracks[0]:
        ticks += message.time
        if message.type in ('note_on', 'note_off'):
            print(message.type, message.channel, message.note, message.velocity, ticks)
        elif message.type == 'end_of_track':
            print('end', ticks)


if __name__ == '__main__':
    {'write': write, 'read': read}[sys.argv[1]](sys.argv[2])
