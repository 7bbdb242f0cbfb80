/*
 * Tests the import of pack descriptions against a database in a temporary folder. A test writes a
 * pack folder, parses one of its descriptions, hands it to importPackDescription with an
 * ImportContext and compares the resulting rows, read by SQL queries, with expected texts. Tests
 * of failure and cancellation instead compare a dump of the database and folder listings from
 * before and after. A context remembers which pack files it has read, so a second import of the
 * same file needs a new one. The last groups run a table of spoiled packs, a very large grid and
 * random mutations.
 */
#include "packs/exchange/PackImport.h"

#include "database/rows/ArtworkFolder.h"
#include "packs/exchange/PackDescriptionReading.h"
#include "packs/exchange/SampleImport.h"
#include "packs/exchange/tests/PackFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using namespace quelbrane_engine;
using namespace pack_testing;
using collection_testing::Rows;

// A test starts with a fresh context and a pack folder that is still unwritten. TearDown clears
// the default pack loader, which outlives a single test and may hold references to that test's
// local variables.
class PackImportTest : public rows_testing::SampleRowsFixture
{
protected:
    collection_testing::Rows query (const juce::String& sql) { return collection_testing::query (db(), sql); }
    void TearDown() override { setDefaultPackLoader ({}); }

    // The short form uses the fixture's own context; the long one takes another, which stands for
    // a new import run. Both give the id of the pack, or -1 when the import was refused or failed.
    std::int64_t importFile (const juce::File& file) { return importFile (context, file); }
    static std::int64_t importFile (ImportContext& c, const juce::File& file)
    {
        return importPackDescription (c, parseDescriptionFile (file), file);
    }

    int count (const juce::String& table) { return queryValue ("SELECT count(*) FROM " + table).getIntValue(); }
    juce::File artworkFolder() const { return samplesFolder().getChildFile ("_artworks"); }

    /** The database file as the sqlite3 tool prints it. */
    juce::String dump()
    {
        // The tool runs as a process of its own and so sees committed data only, as SQL text that
        // also holds the triggers. Tests that compare dumps skip themselves when the tool is not
        // installed.
        return sqlite_tool::run (sqlite_tool::find(), databaseFile(), ".dump");
    }

    /** Everything the import may not touch: the user folder but for the library. */
    juce::StringArray outsideLibrary() const
    {
        // Names are relative to the temporary folder. The prefix test on the database name also
        // leaves out companion files that SQLite puts beside it, such as a journal. The pack's own
        // samples folder stays in, because its path starts with the pack folder.
        juce::StringArray names;
        for (const auto& name : listing (temp.folder))
            if (! name.startsWith ("Samples") && ! name.startsWith (databaseFileName()))
                names.add (name);
        return names;
    }
    juce::String databaseFileName() const { return collection().getDatabaseFile().getFileName(); }

    ImportContext context;
    PackFolder pack { temp.file ("Night Drive") };
};

