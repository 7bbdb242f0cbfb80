/*
 * Converts drum pad sequences to and from standard MIDI files. Pads form a 10 by 10 grid mapped
 * onto notes 12 to 111, and the two mapping functions must stay exact inverses or a saved sequence
 * reloads on other pads. Reading takes the first track only and rescales its times; writing stores
 * times as they are, at the one resolution that reading leaves unscaled.
 */
#include "engine/graph/sequencer/MidiFileSequence.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace quelbrane_engine
{
namespace midisequencedetail
{
constexpr int ticksPerQuarterNote = 500;
constexpr int midiChannel = 2;
constexpr juce::uint8 hitVelocity = 127;
constexpr int streamBufferBytes = 0x8000;
constexpr int gridSize = 10;
constexpr int lowestNote = 12;
constexpr int highestNote = lowestNote + gridSize * gridSize - 1;
} // namespace midisequencedetail

int getDrumPadNote (int padIndex)
{
    using namespace midisequencedetail;
    if (padIndex < 0 || padIndex >= gridSize * gridSize)
        return -1;
    const int column = padIndex / gridSize;
    const int row = padIndex % gridSize;
    // Pad 23 is column 2, row 3, which gives 12 + 30 + 2 = note 44.
    return lowestNote + gridSize * row + column;
}

int getDrumPadIndexForNote (int note)
{
    using namespace midisequencedetail;
    if (note < lowestNote || note > highestNote)
        return -1;
    // Swaps the two digits of note - 12 without splitting them: note 44 gives 440 - 297 - 120 =
    // pad 23. The literals repeat gridSize and lowestNote, so they must change together.
    return 10 * note - 99 * ((note - 12) / 10) - 120;
}

std::unique_ptr<Sequence> readMidiFileSequence (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return nullptr;
    juce::MidiFile midi;
    if (! midi.readFrom (stream, false))
        return nullptr;
    // Negative formats count SMPTE frames, which have no beat to scale to.
    const int timeFormat = midi.getTimeFormat();
    if (timeFormat <= 0)
        return nullptr;
    const double scale = timeFormat == midisequencedetail::ticksPerQuarterNote ? 1.0 : sequenceTicksPerBeat / timeFormat;

    const auto* track = midi.getTrack (0);
    if (track == nullptr)
        return nullptr;

    auto sequence = std::make_unique<Sequence>();
    sequence->quantize = -1.0;
    sequence->length = track->getEndTime() * scale;
    for (const auto* holder : *track)
    {
        const auto& message = holder->message;
        const double time = message.getTimeStamp() * scale;
        if (message.isEndOfTrackMetaEvent())
        {
            // The explicit end mark replaces the length taken from the last event.
            sequence->length = time;
            continue;
        }
        if (! message.isNoteOnOrOff() || message.getChannel() != midisequencedetail::midiChannel)
            continue;
        const int pad = getDrumPadIndexForNote (message.getNoteNumber());
        if (pad < 0)
            continue;
        // isNoteOn() is false for a note-on of velocity 0, which is a release.
        sequence->events.push_back ({ message.isNoteOn() ? 0 : 1, time, true, false, pad });
    }
    // At equal times a press (0) sorts before a release (1); the stable sort keeps the file's
    // order among the rest.
    std::stable_sort (sequence->events.begin(), sequence->events.end(), [] (const SequenceEvent& a, const SequenceEvent& b) {
        return a.time < b.time || (a.time == b.time && a.release < b.release);
    });
    return sequence;
}

bool writeMidiFileSequence (const juce::File& file, const Sequence* sequence)
{
    using namespace midisequencedetail;
    if (sequence == nullptr || sequence->events.empty())
        return false;

    juce::MidiMessageSequence track;
    for (const auto& e : sequence->events)
    {
        const int note = getDrumPadNote (e.padIndex);
        // Disabled events and pads outside the grid are left out of the file, so saving drops them
        // for good.
        if (! e.enabled || note < 0)
            continue;
        auto message = e.isPress() ? juce::MidiMessage::noteOn (midiChannel, note, hitVelocity)
                                   : juce::MidiMessage::noteOff (midiChannel, note);
        message.setTimeStamp (std::max (0.0, e.time));
        track.addEvent (message);
    }
    // An end before the last note would leave notes after the end of the track.
    auto end = juce::MidiMessage::endOfTrack();
    end.setTimeStamp (std::max ({ 0.0, sequence->length, track.getEndTime() }));
    track.addEvent (end);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarterNote);
    midi.addTrack (track);

    // The target is replaced only once everything is written, so a failed save leaves the old file
    // intact. The inner scope closes the stream first, since an open file cannot be moved on every
    // platform.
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
