/*
 * Checks sample track rows, and the pads that refer to them, against a real database and real
 * files below a temporary samples folder. Most cases add a row with the fixture, load it as a
 * SampleTrack, change or remove it, then read the database or the disk again, so that what was
 * stored is judged and not what the object remembers. The migration cases swap the track and pad
 * tables for older layouts, run the classes' own SQL statement lists around a grid assignment, and
 * compare the outcome with the tables a fresh database has.
 */
#include "database/rows/SamplePad.h"
#include "database/rows/SampleTrack.h"
#include "database/tests/SampleRowsFixture.h"
#include "foundation/platform/tests/DamagedPictures.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace sample_track_tests
{
using rows_testing::id64;
using samples::SampleTrack;

// Gives the track cases their short routes to rows, folders and pictures. The database, the timers
// and the temporary folder come from the base fixture.
class SampleTrackTest : public rows_testing::SampleRowsFixture
{
protected:
    // Loads the row from the database on every call, so a second call shows what was written and
    // not what an earlier object holds. The id must name an existing row, because getTrackItem
    // gives null for a removed one.
    std::unique_ptr<SampleTrack> trackRow (int64_t id) { return std::make_unique<SampleTrack> (db().getTrackItem (id)); }

    // The folder that the %DEFAULTSAMPLEPACKSPATH% marker in stored paths stands for.
    juce::File defaultPacks() const { return samplesFolder().getChildFile ("_default packs"); }
    // Where createArtwork puts its output: the picture as name.png and its thumbnail as
    // name_thumb.png.
    juce::File artworks() const { return samplesFolder().getChildFile ("_artworks"); }

    /** A picture file of the given size. */
    juce::File makeImage (const juce::String& name, int width, int height)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        image.clear (image.getBounds(), juce::Colours::orange);
        const auto file = temp.file (name);
        // A FileOutputStream on an existing file starts at its end, so each name may be used only
        // once per test; a second picture would be appended to the first. The stream is flushed
        // when it goes out of scope at the return, before the caller can read the file.
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (image, stream);
        return file;
    }

    // The properties come in the order in which they were set, which is what the order checks rely
    // on. The description must hold a DynamicObject, as the pointer is used without a null check.
    static juce::StringArray keysOf (const juce::var& description)
    {
        juce::StringArray keys;
        for (const auto& property : description.getDynamicObject()->getProperties())
            keys.add (property.name.toString());
        return keys;
    }
};

//==============================================================================
struct PathCase
{
    // The filePath text as it is put into the database.
    const char* stored;
    // Takes part in the result: the same kind of text is resolved for audio and left alone for
    // live media.
    int mediaType;
    const char* expectedBelowDefaultPacks; // null: the stored text comes back unchanged
};

TEST_F (SampleTrackTest, StoredPathsResolveBelowTheDefaultPacksFolder)
{
    const PathCase cases[] = {
        { "%DEFAULTSAMPLEPACKSPATH%/House Pack/loop 1.wav", SampleTrack::audioMedia, "House Pack/loop 1.wav" },
        { "%DEFAULTSAMPLEPACKSPATH%/", SampleTrack::audioMedia, "" },
        { "%DEFAULTSAMPLEPACKSPATH%/a/%DEFAULTSAMPLEPACKSPATH%/b.wav", SampleTrack::videoMedia, "a/b.wav" },
        { "device://Line In 1", SampleTrack::liveMedia, nullptr },
        { "device://Line In 2", SampleTrack::audioMedia, nullptr },
        { "syphon://Server", SampleTrack::liveMedia, nullptr },
        { "%DEFAULTSAMPLEPACKSPATH%/cam", SampleTrack::liveMedia, nullptr },
        { "/home/someone/loop.wav", SampleTrack::audioMedia, nullptr },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        const auto id = addTrack (juce::String (c.stored), { { "mediaTypeId", c.mediaType }, { "name", juce::String (++n) } });
        ASSERT_GE (id, 0);
        // An empty expectation differs from a null one: with "" getChildFile gives the default
        // packs folder itself, without a trailing slash, while null asks for the stored text.
        const auto expected = c.expectedBelowDefaultPacks == nullptr
                                  ? juce::String (c.stored)
                                  : defaultPacks().getChildFile (c.expectedBelowDefaultPacks).getFullPathName();
        EXPECT_EQ (trackRow (id)->getFile(), expected);
    }
}

// getFile returns the resolved path, but a save must not write that path back. If it did, the row
// would be tied to the present location of the packs folder.
TEST_F (SampleTrackTest, SavingKeepsTheStoredPathWithItsMarker)
{
    const juce::String stored ("%DEFAULTSAMPLEPACKSPATH%/House Pack/loop.wav");
    const auto id = addTrack (stored);
    auto track = trackRow (id);
    // Passing true asks for a delayed save, so nothing is expected in the row until the timers
    // have moved on by the full delay. The cases that pass false call save themselves.
    track->setBpm (124.0, true);
    timers.advance (SampleTrack::defaultSaveDelayMs);
    EXPECT_EQ (queryValue ("SELECT filePath FROM sampleTracks WHERE id=" + juce::String (id)), stored);
    // The column holds a floating-point value, which SQLite turns into text with a decimal part,
    // hence "124.0" and not "124".
    EXPECT_EQ (queryValue ("SELECT bpm FROM sampleTracks WHERE id=" + juce::String (id)), "124.0");
    EXPECT_EQ (track->getFile(), defaultPacks().getChildFile ("House Pack/loop.wav").getFullPathName());
}

