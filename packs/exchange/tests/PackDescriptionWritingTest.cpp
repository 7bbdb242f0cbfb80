/*
 * Tests how sample, pad, column, session and pack rows turn into description objects and files.
 * PackSampleNames is the state shared by the pads of an export: makePadObject gets its sample
 * names through it, and it records the samples met and avoids description names already on disk or
 * already handed out. The tests insert rows, wrap them in row classes, make the objects and
 * compare fields, list order or the written text. An ImportContext carries the settings for name
 * cleanup and audio encoding.
 */
#include "database/rows/SamplePack.h"
#include "database/rows/SamplePackColumn.h"
#include "database/rows/SamplePad.h"
#include "database/rows/SampleSession.h"
#include "database/rows/SampleTrack.h"
#include "database/tests/SampleRowsFixture.h"
#include "packs/exchange/DescriptionJson.h"
#include "packs/exchange/PackDescriptionWriting.h"

#include <gtest/gtest.h>

namespace pack_description_writing_test
{
using namespace quelbrane_engine;
using rows_testing::id64;

TEST (LegalFileName, RemovesTheFourteenCharactersAndCutsLongNamesKeepingShortExtensions)
{
    const auto longStem = juce::String::repeatedString ("a", 140);
    struct Case
    {
        juce::String name;
        juce::String legal;
    };
    // The second row holds the fourteen removed characters once each; its `\\n` is a backslash
    // followed by the letter n, so the n stays. The limit is 128 characters with the extension
    // included: 140 letters plus .wav become 124 letters plus .wav. An extension of 11 characters
    // with its dot is still kept and leaves 117 letters; one of 12 is treated as part of the name
    // and cut off.
    const Case cases[] = {
        { "Kick / Hard.wav", "Kick  Hard.wav" },
        { "a\"b#c@d,e;f:g<h>i*j^k|l?m\\n/o", "abcdefghijklmno" },
        { "My Pack 4x4", "My Pack 4x4" },
        { "caf\xc3\xa9 (2).wav", "caf\xc3\xa9 (2).wav" },
        { juce::String::repeatedString ("b", 128), juce::String::repeatedString ("b", 128) },
        { longStem + ".wav", juce::String::repeatedString ("a", 124) + ".wav" },
        // The extension, dot included, must be shorter than 12 characters to be kept.
        { longStem + ".abcdefghij", juce::String::repeatedString ("a", 117) + ".abcdefghij" },
        { longStem + ".abcdefghijk", (longStem + ".abcdefghijk").substring (0, 128) },
        { longStem, longStem.substring (0, 128) },
        // Removed characters do not count toward the length.
        { juce::String::repeatedString ("/", 20) + juce::String::repeatedString ("c", 128), juce::String::repeatedString ("c", 128) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toStdString());
        EXPECT_EQ (legalFileName (juce::String::fromUTF8 (c.name.toRawUTF8())), juce::String::fromUTF8 (c.legal.toRawUTF8()));
    }
}

//==============================================================================
class PackDescriptionWritingTest : public rows_testing::SampleRowsFixture
{
protected:
    samples::SampleTrack trackOf (int64_t id) { return samples::SampleTrack (db().getTrackItem (id)); }
    // Reads the row at the time of the call; the test with the deleted track relies on the pad
    // object outliving its row.
    samples::SamplePad padOf (int64_t id) { return samples::SamplePad (db().getItem ("samplePads", id)); }

    juce::File exportFolder() const { return temp.folder.getChildFile ("export"); }
    juce::File samplesOut() const { return exportFolder().getChildFile ("samples"); }

