/*
 * Exercises the import of single samples into the collection database: a bare media file, a sample
 * described by JSON, and the artwork that goes with either. Each import call takes an
 * ImportContext, which gathers the paths imported or refused, and returns a row id or -1; the
 * artwork calls return an id that is also the file name in the artwork folder, or empty text. The
 * tests build a small pack in a temporary folder, run the import, then check the returned id
 * against the rows, the context's lists and the files written. Several tests import twice, because
 * a repeated import has to give back the existing row.
 */
#include "packs/exchange/SampleImport.h"

#include "database/rows/ArtworkFolder.h"
#include "database/rows/SamplePack.h"
#include "foundation/platform/tests/DamagedPictures.h"
#include "packs/exchange/PackDescriptionReading.h"
#include "packs/exchange/tests/PackFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace quelbrane_engine;
using namespace pack_testing;

// GoogleTest builds a new fixture for each test, so the context and the pack start afresh and
// nothing carries over from another test.
class SampleImportTest : public rows_testing::SampleRowsFixture
{
protected:
    // The namespace has to be spelled out: inside the class the plain name finds this one-argument
    // member and hides the free function.
    collection_testing::Rows query (const juce::String& sql) { return collection_testing::query (db(), sql); }
    juce::File artworkFolder() const { return samplesFolder().getChildFile ("_artworks"); }
    juce::String rowValue (const juce::String& column, std::int64_t id)
    {
        // The column text goes into the SQL as it stands, so an expression works as well as a
        // name; the rules test passes "typeId || isUser" to read two columns as one text.
        return queryValue ("SELECT " + column + " FROM sampleTracks WHERE id=" + juce::String (id));
    }
    int trackCount() { return queryValue ("SELECT count(*) FROM sampleTracks").getIntValue(); }

    // Shared by the imports of one test, so its lists add up across calls. Tests that need to see
    // what a single import reports make a context of their own.
    ImportContext context;
    PackFolder pack { temp.file ("source") };
};

TEST_F (SampleImportTest, AMediaFileBecomesOneRowAndTheSecondImportGivesItBack)
{
    const auto wav = pack.samples().getChildFile ("kick.wav");
    writeWav (wav, 2.0);
    const auto id = importMediaFile (context, wav);
    ASSERT_NE (id, -1);
    EXPECT_EQ (rowValue ("name", id), "kick");
    EXPECT_EQ (rowValue ("filePath", id), wav.getFullPathName());
    EXPECT_EQ (rowValue ("typeId", id), "1");
    EXPECT_EQ (rowValue ("isUser", id), "1");
    EXPECT_EQ (rowValue ("sampleSourceId", id), "3");
    EXPECT_EQ (rowValue ("mediaTypeId", id), "1");
    EXPECT_GT (rowValue ("duration", id).getDoubleValue(), 0.0);
    EXPECT_TRUE (context.importedFiles.contains (wav.getFullPathName()));
    EXPECT_EQ (context.trackId, id);

    // A fresh context has no memory of the first import, so the id it gets back must come from the
    // database. The found row still sets trackId, while importedFiles stays empty.
    ImportContext second;
    EXPECT_EQ (importMediaFile (second, wav), id);
    EXPECT_EQ (trackCount(), 1);
    EXPECT_EQ (second.trackId, id);
    EXPECT_TRUE (second.importedFiles.isEmpty()) << "no new row, nothing newly imported";
}

TEST_F (SampleImportTest, FilesTheAnalyserCannotReadAreListedAndGiveNoRow)
{
    const auto text = temp.file ("notes.wav");
    text.replaceWithText ("this is no audio");
    // One file exists but holds text, the other does not exist. Both end the same way: -1, the
    // full path in unsupportedFiles, and trackId left at its initial -1.
    for (const auto& file : { text, temp.file ("absent.wav") })
    {
        EXPECT_EQ (importMediaFile (context, file), -1) << file.getFileName();
        EXPECT_TRUE (context.unsupportedFiles.contains (file.getFullPathName()));
    }
    EXPECT_EQ (trackCount(), 0);
    EXPECT_EQ (context.trackId, -1);
}