// makeStoredPath and resolveStoredPath must be inverses for files below the default packs folder;
// otherwise a track would lose its file after one round trip.
TEST_F (SampleTrackTest, StoredPathsMadeForDefaultPackFilesResolveBackToThem)
{
    const auto file = defaultPacks().getChildFile ("Pack").getChildFile ("drums.wav");
    const auto stored = SampleTrack::makeStoredPath (file);
    EXPECT_EQ (stored, "%DEFAULTSAMPLEPACKSPATH%/Pack/drums.wav");
    EXPECT_EQ (SampleTrack::resolveStoredPath (stored), file.getFullPathName());
}

TEST (SampleTrackMediaType, NamesOfMediaTypes)
{
    // Numbers outside the known range, negative ones included, give a text that contains the
    // number, so 9 becomes "Unknown (9)".
    const std::pair<int, const char*> cases[] = { { 0, "Invalid" },  { 1, "Audio" },     { 2, "Video" },
                                                  { 3, "Live" },     { 4, "Picture" },   { 5, "Generator" },
                                                  { 6, "Sequence" }, { 9, "Unknown (9)" }, { -1, "Unknown (-1)" } };
    for (const auto& [type, name] : cases)
        EXPECT_EQ (SampleTrack::getMediaTypeName (type), name);
}

//==============================================================================
struct ClearedIdCase
{
    const char* column;
    // Only changes the object; the loop calls save afterwards and checks its result.
    std::function<void (SampleTrack&)> clear;
};