    // googletest builds a new fixture object for each test, so settings changed in one test do not
    // carry over to another.
    ImportContext context;
};

TEST_F (PackDescriptionWritingTest, ExportedSampleNamesFollowCleanupAndEncoding)
{
    struct Case
    {
        const char* filePath;
        const char* trackName;
        int mediaType;
        bool cleanup;
        const char* encoding;
        const char* exported;
    };
    // Without cleanup the name comes from the file path, with it from the track name plus the
    // extension of the path. Illegal characters go in both cases, so a#b.wav gives ab.wav. An
    // encoding replaces the extension in the rows with media type 1, also where the path has none,
    // but not in those with 2, where clip.mp4 stays. The replacement starts at the first dot:
    // my.loop.wav with flac gives my.flac.
    const Case cases[] = {
        { "/media/kick01.wav", "Kick / Hard", 1, false, "", "kick01.wav" },
        { "/media/kick01.wav", "Kick / Hard", 1, true, "", "Kick  Hard.wav" },
        { "/media/loop_07.wav", "My Loop", 1, true, "flac", "My Loop.flac" },
        { "/media/my.loop.wav", "my.loop", 1, false, "flac", "my.flac" },
        { "/media/noext", "noext", 1, false, "ogg", "noext.ogg" },
        { "/media/clip.mp4", "clip", 2, false, "ogg", "clip.mp4" },
        { "/media/clip.mp4", "Clip: One", 2, true, "flac", "Clip One.mp4" },
        { "/media/a#b.wav", "a#b", 1, false, "", "ab.wav" },
        { "/media/a.b.c", "Name?", 4, true, "", "Name.c" },
    };
    int caseNumber = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.exported);
        // A file path belongs to one track only, so each case has a folder of its own.
        const auto path = juce::String (c.filePath).replace ("/media/", "/media/" + juce::String (++caseNumber) + "/");
        const auto id = addTrack (path, { { "name", c.trackName }, { "mediaTypeId", c.mediaType } });
        ASSERT_GE (id, 0);
        context.cleanupFileNames = c.cleanup;
        context.audioEncoding = c.encoding;
        EXPECT_EQ (exportedSampleName (trackOf (id), context), c.exported);
    }
    EXPECT_EQ (sampleStem ("my.loop.wav"), "my");
    EXPECT_EQ (sampleStem ("noext"), "noext");
}

TEST_F (PackDescriptionWritingTest, ASubstituteTakesTheFirstFreeBracketedDescriptionName)
{
    struct Case
    {
        juce::StringArray existing;
        const char* substituteFile;
        const char* description;
        const char* name;
    };
    // The plain name is tried first, then numbers from (2) on. A number already in brackets at the
    // end is counted on, so take(4) gives take(5), while x(a) holds no number and gets (2) added.
    // The bracket goes behind the stem, which ends at the first dot: my.loop.wav becomes
    // my(2).loop.wav, and its description is my(2).json.
    const Case cases[] = {
        { {}, "/media/loop.wav", "loop.json", "loop.wav" },
        { { "loop.json" }, "/media/loop.wav", "loop(2).json", "loop(2).wav" },
        { { "loop.json", "loop(2).json" }, "/media/loop.wav", "loop(3).json", "loop(3).wav" },
        { { "take(4).json" }, "/media/take(4).wav", "take(5).json", "take(5).wav" },
        { { "my.json" }, "/media/my.loop.wav", "my(2).json", "my(2).loop.wav" },
        { { "x(a).json" }, "/media/x(a).wav", "x(a)(2).json", "x(a)(2).wav" },
    };
    const auto grid = addGrid();
    const auto main = addTrack ("/media/main.wav");
    int caseNumber = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Files left by the previous case would count as taken names, so the folder is emptied
        // first.
        samplesOut().deleteRecursively();
        for (const auto& name : c.existing)
            makeFile (samplesOut().getChildFile (name));
        const auto path = juce::String (c.substituteFile).replace ("/media/", "/media/" + juce::String (++caseNumber) + "/");
        const auto pad = addPad (main, grid, caseNumber, 0, { { "audioSubstituteSampleTrackId", id64 (addTrack (path)) } });
        ASSERT_GE (pad, 0);
        // Made anew for each case, because the object remembers the names it has handed out.
        PackSampleNames names (db(), samplesOut(), context);
        const auto object = makePadObject (padOf (pad), names);
        EXPECT_EQ (object["sampleName"].toString(), "main.wav");
        EXPECT_EQ (object["sampleAudioSubstituteName"].toString(), c.name);
        ASSERT_EQ (names.getPadSamples().size(), 1u);
        EXPECT_EQ (names.getPadSamples()[0].substituteDescriptionFile, samplesOut().getChildFile (c.description));
        // The substitute is listed before the pad's main sample.
        EXPECT_EQ (names.getSampleNames(), juce::StringArray ({ c.name, "main.wav" }));
    }
}