TEST_F (SampleImportTest, ADescriptionGivesTheRowItsFieldsAndKnowsItWasMetBefore)
{
    pack.writeSamples();
    const auto description = pack.samples().getChildFile ("snare.json");
    const auto id = importSampleDescription (context, parseDescriptionFile (description), description, 4);
    ASSERT_NE (id, -1);
    // The media file is found through the description's name, not its file name: snare.json leads
    // to snare.loop.wav.
    const auto media = pack.samples().getChildFile ("snare.loop.wav").getFullPathName();
    // "end" and "release" are quoted because they are SQL keywords. The 4 given as last argument
    // comes back as sampleSourceId, where a bare media file gets 3, and resetFile holds the path
    // of the description itself.
    EXPECT_EQ (query ("SELECT name, filePath, duration, bpm, beats, start, \"end\", attack, decay, sustain, \"release\", "
                      "sampleSourceId, resetFile, mediaTypeId, isSilent, isUser, instrumentId FROM sampleTracks"),
               rowsOf ({ "Snare Loop|" + media + "|500.0|120.0|1|0.0|1.0|0.01|0.5|0.9|0.2|4|"
                                           + description.getFullPathName() + "|1|0|0|0" }));
    EXPECT_EQ (rowValue ("typeId", id), "2") << "the sound type";
    // Style and key are stored as ids, so the names are looked up again through the collection.
    EXPECT_EQ (collection().getStyleName (rowValue ("styleId", id).getLargeIntValue()), "House");
    EXPECT_EQ (collection().getKeyName (rowValue ("keyId", id).getLargeIntValue()), "C");
    EXPECT_TRUE (context.importedFiles.contains (description.getFullPathName()));
    EXPECT_TRUE (context.importedFiles.contains (media));

    // Several pads naming one sample: the row made the first time comes back.
    EXPECT_EQ (importSampleDescription (context, parseDescriptionFile (description), description, 4), id);
    EXPECT_EQ (trackCount(), 1);
}

TEST_F (SampleImportTest, WithRefreshTheRowOfTheSameFileIsUpdatedInPlace)
{
    pack.writeSamples();
    const auto description = pack.samples().getChildFile ("snare.json");
    const auto id = importSampleDescription (context, parseDescriptionFile (description), description, 4);
    ASSERT_NE (id, -1);

    // Just the tempo changes, from 120 to 90. The paths stay the same, so the next imports meet
    // the existing row.
    writeJson (description, with (parseDescriptionFile (description), "bpm", 90.0));
    ImportContext plain;
    // The old id is returned although the description is also listed as unsupported, so an entry
    // in that list does not mean that the call gave -1.
    EXPECT_EQ (importSampleDescription (plain, parseDescriptionFile (description), description, 4), id);
    EXPECT_EQ (rowValue ("bpm", id), "120.0") << "without refresh the row stays as it was";
    EXPECT_TRUE (plain.unsupportedFiles.contains (description.getFullPathName())) << "its insert failed";

    ImportContext refresh;
    refresh.refreshExisting = true;
    EXPECT_EQ (importSampleDescription (refresh, parseDescriptionFile (description), description, 4), id);
    EXPECT_EQ (rowValue ("bpm", id), "90.0");
    EXPECT_EQ (trackCount(), 1);
}

TEST_F (SampleImportTest, TheVideoKeysAreReadInTheVideoEditionOnly)
{
    pack.writeSamples();
    const auto description = pack.samples().getChildFile ("kick.json");
    // Both video keys are written to the file before the loop, so the two editions read the same
    // description and differ in the database alone.
    writeJson (description, with (with (parseDescriptionFile (description), "videoWidth", 640), "videoHue", 0.25));
    for (const bool video : { false, true })
    {
        SCOPED_TRACE (video ? "video edition" : "audio edition");
        // The queries below have no WHERE and expect a single result, so each edition needs a
        // newly made database without the row of the round before.
        recreate (video ? videoEdition() : edition());
        ImportContext fresh;
        const auto id = importSampleDescription (fresh, parseDescriptionFile (description), description, 4);
        ASSERT_NE (id, -1);
        // The audio edition's table lacks the column altogether, so selecting it would fail; the
        // table's column list is asked instead. In the video edition videoContrast is absent from
        // the description and reads 0.5.
        if (video)
            EXPECT_EQ (query ("SELECT videoWidth, videoHue, videoContrast FROM sampleTracks"), rowsOf ({ "640|0.25|0.5" }))
                << "absent keys keep the column's default";
        else
            EXPECT_EQ (query ("SELECT count(*) FROM pragma_table_info('sampleTracks') WHERE name = 'videoWidth'"), rowsOf ({ "0" }));
    }
}

