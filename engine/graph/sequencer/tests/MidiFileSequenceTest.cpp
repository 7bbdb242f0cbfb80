/*
 * Checks the round trip between a Sequence and a Standard MIDI file, and what the reader makes of
 * files that come from elsewhere or are damaged. Some tests write makeSequence() with
 * writeMidiFileSequence and inspect the result through readMidiFileSequence, JUCE's own MidiFile
 * or the mido script. Others build files by hand with writeFile and compare what is read with a
 * table of expected entries. Sequence times are ticks at 500 per beat, so a length of 2000 is four
 * beats. Tests that touch the disk create their own TempFolder.
 */
#include "engine/graph/sequencer/MidiFileSequence.h"
#include "testing/TempFolder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace midifilesequencetest
{
using namespace quelbrane_engine;

// Seven events over four beats that the writer must tell apart: two presses on one tick (500), a
// disabled entry (900) that must not reach the file, and a release exactly on the length (2000).
// Six events therefore survive a round trip. The fields are release flag, time, enabled, merged
// and pad index.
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

// Pad 13 is column 1, row 3, so its note is 12 + 30 + 1 = 43; pad 54 is column 5, row 4 and gives
// 12 + 40 + 5 = 57.
TEST (MidiFileSequence, PadsMapOntoNotesTwelveToOneHundredEleven)
{
    struct NoteCase
    {
        int pad, note;
    };
    // Pad index = 10 x column + row; note = 12 + 10 x row + column.
    for (const auto& c : { NoteCase { 0, 12 }, NoteCase { 1, 22 }, NoteCase { 10, 13 }, NoteCase { 13, 43 }, NoteCase { 54, 57 },
                           NoteCase { 90, 21 }, NoteCase { 99, 111 } })
    {
        EXPECT_EQ (getDrumPadNote (c.pad), c.note) << c.pad;
        EXPECT_EQ (getDrumPadIndexForNote (c.note), c.pad) << c.note;
    }
    // This round trip would also hold if both functions swapped row and column; the table above
    // fixes which is which.
    for (int pad = 0; pad < 100; ++pad)
        EXPECT_EQ (getDrumPadIndexForNote (getDrumPadNote (pad)), pad);
    // The two indices right beside the valid range 0 to 99. The answer -1 cannot be mistaken for a
    // note, since MIDI notes begin at 0.
    for (const int pad : { -1, 100 })
        EXPECT_EQ (getDrumPadNote (pad), -1) << pad;
    // Below 12 the formula turns negative; above 111 it would name pads beyond the grid.
    for (const int note : { 0, 11, 112, 121, 127 })
        EXPECT_EQ (getDrumPadIndexForNote (note), -1) << note;
}

// Expects the enabled events in their stored order. That works because makeSequence lists them by
// time already, so index i on both sides means the same event.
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
    // The sizes must agree before the loop, which indexes both lists.
    ASSERT_EQ (read->events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (read->events[i].release, expected[i].release) << i;
        EXPECT_DOUBLE_EQ (read->events[i].time, expected[i].time) << i;
        EXPECT_EQ (read->events[i].padIndex, expected[i].padIndex) << i;
    }
}

// Reads the file with JUCE directly, so a mistake that the writer and the project's reader share
// would still show here.
TEST (MidiFileSequence, TheFileIsTypeOneAtFiveHundredTicksWithVelocity127OnChannelTwo)
{
    quelbrane_testing::TempFolder folder;
    const auto file = folder.file ("take.mid");
    const auto sequence = makeSequence();
    ASSERT_TRUE (writeMidiFileSequence (file, &sequence));

    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    int fileType = 0;
    // The false keeps JUCE from adding note-offs for unmatched notes, so the track holds what was
    // written and nothing more.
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
        // The sequence length is stored as the time of the end-of-track event. Without it a loop
        // with silence after its last note would come back too short.
        if (m.isEndOfTrackMetaEvent())
        {
            EXPECT_DOUBLE_EQ (m.getTimeStamp(), 2000.0);
        }
    }
    // The presses of pads 0, 13 and 99.
    EXPECT_EQ (notes, 3);
}

/** One event of a hand-made MIDI file: its track, its tick and the message. */
struct FileEvent
{
    int track;
    // In the file's own resolution, before the reader scales it to 500 ticks per beat.
    double tick;
    juce::MidiMessage message;
};

