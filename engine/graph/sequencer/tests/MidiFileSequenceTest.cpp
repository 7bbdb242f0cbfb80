#include "engine/graph/sequencer/MidiFileSequence.h"
#include "testing/TempFolder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace midifilesequencetest
{
using namespace quelbrane_engine;

Sequence makeSequence()
{
    Sequence sequence;
    sequence.length = 2000.0;
    sequence.events = {
        { 0, 0.0, true, false, 0 }, { 1, 250.0, true, false, 0 }, { 0, 500.0, true, false, 13 },
        { 0, 500.0, true, false, 99 }, { 1, 750.0, true, false, 13 }, { 0, 900.0, false, false, 4 },
        { 1, 2000.0, true, false, 99 },
    };
    return sequence;
}

TEST (MidiFileSequence, PadNotesFormATenByTenTableAndMapBack)
{
    EXPECT_EQ (getDrumPadNote (0), 24);
    EXPECT_EQ (getDrumPadNote (13), 24 + 10 + 3);
    EXPECT_EQ (getDrumPadNote (99), 123);
    EXPECT_EQ (getDrumPadNote (100), -1);
    EXPECT_EQ (getDrumPadNote (-1), -1);
    for (int pad = 0; pad < 100; ++pad)
        EXPECT_EQ (getDrumPadIndexForNote (getDrumPadNote (pad)), pad);
    EXPECT_EQ (getDrumPadIndexForNote (10), -1);
}

TEST (MidiFileSequence, AWrittenSequenceReadsBackTheSame)
{
    quelbrane_testing::TempFolder folder;
    const auto file = folder.file ("take.mid");
    const auto sequence = makeSequence();
    ASSERT_TRUE (writeMidiFileSequence (file, &sequence));

    const auto read = readMidiFileSequence (file);
    ASSERT_NE (read, nullptr);
    EXPECT_DOUBLE_EQ (read->length, 2000.0);
    std::vector<SequenceEvent> expected;
    for (const auto& e : sequence.events)
        if (e.enabled)
            expected.push_back (e);
    ASSERT_EQ (read->events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (read->events[i].release, expected[i].release) << i;
        EXPECT_DOUBLE_EQ (read->events[i].time, expected[i].time) << i;
        EXPECT_EQ (read->events[i].padIndex, expected[i].padIndex) << i;
    }
}

TEST (MidiFileSequence, TheFileIsTypeOneAtFiveHundredTicksWithVelocity127OnChannelTwo)
{
    quelbrane_testing::TempFolder folder;
    const auto file = folder.file ("take.mid");
    const auto sequence = makeSequence();
    ASSERT_TRUE (writeMidiFileSequence (file, &sequence));

    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    int fileType = 0;
    ASSERT_TRUE (midi.readFrom (stream, false, &fileType));
    EXPECT_EQ (fileType, 1);
    EXPECT_EQ (midi.getTimeFormat(), 500);
    ASSERT_EQ (midi.getNumTracks(), 1);
    int notes = 0;
    for (const auto* holder : *midi.getTrack (0))
    {
        const auto& m = holder->message;
        if (m.isNoteOn())
        {
            EXPECT_EQ (m.getVelocity(), 127);
            EXPECT_EQ (m.getChannel(), 2);
            ++notes;
        }
        if (m.isEndOfTrackMetaEvent())
        {
            EXPECT_DOUBLE_EQ (m.getTimeStamp(), 2000.0);
        }
    }
    EXPECT_EQ (notes, 3);
}

TEST (MidiFileSequence, TimesInOtherResolutionsAreNormalisedToFiveHundredTicksPerBeat)
{
    quelbrane_testing::TempFolder folder;
    const auto file = folder.file ("other.mid");
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (10, getDrumPadNote (3), (juce::uint8) 90), 96.0);
    track.addEvent (juce::MidiMessage::noteOn (10, getDrumPadNote (3), (juce::uint8) 0), 144.0); // a note-off
    track.addEvent (juce::MidiMessage::noteOn (10, 5, (juce::uint8) 90), 150.0);                // no pad: skipped
    auto end = juce::MidiMessage::endOfTrack();
    end.setTimeStamp (384.0);
    track.addEvent (end);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (96);
    midi.addTrack (track);
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (midi.writeTo (out, 0));
    }
    const auto read = readMidiFileSequence (file);
    ASSERT_NE (read, nullptr);
    EXPECT_DOUBLE_EQ (read->length, 2000.0);
    ASSERT_EQ (read->events.size(), 2u);
    EXPECT_DOUBLE_EQ (read->events[0].time, 500.0);
    EXPECT_TRUE (read->events[0].isPress());
    EXPECT_DOUBLE_EQ (read->events[1].time, 750.0);
    EXPECT_FALSE (read->events[1].isPress());
    EXPECT_EQ (read->events[1].padIndex, 3);
}