TEST_F (SampleImportTest, NameTypeAndArtworkRulesOfADescription)
{
    struct Case
    {
        const char* label;
        Properties changes;
        // Any SQL expression over the row, not just a column name.
        const char* column;
        juce::String expected;
    };
    // Each case sets the name to my.loop.wav, as that is the media file written for it. In the
    // USER case typeId 1 and isUser 1 join to "11". The last case shows that quotes and SQL in a
    // name are stored as plain text.
    const std::vector<Case> cases {
        { "name up to the first dot", { { "name", "my.loop.wav" } }, "name", "my" },
        { "displayName wins", { { "name", "my.loop.wav" }, { "displayName", "Mine" } }, "name", "Mine" },
        { "type USER is user", { { "name", "my.loop.wav" }, { "type", "USER" } }, "typeId || isUser", "11" },
        { "instrument when given", { { "name", "my.loop.wav" }, { "instrumentId", 0 } }, "instrumentId", "0" },
        { "isSilent when given", { { "name", "my.loop.wav" }, { "isSilent", true } }, "isSilent", "1" },
        { "quotes and script verbatim", { { "name", "my.loop.wav" }, { "displayName", "\"'); DROP TABLE x;--<script>" } },
          "name", "\"'); DROP TABLE x;--<script>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A folder for each case gives each media file its own path. With one shared path the
        // later cases would get the first case's row back and their changes would not show.
        const auto folder = temp.file (c.label).getChildFile ("samples");
        writeWav (folder.getChildFile ("my.loop.wav"));
        // The "x" is a placeholder that the case's own name replaces in the loop below.
        auto description = PackFolder::sampleDescription ("x");
        for (const auto& [key, value] : c.changes)
            description = with (description, key, value);
        ImportContext fresh;
        // my.json is not written to disk: the description is handed over in memory, and its path
        // tells where the media file lies.
        const auto id = importSampleDescription (fresh, description, folder.getChildFile ("my.json"), 4);
        ASSERT_NE (id, -1);
        EXPECT_EQ (rowValue (c.column, id), c.expected);
    }
}

TEST_F (SampleImportTest, ANameOutsideTheFolderImportsNothing)
{
    pack.writeSamples();
    writeWav (temp.file ("outside.wav"));
    // A step up, an absolute path and a subfolder. The absolute path names a file that exists, so
    // its -1 comes from the place, not from a missing file.
    for (const auto& name : { juce::String ("../outside.wav"), temp.file ("outside.wav").getFullPathName(), juce::String ("sub/x.wav") })
    {
        const auto description = pack.samples().getChildFile ("bad.json");
        EXPECT_EQ (importSampleDescription (context, PackFolder::sampleDescription (name), description, 4), -1) << name;
    }
    EXPECT_EQ (trackCount(), 0);
}

TEST_F (SampleImportTest, TheDescriptionsArtworkIsCopiedUnderTheHashOfTheMediaPath)
{
    pack.writeSamples();
    const auto description = pack.samples().getChildFile ("kick.json");
    const auto id = importSampleDescription (context, parseDescriptionFile (description), description, 4);
    const auto media = pack.samples().getChildFile ("kick.wav").getFullPathName();
    // The id is the hash of the sample's media path, not of the picture's own path or content.
    const auto expectedId = juce::String (samples::ArtworkFolder::hashPath (media));
    EXPECT_EQ (rowValue ("artworkId", id), expectedId);
    EXPECT_EQ (artworkFolder().getChildFile (expectedId + ".png").loadFileAsString(),
               pack.artworks().getChildFile (pack.artworkName + ".png").loadFileAsString());
    EXPECT_TRUE (artworkFolder().getChildFile (expectedId + "_thumb.png").existsAsFile());
}

TEST_F (SampleImportTest, ThumbnailsAre200WideWithTheRoundedHeight)
{
    struct Case
    {
        int width, height, thumbHeight;
    };
    // The height is 200 * height / width, rounded: 300x400 gives 266.67, so 267, and 1000x5 gives
    // exactly 1.
    for (const auto& c : { Case { 400, 300, 150 }, Case { 300, 400, 267 }, Case { 1000, 5, 1 }, Case { 200, 1, 1 } })
    {
        // The size in the file name gives each case a separate path, which is also its key, so no
        // case gets a numbered id.
        const auto source = temp.file ("p" + juce::String (c.width) + "x" + juce::String (c.height) + ".png");
        writePng (source, c.width, c.height);
        const auto id = importArtworkFile (source, source.getFullPathName(), {});
        ASSERT_TRUE (id.isNotEmpty());
        const auto thumbnail = juce::ImageFileFormat::loadFrom (artworkFolder().getChildFile (id + "_thumb.png"));
        EXPECT_EQ (thumbnail.getWidth(), 200);
        EXPECT_EQ (thumbnail.getHeight(), c.thumbHeight) << c.width << "x" << c.height;
    }
}

TEST_F (SampleImportTest, TheSecondArtworkOfOneKeyTakesTheNextNumber)
{
    const auto source = temp.file ("art.png");
    writePng (source, 40, 30);
    // The key is hashed as text; no file has to exist at that path.
    const auto hash = juce::String (samples::ArtworkFolder::hashPath ("/media/x.wav"));
    EXPECT_EQ (importArtworkFile (source, "/media/x.wav", {}), hash);
    EXPECT_EQ (importArtworkFile (source, "/media/x.wav", {}), hash + "(2)");
    // Files and images in memory share one numbering, so a stored image follows the two copied
    // files as (3). The failed calls after it return empty text even though the key already has
    // artworks.
    EXPECT_EQ (storeArtworkImage (picture (10, 10), "/media/x.wav"), hash + "(3)");
    EXPECT_EQ (importArtworkFile (temp.file ("absent.png"), "/media/x.wav", {}), "");
    EXPECT_EQ (storeArtworkImage ({}, "/media/x.wav"), "");
}

TEST_F (SampleImportTest, ThePackArtworkIsTheDecodedFileUnderTheHashOfItsText)
{
    const auto text = pngBase64 (400, 300);
    const auto id = storePackArtwork (text);
    // The hash is taken over the base64 text, not over the decoded bytes.
    ASSERT_EQ (id, juce::String (samples::ArtworkFolder::hashPath (text)));
    juce::MemoryBlock stored;
    ASSERT_TRUE (artworkFolder().getChildFile (id + ".png").loadFileAsData (stored));
    // The decoded bytes are stored unchanged; a picture encoded anew could differ here even with
    // the same pixels.
    EXPECT_EQ (stored, pngBytes (400, 300));
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (artworkFolder().getChildFile (id + "_thumb.png")).getHeight(), 150);
}