// Distributes the events over their tracks, ends each track at endTick and writes a type 1 file.
// The reader takes the length from that end, so endTick decides the length a case expects. The
// stream is local and closes on return, so the caller can read the file at once.
juce::File writeFile (const juce::File& file, int ticksPerQuarter, const std::vector<FileEvent>& events, double endTick)
{
    // Track 0 exists even if no event names it; a case with notes on track 1 alone needs the empty
    // track in front.
    std::vector<juce::MidiMessageSequence> tracks (1);
    for (const auto& e : events)
    {
        // Grows the list up to the named track; tracks passed over on the way stay empty.
        if (e.track >= static_cast<int> (tracks.size()))
            tracks.resize (static_cast<std::size_t> (e.track) + 1);
        // addEvent adds the tick to the message's own time stamp, which is 0 for a newly made
        // message.
        tracks[static_cast<std::size_t> (e.track)].addEvent (e.message, e.tick);
    }
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarter);
    for (auto& track : tracks)
    {
        auto end = juce::MidiMessage::endOfTrack();
        end.setTimeStamp (endTick);
        track.addEvent (end);
        midi.addTrack (track);
    }
    // A JUCE FileOutputStream appends to an existing file, and the table cases share one file
    // name. Without the delete, the previous case would stay at the front and be read again.
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk() && midi.writeTo (out, 1));
    return file;
}

/** release flag, tick, pad. */
struct Entry
{
    // 1 for a release, 0 for a press, the same coding as in SequenceEvent.
    int release;
    double time;
    int pad;
};

juce::MidiMessage on (int channel, int note, int velocity = 100)
{
    // The cast picks the overload that takes a velocity of 0 to 127; the other one takes a float
    // from 0 to 1.
    return juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (velocity));
}

juce::MidiMessage off (int channel, int note)
{
    return juce::MidiMessage::noteOff (channel, note);
}

// Times scale by 500 / ticksPerQuarter: at 960 ticks per beat, tick 1440 becomes 750 and the end
// at 3840 becomes a length of 2000. At 250 ticks per beat the end at 1000 also gives 2000.
TEST (MidiFileSequence, TheReaderTakesChannelTwoOfTrackZeroAtFiveHundredTicksPerBeat)
{
    struct ReadCase
    {
        const char* label;
        int ticksPerQuarter;
        std::vector<FileEvent> events;
        double endTick;
        std::vector<Entry> expected;
        double length;
    };
    // In otherChannelsAreIgnored, note 14 is column 2, row 0, hence pad 20; its note-off sits on
    // channel 16, so the press stays without a release. In hitsBeforeReleasesAtOneTime the
    // note-off stands first in the file, yet the press of pad 10 must come first in the result. In
    // onlyTrackZeroIsRead there are no events, but there is still a length.
    const std::vector<ReadCase> cases {
        { "ticksOf960AreScaled", 960, { { 0, 960.0, on (2, 12) }, { 0, 1440.0, off (2, 12) } }, 3840.0, { { 0, 500.0, 0 }, { 1, 750.0, 0 } }, 2000.0 },
        { "ticksOf500AreKept", 500, { { 0, 123.0, on (2, 22) } }, 1000.0, { { 0, 123.0, 1 } }, 1000.0 },
        { "otherChannelsAreIgnored", 500, { { 0, 0.0, on (1, 12) }, { 0, 10.0, on (10, 13) }, { 0, 20.0, on (2, 14) }, { 0, 30.0, off (16, 14) } }, 500.0,
          { { 0, 20.0, 20 } }, 500.0 },
        { "onlyTrackZeroIsRead", 500, { { 1, 0.0, on (2, 12) }, { 1, 250.0, off (2, 12) } }, 1500.0, {}, 1500.0 },
        { "hitsBeforeReleasesAtOneTime", 500, { { 0, 0.0, on (2, 12) }, { 0, 500.0, off (2, 12) }, { 0, 500.0, on (2, 13) } }, 1000.0,
          { { 0, 0.0, 0 }, { 0, 500.0, 10 }, { 1, 500.0, 0 } }, 1000.0 },
        { "velocityZeroIsARelease", 500, { { 0, 0.0, on (2, 57, 1) }, { 0, 100.0, on (2, 57, 0) } }, 500.0, { { 0, 0.0, 54 }, { 1, 100.0, 54 } }, 500.0 },
        { "notesOffTheGridAreSkipped", 500,
          { { 0, 0.0, on (2, 11) }, { 0, 1.0, on (2, 112) }, { 0, 2.0, on (2, 121) }, { 0, 3.0, on (2, 127) }, { 0, 4.0, on (2, 0) }, { 0, 5.0, on (2, 111) } },
          500.0, { { 0, 5.0, 99 } }, 500.0 },
        { "theEndOfTrackGivesTheLength", 250, { { 0, 0.0, on (2, 12) } }, 1000.0, { { 0, 0.0, 0 } }, 2000.0 },
    };
    quelbrane_testing::TempFolder folder;
    for (const auto& c : cases)
    {
        // The cases share the assertions below, so a failure needs the label to show which row it
        // came from.
        SCOPED_TRACE (c.label);
        const auto read = readMidiFileSequence (writeFile (folder.file ("case.mid"), c.ticksPerQuarter, c.events, c.endTick));
        ASSERT_NE (read, nullptr);
        // A MIDI file carries no quantize setting; -1 is a value that quantizeSequenceTime treats
        // as no grid.
        EXPECT_DOUBLE_EQ (read->quantize, -1.0);
        EXPECT_DOUBLE_EQ (read->length, c.length);
        ASSERT_EQ (read->events.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ (read->events[i].release, c.expected[i].release) << i;
            EXPECT_NEAR (read->events[i].time, c.expected[i].time, 1.0e-9) << i;
            EXPECT_EQ (read->events[i].padIndex, c.expected[i].pad) << i;
            EXPECT_TRUE (read->events[i].enabled) << i;
        }
    }
}