//==============================================================================
TEST_F (PackImportTest, AVersionTwoPackGivesThePackSessionsGridsPadsAndColumns)
{
    pack.writeVersion2();
    const auto packId = importFile (pack.packFile());
    ASSERT_NE (packId, -1);
    EXPECT_EQ (context.packId, packId);
    EXPECT_TRUE (context.importedPackFiles.contains (pack.packFile().getFullPathName()));
    // The path noted in importedPackFiles makes the same context refuse the file, although its
    // pack is in the database and could be found.
    EXPECT_EQ (importFile (pack.packFile()), -1) << "a description is read once per run";

    // The artwork id is the hash of the Base64 text itself, not of a path, and it also names the
    // two stored picture files.
    const auto image = pack.packObject()["image"].toString();
    const auto artworkId = juce::String (samples::ArtworkFolder::hashPath (image));
    EXPECT_EQ (query ("SELECT name, shortDescription, longDescription, copyright, aboutUrl, authorUrl, videoPreviewUrl, "
                      "audioPreviewUrl, version, bpm, quantize, isUser, productId, resetFile, drumQuantize, artworkId FROM samplePacks"),
               rowsOf ({ "Night Drive|Short|Long text|(c) 2026|https://example.org/about|https://example.org/ann||"
                       "https://example.org/preview.ogg|1.5|124.0|0.5|0|com.example.nightdrive|"
                       + pack.packFile().getFullPathName() + "|0.25|" + artworkId }));
    EXPECT_EQ (queryValue ("SELECT a.name FROM authors a JOIN samplePacks p ON p.authorId = a.id"), "Ann Author");
    EXPECT_EQ (queryValue ("SELECT k.name FROM sampleKey k JOIN samplePacks p ON p.keyId = k.id"), "Am");
    EXPECT_TRUE (artworkFolder().getChildFile (artworkId + ".png").existsAsFile());
    EXPECT_TRUE (artworkFolder().getChildFile (artworkId + "_thumb.png").existsAsFile());

    // 8 x 6 has 48 cells against 16, so the second session gets isDefault 1. Flanger is stored as
    // FLANGUS and Whoosh as BLISS.
    EXPECT_EQ (query ("SELECT s.columnCount, s.rowCount, e.name, s.effectXParam, s.effectYParam, s.effectLockParam, s.isDefault, "
                      "s.resetFile FROM sampleSessions s JOIN effects e ON e.id = s.effectId ORDER BY s.id"),
               rowsOf ({ "4|4|FLANGUS|0.125|0.875|1|0|" + pack.folder.getChildFile ("4x4.json").getFullPathName(),
                       "8|6|BLISS|0.125|0.875|1|1|" + pack.folder.getChildFile ("8x6.json").getFullPathName() }))
        << "effects travel by their exchange names; the largest session is the default";

    EXPECT_EQ (query ("SELECT gridType, count(*) FROM sampleGrids GROUP BY gridType"), rowsOf ({ "0|2" }))
        << "without the drumming switch the drumming grids are passed over";
    EXPECT_EQ (query ("SELECT s.columnCount, count(*) FROM samplePads p JOIN sampleGrids g ON g.id = p.sampleGridId "
                      "JOIN sampleSessions s ON s.id = g.sampleSessionId GROUP BY s.id ORDER BY s.id"),
               rowsOf ({ "4|16", "8|48" }));
    // Row 1 is asked for because padObject() gives it the repeat 3.0, which is stored as 0.6 in
    // single precision. The inner query takes the lowest pad id per column, and so one pad for a
    // column that both sessions have. Columns 0 to 2 hold snare, beat and snare by sampleOf(),
    // mixerChannel follows the column, and values the description lacks, such as attack, come back
    // as -1.0.
    EXPECT_EQ (query ("SELECT p.columnNo, p.rowNo, p.gain, p.playModeId, p.quantize, p.reverse, p.pan, p.pitch, p.repeat, "
                      "p.timeStretch, p.tempoFollow, p.speedFactor, p.muteAudio, p.mixerChannel, p.replaySequenceQuantize, "
                      "p.start, p.\"end\", p.attack, p.decay, p.sustain, p.\"release\", p.linkGroup, p.linkLauncher, "
                      "p.chokeGroup, t.name, t.mediaTypeId FROM samplePads p JOIN sampleTracks t ON t.id = p.sampleTrackId "
                      "WHERE p.id IN (SELECT min(id) FROM samplePads WHERE rowNo = 1 GROUP BY columnNo) ORDER BY p.columnNo LIMIT 3"),
               rowsOf ({ "0|1|0.75|1|1.0|0|0.5|0.0|0.600000023841858|1|1|2.0|0|0|-1.0|0.1|-1.0|-1.0|-1.0|-1.0|-1.0|2|0|0|Snare Loop|1",
                       "1|1|0.75|1|1.0|0|0.5|0.0|0.600000023841858|1|1|2.0|0|1|-1.0|0.1|-1.0|-1.0|-1.0|-1.0|-1.0|2|0|0|beat|6",
                       "2|1|0.75|1|1.0|0|0.5|0.0|0.600000023841858|1|1|2.0|0|2|-1.0|0.1|-1.0|-1.0|-1.0|-1.0|-1.0|2|0|0|Snare Loop|1" }));

    // SQLite compares this text byte by byte, so the capital S sorts before the small letters. The
    // resetFile of a track is its JSON description, not the sound.
    EXPECT_EQ (query ("SELECT name, sampleSourceId, resetFile FROM sampleTracks ORDER BY name"),
               rowsOf ({ "Snare Loop|4|" + pack.samples().getChildFile ("snare.json").getFullPathName(),
                       "beat|4|" + pack.samples().getChildFile ("beat.json").getFullPathName(),
                       "kick|4|" + pack.samples().getChildFile ("kick.json").getFullPathName() }));
    // The track's artwork id comes from the path of the sample, not from the "4242" in its
    // description.
    const auto kick = pack.samples().getChildFile ("kick.wav").getFullPathName();
    EXPECT_EQ (queryValue ("SELECT artworkId FROM sampleTracks WHERE name = 'kick'"),
               juce::String (samples::ArtworkFolder::hashPath (kick)));

    EXPECT_EQ (count ("samplePackColumns"), 12);
    // Filter and equaliser values are mapped from -1..1 to 0..1 by (v + 1) / 2: -0.5 gives 0.25,
    // 0.0 gives 0.5, 1.0 stays and -1.0 gives 0.0. Level and effect values are stored as they are,
    // and colorId is -1 because the column has none.
    EXPECT_EQ (query ("SELECT c.columnNo, c.level, c.effectXParam, c.effectYParam, e.name, c.effectLockParam, c.filter, "
                      "c.eqBass, c.eqMid, c.eqTreb, c.colorId FROM samplePackColumns c JOIN effects e ON e.id = c.effectId "
                      "ORDER BY c.id LIMIT 1"),
               rowsOf ({ "0|0.8|0.25|0.75|FLANGUS|1|0.25|0.5|1.0|0.0|-1" }));
}