TEST_F (SampleImportTest, Base64ThatIsNoPictureGivesNoArtworkAndNoFile)
{
    const juce::String notAPicture = juce::Base64::toBase64 ("plain words, no picture");
    // Valid base64 of plain words, text that is not base64, and no text. The folder check
    // afterwards shows that none of them leaves a partial file behind.
    for (const auto& text : { notAPicture, juce::String ("***not base64***"), juce::String() })
        EXPECT_EQ (storePackArtwork (text), "") << text;
    EXPECT_TRUE (listing (artworkFolder()).isEmpty()) << listing (artworkFolder()).joinIntoString (", ");
}

/** Damaged PNGs from a pack: cut short, and damaged inside the compressed pixels with every
    chunk's CRC right (which passes the whole-file check and once crashed the decoder). */
std::vector<std::pair<const char*, damaged_pictures::Bytes>> damagedPngs()
{
    using namespace damaged_pictures;
    // The two temporaries live until the end of the full expression, so the data pointer holds
    // during the call. Pointer and size come from separate calls, which fit together as long as
    // pngBytes gives the same bytes each time.
    const auto good = bytesOf (pngBytes (64, 32).getData(), pngBytes (64, 32).getSize());
    // A PNG has 8 signature bytes, then 8 for the header chunk's length and type, then 4 for the
    // width, so a cut at 20 falls just before the height. The last case claims 1073741824 pixels a
    // side for a 64x32 picture.
    return { { "cut in the header", truncated (good, 20) },
             { "cut in the pixels", cutInImageData (good) },
             { "damaged pixels", withDamagedImageData (good) },
             { "huge declared size", withDeclaredSize (good, 1u << 30, 1u << 30) } };
}