// With 96 ticks per beat, tick 96 becomes 500, 144 becomes 750 and the end at 384 becomes 2000.
// The file is written as type 0, so the reader must accept that type as well as type 1.
TEST (MidiFileSequence, TimesInOtherResolutionsAreNormalisedToFiveHundredTicksPerBeat)
{
    quelbrane_testing::TempFolder folder;
    const auto file = folder.file ("other.mid");
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (2, getDrumPadNote (3), (juce::uint8) 90), 96.0);
    track.addEvent (juce::MidiMessage::noteOn (2, getDrumPadNote (3), (juce::uint8) 0), 144.0); // a note-off
    track.addEvent (juce::MidiMessage::noteOn (2, 5, (juce::uint8) 90), 150.0);                // no pad: skipped
    auto end = juce::MidiMessage::endOfTrack();
    end.setTimeStamp (384.0);
    track.addEvent (end);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (96);
    midi.addTrack (track);
    {
        // The inner block closes the stream, which flushes the bytes to disk before the file is
        // read.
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

// Failure is reported by value: nullptr from the reader, false from the writer. A sequence without
// entries is refused, while one with only disabled entries is written, because its length still
// means something.
TEST (MidiFileSequence, UnreadableFilesGiveNoSequenceAndEmptySequencesNoFile)
{
    quelbrane_testing::TempFolder folder;
    EXPECT_EQ (readMidiFileSequence (folder.file ("missing.mid")), nullptr);
    const auto junk = folder.file ("junk.mid");
    ASSERT_TRUE (junk.replaceWithText ("MThd but not really a MIDI file"));
    EXPECT_EQ (readMidiFileSequence (junk), nullptr);

    Sequence empty;
    EXPECT_FALSE (writeMidiFileSequence (folder.file ("empty.mid"), &empty));

    // Entries that are all disabled still make a file: one with no notes.
    Sequence disabled;
    disabled.length = 1000.0;
    disabled.events = { { 0, 0.0, false, false, 3 } };
    ASSERT_TRUE (writeMidiFileSequence (folder.file ("silent.mid"), &disabled));
    const auto silent = readMidiFileSequence (folder.file ("silent.mid"));
    ASSERT_NE (silent, nullptr);
    EXPECT_TRUE (silent->events.empty());
    EXPECT_DOUBLE_EQ (silent->length, 1000.0);
    EXPECT_FALSE (writeMidiFileSequence (folder.file ("none.mid"), nullptr));
    // Refusing the empty sequence must not leave an empty file behind either.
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
    // Keeps the press of pad 0 at 0 and its release at 250. The second file is shorter than the
    // first, so leftovers of the first would show as extra events or a length of 2000.
    sequence.events.resize (2);
    sequence.length = 500.0;
    ASSERT_TRUE (writeMidiFileSequence (file, &sequence));

    const auto read = readMidiFileSequence (file);
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->events.size(), 2u);
    EXPECT_DOUBLE_EQ (read->length, 500.0);
    // Just take.mid may remain in the folder; a helper file left by the writer would raise the
    // count to 2.
    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFiles), 1);
}