TEST_F (SampleTrackTest, ClearedIdsAreWrittenAsNull)
{
    // The columns to be cleared start with values other than zero, so that each setter has a real
    // change to write. The genre starts at 0 and gets its value below, once there is a genre to
    // refer to.
    const auto id = addTrack ("/media/a.wav", { { "typeId", 2 },     { "styleId", 0 },       { "keyId", 3 },
                                                { "sampleGenreId", 0 }, { "sampleSourceId", 6 }, { "mediaTypeId", 2 } });
    db().insertOrFail ("sampleGenre", { { "id", 5 }, { "name", "Techno" } });
    // The genre row is inserted first, so the id 5 written here refers to an existing row.
    ASSERT_TRUE (db().update ("sampleTracks", { { "sampleGenreId", 5 } }, { { "id", id64 (id) } }));

    // The key is cleared with -1 and the others with 0, yet both must reach the database as NULL.
    // Reading gives 0 in either case, so the -1 does not come back.
    const ClearedIdCase cases[] = {
        { "mediaTypeId", [] (SampleTrack& t) { t.setMediaTypeId (0, false); } },
        { "sampleGenreId", [] (SampleTrack& t) { t.setSampleGenreId (0, false); } },
        { "sampleSourceId", [] (SampleTrack& t) { t.setSampleSourceId (0, false); } },
        { "typeId", [] (SampleTrack& t) { t.setTypeId (0, false); } },
        { "keyId", [] (SampleTrack& t) { t.setKeyId (-1, false); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.column);
        // The row is loaded again for each column, so every later save also carries the columns
        // cleared before it. By the time the key is cleared, four others have already been read
        // back as zero and must stay acceptable to save.
        auto track = trackRow (id);
        c.clear (*track);
        ASSERT_TRUE (track->save());
        // SQLite gives 1 for a true IS NULL. Asking for this directly tells a stored NULL from a
        // stored 0, which the getters below cannot do because both read as 0.
        EXPECT_EQ (queryValue ("SELECT " + juce::String (c.column) + " IS NULL FROM sampleTracks WHERE id=" + juce::String (id)), "1");
    }
    const auto track = trackRow (id);
    EXPECT_EQ (track->getMediaTypeId(), 0);
    EXPECT_EQ (track->getSampleGenreId(), 0);
    EXPECT_EQ (track->getSampleSourceId(), 0);
    EXPECT_EQ (track->getTypeId(), 0);
    EXPECT_EQ (track->getKeyId(), 0);
    // A read-back zero saves again.
    EXPECT_TRUE (trackRow (id)->save());
}

TEST_F (SampleTrackTest, EveryColumnSurvivesASaveAndARead)
{
    const auto id = addTrack ("/media/a.wav");
    {
        // The object lives only in this block and the timers are not advanced, so the pending save
        // has to be written when the track is destroyed. Without that, the reads below would find
        // the values of the freshly added row.
        auto track = trackRow (id);
        track->setName ("Kick", true);
        track->setFilePath ("/media/kick.wav", true);
        track->setDuration (2.5, true);
        track->setBpm (128.0, true);
        track->setTypeId (3, true);
        track->setBeats (4, true);
        track->setStyleId (0, true);
        track->setInstrumentId (15, true);
        track->setKeyId (10, true);
        track->setStart (0.1, true);
        track->setEnd (0.9, true);
        track->setAttack (0.05, true);
        track->setDecay (0.4, true);
        track->setSustain (0.7, true);
        track->setRelease (0.25, true);
        track->setSampleSourceId (4, true);
        track->setMediaTypeId (SampleTrack::pictureMedia, true);
        track->setResetFile ("/media/reset.json", true);
        track->setArtworkId ("123", true);
        track->setIsSilent (true, true);
        track->setPartialStart (0.125, true);
        track->setPartialLength (0.5, true);
        track->setIsUser (true, true);
    }
    const auto track = trackRow (id);
    EXPECT_EQ (track->getName(), "Kick");
    EXPECT_EQ (track->getFile(), "/media/kick.wav");
    EXPECT_EQ (track->getDuration(), 2.5);
    EXPECT_EQ (track->getBpm(), 128.0);
    EXPECT_EQ (track->getTypeId(), 3);
    EXPECT_EQ (track->getBeats(), 4);
    EXPECT_EQ (track->getStyleId(), 0);
    EXPECT_EQ (track->getInstrumentId(), 15);
    EXPECT_EQ (track->getKeyId(), 10);
    // Exact comparison is right here: SQLite keeps a real as a 64-bit double, so 0.1 comes back
    // with the same bits.
    EXPECT_EQ (track->getStart(), 0.1);
    EXPECT_EQ (track->getEnd(), 0.9);
    EXPECT_EQ (track->getAttack(), 0.05);
    EXPECT_EQ (track->getDecay(), 0.4);
    EXPECT_EQ (track->getSustain(), 0.7);
    EXPECT_EQ (track->getRelease(), 0.25);
    EXPECT_EQ (track->getSampleSourceId(), 4);
    EXPECT_EQ (track->getMediaTypeId(), SampleTrack::pictureMedia);
    EXPECT_EQ (track->getResetFile(), "/media/reset.json");
    EXPECT_EQ (track->getArtworkId(), "123");
    EXPECT_TRUE (track->isSilent());
    EXPECT_EQ (track->getPartialStart(), 0.125);
    EXPECT_EQ (track->getPartialLength(), 0.5);
    EXPECT_TRUE (track->isUser());
    EXPECT_EQ (track->getInstrumentName(), "Kick");
    EXPECT_EQ (track->getKeyName(), "A");
}

TEST_F (SampleTrackTest, TheAudioEditionKeepsTheVideoDefaultsAndWritesNoVideoValue)
{
    // The audio edition's table has no video columns, so these values can only come from the
    // object's own defaults.
    const auto id = addTrack ("/media/a.wav");
    auto track = trackRow (id);
    EXPECT_EQ (track->getVideoKeyParam2(), 0.31f);
    EXPECT_EQ (track->getVideoKeyParam1(), 0.1f);
    EXPECT_EQ (track->getVideoHue(), 0.5f);
    EXPECT_EQ (track->getVideoCategoryId(), 0);
    track->setVideoHue (0.9f, false);
    // The changed hue has no column to go to, and the save must still succeed instead of naming a
    // column that the table lacks.
    EXPECT_TRUE (track->save());
    EXPECT_TRUE (query ("SELECT name FROM pragma_table_info('sampleTracks') WHERE name LIKE 'video%'").isEmpty());
}

TEST_F (SampleTrackTest, TheVideoEditionReadsAndWritesTheVideoValues)
{
    // Has to come before addTrack, so that the row is created in the table that has the video
    // columns.
    recreate (videoEdition());
    const auto id = addTrack ("/media/clip.webm", { { "mediaTypeId", SampleTrack::videoMedia } });
    {
        auto track = trackRow (id);
        EXPECT_EQ (track->getVideoKeyParam2(), 0.31f);
        // Setting the value a track already has returns false. This also shows that the default
        // 0.31f compares equal to itself after being read from the row.
        EXPECT_FALSE (track->setVideoKeyParam2 (0.31f, true));
        track->setVideoKeyParam1 (0.2f, true);
        track->setVideoWidth (640, true);
        track->setVideoHeight (360, true);
        track->setVideoContrast (0.6f, true);
        track->setVideoKeyEnabled (true, true);
        track->setVideoKeyColor (0x00ff00, true);
        track->setVideoCategoryId (22, true);
        track->setVideoScale (0.75f, true);
        track->setVideoHue (0.1f, true);
    }
    const auto track = trackRow (id);
    // A float widened to a double for storage and narrowed again gives the same float, so these
    // values can be compared exactly too.
    EXPECT_EQ (track->getVideoKeyParam1(), 0.2f);
    EXPECT_EQ (track->getVideoWidth(), 640);
    EXPECT_EQ (track->getVideoHeight(), 360);
    EXPECT_EQ (track->getVideoContrast(), 0.6f);
    EXPECT_TRUE (track->getVideoKeyEnabled());
    EXPECT_EQ (track->getVideoKeyColor(), 0x00ff00);
    EXPECT_EQ (track->getVideoCategoryId(), 22);
    EXPECT_EQ (track->getVideoScale(), 0.75f);
    EXPECT_EQ (track->getVideoHue(), 0.1f);
    EXPECT_EQ (track->getVideoCategoryName(), "Abstract");
    EXPECT_EQ (query ("SELECT \"table\" FROM pragma_foreign_key_list('sampleTracks') WHERE \"from\"='videoCategoryId'")
                   .joinIntoString (","),
               "sampleVideoCategory");
}

//==============================================================================
TEST_F (SampleTrackTest, DescriptionKeysComeInTheDescriptionsOrderWithItsOwnSpelling)
{
    const auto id = addTrack ("%DEFAULTSAMPLEPACKSPATH%/Pack/bass line.wav",
                              { { "name", "Bass line" }, { "typeId", 1 }, { "keyId", 10 }, { "release", 0.25 }, { "isUser", 1 } });
    const auto description = trackRow (id)->toDescription();
    // Both the order and the spelling are fixed, including "releas", which is the key under which
    // the release value is read below. Correcting the spelling or moving a key changes the
    // description for whoever reads it.
    EXPECT_EQ (keysOf (description).joinIntoString (","),
               "name,displayName,duration,bpm,type,beats,style,instrumentId,key,start,end,attack,decay,sustain,releas,"
               "mediaTypeId,artworkId,partialStart,partialLength,user");
    // "name" is the file name taken from the path, while the row's own name goes into
    // "displayName". Ids for type, style and key come out as words, so typeId 1 is "loop".
    EXPECT_EQ (description["name"].toString(), "bass line.wav");
    EXPECT_EQ (description["displayName"].toString(), "Bass line");
    EXPECT_EQ (description["type"].toString(), "loop");
    EXPECT_EQ (description["style"].toString(), "None");
    EXPECT_EQ (description["key"].toString(), "A");
    EXPECT_EQ (static_cast<double> (description["releas"]), 0.25);
    EXPECT_TRUE (static_cast<bool> (description["user"]));
}

TEST_F (SampleTrackTest, TheVideoEditionDescribesTheVideoValuesBeforeUser)
{
    recreate (videoEdition());
    const auto id = addTrack ("/media/clip.webm");
    const auto keys = keysOf (trackRow (id)->toDescription());
    // Keeps only what follows "partialLength,", so the shared keys before it are left to the audio
    // case. If that key were missing, the result would be empty and the comparison would fail.
    EXPECT_EQ (keys.joinIntoString (",").fromFirstOccurrenceOf ("partialLength,", false, false),
               "videoWidth,videoHeight,videoContrast,videoBrightness,videoSaturation,videoKeyEnabled,videoKeyColor,"
               "videoKeyParam1,videoKeyParam2,videoCategoryId,videoScale,videoXPosition,videoYPosition,videoHue,user");
}

//==============================================================================
TEST (SampleTrackArtwork, NameHashWrapsAt64BitsAndKeepsTheSign)
{
    EXPECT_EQ (SampleTrack::artworkHash ({}), 0);
    // 'a' is 97 and 'b' is 98: 0 × 101 + 97 = 97, then 97 × 101 + 98 = 9895.
    EXPECT_EQ (SampleTrack::artworkHash ("ab"), 97 * 101 + 98);
    // h × 101 + code point over "/home/user/Pictures/cover.png" overflows 64 bits.
    EXPECT_EQ (SampleTrack::artworkHash ("/home/user/Pictures/cover.png"), INT64_C (-2112315578284485255));
    // Code points, not UTF-8 bytes.
    EXPECT_EQ (SampleTrack::artworkHash (juce::String::fromUTF8 ("\xc3\xa9")), 0xe9);
}

TEST_F (SampleTrackTest, ArtworksGetFreeNamesAndThumbnailsTwoHundredWide)
{
    const auto image = makeImage ("cover.png", 400, 300);
    // The name comes from the full path and not from the picture's content, so the same file asks
    // for the same name again. The second artwork therefore takes the suffix " (2)" and leaves the
    // first one's files in place.
    const auto hash = juce::String (static_cast<juce::int64> (SampleTrack::artworkHash (image.getFullPathName())));

    const auto first = SampleTrack::createArtwork (image);
    const auto second = SampleTrack::createArtwork (image);
    EXPECT_EQ (first, hash);
    EXPECT_EQ (second, hash + " (2)");
    for (const auto& name : { first, second })
    {
        const auto thumbnail = juce::ImageFileFormat::loadFrom (artworks().getChildFile (name + "_thumb.png"));
        EXPECT_EQ (thumbnail.getWidth(), 200);
        EXPECT_EQ (thumbnail.getHeight(), 150);
        EXPECT_EQ (juce::ImageFileFormat::loadFrom (artworks().getChildFile (name + ".png")).getWidth(), 400);
    }

    const auto portrait = SampleTrack::createArtwork (makeImage ("portrait.png", 300, 400));
    // The width is fixed at 200 and the height follows the proportions, rounded to the nearest
    // pixel: 400 × 200 / 300 = 266.67, which gives 267.
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (artworks().getChildFile (portrait + "_thumb.png")).getHeight(), 267);
}