// No description is written to disk here, so the rising numbers come from what `names` remembers.
// The main sample takes loop.json first, which leaves loop(2) and loop(3) to the two substitute
// pads, although both use the same track.
TEST_F (PackDescriptionWritingTest, DescriptionNamesHandedOutInOneRunAreNotGivenAgain)
{
    const auto grid = addGrid();
    const auto loop = addTrack ("/media/loop.wav");
    const auto other = addTrack ("/media/other.wav");
    // A main sample's description, then the same track as another pad's substitute twice.
    const auto first = addPad (loop, grid, 0, 0);
    const auto second = addPad (other, grid, 1, 0, { { "audioSubstituteSampleTrackId", id64 (loop) } });
    const auto third = addPad (other, grid, 2, 0, { { "audioSubstituteSampleTrackId", id64 (loop) } });
    PackSampleNames names (db(), samplesOut(), context);
    EXPECT_EQ (makePadObject (padOf (first), names)["sampleName"].toString(), "loop.wav");
    EXPECT_EQ (makePadObject (padOf (second), names)["sampleAudioSubstituteName"].toString(), "loop(2).wav");
    EXPECT_EQ (makePadObject (padOf (third), names)["sampleAudioSubstituteName"].toString(), "loop(3).wav");
    // The list is in order of first use, a pad's substitute before its main sample; other.wav
    // belongs to two pads and is listed once.
    EXPECT_EQ (names.getSampleNames(), juce::StringArray ({ "loop.wav", "loop(2).wav", "other.wav", "loop(3).wav" }));

    names.startPack();
    EXPECT_TRUE (names.getSampleNames().isEmpty());
    // startPack empties the sample list but keeps the description names handed out, so the count
    // goes on at 4 and a later pack in the same run does not reuse a file name.
    EXPECT_EQ (makePadObject (padOf (second), names)["sampleAudioSubstituteName"].toString(), "loop(4).wav");
}

TEST_F (PackDescriptionWritingTest, APadWithoutSubstituteOrTrackRowNamesOnlyWhatIsThere)
{
    const auto grid = addGrid();
    const auto plain = addPad (addTrack ("/media/a.wav"), grid, 0, 0);
    const auto gone = addTrack ("/media/gone.wav");
    // The pad row goes with its track; a pad read before still names the track.
    const auto orphan = padOf (addPad (gone, grid, 1, 0));
    ASSERT_TRUE (db().deleteRows ("sampleTracks", { { "id", id64 (gone) } }));
    ASSERT_EQ (db().getTrackItem (gone), nullptr);

    PackSampleNames names (db(), samplesOut(), context);
    const auto object = makePadObject (padOf (plain), names);
    EXPECT_EQ (object["sampleName"].toString(), "a.wav");
    // The property is left out altogether, not written as null or as an empty text.
    EXPECT_FALSE (object.hasProperty ("sampleAudioSubstituteName"));
    // A track that is gone gives an empty name, and that name stays out of the sample list checked
    // next.
    EXPECT_EQ (makePadObject (orphan, names)["sampleName"].toString(), "");
    EXPECT_EQ (names.getSampleNames(), juce::StringArray ({ "a.wav" }));
}

TEST_F (PackDescriptionWritingTest, ColumnBandsAndPadRepeatsAreConvertedOnTheWayOut)
{
    struct ColumnCase
    {
        double stored;
        double written;
    };
    const auto session = db().insertOrFail ("sampleSessions", { { "samplePackId", id64 (db().insertOrFail ("samplePacks", { { "name", "C" } })) },
                                                                { "rowCount", 4 }, { "columnCount", 4 } });
    ASSERT_GE (session, 0);
    int columnNo = 0;
    const auto effect = db().insertOrFail ("effects", { { "name", "Crush" } });
    // Stored values from 0 to 1 are written as 2 * stored - 1, so 0.25 becomes -0.5 and 0.5
    // becomes 0. The written value has float precision, so the expected result for 0.1 is -0.8f
    // widened to a double; the double -0.8 would not compare equal.
    for (const auto c : { ColumnCase { 0.25, -0.5 }, ColumnCase { 0.5, 0.0 }, ColumnCase { 1.0, 1.0 }, ColumnCase { 0.0, -1.0 },
                          ColumnCase { 0.1, static_cast<double> (-0.8f) } })
    {
        SCOPED_TRACE (c.stored);
        const auto id = db().insertOrFail ("samplePackColumns", { { "sampleSessionId", id64 (session) }, { "columnNo", ++columnNo }, { "effectId", id64 (effect) }, { "filter", c.stored },
                                                                  { "eqBass", c.stored }, { "eqMid", c.stored }, { "eqTreb", c.stored } });
        ASSERT_GE (id, 0);
        const auto object = samples::SamplePackColumn (db().getItem ("samplePackColumns", id)).toDescription();
        for (const auto* key : { "filter", "eq_bass", "eq_mid", "eq_treb" })
            EXPECT_EQ (static_cast<double> (object[key]), c.written) << key;
    }

    struct RepeatCase
    {
        double stored;
        const char* written;
    };
    const auto grid = addGrid();
    const auto track = addTrack ("/media/r.wav");
    int column = 0;
    // The stored tenths pick an entry from the beats 0.0625, 0.125, 0.25 and so on up to 16,
    // rounding down: 0.3 is the third entry, 0.25, and 0.55 the fifth, 1. Zero and negative values
    // are written as -1, which repeatFieldForBeats turns back into 0.
    for (const auto c : { RepeatCase { 0.0, "-1" }, RepeatCase { 0.3, "0.25" }, RepeatCase { 0.6, "2" }, RepeatCase { 0.9, "16" },
                          RepeatCase { 0.1, "0.0625" }, RepeatCase { 0.55, "1" }, RepeatCase { -0.2, "-1" } })
    {
        SCOPED_TRACE (c.stored);
        const auto pad = addPad (track, grid, ++column, 0, { { "repeat", c.stored } });
        ASSERT_GE (pad, 0);
        PackSampleNames names (db(), samplesOut(), context);
        // Compared as text, because the form of the number counts too: two beats have to appear as
        // 2, not as 2.0.
        EXPECT_EQ (toDescriptionText (makePadObject (padOf (pad), names)["repeat"]), c.written);
    }
}