TEST_F (PackImportTest, TwoVersionOneFilesMakeOnePackWhoseLargestSessionIsTheDefault)
{
    pack.writeVersion1();
    const auto first = importFile (pack.versionOneFile (4, 4));
    ASSERT_NE (first, -1);
    // A single session is the default whatever its size. The flag moves to 8 x 6 once that file is
    // read, as the later query shows.
    EXPECT_EQ (query ("SELECT columnCount, rowCount, isDefault FROM sampleSessions"), rowsOf ({ "4|4|1" }));
    EXPECT_EQ (importFile (pack.versionOneFile (8, 6)), first) << "found again by its product id";

    // The two description paths are kept in one column, one per line, in the order of import.
    EXPECT_EQ (query ("SELECT name, productId, resetFile FROM samplePacks"),
               rowsOf ({ "Night Drive|com.example.nightdrive|" + pack.versionOneFile (4, 4).getFullPathName() + "\n"
                       + pack.versionOneFile (8, 6).getFullPathName() }));
    EXPECT_EQ (query ("SELECT columnCount, rowCount, isDefault FROM sampleSessions ORDER BY id"), rowsOf ({ "4|4|0", "8|6|1" }));
    EXPECT_EQ (query ("SELECT gridType, count(*) FROM sampleGrids GROUP BY gridType"), rowsOf ({ "0|2" }));
    EXPECT_EQ (count ("samplePads"), 64);
    EXPECT_EQ (query ("SELECT c.colorId FROM samplePackColumns c JOIN sampleSessions s ON s.id = c.sampleSessionId "
                      "WHERE s.columnCount = 4 ORDER BY c.columnNo"),
               rowsOf ({ "3", "4", "5", "6" }))
        << "each column takes the colour of the pad of its place in the first row";
}

TEST_F (PackImportTest, VersionOneColumnsTakeTheFirstRowsColoursInPadOrder)
{
    pack.writeSamples();
    auto description = pack.versionOneObject (4, 1, "Delay");
    // The list runs through columns 2, 0 and 1 in row 0 and then column 3 in row 1. Columns take
    // colours by place in the list, not by the pad's own col: column 0 gets 5, column 1 gets 7,
    // column 2 gets -1 from the pad without colorId, and column 3 gets 0, since the first row has
    // no fourth pad.
    juce::Array<juce::var> pads { with (PackFolder::padObject (2, 0), "colorId", 5), with (PackFolder::padObject (0, 0), "colorId", 7),
                                  without (PackFolder::padObject (1, 0), "colorId"), with (PackFolder::padObject (3, 1), "colorId", 9) };
    description = with (description, "pads", array (pads));
    const auto file = pack.versionOneFile (4, 1);
    writeJson (file, description);
    ASSERT_NE (importFile (file), -1);
    EXPECT_EQ (query ("SELECT colorId FROM samplePackColumns ORDER BY columnNo"), rowsOf ({ "5", "7", "-1", "0" }));
}

TEST_F (PackImportTest, ASecondImportReplacesTheSessionsAndKeepsThePackRow)
{
    pack.writeVersion2();
    const auto packId = importFile (pack.packFile());
    ASSERT_NE (packId, -1);
    const auto oldSessions = query ("SELECT id FROM sampleSessions ORDER BY id");
    const auto artworks = listing (artworkFolder());
    ASSERT_FALSE (artworks.isEmpty());

    // Three keys change, but of a pack that is found again the import takes over just the name;
    // the short text and the tempo of 124.0 from the first import stay.
    auto changed = parseDescriptionFile (pack.packFile());
    changed = with (changed, "name", "Night Drive Renamed");
    changed = with (changed, "short_description", "Changed");
    changed = with (changed, "bpm", 90.0);
    writeJson (pack.packFile(), changed);

    ImportContext second;
    EXPECT_EQ (importFile (second, pack.packFile()), packId);
    EXPECT_EQ (query ("SELECT id, name, shortDescription, bpm, resetFile FROM samplePacks"),
               rowsOf ({ juce::String (packId) + "|Night Drive Renamed|Short|124.0|" + pack.packFile().getFullPathName() }))
        << "only the name and the reset files of a found pack change";
    EXPECT_EQ (count ("sampleSessions"), 2);
    EXPECT_NE (query ("SELECT id FROM sampleSessions ORDER BY id"), oldSessions) << "same-size sessions were replaced";
    EXPECT_EQ (count ("sampleGrids"), 2);
    EXPECT_EQ (count ("samplePads"), 64);
    EXPECT_EQ (count ("samplePackColumns"), 12);
    EXPECT_EQ (count ("sampleTracks"), 3) << "tracks are found by their file";
    EXPECT_EQ (listing (artworkFolder()), artworks) << "the pictures stored for rows that were found are not kept";
}