// A name coming back does not prove that an artwork exists; callers must be ready for a name
// without a picture or a thumbnail.
TEST_F (SampleTrackTest, AnUnreadableImageGivesANameButNoFiles)
{
    const auto notAnImage = temp.file ("notes.png");
    notAnImage.replaceWithText ("not a picture");
    const auto name = SampleTrack::createArtwork (notAnImage);
    EXPECT_TRUE (name.isNotEmpty());
    EXPECT_FALSE (artworks().getChildFile (name + ".png").exists());
    EXPECT_FALSE (artworks().getChildFile (name + "_thumb.png").exists());
}

TEST_F (SampleTrackTest, ADamagedPngGivesANameButNoFilesAndADamagedArtworkShowsNothing)
{
    using namespace damaged_pictures;
    juce::MemoryBlock good;
    ASSERT_TRUE (makeImage ("good.png", 40, 20).loadFileAsData (good));
    // The damaged versions are derived from a real PNG, so they get further into the decoder than
    // the plain text of the case above.
    const auto goodBytes = bytesOf (good.getData(), good.getSize());
    const std::vector<std::pair<const char*, Bytes>> damaged { { "cut", cutInImageData (goodBytes) },
                                                                { "damaged", withDamagedImageData (goodBytes) } };
    for (const auto& [name, bytes] : damaged)
    {
        const auto file = temp.file (juce::String (name) + ".png");
        ASSERT_TRUE (writeTo (file, bytes));
        // A picture that fails to decode must leave neither file behind, not even a copy of the
        // original bytes.
        const auto artwork = SampleTrack::createArtwork (file);
        EXPECT_TRUE (artwork.isNotEmpty()) << name;
        EXPECT_FALSE (artworks().getChildFile (artwork + ".png").exists()) << name;
        EXPECT_FALSE (artworks().getChildFile (artwork + "_thumb.png").exists()) << name;
    }

    auto track = trackRow (addTrack ("/media/a.wav"));
    track->setArtworkFromImage (temp.file ("good.png"), false);
    ASSERT_TRUE (juce::File (track->getArtworkFile (false)).existsAsFile());
    // The artwork is created from a good picture first and spoiled on disk afterwards. The track
    // thus names a file that exists but does not decode, and getArtwork must answer with an
    // invalid image, not a partly filled one.
    ASSERT_TRUE (writeTo (juce::File (track->getArtworkFile (false)), withDamagedImageData (goodBytes)));
    EXPECT_FALSE (track->getArtwork (false).isValid());
}