// Cuts a good file at each possible length and then falsifies a size field. The reader may return
// nullptr or a partial sequence, but no more events than the source had.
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
    // The file header takes 14 bytes, the track's tag bytes 14 to 17 and its big-endian size bytes
    // 18 to 21. This changes the lowest size byte, so the track claims at least 127 bytes.
    static_cast<unsigned char*> (lying.getData())[21] = 0x7f;
    ASSERT_TRUE (damaged.replaceWithData (lying.getData(), lying.getSize()));
    const auto read = readMidiFileSequence (damaged);
    if (read != nullptr)
    {
        EXPECT_LE (read->events.size(), sequence.events.size());
    }
}

/** Runs the mido helper script with /usr/bin/python3; false (and the test is skipped) when
    python3 or mido is missing. */
bool midoAvailable()
{
    const juce::File python ("/usr/bin/python3");
    juce::ChildProcess probe;
    // The chain stops at the first failure, so nothing is started without the interpreter. Python
    // exits with a non-zero code when the import fails; the wait is limited to 20 seconds.
    return python.existsAsFile() && probe.start (juce::StringArray { python.getFullPathName(), "-c", "import mido" })
           && probe.waitForProcessToFinish (20000) && probe.getExitCode() == 0;
}

// Failures come back as text, so they show up in the caller's comparison along with the output. A
// successful "write" prints nothing, which is why its caller expects an empty string.
juce::String runMido (const juce::String& mode, const juce::File& file)
{
    juce::ChildProcess script;
    if (! script.start (juce::StringArray { "/usr/bin/python3", QUELBRANE_MIDO_SEQUENCE_SCRIPT, mode, file.getFullPathName() }))
        return "could not start";
    // Blocks until the script has ended, so the exit code below is final.
    const auto output = script.readAllProcessOutput();
    if (script.getExitCode() != 0)
        return "failed: " + output;
    return output.replace ("\r", "");
}

// Debian's python3-mido reads the file as an outside program would.
TEST (MidiFileSequence, AnOutsideReaderSeesTheNotesAndTheLength)
{
    if (! midoAvailable())
        GTEST_SKIP() << "python3-mido is not installed";

    quelbrane_testing::TempFolder folder;
    const auto file = folder.file ("take.mid");
    const auto sequence = makeSequence();
    ASSERT_TRUE (writeMidiFileSequence (file, &sequence));

    // mido counts channels from 0: MIDI channel 2 is channel 1. Pad 13 is column 1, row 3.
    const juce::String expected = "1 500 1\n"
                                  "note_on 1 12 127 0\n"
                                  "note_off 1 12 0 250\n"
                                  "note_on 1 43 127 500\n"
                                  "note_on 1 111 127 500\n"
                                  "note_off 1 43 0 750\n"
                                  "note_off 1 111 0 2000\n"
                                  "end 2000\n";
    // The disabled entry at 900 has no line, and the two presses at 500 keep their stored order,
    // pad 13 before pad 99.
    EXPECT_EQ (runMido ("read", file), expected);
}

// A type-1 file at 960 ticks per beat written by mido, with notes on channels 1, 2 and 10,
// a note-on of velocity 0, notes off the grid and a second track (see the script).
TEST (MidiFileSequence, AFileOfAnotherProgramReadsOnChannelTwoOnly)
{
    if (! midoAvailable())
        GTEST_SKIP() << "python3-mido is not installed";

    quelbrane_testing::TempFolder folder;
    const auto file = folder.file ("outside.mid");
    ASSERT_EQ (runMido ("write", file), juce::String());

    const auto read = readMidiFileSequence (file);
    ASSERT_NE (read, nullptr);
    EXPECT_DOUBLE_EQ (read->length, 2000.0);
    // At 960 ticks per beat, 250 here is tick 480 in the file. At that time the press of pad 54 is
    // listed before the release of pad 0, by the same rule as in the hand-made files.
    const std::vector<Entry> expected { { 0, 0.0, 0 }, { 0, 250.0, 54 }, { 1, 250.0, 0 }, { 1, 500.0, 54 }, { 0, 1000.0, 99 } };
    ASSERT_EQ (read->events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (read->events[i].release, expected[i].release) << i;
        EXPECT_DOUBLE_EQ (read->events[i].time, expected[i].time) << i;
        EXPECT_EQ (read->events[i].padIndex, expected[i].pad) << i;
    }
}
} // namespace midifilesequencetest