TEST (MidiFileSequence, UnreadableFilesGiveNoSequenceAndEmptySequencesNoFile)
{
    quelbrane_testing::TempFolder folder;
    EXPECT_EQ (readMidiFileSequence (folder.file ("missing.mid")), nullptr);
    const auto junk = folder.file ("junk.mid");
    ASSERT_TRUE (junk.replaceWithText ("MThd but not really a MIDI file"));
    EXPECT_EQ (readMidiFileSequence (junk), nullptr);

    Sequence empty;
    EXPECT_FALSE (writeMidiFileSequence (folder.file ("empty.mid"), &empty));
    EXPECT_FALSE (writeMidiFileSequence (folder.file ("none.mid"), nullptr));
    EXPECT_FALSE (folder.file ("empty.mid").exists());
    const auto sequence = makeSequence();
    EXPECT_FALSE (writeMidiFileSequence (folder.file ("no/such/folder/take.mid"), &sequence));
}

TEST (MidiFileSequence, ARewriteReplacesTheFileAndLeavesNoTemporaryBehind)
{
    quelbrane_testing::TempFolder folder;
    const auto file = folder.file ("take.mid");
    auto sequence = makeSequence();
    ASSERT_TRUE (writeMidiFileSequence (file, &sequence));
    sequence.events.resize (2);
    sequence.length = 500.0;
    ASSERT_TRUE (writeMidiFileSequence (file, &sequence));

    const auto read = readMidiFileSequence (file);
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->events.size(), 2u);
    EXPECT_DOUBLE_EQ (read->length, 500.0);
    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST (MidiFileSequence, TruncatedAndCorruptedFilesAreReadSafely)
{
    quelbrane_testing::TempFolder folder;
    const auto good = folder.file ("good.mid");
    const auto sequence = makeSequence();
    ASSERT_TRUE (writeMidiFileSequence (good, &sequence));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (good.loadFileAsData (bytes));

    const auto damaged = folder.file ("damaged.mid");
    for (std::size_t length = 0; length < bytes.getSize(); ++length)
    {
        ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), length));
        const auto read = readMidiFileSequence (damaged);
        if (read != nullptr)
        {
            EXPECT_LE (read->events.size(), sequence.events.size()) << length;
        }
    }
    // A track header that claims more bytes than the file holds.
    juce::MemoryBlock lying (bytes);
    static_cast<unsigned char*> (lying.getData())[21] = 0x7f;
    ASSERT_TRUE (damaged.replaceWithData (lying.getData(), lying.getSize()));
    const auto read = readMidiFileSequence (damaged);
    if (read != nullptr)
    {
        EXPECT_LE (read->events.size(), sequence.events.size());
    }
}

// Debian's python3-mido, when installed, reads the file as an outside program would.
TEST (MidiFileSequence, AnOutsideReaderSeesTheNotesAndTheLength)
{
    const juce::File python ("/usr/bin/python3");
    juce::ChildProcess probe;
    if (! python.existsAsFile() || ! probe.start (juce::StringArray { python.getFullPathName(), "-c", "import mido" })
        || ! probe.waitForProcessToFinish (20000) || probe.getExitCode() != 0)
        GTEST_SKIP() << "python3-mido is not installed";

    quelbrane_testing::TempFolder folder;
    const auto file = folder.file ("take.mid");
    const auto sequence = makeSequence();
    ASSERT_TRUE (writeMidiFileSequence (file, &sequence));

    const juce::String script = "import mido, sys\n"
                                "f = mido.MidiFile(sys.argv[1])\n"
                                "print(f.type, f.ticks_per_beat, len(f.tracks))\n"
                                "t = 0\n"
                                "for m in f.tracks[0]:\n"
                                "    t += m.time\n"
                                "    if m.type in ('note_on', 'note_off'):\n"
                                "        print(m.type, m.channel, m.note, m.velocity, t)\n"
                                "    elif m.type == 'end_of_track':\n"
                                "        print('end', t)\n";
    juce::ChildProcess reader;
    ASSERT_TRUE (reader.start (juce::StringArray { python.getFullPathName(), "-c", script, file.getFullPathName() }));
    const auto output = reader.readAllProcessOutput();
    ASSERT_EQ (reader.getExitCode(), 0u) << output;
    // mido counts channels from 0: MIDI channel 2 is channel 1.
    const juce::String expected = "1 500 1\n"
                                  "note_on 1 24 127 0\n"
                                  "note_off 1 24 0 250\n"
                                  "note_on 1 37 127 500\n"
                                  "note_on 1 123 127 500\n"
                                  "note_off 1 37 0 750\n"
                                  "note_off 1 123 0 2000\n"
                                  "end 2000\n";
    EXPECT_EQ (output.replace ("\r", ""), expected);
}
} // namespace midifilesequencetest