TEST_F (SampleTrackTest, AnArtworkFromAnImageReplacesTheOldOne)
{
    const auto id = addTrack ("/media/a.wav");
    auto track = trackRow (id);
    track->setArtworkFromImage (makeImage ("one.png", 40, 20), false);
    // The path is remembered before the change, since afterwards getArtworkFile gives the new
    // picture's path.
    const auto oldPicture = track->getArtworkFile (false);
    ASSERT_TRUE (juce::File (oldPicture).existsAsFile());
    EXPECT_TRUE (track->getArtwork (true).isValid());

    track->setArtworkFromImage (makeImage ("two.png", 40, 20), true);
    EXPECT_FALSE (juce::File (oldPicture).exists());
    EXPECT_TRUE (juce::File (track->getArtworkFile (true)).existsAsFile());
    EXPECT_TRUE (track->hasPendingSave());

    // No file exists at this path. The track must still have a picture on disk afterwards, so the
    // old one may not be deleted before a new one is known to work.
    track->setArtworkFromImage (temp.file ("missing.png"), true);
    EXPECT_TRUE (juce::File (track->getArtworkFile (false)).existsAsFile());
}

//==============================================================================
enum class Layout
{
    onlyFileInItsFolder,
    folderAlsoHoldsAHiddenFile,
    outsideSamples,
    linkInsideSamplesToAFileOutside,
    folderLinkInsideSamplesToAFolderOutside,
    parentReferenceLeadingOutside,
    liveInput,
};

// One removal and what must be left on the disk after it. The row itself goes in every case.
struct RemovalCase
{
    const char* what;
    Layout layout;
    bool deleteTrackFiles;
    // Concerns the real file, even when the stored path reaches it through a link.
    bool mediaGone;
    // Concerns the pack folder inside the samples folder, or the link that takes its place.
    bool folderGone;
};

TEST_F (SampleTrackTest, RemovalDeletesOnlyTheProgramsFilesInsideSamples)
{
    // Files go only if removal is asked to delete them and the real location is inside the samples
    // folder; a folder goes only when it is left empty. A hidden file counts as content and keeps
    // the folder. In the "outside Samples" case the empty pack folder also stays, because the
    // track's file was not in it.
    const RemovalCase cases[] = {
        { "only file", Layout::onlyFileInItsFolder, true, true, true },
        { "files kept on request", Layout::onlyFileInItsFolder, false, false, false },
        { "hidden file keeps the folder", Layout::folderAlsoHoldsAHiddenFile, true, true, false },
        { "outside Samples", Layout::outsideSamples, true, false, false },
        { "link to a file outside", Layout::linkInsideSamplesToAFileOutside, true, false, false },
        { "folder link to outside", Layout::folderLinkInsideSamplesToAFolderOutside, true, false, false },
        { "\"..\" leading outside", Layout::parentReferenceLeadingOutside, true, false, false },
        { "live input", Layout::liveInput, true, false, false },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto tag = juce::String (++n);
        const auto packFolder = samplesFolder().getChildFile ("Pack " + tag);
        const auto outside = temp.folder.getChildFile ("Elsewhere " + tag);
        juce::File media; // the real file that must stay or go
        juce::String stored;
        // The folder link needs this name for itself: symlink fails if something already exists at
        // the path.
        if (c.layout != Layout::folderLinkInsideSamplesToAFolderOutside)
            packFolder.createDirectory();
        switch (c.layout)
        {
            case Layout::onlyFileInItsFolder:
                media = makeFile (packFolder.getChildFile ("loop.wav"));
                stored = media.getFullPathName();
                break;
            case Layout::folderAlsoHoldsAHiddenFile:
                media = makeFile (packFolder.getChildFile ("loop.wav"));
                makeFile (packFolder.getChildFile (".hidden"));
                stored = media.getFullPathName();
                break;
            case Layout::outsideSamples:
                media = makeFile (outside.getChildFile ("loop.wav"));
                stored = media.getFullPathName();
                break;
            case Layout::linkInsideSamplesToAFileOutside:
                media = makeFile (outside.getChildFile ("loop.wav"));
                packFolder.createDirectory();
                ASSERT_EQ (symlink (media.getFullPathName().toRawUTF8(), packFolder.getChildFile ("loop.wav").getFullPathName().toRawUTF8()), 0);
                // The stored text lies inside the samples folder while the file behind it does
                // not, so comparing path texts would give the wrong answer.
                stored = packFolder.getChildFile ("loop.wav").getFullPathName();
                break;
            case Layout::folderLinkInsideSamplesToAFolderOutside:
                media = makeFile (outside.getChildFile ("loop.wav"));
                // The pack folder was not created in this case, so the folder that is to hold the
                // link has to be made here.
                samplesFolder().createDirectory();
                ASSERT_EQ (symlink (outside.getFullPathName().toRawUTF8(), packFolder.getFullPathName().toRawUTF8()), 0);
                stored = packFolder.getFullPathName() + "/loop.wav";
                break;
            case Layout::parentReferenceLeadingOutside:
                media = makeFile (outside.getChildFile ("loop.wav"));
                packFolder.createDirectory();
                // Joined as text so that the ".." parts stay in the stored path. For case 7, two
                // steps up from "Pack 7" lead to the parent of the samples folder, so the path
                // begins inside it and ends outside.
                stored = packFolder.getFullPathName() + "/../../Elsewhere " + tag + "/loop.wav";
                break;
            case Layout::liveInput:
                // A real file with the device's name lies in the pack folder, which would reveal a
                // removal that treats the device text as a file path.
                media = makeFile (packFolder.getChildFile ("Line In " + tag));
                stored = "device://Line In " + tag;
                break;
        }

        const auto id = addTrack (stored, { { "name", tag } });
        ASSERT_GE (id, 0);
        EXPECT_TRUE (trackRow (id)->removeWith (c.deleteTrackFiles));
        EXPECT_EQ (db().getTrackItem (id), nullptr);
        EXPECT_EQ (! media.existsAsFile(), c.mediaGone);
        // exists follows links, so a link whose target has gone would look absent; isSymbolicLink
        // catches the link that is still there.
        EXPECT_EQ (! packFolder.exists() && ! packFolder.isSymbolicLink(), c.folderGone);
    }
    // Clearing empty folders upwards has to stop below the samples folder itself.
    EXPECT_TRUE (samplesFolder().isDirectory());
}