TEST_F (PackDescriptionWritingTest, EmptyListsAreWrittenAsNull)
{
    const auto pack = db().insertOrFail ("samplePacks", { { "name", "Empty" } });
    samples::SamplePack emptyPack (db().getPackItem (pack));
    PackSampleNames names (db(), samplesOut(), context);

    // Version 2 yields the pack file even for a pack without sessions, whereas version 1 makes one
    // file for a session and so returns none here.
    const auto files = makeVersion2Files (emptyPack, names);
    ASSERT_EQ (files.size(), 1u);
    EXPECT_EQ (files[0].fileName, "Empty.json");
    const auto text = toDescriptionText (files[0].object);
    // The expected text also fixes the layout: CRLF line ends, two spaces for each level, and the
    // two lists as the last keys of the pack file.
    EXPECT_TRUE (text.contains ("\"samples\": null,\r\n  \"sessions\": null\r\n}")) << text;
    EXPECT_TRUE (makeVersion1Files (emptyPack, names).empty());

    // A session whose main grid has no pads: "pads" null in version 1, and a grid's "pads" null in version 2.
    const auto session = db().insertOrFail ("sampleSessions", { { "samplePackId", id64 (pack) }, { "rowCount", 4 }, { "columnCount", 4 } });
    db().insertOrFail ("sampleGrids", { { "sampleSessionId", id64 (session) } });
    // emptyPack was built before the session row was inserted, so this passes only if the sessions
    // are read from the database when the files are made.
    const auto version1 = makeVersion1Files (emptyPack, names);
    ASSERT_EQ (version1.size(), 1u);
    EXPECT_EQ (version1[0].fileName, "Empty 4x4.json");
    EXPECT_TRUE (toDescriptionText (version1[0].object).contains ("\r\n  \"pads\": null,\r\n  \"tracks\": null,\r\n  \"samples\": null\r\n}"));
    const auto version2 = makeVersion2Files (emptyPack, names);
    ASSERT_EQ (version2.size(), 2u);
    // The session's file comes before the pack file in the returned list.
    EXPECT_EQ (version2[0].fileName, "4x4.json");
    EXPECT_TRUE (toDescriptionText (version2[0].object).contains ("\"grid_type\": 0,\r\n      \"pads\": null\r\n    }"));
}

TEST_F (PackDescriptionWritingTest, SampleDescriptionsNameTheExportedSampleAndClearUserOutsideUserPacks)
{
    // The track is a user sample in both passes, so the difference in `user` comes from packIsUser
    // alone.
    const auto track = trackOf (addTrack ("/media/kick01.wav", { { "isUser", 1 }, { "name", "Kick" } }));
    for (const auto packIsUser : { true, false })
    {
        SCOPED_TRACE (packIsUser);
        const auto file = samplesOut().getChildFile ("Kick.json");
        // Both passes write to the same path, so the second has to replace the first file for the
        // parse below to find false.
        ASSERT_TRUE (writeSampleDescription (track, file, "Kick.flac", packIsUser));
        const auto object = juce::JSON::parse (file);
        EXPECT_EQ (object["name"].toString(), "Kick.flac");
        EXPECT_EQ (object["displayName"].toString(), "Kick");
        // Checked separately, since the cast below would also accept a number such as 1.
        EXPECT_TRUE (object["user"].isBool());
        EXPECT_EQ (static_cast<bool> (object["user"]), packIsUser);
        auto* properties = object.getDynamicObject();
        ASSERT_NE (properties, nullptr);
        // A DynamicObject keeps its properties in the order in which they were added, so the first
        // and last names show the order of the keys in the file.
        EXPECT_EQ (properties->getProperties().getName (0).toString(), "name");
        EXPECT_EQ (properties->getProperties().getName (properties->getProperties().size() - 1).toString(), "user");
    }
}
} // namespace pack_description_writing_test
