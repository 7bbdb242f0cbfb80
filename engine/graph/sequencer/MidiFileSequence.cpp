#include "engine/graph/sequencer/MidiFileSequence.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>

namespace quelbrane_engine
{
namespace midisequencedetail
{
constexpr int ticksPerQuarterNote = 500;
constexpr int midiChannel = 2;
constexpr juce::uint8 pressVelocity = 127;
constexpr int streamBufferBytes = 32768;
constexpr int tableSize = 10;

// Rows of a drum column lie on consecutive notes and columns ten notes apart, from C1 up.
constexpr std::array<std::array<int, tableSize>, tableSize> makeNoteTable()
{
    std::array<std::array<int, tableSize>, tableSize> table {};
    for (int row = 0; row < tableSize; ++row)
        for (int column = 0; column < tableSize; ++column)
            table[static_cast<std::size_t> (row)][static_cast<std::size_t> (column)] = 24 + column * tableSize + row;
    return table;
}

constexpr auto noteTable = makeNoteTable();
} // namespace midisequencedetail

int getDrumPadNote (int padIndex)
{
    using namespace midisequencedetail;
    if (padIndex < 0 || padIndex >= tableSize * tableSize)
        return -1;
    return noteTable[static_cast<std::size_t> (padIndex % tableSize)][static_cast<std::size_t> (padIndex / tableSize)];
}

int getDrumPadIndexForNote (int note)
{
    for (int index = 0; index < midisequencedetail::tableSize * midisequencedetail::tableSize; ++index)
        if (getDrumPadNote (index) == note)
            return index;
    return -1;
}

std::unique_ptr<Sequence> readMidiFileSequence (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return nullptr;
    juce::MidiFile midi;
    if (! midi.readFrom (stream, false))
        return nullptr;
    const int timeFormat = midi.getTimeFormat();
    if (timeFormat <= 0)
        return nullptr;

    const double toTicks = sequenceTicksPerBeat / timeFormat;
    auto sequence = std::make_unique<Sequence>();
    for (int track = 0; track < midi.getNumTracks(); ++track)
    {
        const auto* events = midi.getTrack (track);
        for (const auto* holder : *events)
        {
            const auto& message = holder->message;
            const double time = message.getTimeStamp() * toTicks;
            sequence->length = std::max (sequence->length, time);
            if (! message.isNoteOnOrOff())
                continue;
            const int pad = getDrumPadIndexForNote (message.getNoteNumber());
            if (pad < 0)
                continue;
            sequence->events.push_back ({ message.isNoteOn() ? 0 : 1, time, true, false, pad });
        }
    }
    std::stable_sort (sequence->events.begin(), sequence->events.end(),
                      [] (const SequenceEvent& a, const SequenceEvent& b) { return a.time < b.time; });
    return sequence;
}

bool writeMidiFileSequence (const juce::File& file, const Sequence* sequence)
{
    using namespace midisequencedetail;
    if (sequence == nullptr || ! sequence->hasEnabledEvents())
        return false;

    juce::MidiMessageSequence track;
    for (const auto& e : sequence->events)
    {
        const int note = getDrumPadNote (e.padIndex);
        if (! e.enabled || note < 0)
            continue;
        auto message = e.isPress() ? juce::MidiMessage::noteOn (midiChannel, note, pressVelocity)
                                   : juce::MidiMessage::noteOff (midiChannel, note);
        message.setTimeStamp (std::max (0.0, e.time));
        track.addEvent (message);
    }
    auto end = juce::MidiMessage::endOfTrack();
    end.setTimeStamp (std::max (sequence->length, track.getEndTime()));
    track.addEvent (end);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarterNote);
    midi.addTrack (track);

    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream stream (temporary.getFile(), streamBufferBytes);
        if (! stream.openedOk() || ! midi.writeTo (stream, 1))
            return false;
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace quelbrane_engine