TEST_F (SampleTrackTest, RemovalDeletesTheArtworkAndAResetFileWithItsEmptyFolders)
{
    const auto packFolder = samplesFolder().getChildFile ("Imported");
    const auto reset = makeFile (packFolder.getChildFile ("reset.json"));
    // An "artworks" folder beside the pack folder is cleared along with it when empty. Its
    // counterpart under "Other" holds a picture, so it must survive the removal of the second
    // track.
    const auto packArtworks = samplesFolder().getChildFile ("artworks");
    packArtworks.createDirectory();
    const auto keptArtworks = samplesFolder().getChildFile ("Other").getChildFile ("artworks");
    const auto otherReset = makeFile (samplesFolder().getChildFile ("Other").getChildFile ("Pack").getChildFile ("reset.json"));
    makeFile (keptArtworks.getChildFile ("cover.png"));

    const auto first = addTrack ("/media/a.wav", { { "resetFile", reset.getFullPathName() } });
    auto track = trackRow (first);
    track->setArtworkFromImage (makeImage ("cover.png", 20, 20), false);
    // Both paths are taken while the track still exists, so that the files can be looked for after
    // the removal.
    const juce::File picture (track->getArtworkFile (false)), thumbnail (track->getArtworkFile (true));
    ASSERT_TRUE (picture.existsAsFile() && thumbnail.existsAsFile());
    EXPECT_TRUE (track->remove());
    EXPECT_FALSE (picture.exists());
    EXPECT_FALSE (thumbnail.exists());
    EXPECT_FALSE (reset.exists());
    EXPECT_FALSE (packFolder.exists());
    EXPECT_FALSE (packArtworks.exists());

    const auto second = addTrack ("/media/b.wav", { { "resetFile", otherReset.getFullPathName() } });
    EXPECT_TRUE (trackRow (second)->remove());
    EXPECT_FALSE (otherReset.exists());
    EXPECT_TRUE (keptArtworks.getChildFile ("cover.png").existsAsFile());
}

// Two rows may name the same reset file. Removing one must first check whether another row still
// needs it, so the file outlives the first removal and goes with the second.
TEST_F (SampleTrackTest, ASharedResetFileGoesWithTheLastTrackNamingIt)
{
    const auto reset = makeFile (samplesFolder().getChildFile ("Imported").getChildFile ("reset.json"));
    const auto first = addTrack ("/media/a.wav", { { "resetFile", reset.getFullPathName() } });
    const auto second = addTrack ("/media/b.wav", { { "resetFile", reset.getFullPathName() } });
    EXPECT_TRUE (trackRow (first)->remove());
    EXPECT_TRUE (reset.existsAsFile());
    EXPECT_TRUE (trackRow (second)->remove());
    EXPECT_FALSE (reset.exists());
}

// The limit to the samples folder holds for reset files too: the row goes, but a file elsewhere
// stays where it is.
TEST_F (SampleTrackTest, AResetFileOutsideSamplesStays)
{
    const auto reset = makeFile (temp.folder.getChildFile ("Downloads").getChildFile ("reset.json"));
    const auto id = addTrack ("/media/a.wav", { { "resetFile", reset.getFullPathName() } });
    EXPECT_TRUE (trackRow (id)->remove());
    EXPECT_TRUE (reset.existsAsFile());
}

//==============================================================================
/** Files of version 9 and 11: the tracks and pads tables in their old layouts (with the
    old pads' foreign key to the tracks), migrated by the tables' own statements. */
class TrackAndPadMigrationTest : public rows_testing::SampleRowsFixture
{
protected:
    juce::StringArray layoutOf (const char* table)
    {
        // One line per column with name, type, not-null flag and default. A missing default is
        // NULL, and joining NULL to text makes the whole line NULL, so ifnull puts "-" in its
        // place.
        return query ("SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || ifnull(dflt_value, '-') FROM pragma_table_info('"
                      + juce::String (table) + "')");
    }

    // A failed ASSERT only leaves this helper; the calling test carries on, so later failures may
    // stem from the first one reported here.
    void execute (const samples::SqlStatements& statements) { ASSERT_TRUE (db().executeAll (statements)); }
    void execute (const juce::String& sql) { ASSERT_TRUE (db().execute ({ sql, {} })); }

    void append (samples::SqlStatements& list, samples::SqlStatements more)
    {
        list.insert (list.end(), more.begin(), more.end());
    }