TEST_F (PackImportTest, ProductIdsFollowTheOverrideTheDescriptionOrAreMade)
{
    // The flag exact decides how expectedStart is used: as the whole stored id, or as the
    // beginning of a made one, which goes on with the pack name and a dot.
    struct Case
    {
        const char* label;
        juce::String override;
        juce::var productId; // void: absent
        juce::String expectedStart;
        bool exact;
    };
    const std::vector<Case> cases {
        { "override", "com.shop.bought", "com.example.other", "com.shop.bought", true },
        { "from the description", {}, "com.example.other", "com.example.other", true },
        { "empty text", {}, "", "", true },
        { "minus one", {}, -1, "com.tarnweld.import.", false },
        { "absent", {}, juce::var(), "com.tarnweld.import.", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Starts the case with no packs, or the count of 1 at its end would include those of
        // earlier cases.
        ASSERT_TRUE (db().deleteRows ("samplePacks", {}));
        const auto file = temp.file (c.label).getChildFile ("Pack.json");
        auto description = object ({ { "name", "Pack" } });
        // A void value means that the key is left out, which is not the same as an empty text: an
        // empty productId is stored as it is, while an absent one or -1 gets a made id.
        if (! c.productId.isVoid())
            description = with (description, "productId", c.productId);
        writeJson (file, description);
        ImportContext fresh;
        fresh.productId = c.override;
        ASSERT_NE (importFile (fresh, file), -1);
        const auto stored = queryValue ("SELECT productId FROM samplePacks");
        if (c.exact)
            EXPECT_EQ (stored, c.expectedStart);
        else
            EXPECT_TRUE (stored.startsWith (c.expectedStart + "Pack.")) << stored;

        // A second run finds the same pack: by the id, or by the name when there is none.
        ImportContext again;
        // The override has to be repeated, since it takes the place of the description's id when
        // the pack is looked up.
        again.productId = c.override;
        importFile (again, file);
        EXPECT_EQ (count ("samplePacks"), 1);
    }
}

TEST_F (PackImportTest, OnlyADescriptionNamedDefaultIsLoadedAfterTheCommit)
{
    struct Case
    {
        const char* fileName;
        bool flag;
        bool loaded;
    };
    for (const auto& c : { Case { "Default.json", true, true }, Case { "default.json", true, false }, Case { "Default.json", false, false } })
    {
        SCOPED_TRACE (juce::String (c.fileName) + (c.flag ? " with the flag" : " without"));
        // Folder and pack name contain the file name and the flag, so the cases do not find one
        // another's pack.
        const auto file = temp.file (juce::String (c.flag ? "on" : "off") + c.fileName).getChildFile (c.fileName);
        writeJson (file, object ({ { "name", juce::String ("P ") + c.fileName + (c.flag ? "1" : "0") } }));
        std::vector<std::int64_t> loaded;
        // Starts as true, so that the check below passes only if the loader ran and saw no open
        // transaction.
        bool inTransaction = true;
        // The loader keeps references to variables of this loop pass. The next pass sets a new one
        // before it imports, and TearDown removes the last.
        setDefaultPackLoader ([&] (std::int64_t id) { loaded.push_back (id); inTransaction = db().isInTransaction(); });
        ImportContext fresh;
        fresh.loadDefaultPack = c.flag;
        const auto id = importFile (fresh, file);
        ASSERT_NE (id, -1);
        EXPECT_EQ (loaded, c.loaded ? std::vector<std::int64_t> { id } : std::vector<std::int64_t> {});
        if (c.loaded)
        {
            EXPECT_FALSE (inTransaction) << "loaded once the rows are committed";
        }
    }
}

TEST_F (PackImportTest, TheDrummingSwitchDecidesTheDrummingGrids)
{
    auto drumming = edition();
    drumming.drummingGrid = true;
    recreate (drumming);
    pack.writeVersion2();
    pack.writeVersion1();

    ASSERT_NE (importFile (pack.packFile()), -1);
    // The LEFT JOIN keeps grids without pads, and counting p.id gives 0 for them, which the
    // version 1 half below depends on.
    EXPECT_EQ (query ("SELECT g.gridType, count(p.id) FROM sampleGrids g LEFT JOIN samplePads p ON p.sampleGridId = g.id "
                      "GROUP BY g.id ORDER BY g.id"),
               rowsOf ({ "0|16", "1|1", "0|48", "1|1" }));

    // The query below expects just two grids, so deleting the packs has to take their sessions,
    // grids and pads along.
    ASSERT_TRUE (db().deleteRows ("samplePacks", {}));
    ImportContext versionOne;
    ASSERT_NE (importFile (versionOne, pack.versionOneFile (4, 4)), -1);
    EXPECT_EQ (query ("SELECT g.gridType, count(p.id) FROM sampleGrids g LEFT JOIN samplePads p ON p.sampleGridId = g.id "
                      "GROUP BY g.id ORDER BY g.id"),
               rowsOf ({ "0|16", "1|0" }))
        << "version 1 adds an empty drumming grid";
}

TEST_F (PackImportTest, TheVideoEditionReadsSubstitutesGeneratorStatesAndVideoEffects)
{
    recreate (videoEdition());
    pack.writeSamples();
    // voice.wav gets no JSON description beside it, which is why its track is expected with source
    // 3, while the described samples of the first test have 4.
    writeWav (pack.samples().getChildFile ("voice.wav"));
    auto pad = with (with (PackFolder::padObject (0, 0), "sampleAudioSubstituteName", "voice.wav"), "generatorState", "<state/>");
    auto description = with (pack.versionOneObject (1, 1, "Delay"), "pads", array ({ pad }));
    // No video_effect_y is given, and the row is expected to hold 0.5 for it.
    description = with (with (description, "video_effect_name", "Blur"), "video_effect_x", 0.3);
    writeJson (pack.versionOneFile (1, 1), description);
    ASSERT_NE (importFile (pack.versionOneFile (1, 1)), -1);

    EXPECT_EQ (query ("SELECT videoEffectName, videoEffectXParam, videoEffectYParam FROM sampleSessions"), rowsOf ({ "Blur|0.3|0.5" }));
    EXPECT_EQ (query ("SELECT t.name, s.name, s.sampleSourceId, p.generatorState FROM samplePads p "
                      "JOIN sampleTracks t ON t.id = p.sampleTrackId JOIN sampleTracks s ON s.id = p.audioSubstituteSampleTrackId"),
               rowsOf ({ "beat|voice|3|<state/>" }))
        << "a substitute without description is imported as a media file";
}

TEST_F (PackImportTest, ASessionFileThatCannotBeReadLeavesTheOldSessionOfItsSize)
{
    pack.writeVersion2();
    ASSERT_NE (importFile (pack.packFile()), -1);
    const auto oldFourByFour = query ("SELECT id FROM sampleSessions WHERE columnCount = 4");
    // One text is no JSON at all, the other parses, but to an array. In both cases the pack is
    // still imported with its 8 x 6 session, and the 4 x 4 session keeps its id, so it was neither
    // deleted nor replaced.
    for (const auto& broken : { juce::String ("{ not json"), juce::String ("[1, 2]") })
    {
        SCOPED_TRACE (broken);
        pack.folder.getChildFile ("4x4.json").replaceWithText (broken);
        ImportContext again;
        ASSERT_NE (importFile (again, pack.packFile()), -1);
        EXPECT_EQ (query ("SELECT id FROM sampleSessions WHERE columnCount = 4"), oldFourByFour);
        EXPECT_EQ (query ("SELECT columnCount, rowCount FROM sampleSessions ORDER BY columnCount"), rowsOf ({ "4|4", "8|6" }))
            << "no session without a size";
    }
}

TEST_F (PackImportTest, APackRowThatCanBeNeitherMadeNorFoundStopsTheDescription)
{
    if (! sqlite_tool::find().existsAsFile())
        GTEST_SKIP() << "no sqlite3 tool";
    pack.writeVersion2();
    // RAISE(FAIL) makes the insert fail, and there is no earlier pack row to find instead. The
    // dump is taken after this, because it contains the trigger.
    ASSERT_TRUE (db().getConnection().execute ("CREATE TRIGGER refusePacks BEFORE INSERT ON samplePacks BEGIN SELECT RAISE(FAIL, 'refused'); END;"));
    const auto before = dump();
    EXPECT_EQ (importFile (pack.packFile()), -1);
    EXPECT_EQ (dump(), before);
    EXPECT_TRUE (context.importedPackFiles.isEmpty());
    EXPECT_TRUE (context.nameMatchedPackFiles.isEmpty());
    EXPECT_TRUE (listing (artworkFolder()).isEmpty()) << "the pack artwork made on the way is deleted";
}

//==============================================================================
/** Stops after the k-th row written, on a new pack and on a second import of it. */
class CancelledImport : public PackImportTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P (CancelledImport, LeavesTheDatabaseTheContextAndTheArtworksAsTheyWere)
{
    if (! sqlite_tool::find().existsAsFile())
        GTEST_SKIP() << "no sqlite3 tool";
    const auto [rows, reimport] = GetParam();
    pack.writeVersion2();
    if (reimport)
    {
        // A context of its own, or the fixture's context would return -1 for the file without
        // writing a row.
        ImportContext first;
        ASSERT_NE (importFile (first, pack.packFile()), -1);
    }
    const auto before = dump();
    const auto artworksBefore = listing (artworkFolder());

    StoppableJob job;
    context.job = &job;
    // Values as an earlier step could have left them. A cancelled import has to bring these back
    // and not merely clear the context, so none of them is an empty state.
    context.unsupportedFiles.add ("/earlier/file.txt");
    context.packId = 77;
    context.trackId = 88;
    {
        StopAfterRows stop (db(), job, rows);
        EXPECT_EQ (importFile (pack.packFile()), -1);
        // Without this check the test would also pass for an import that ended before the limit
        // for another reason.
        ASSERT_GE (stop.count, rows) << "the stop came while rows were written";
    }
    EXPECT_EQ (dump(), before);
    EXPECT_EQ (listing (artworkFolder()), artworksBefore);
    EXPECT_EQ (context.unsupportedFiles.getPaths(), juce::StringArray ("/earlier/file.txt"));
    EXPECT_TRUE (context.importedFiles.isEmpty());
    EXPECT_TRUE (context.importedPackFiles.isEmpty());
    EXPECT_EQ (context.packId, 77);
    EXPECT_EQ (context.trackId, 88);
}

// Ten cases: five row counts, for a new pack and for a second import. A new pack has 64 pads, 12
// columns, 3 tracks, 2 sessions, 2 grids and 1 pack row, at least 84 rows in sum, so the limit of
// 80 still falls inside.
INSTANTIATE_TEST_SUITE_P (Steps, CancelledImport,
                          ::testing::Combine (::testing::Values (1, 3, 10, 40, 80), ::testing::Bool()));

TEST_F (PackImportTest, AStopBeforeTheFirstStepWritesNothing)
{
    pack.writeVersion2();
    StoppableJob job;
    context.job = &job;
    // The first state report already requests the stop, before a pack or track row is there.
    ScopedStopAfter stop (job, 1);
    EXPECT_EQ (importFile (pack.packFile()), -1);
    EXPECT_EQ (count ("samplePacks"), 0);
    EXPECT_EQ (count ("sampleTracks"), 0);
}

TEST_F (PackImportTest, AGridThatCannotBeWrittenHalfWayLeavesTheDatabaseAsItWas)
{
    if (! sqlite_tool::find().existsAsFile())
        GTEST_SKIP() << "no sqlite3 tool";
    pack.writeVersion2();
    ImportContext first;
    // The first import provides rows that the failing second one sets out to replace, so the dump
    // shows whether the old sessions came back.
    ASSERT_NE (importFile (first, pack.packFile()), -1);
    // The second session's grid is refused, after the first session's pads were written.
    ASSERT_TRUE (db().getConnection().execute ("CREATE TRIGGER refuseGrid BEFORE INSERT ON sampleGrids WHEN "
                                               "(SELECT columnCount FROM sampleSessions WHERE id = NEW.sampleSessionId) = 8 "
                                               "BEGIN SELECT RAISE(FAIL, 'refused'); END;"));
    const auto before = dump();
    EXPECT_EQ (importFile (pack.packFile()), -1);
    EXPECT_EQ (dump(), before);
    EXPECT_EQ (context.packId, -1);
}

//==============================================================================
struct BadPack
{
    const char* label;
    // Runs on a complete version 2 pack and damages one part of it. The second argument is a
    // folder beside the pack that the import may not use.
    std::function<void (PackFolder&, const juce::File& outside)> spoil;
    bool packMade;
    int pads; // -1: any number
    // Empty when no column of the pack row is compared.
    juce::String packColumn;
    juce::String packValue;
};

class BadPacks : public PackImportTest, public ::testing::WithParamInterface<BadPack> {};

// Reads the file, lets the function change the value and writes it back, so a case states just its
// difference from a good pack.
void rewrite (const juce::File& file, const std::function<juce::var (juce::var)>& change)
{
    writeJson (file, change (parseDescriptionFile (file)));
}

/** The 4x4 session's pads all named `name`. */
void nameEveryPad (PackFolder& p, const juce::String& name)
{
    rewrite (p.folder.getChildFile ("4x4.json"),
             [&] (juce::var session)
             {
                 // The pads are copied with the new name, and grids becomes a list of the main
                 // grid alone. If the name is refused, 4 x 4 adds no pads and the 48 of 8 x 6
                 // remain, which is the count the cases using this function expect.
                 juce::Array<juce::var> pads;
                 for (const auto& pad : *session["grids"][0]["pads"].getArray())
                     pads.add (with (pad, "sampleName", name));
                 auto grid = with (session["grids"][0], "pads", array (pads));
                 return with (session, "grids", array ({ grid }));
             });
}

TEST_P (BadPacks, GiveTheReadersResultWriteNothingOutsideAndNeverCrash)
{
    const auto& c = GetParam();
    const auto outside = temp.file ("sentinel");
    outside.createDirectory();
    outside.getChildFile ("secret.wav").replaceWithText ("secret");
    // real.wav is proper audio, so it can't be passed over just for being unreadable; secret.wav
    // is text whose content is compared later.
    writeWav (outside.getChildFile ("real.wav"));
    pack.writeVersion2();
    c.spoil (pack, outside);
    // Taken after spoil, which itself may add, change or delete files in the pack.
    const auto outsideBefore = outsideLibrary();
    const auto sentinelBefore = listing (outside);
    const auto secret = outside.getChildFile ("secret.wav").loadFileAsString();

    const auto parsed = parseDescriptionFile (pack.packFile());
    // The importer is not called for a value that is no JSON object. Such text counts as -1 here,
    // the same value a refused import gives.
    const auto id = recogniseDescription (parsed) == DescriptionKind::notAnObject
                        ? std::int64_t (-1)
                        : importPackDescription (context, parsed, pack.packFile());

    EXPECT_EQ (id != -1, c.packMade);
    if (c.pads >= 0)
    {
        EXPECT_EQ (count ("samplePads"), c.pads);
    }
    if (c.packColumn.isNotEmpty())
    {
        EXPECT_EQ (queryValue ("SELECT " + c.packColumn + " FROM samplePacks"), c.packValue);
    }
    EXPECT_EQ (queryValue ("PRAGMA integrity_check"), "ok");
    EXPECT_EQ (outsideLibrary(), outsideBefore);
    EXPECT_EQ (listing (outside), sentinelBefore);
    EXPECT_EQ (outside.getChildFile ("secret.wav").loadFileAsString(), secret);
    EXPECT_EQ (queryValue ("SELECT count(*) FROM sampleTracks WHERE filePath LIKE '" + outside.getFullPathName() + "%'"), "0");
}

INSTANTIATE_TEST_SUITE_P (
    Table, BadPacks,
    ::testing::Values (
        BadPack { "malformed JSON", [] (PackFolder& p, const juce::File&) { p.packFile().replaceWithText ("{\"name\": \"x\", "); }, false, 0, {}, {} },
        BadPack { "sessions is a number",
                  [] (PackFolder& p, const juce::File&) { rewrite (p.packFile(), [] (juce::var v) { return with (v, "sessions", 5); }); },
                  true, 0, {}, {} },
        BadPack { "pads is a text",
                  [] (PackFolder& p, const juce::File&)
                  {
                      // The main grid has no list to read and the drumming grid is gone, so just
                      // the 48 pads of 8 x 6 are counted.
                      rewrite (p.folder.getChildFile ("4x4.json"),
                               [] (juce::var v) { return with (v, "grids", array ({ object ({ { "grid_type", 0 }, { "pads", "x" } }) })); });
                  },
                  true, 48, {}, {} },
        BadPack { "col is a text",
                  [] (PackFolder& p, const juce::File&)
                  {
                      // A text as col does not drop the pad: 1 pad here and 48 from 8 x 6 make 49.
                      rewrite (p.folder.getChildFile ("4x4.json"),
                               [] (juce::var v)
                               {
                                   auto pad = with (PackFolder::padObject (0, 0), "col", "abc");
                                   return with (v, "grids", array ({ object ({ { "grid_type", 0 }, { "pads", array ({ pad }) } }) }));
                               });
                  },
                  true, 49, {}, {} },
        BadPack { "name is a number",
                  [] (PackFolder& p, const juce::File&) { rewrite (p.packFile(), [] (juce::var v) { return with (v, "name", 42); }); },
                  true, 64, "name", "42" },
        BadPack { "productId is an object",
                  [] (PackFolder& p, const juce::File&) { rewrite (p.packFile(), [] (juce::var v) { return with (v, "productId", object ({})); }); },
                  true, 64, "productId", "{}" },
        BadPack { "image is a number",
                  [] (PackFolder& p, const juce::File&) { rewrite (p.packFile(), [] (juce::var v) { return with (v, "image", 12); }); },
                  true, 64, "artworkId", "" },
        BadPack { "session names an outside file",
                  [] (PackFolder& p, const juce::File&)
                  {
                      // Of the three entries only 8x6.json lies in the pack folder, hence 48 pads.
                      rewrite (p.packFile(), [] (juce::var v) { return with (v, "sessions", array ({ "../sentinel/x.json", "/etc/passwd", "8x6.json" })); });
                  },
                  true, 48, {}, {} },
        BadPack { "samples missing", [] (PackFolder& p, const juce::File&) { p.samples().deleteRecursively(); }, true, 0, {}, {} },
        BadPack { "a sample that is no audio",
                  [] (PackFolder& p, const juce::File&)
                  {
                      // The sound can't be decoded and its description names no media type. The
                      // pad count is left open with -1; the case checks that a pack is made and
                      // that the database stays whole.
                      p.samples().getChildFile ("kick.wav").replaceWithText ("no audio here");
                      writeJson (p.samples().getChildFile ("kick.json"), without (PackFolder::sampleDescription ("kick.wav"), "mediaTypeId"));
                  },
                  true, -1, {}, {} },
        BadPack { "parent folder in a sample name", [] (PackFolder& p, const juce::File&) { nameEveryPad (p, "../sentinel/real.wav"); }, true, 48, {}, {} },
        BadPack { "absolute sample name",
                  [] (PackFolder& p, const juce::File& outside) { nameEveryPad (p, outside.getChildFile ("real.wav").getFullPathName()); },
                  true, 48, {}, {} },
        BadPack { "sample name in a subfolder", [] (PackFolder& p, const juce::File&) { nameEveryPad (p, "sub/x.wav"); }, true, 48, {}, {} },
        BadPack { "symbolic link to an outside sample",
                  [] (PackFolder& p, const juce::File& outside)
                  {
                      // The link and its description lie inside the samples folder under ordinary
                      // names; the target alone is outside. The expected 48 pads mean that a
                      // sample is judged by where its link leads.
                      ASSERT_EQ (symlink (outside.getChildFile ("real.wav").getFullPathName().toRawUTF8(),
                                          p.samples().getChildFile ("linked.wav").getFullPathName().toRawUTF8()),
                                 0);
                      writeJson (p.samples().getChildFile ("linked.json"), PackFolder::sampleDescription ("linked.wav"));
                      nameEveryPad (p, "linked.wav");
                  },
                  true, 48, {}, {} },
        BadPack { "an artwork id leading outside",
                  [] (PackFolder& p, const juce::File&)
                  {
                      // A bad artwork id costs no pads: the count stays at 16 + 48 = 64, while the
                      // listings show that nothing was written outside.
                      writeJson (p.samples().getChildFile ("kick.json"),
                                 PackFolder::sampleDescription ("kick.wav", { { "artworkId", "../../sentinel/secret" } }));
                  },
                  true, 64, {}, {} },
        BadPack { "quotes and script text are stored verbatim",
                  [] (PackFolder& p, const juce::File&)
                  {
                      // The single quote and the semicolon would end a text pasted into an SQL
                      // statement, so finding the exact name in the row shows that it was passed
                      // as a value.
                      rewrite (p.packFile(), [] (juce::var v) { return with (v, "name", "Pack \"q\" <script>x()</script>'; DROP TABLE samplePacks;--"); });
                  },
                  true, 64, "name", "Pack \"q\" <script>x()</script>'; DROP TABLE samplePacks;--" }),
    [] (const ::testing::TestParamInfo<BadPack>& info)
    {
        // GoogleTest allows just letters, digits and underscores in the name, so spaces become
        // underscores and other characters are dropped: "malformed JSON" becomes malformed_JSON.
        // The labels must still differ after this.
        return juce::String (info.param.label).replaceCharacters (" ", "_").retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_").toStdString();
    });

TEST_F (PackImportTest, AHundredThousandPadsAreReadOneByOneAndThoseWithoutSampleSkipped)
{
    const int padCount = 100000;
    pack.writeSamples();
    juce::Array<juce::var> pads;
    pads.ensureStorageAllocated (padCount);
    // The index fills 1000 columns by 100 rows. One pad in a hundred names kick.wav, 100000 / 100
    // = 1000 in sum, and the others name a sample that isn't in the folder.
    for (int i = 0; i < padCount; ++i)
        pads.add (object ({ { "col", i % 1000 }, { "line", i / 1000 }, { "playMode", 1 },
                            { "sampleName", i % 100 == 0 ? "kick.wav" : "absent.wav" } }));
    const auto big = with (PackFolder::sessionKeys (1000, 100, "Delay"), "grids",
                           array ({ object ({ { "grid_type", 0 }, { "pads", array (pads) } }) }));
    writeText (pack.folder.getChildFile ("big.json"), juce::JSON::toString (big, true));
    writeJson (pack.packFile(), with (pack.packObject(), "sessions", array ({ "big.json" })));
    ASSERT_NE (importFile (pack.packFile()), -1);
    EXPECT_EQ (count ("samplePads"), padCount / 100) << "pads whose sample has no description are passed over";
    EXPECT_EQ (count ("sampleTracks"), 1);
}

//==============================================================================
/** Fixed-seed mutations of the fixture's texts: byte flips, cuts, brackets, swapped types. */
juce::String mutate (const juce::String& text, juce::Random& random)
{
    auto result = text;
    // nextInt() needs a range above 0, so an empty text gives position 0.
    const auto at = [&] { return result.isEmpty() ? 0 : random.nextInt (result.length()); };
    switch (random.nextInt (5))
    {
        case 0:
        {
            const auto i = at();
            result = result.substring (0, i) + juce::String::charToString (static_cast<juce::juce_wchar> (random.nextInt (95) + 32))
                     + result.substring (i + 1);
            break;
        }
        case 1: result = result.substring (0, at()); break;
        case 2:
        {
            // Up to 299 opening brackets in a row test how deep nesting is handled; the count can
            // also be 0, which changes nothing.
            const auto i = at();
            result = result.substring (0, i) + juce::String::repeatedString (random.nextBool() ? "[" : "{", random.nextInt (300)) + result.substring (i);
            break;
        }
        // The first text value gets an opening bracket without a closing one, and after a key a
        // leading digit 0 is put in quotes, so 0.5 becomes "0".5 and breaks the syntax.
        case 3: result = result.replaceFirstOccurrenceOf (": \"", ": [\"").replace ("\": 0", "\": \"0\""); break;
        default: result = result.replace ("[", "{").replace ("]", "}"); break;
    }
    return result;
}

TEST_F (PackImportTest, FuzzedDescriptionsKeepTheDatabaseWholeAndWriteNothingOutside)
{
    pack.writeVersion2();
    // One session keeps a round short; the mutations reach every kind of file.
    rewrite (pack.packFile(), [] (juce::var v) { return with (v, "sessions", array ({ "4x4.json" })); });
    const juce::File targets[] = { pack.packFile(), pack.folder.getChildFile ("4x4.json"), pack.samples().getChildFile ("kick.json"),
                                   pack.samples().getChildFile ("snare.json") };
    juce::StringArray originals;
    for (const auto& file : targets)
        originals.add (file.loadFileAsString());
    const auto outsideBefore = outsideLibrary();

    // The fixed seed gives the same rounds on each run, so the round number in a failure message
    // is enough to find the mutation again.
    juce::Random random (20261221);
    for (int round = 0; round < 300; ++round)
    {
        const auto which = random.nextInt (4);
        // The other three files are put back to their originals, so one file is bad at a time and
        // damage does not add up. The database is not reset: rows of earlier rounds stay for later
        // ones to meet.
        for (int i = 0; i < 4; ++i)
            targets[i].replaceWithText (i == which ? mutate (originals[i], random) : originals[i]);

        ImportContext fresh;
        fresh.refreshExisting = random.nextBool();
        const auto parsed = parseDescriptionFile (targets[which]);
        // The mutated file is imported as what it now looks like. When it is none of the three
        // kinds, the pack file is imported instead, which can lead to the damaged file from there.
        switch (recogniseDescription (parsed))
        {
            case DescriptionKind::packVersion1:
            case DescriptionKind::packVersion2: importPackDescription (fresh, parsed, targets[which]); break;
            case DescriptionKind::sampleDescription: importSampleDescription (fresh, parsed, targets[which], 4); break;
            default: importPackDescription (fresh, parseDescriptionFile (pack.packFile()), pack.packFile()); break;
        }
        // Checked in every round, because a transaction left open would change what the following
        // imports do.
        ASSERT_FALSE (db().isInTransaction()) << "round " << round;
    }
    EXPECT_EQ (queryValue ("PRAGMA integrity_check"), "ok");
    // SQLite gives a row for each reference to a missing parent row, so an empty result means that
    // none is dangling.
    EXPECT_EQ (queryValue ("PRAGMA foreign_key_check"), "");
    EXPECT_EQ (outsideLibrary(), outsideBefore);
}
} // namespace