TEST_F (SampleImportTest, ADamagedBase64ArtworkGivesNoArtworkAndNoFile)
{
    for (const auto& [name, bytes] : damagedPngs())
        EXPECT_EQ (storePackArtwork (juce::Base64::toBase64 (bytes.data(), bytes.size())), "") << name;
    EXPECT_TRUE (listing (artworkFolder()).isEmpty()) << listing (artworkFolder()).joinIntoString (", ");
}

// Unlike base64 artwork, which is refused when damaged, a file is copied as it is and gets an id.
// A caller therefore can't take a non-empty id as proof that a thumbnail exists.
TEST_F (SampleImportTest, ADamagedArtworkFileIsCopiedWithoutAThumbnail)
{
    for (const auto& [name, bytes] : damagedPngs())
    {
        const auto source = temp.file (juce::String (name).replaceCharacter (' ', '_') + ".png");
        ASSERT_TRUE (damaged_pictures::writeTo (source, bytes));
        const auto id = importArtworkFile (source, source.getFullPathName(), {});
        ASSERT_TRUE (id.isNotEmpty()) << name;
        EXPECT_TRUE (artworkFolder().getChildFile (id + ".png").existsAsFile()) << name;
        EXPECT_FALSE (artworkFolder().getChildFile (id + "_thumb.png").existsAsFile()) << name;
    }
}

TEST_F (SampleImportTest, ADescriptionWithADamagedArtworkStillImportsItsSample)
{
    pack.writeSamples();
    const auto artwork = pack.artworks().getChildFile (pack.artworkName + ".png");
    const auto good = damaged_pictures::bytesOf (pngBytes (400, 300).getData(), pngBytes (400, 300).getSize());
    ASSERT_TRUE (damaged_pictures::writeTo (artwork, damaged_pictures::withDamagedImageData (good)));
    // The pack's ready-made thumbnail goes too, so the damaged picture is all that the import has
    // to work from and the last check can't meet a thumbnail taken from the pack.
    pack.artworks().getChildFile (pack.artworkName + "_thumb.png").deleteFile();

    const auto description = pack.samples().getChildFile ("kick.json");
    const auto id = importSampleDescription (context, parseDescriptionFile (description), description, 4);
    // The picture's damage must not cost the sample its row: the import still gives an id, and the
    // row still points to the copied artwork.
    ASSERT_NE (id, -1);
    const auto artworkId = rowValue ("artworkId", id);
    ASSERT_TRUE (artworkId.isNotEmpty());
    EXPECT_FALSE (artworkFolder().getChildFile (artworkId + "_thumb.png").existsAsFile());
}

TEST_F (SampleImportTest, ACancelledImportWritesNothing)
{
    pack.writeSamples();
    StoppableJob job;
    // The stop is signalled before the import begins, so the job never has to run and the result
    // does not depend on timing.
    job.signalJobShouldExit();
    // The context keeps a plain pointer, so the job has to live through the import calls below.
    context.job = &job;
    const auto description = pack.samples().getChildFile ("kick.json");
    EXPECT_EQ (importSampleDescription (context, parseDescriptionFile (description), description, 4), -1);
    EXPECT_EQ (importMediaFile (context, pack.samples().getChildFile ("kick.wav")), -1);
    EXPECT_EQ (trackCount(), 0);
    // The kick description has an artwork, so an empty folder shows that the stop took effect
    // before the picture was copied, not just before the row was inserted.
    EXPECT_TRUE (listing (artworkFolder()).isEmpty());
}
} // namespace