    // The layout from before the isUser column. The closing bracket is added last so that the
    // video columns can be put in before it.
    juce::String oldTracksLayout (bool video) const
    {
        juce::String sql ("CREATE TABLE sampleTracks (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL,"
                          "filePath text NOT NULL UNIQUE,dateAdded integer(4) not null default (strftime('%s','now')),"
                          "duration double,bpm double,typeId int DEFAULT(1),beats int,styleId int DEFAULT(0),"
                          "instrumentId int DEFAULT(0),keyId int DEFAULT(0),start double DEFAULT(0),\"end\" double DEFAULT(1.0),"
                          "attack double DEFAULT(0),decay double DEFAULT(0.5),sustain double DEFAULT(1.0),"
                          "\"release\" double DEFAULT(0),sampleGenreId int DEFAULT(0),sampleSourceId int DEFAULT(3),"
                          "resetFile text,artworkId text,mediaTypeId int DEFAULT(1),isSilent int DEFAULT(0),"
                          "partialStart double DEFAULT(0.0) NOT NULL,partialLength double DEFAULT(1.0) NOT NULL");
        if (video)
            sql << ",videoWidth int,videoHeight int,videoContrast float DEFAULT(0.5),videoBrightness float DEFAULT(0.5),"
                   "videoSaturation float DEFAULT(0.5),videoKeyEnabled int,videoKeyColor int,videoKeyParam1 float,"
                   "videoKeyParam2 float,videoCategoryId int DEFAULT(0),videoScale float DEFAULT(0.5),"
                   "videoXPosition float DEFAULT(0.5),videoYPosition float DEFAULT(0.5),videoHue float DEFAULT(0.5)";
        return sql + ")";
    }

    /** Replaces the two tables by their old layouts, with foreign keys off as the
        migration runs. */
    void installOldLayouts (int version)
    {
        // With foreign keys on, dropping the tracks would first delete their rows and act on the
        // pads that refer to them. The setting stays off until migrate turns it on again, so a
        // call to migrate has to follow.
        execute ("PRAGMA foreign_keys = OFF");
        execute ("DROP TABLE samplePads");
        execute ("DROP TABLE sampleTracks");
        // Below version 10 both tables are old, and the pads have a pack and a colour but no grid.
        // From 10 on the tracks already have their current layout, in line with their empty
        // afterMigration list for version 10, and only the pads are old, with a grid column but no
        // foreign keys.
        if (version < 10)
        {
            execute (oldTracksLayout (db().getEdition().video));
            execute ("CREATE TABLE samplePads (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,samplePackId integer,"
                     "sampleTrackId integer NOT NULL,columnNo integer,rowNo integer,gain double NOT NULL DEFAULT(1),"
                     "playModeId int NOT NULL,quantize double DEFAULT(-1),repeat double,reverse integer,"
                     "pan double DEFAULT(0.5),pitch double,colorId integer,timeStretch integer DEFAULT(1) NOT NULL,"
                     "tempoFollow integer DEFAULT(1) NOT NULL,speedFactor double DEFAULT(1) NOT NULL,"
                     "muteAudio integer DEFAULT(0) NOT NULL,audioSubstituteSampleTrackId integer DEFAULT(-1),"
                     "UNIQUE(samplePackId,columnNo,rowNo),"
                     "FOREIGN KEY (sampleTrackId) REFERENCES sampleTracks (id) ON DELETE CASCADE)");
        }
        else
        {
            execute (samples::SampleTrack::createStatements (db().getEdition()));
            execute ("CREATE TABLE samplePads (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,sampleTrackId integer NOT NULL,"
                     "sampleGridId integer,columnNo integer,rowNo integer,gain double NOT NULL DEFAULT(1),"
                     "playModeId int NOT NULL,quantize double DEFAULT(-1),repeat double,reverse integer,"
                     "pan double DEFAULT(0.5),pitch double,timeStretch integer DEFAULT(1) NOT NULL,"
                     "tempoFollow integer DEFAULT(1) NOT NULL,speedFactor double DEFAULT(1) NOT NULL,"
                     "muteAudio integer DEFAULT(0) NOT NULL,audioSubstituteSampleTrackId integer DEFAULT(-1),"
                     "mixerChannel integer,replaySequenceQuantize double DEFAULT(-1),UNIQUE(sampleGridId,columnNo,rowNo))");
        }
    }

    /** The before list, what the old-pack move does to pads, and the after list, in
        the order the schema runs them (pads before tracks). */
    void migrate (int version, int64_t grid)
    {
        const auto& edition = db().getEdition();
        samples::SqlStatements before, after;
        append (before, samples::SamplePad::beforeMigration (edition, version));
        append (before, samples::SampleTrack::beforeMigration (edition, version));
        append (after, samples::SamplePad::afterMigration (edition, version));
        append (after, samples::SampleTrack::afterMigration (edition, version));
        execute (before);
        if (version < 10)
            execute ("UPDATE samplePads SET sampleGridId=" + juce::String (grid));
        execute (after);
        // Turning enforcement on does not check rows that are already there, which is why the
        // tests run foreign_key_check themselves.
        execute ("PRAGMA foreign_keys = ON");
    }
};

TEST_F (TrackAndPadMigrationTest, VersionNineEndsWithTheCurrentTablesAndTheirForeignKeys)
{
    for (const bool video : { false, true })
    {
        SCOPED_TRACE (video ? "video edition" : "audio edition");
        recreate (video ? videoEdition() : edition());
        // The layouts of the fresh database are the reference, so they have to be read before the
        // old tables replace them. The grid is added now as well; only tracks and pads are
        // dropped, so it is still there for the migration.
        const auto currentTracks = layoutOf ("sampleTracks");
        const auto currentPads = layoutOf ("samplePads");
        const auto grid = addGrid();

        installOldLayouts (9);
        // Track 2 has typeId 3, the value that the migration must split into a type and the user
        // flag.
        execute ("INSERT INTO sampleTracks (id, name, filePath, typeId, partialStart) VALUES "
                 "(1, 'loop', '/m/loop.wav', 1, 0.25), (2, 'mine', '/m/mine.wav', 3, 0.0), (3, 'fx', '/m/fx.wav', 2, 0.5)");
        execute ("INSERT INTO samplePads (samplePackId, sampleTrackId, columnNo, rowNo, gain, playModeId, repeat, colorId, "
                 "audioSubstituteSampleTrackId) VALUES (7, 1, 0, 0, 0.5, 1, 0.3, 4, 3), (7, 2, 1, 0, 0.8, 2, 0.0, 9, -1)");
        // The first pad in the new table gets id 1. Its colour is still readable before the
        // migration and reads as 0 afterwards.
        EXPECT_EQ (samples::SamplePad (db().getPadItem (1)).getLegacyColorId(), 4);
        migrate (9, grid);

        EXPECT_EQ (layoutOf ("sampleTracks"), currentTracks);
        EXPECT_EQ (layoutOf ("samplePads"), currentPads);
        // Sorted by the referring columns playModeId, sampleGridId and sampleTrackId, which gives
        // the tables in this order.
        EXPECT_EQ (query ("SELECT \"table\" FROM pragma_foreign_key_list('samplePads') ORDER BY \"from\"").joinIntoString (","),
                   "samplePlayMode,sampleGrids,sampleTracks");
        EXPECT_TRUE (query ("PRAGMA foreign_key_check").isEmpty());
        // A rebuild may not leave its renamed tables behind. The underscore in LIKE matches any
        // single character, so this looks for slightly more than names ending in "_old".
        EXPECT_TRUE (query ("SELECT name FROM sqlite_master WHERE name LIKE '%_old'").isEmpty());

        // Type 3 turns into type 1 with isUser set, as row 2 shows, while types 1 and 2 keep their
        // number and are not marked as user tracks. The partial start passes through unchanged.
        EXPECT_EQ (query ("SELECT id, typeId, isUser, partialStart FROM sampleTracks ORDER BY id").joinIntoString (";"),
                   "1|1|0|0.25;2|1|1|0.0;3|2|0|0.5");
        EXPECT_EQ (query ("SELECT sampleTrackId, sampleGridId, columnNo, gain, playModeId, repeat, audioSubstituteSampleTrackId "
                          "FROM samplePads ORDER BY columnNo")
                       .joinIntoString (";"),
                   "1|" + juce::String (grid) + "|0|0.5|1|0.3|3;2|" + juce::String (grid) + "|1|0.8|2|0.0|-1");

        // Finds the pad by its column, so the check does not depend on ids surviving the rebuild.
        const samples::SamplePad pad (db().getPadItem (juce::String (queryValue ("SELECT id FROM samplePads WHERE columnNo=0")).getLargeIntValue()));
        EXPECT_EQ (pad.getRepeat(), 0.3f);
        // The old layout has no start column, so the pad must read as -1 here.
        EXPECT_EQ (pad.getStart(), -1.0);
        EXPECT_EQ (pad.getLegacyColorId(), 0);
    }
}

TEST_F (TrackAndPadMigrationTest, VersionElevenRebuildsThePadsWithTheirForeignKeys)
{
    const auto currentPads = layoutOf ("samplePads");
    const auto grid = addGrid();
    installOldLayouts (11);
    execute ("INSERT INTO sampleTracks (id, name, filePath) VALUES (1, 'loop', '/m/loop.wav')");
    execute ("INSERT INTO samplePads (sampleTrackId, sampleGridId, columnNo, rowNo, playModeId, mixerChannel) VALUES (1, "
             + juce::String (grid) + ", 2, 3, 0, 5)");
    migrate (11, grid);

    EXPECT_EQ (layoutOf ("samplePads"), currentPads);
    EXPECT_EQ (query ("SELECT \"table\" FROM pragma_foreign_key_list('samplePads') ORDER BY \"from\"").joinIntoString (","),
               "samplePlayMode,sampleGrids,sampleTracks");
    // The column, row and mixer channel are carried over from the old row. chokeGroup is new in
    // the rebuilt table and must be 0 for existing pads.
    EXPECT_EQ (query ("SELECT columnNo, rowNo, mixerChannel, chokeGroup FROM samplePads").joinIntoString (";"), "2|3|5|0");
    EXPECT_TRUE (query ("PRAGMA foreign_key_check").isEmpty());
}

TEST (SamplePadSchema, OnlyFilesOfVersionOneGetTheTimeStretchColumn)
{
    const samples::Edition audio;
    // Collects only the SQL texts, so that contains can look for one complete statement; a
    // statement that merely includes the text would not match.
    auto texts = [&] (int version)
    {
        juce::StringArray sql;
        for (const auto& statement : samples::SamplePad::beforeMigration (audio, version))
            sql.add (statement.sql);
        return sql;
    };
    EXPECT_TRUE (texts (1).contains ("ALTER TABLE samplePads ADD timeStretch integer DEFAULT(1) NOT NULL"));
    EXPECT_FALSE (texts (0).contains ("ALTER TABLE samplePads ADD timeStretch integer DEFAULT(1) NOT NULL"));
    // Version 0 skips just this one statement; the rest of the two lists is equally long.
    EXPECT_EQ (texts (0).size() + 1, texts (1).size());
    EXPECT_TRUE (texts (15).isEmpty());
    // The rebuild that version 11 goes through is no longer due at 13, and the tracks need none
    // from 10 on, so files of those versions keep their tables.
    EXPECT_TRUE (samples::SamplePad::afterMigration (audio, 13).empty());
    EXPECT_TRUE (samples::SampleTrack::afterMigration (audio, 10).empty());
}
} // namespace sample_track_tests
