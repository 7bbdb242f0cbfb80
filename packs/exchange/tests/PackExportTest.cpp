/*
 * Tests the export of sample packs into a folder of JSON descriptions, sample files and artwork. A
 * test builds database rows on real files below a temporary "media" folder, sets options on the
 * shared context, exports into the sibling folder "export" and compares folder listings, parsed
 * JSON and file bytes. Conversion is either played by a recording converter, installed in the
 * global manager for one scope, or done for real and measured with ffmpeg and ffprobe. The round
 * trip tests close and copy the library, recreate it, import the exported folder and compare both
 * database files through SQL, so the copy has to come before the recreation.
 */
#include "database/rows/SamplePack.h"
#include "database/rows/SampleTrack.h"
#include "database/tests/SqliteTool.h"
#include "online/transcode/TranscodeManager.h"
#include "packs/exchange/PackDescriptionReading.h"
#include "packs/exchange/PackExport.h"
#include "packs/exchange/PackImport.h"
#include "packs/exchange/tests/GoldenPackRows.h"
#include "packs/exchange/tests/PackFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace pack_export_test
{
using namespace quelbrane_engine;
using pack_exchange_testing::bytesOf;
using pack_testing::listing;
using rows_testing::id64;

/** Stands in for the conversion manager's formats: records the jobs asked for and writes
    a marker text into the target, or fails. */
class RecordingConverter final : public transcode::Converter
{
public:
    // "fails" still hands out a job, which leaves a partial target and returns false. "noJob"
    // refuses earlier: canConvert says no and createJob returns null, so the exporter meets the
    // refusal whichever of the two it relies on.
    enum class Outcome
    {
        converts,
        fails,
        noJob
    };

    // The formats asked about are ignored, so a test controls the answer through the outcome
    // alone.
    bool canConvert (const juce::String&, const juce::String&) const override { return outcome != Outcome::noJob; }

    std::unique_ptr<transcode::ConversionJob> createJob (const juce::File& source, const juce::File& target, int32_t option,
                                                         const transcode::MetadataList& trackList) const override
    {
        // Counted before the outcome is looked at, so a request that ends in a null job counts as
        // well.
        ++jobsAsked;
        lastTarget = target;
        lastOption = option;
        lastTrackCount = trackList.size();
        if (outcome == Outcome::noJob)
            return nullptr;
        return std::make_unique<Job> (*this, source, target);
    }

    // Jobs read this through their reference when they run, so a change between creating and
    // running a job still takes effect.
    Outcome outcome = Outcome::converts;
    // The records are mutable because createJob is const in the converter interface and run
    // reaches them through a const reference.
    mutable std::atomic<int> jobsAsked { 0 };
    mutable juce::File lastTarget;
    // Starting at -1, here and in the track count, keeps "no job asked yet" apart from a recorded
    // value. The track count that the tests expect is 0, which a zero start would satisfy without
    // a job.
    mutable int32_t lastOption = -1;
    mutable int lastTrackCount = -1;
    mutable bool calledBack = false;

private:
    // Holds a plain reference to its converter, so the converter has to outlive the job. The tests
    // keep a shared_ptr to it across the export.
    class Job final : public transcode::ConversionJob
    {
    public:
        Job (const RecordingConverter& owner, juce::File from, juce::File to)
            : converter (owner), source (std::move (from)), target (std::move (to))
        {
        }

        bool run (ProgressCallback callback, void*) override
        {
            converter.calledBack = callback != nullptr;
            if (converter.outcome == Outcome::fails)
            {
                // Writes part of a target before failing, so that an exporter which forgets to
                // remove it leaves a file the failure test can find.
                target.replaceWithText ("half");
                return false;
            }
            // The text names the source, so a test can tell which file went in: "3/loop.wav" gives
            // "converted loop.wav".
            return target.replaceWithText ("converted " + source.getFileName());
        }

    private:
        const RecordingConverter& converter;
        juce::File source, target;
    };
};

// Installs a converter in the manager's single instance and takes it out at the end of the scope,
// also when an ASSERT leaves the test early. Without that, the recording converter would still be
// in place for the test that reads real FLAC and Ogg output. Scopes do not nest: the destructor
// sets null and does not bring back an earlier converter.
class ScopedConverter
{
public:
    explicit ScopedConverter (std::shared_ptr<transcode::Converter> converter)
    {
        transcode::Manager::getInstance().setConverter (std::move (converter));
    }
    ~ScopedConverter() { transcode::Manager::getInstance().setConverter (nullptr); }
};

// A missing or malformed file gives a void var, whose properties read as void and turn into empty
// text, so a name comparison fails on it.
juce::var readJson (const juce::File& file)
{
    return juce::JSON::parse (file);
}

// Gives an empty list for anything that is not an array. A JSON null and an empty array therefore
// look alike here, and a test that has to tell them apart must read the file's text.
juce::StringArray textsOf (const juce::var& array)
{
    juce::StringArray texts;
    if (const auto* elements = array.getArray())
        for (const auto& element : *elements)
            texts.add (element.toString());
    return texts;
}

class PackExportTest : public pack_exchange_testing::GoldenPackFixture
{
protected:
    void SetUp() override
    {
        // Names SampleRowsFixture directly, so a SetUp in a class between the two is not run. The
        // effects are rows of the library: a test that calls recreate() has to add them again
        // before it imports.
        SampleRowsFixture::SetUp();
        addEffects();
    }

    // Sources and export are siblings below the temporary folder, so the source files do not show
    // up in a listing of the export.
    juce::File media (const juce::String& relativePath) const { return temp.folder.getChildFile ("media").getChildFile (relativePath); }
    juce::File out() const { return temp.folder.getChildFile ("export"); }

    /** A track on a real file below "media": a WAV for ".wav" names, a few bytes otherwise. */
    int64_t track (const juce::String& relativePath, const juce::NamedValueSet& more = {})
    {
        // The subfolder in the path lets two tracks have one file name: "3/kick.wav" and
        // "4/kick.wav" are separate files that compete for the same exported name.
        const auto file = media (relativePath);
        if (file.hasFileExtension ("wav"))
            pack_testing::writeWav (file, 0.1);
        else
            makeFile (file);
        // The type follows the extension, 1 for a WAV and 2 otherwise, and is only a default. The
        // values in "more" are set afterwards and replace an entry of the same name, so a caller
        // can pass its own mediaTypeId.
        juce::NamedValueSet values { { "mediaTypeId", file.hasFileExtension ("wav") ? 1 : 2 } };
        for (const auto& v : more)
            values.set (v.name, v.value);
        return addTrack (file.getFullPathName(), values);
    }

    // Packs given the same productId are what exportProductFiles gathers into one folder. Left
    // out, the id is empty.
    int64_t pack (const juce::String& name, const juce::String& productId = {})
    {
        return db().insertOrFail ("samplePacks", { { "name", name }, { "productId", productId } });
    }

    // Takes columns before rows, the order of the exported file name: session (id, 8, 6) has 8
    // columns and 6 rows and becomes "8x6.json".
    int64_t session (int64_t packId, int columns, int rows)
    {
        return db().insertOrFail ("sampleSessions", { { "samplePackId", id64 (packId) }, { "rowCount", rows }, { "columnCount", columns } });
    }

    // Type 0, the default, is the main grid, the one type that the round trip of version 1
    // compares.
    int64_t grid (int64_t sessionId, int type = 0)
    {
        return db().insertOrFail ("sampleGrids", { { "sampleSessionId", id64 (sessionId) }, { "gridType", type } });
    }

    /** A pack of one 4 x 4 session whose main grid has one pad on the track; the grid. */
    int64_t packWithPad (const juce::String& name, int64_t trackId, int64_t& packId)
    {
        // The pack's id goes out through the reference and the grid's id is returned, so a caller
        // can export the pack and still put more pads on the grid. Column 0, row 0 is taken, which
        // is why callers continue at column 1.
        packId = pack (name);
        const auto g = grid (session (packId, 4, 4));
        addPad (trackId, g, 0, 0);
        return g;
    }

    /** Writes the artwork picture and thumbnail of a track where the library keeps them. */
    void writeArtwork (int64_t trackId, juce::Colour colour)
    {
        // The row is read afresh because the artwork paths come from it. A track without an
        // artwork id is skipped, so the helper can be called on each track of a library.
        const samples::SampleTrack t (db().getTrackItem (trackId));
        if (t.getArtworkId().isEmpty())
            return;
        for (const auto thumbnail : { false, true })
        {
            const juce::File file (t.getArtworkFile (thumbnail));
            file.getParentDirectory().createDirectory();
            const auto bytes = pictureBytes (colour);
            // A failing ASSERT leaves only this helper, not the test that called it. The test goes
            // on and carries the recorded failure.
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        }
    }

    // Reads files directly in the export folder, which covers pack files as well as session files.
    juce::var sessionFile (const juce::String& name) const { return readJson (out().getChildFile (name)); }

    // googletest builds a new fixture for each test, so options set here do not reach the next
    // test. Inside a loop they do persist, and each case has to set the options it depends on.
    ImportContext context;
};

//==============================================================================
TEST_F (PackExportTest, WithoutOptionsVersion2IsWrittenWithSamplesUnderTheirOwnNamesEachCopiedOnce)
{
    const auto kick = track ("drums/kick.wav", { { "artworkId", "7001" } });
    writeArtwork (kick, juce::Colours::red);
    const auto snare = track ("drums/snare.loop.wav");
    const auto packId = pack ("Night Drive");
    const auto small = grid (session (packId, 4, 4));
    addPad (kick, small, 0, 0);
    addPad (snare, small, 1, 0);
    // The same track on a pad of a second session.
    addPad (kick, grid (session (packId, 8, 6)), 3, 2);

    ASSERT_TRUE (exportPackFiles (out(), packId, context));

    // The kick sits on pads of two sessions and still has one copy and one description. A
    // description is named after the part before the first dot, so "snare.loop.wav" is described
    // by "snare.json". The expected names are in case-sensitive order, which puts "Night
    // Drive.json" before "artworks".
    EXPECT_EQ (listing (out()), juce::StringArray ({ "4x4.json", "8x6.json", "Night Drive.json", "artworks", "artworks/7001.png",
                                                     "artworks/7001_thumb.png", "samples", "samples/kick.json", "samples/kick.wav",
                                                     "samples/snare.json", "samples/snare.loop.wav" }));
    EXPECT_TRUE (bytesOf (out().getChildFile ("samples/kick.wav")) == bytesOf (media ("drums/kick.wav")));
    EXPECT_TRUE (bytesOf (out().getChildFile ("samples/snare.loop.wav")) == bytesOf (media ("drums/snare.loop.wav")));
    EXPECT_TRUE (bytesOf (out().getChildFile ("artworks/7001_thumb.png")) == bytesOf (juce::File (samples::SampleTrack (db().getTrackItem (kick)).getArtworkFile (true))));

    const auto packFile = sessionFile ("Night Drive.json");
    // The samples are listed in the order in which the pads first use them, and the kick on the
    // second session adds no further entry.
    EXPECT_EQ (textsOf (packFile["samples"]), juce::StringArray ({ "kick.wav", "snare.loop.wav" }));
    EXPECT_EQ (textsOf (packFile["sessions"]), juce::StringArray ({ "4x4.json", "8x6.json" }));
    // The description's own name is shorter than the sample's, so the full file name has to be
    // inside it for "snare.json" to lead to "snare.loop.wav".
    EXPECT_EQ (readJson (out().getChildFile ("samples/snare.json"))["name"].toString(), "snare.loop.wav");
    EXPECT_EQ (sessionFile ("8x6.json")["grids"][0]["pads"][0]["sampleName"].toString(), "kick.wav");
}

TEST_F (PackExportTest, NamesFollowTheCleanUpAndTheCodecAndOnlyAudioIsConverted)
{
    struct Case
    {
        const char* what;
        const char* file;
        const char* trackName;
        int mediaType;
        // With clean-up the exported name comes from the track's name, and without it from the
        // file's name.
        bool cleanup;
        const char* encoding;
        const char* exported;
        bool converted;
    };
    // "Kick / Hard" loses the slash and keeps the space on either side, so two spaces remain,
    // while "Take: 1" loses only the colon. Without clean-up the names "Clip" and "Loop" are
    // ignored in favour of "clip.mp4" and "loop.wav". A codec replaces the extension of audio
    // only: "Take: 1" with "ogg" becomes "Take 1.ogg", but the mp4 of type 2 keeps its name and
    // its bytes.
    const Case cases[] = {
        { "clean-up keeps both spaces", "1/kick01.wav", "Kick / Hard", 1, true, "", "Kick  Hard.wav", false },
        { "ogg leaves a video as it is", "2/clip.mp4", "Clip", 2, false, "ogg", "clip.mp4", false },
        { "flac converts an audio sample", "3/loop.wav", "Loop", 1, false, "flac", "loop.flac", true },
        { "ogg after clean-up", "4/my.take.wav", "Take: 1", 1, true, "ogg", "Take 1.ogg", true },
    };
    // The test holds on to the converter after giving it to the manager, because it reads the
    // records from it after each export.
    auto converter = std::make_shared<RecordingConverter>();
    const ScopedConverter scope (converter);
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case has a folder of its own. A file already in the folder counts as a taken name,
        // so in a shared one the second "4x4.json" would be given another name.
        const auto folder = out().getChildFile (juce::String (++n));
        const auto t = track (c.file, { { "name", c.trackName }, { "mediaTypeId", c.mediaType } });
        int64_t packId = -1;
        packWithPad ("Pack " + juce::String (n), t, packId);
        context.cleanupFileNames = c.cleanup;
        context.audioEncoding = c.encoding;
        // The converter counts across all cases, so a case is judged by the difference: 1 when
        // converted, 0 when copied.
        const auto jobsBefore = converter->jobsAsked.load();

        ASSERT_TRUE (exportPackFiles (folder, packId, context));

        const auto exported = folder.getChildFile ("samples").getChildFile (c.exported);
        ASSERT_TRUE (exported.existsAsFile());
        const auto description = readJson (exported.getSiblingFile (sampleStem (c.exported) + ".json"));
        // The converted name has to appear in the description and on the pad alike, or an import
        // would look for the source's extension.
        EXPECT_EQ (description["name"].toString(), c.exported);
        EXPECT_EQ (readJson (folder.getChildFile ("4x4.json"))["grids"][0]["pads"][0]["sampleName"].toString(), c.exported);
        EXPECT_EQ (converter->jobsAsked.load() - jobsBefore, c.converted ? 1 : 0);
        if (c.converted)
        {
            EXPECT_EQ (exported.loadFileAsString(), "converted " + media (c.file).getFileName());
            // The same option, 10, is expected for FLAC and for Ogg. The job gets neither track
            // metadata nor a progress callback.
            EXPECT_EQ (converter->lastOption, 10);
            EXPECT_EQ (converter->lastTrackCount, 0);
            EXPECT_FALSE (converter->calledBack);
            // The job writes beside the target under the target's extension, which picks the writer.
            EXPECT_EQ (converter->lastTarget.getFileExtension(), exported.getFileExtension());
            EXPECT_EQ (converter->lastTarget.getParentDirectory(), exported.getParentDirectory());
        }
        else
        {
            EXPECT_TRUE (bytesOf (exported) == bytesOf (media (c.file)));
        }
        // Nothing is left beside the sample.
        EXPECT_EQ (folder.getChildFile ("samples").getNumberOfChildFiles (juce::File::findFiles), 2);
    }
}

TEST_F (PackExportTest, SubstitutesGetANewNameAndCopyForEveryPadAndNeverShareADescription)
{
    const auto loop = track ("loop.wav");
    const auto clip = track ("clip.mp4");
    const auto take = track ("take.mp4");
    const auto takeAudio = track ("take.wav");
    const auto packId = pack ("Subs");
    // Both sessions hold the same three pads, so main samples show that they are reused and
    // substitutes show that they are not.
    for (const auto size : { 4, 8 })
    {
        const auto g = grid (session (packId, size, size));
        addPad (loop, g, 0, 0);
        // The substitute is the track another pad plays as its main sample.
        addPad (clip, g, 1, 0, { { "audioSubstituteSampleTrackId", id64 (loop) } });
        // A substitute whose stem is its own main sample's.
        addPad (take, g, 2, 0, { { "audioSubstituteSampleTrackId", id64 (takeAudio) } });
    }

    ASSERT_TRUE (exportPackFiles (out(), packId, context));

    // Across two sessions each main sample is exported once, while a substitute is copied for each
    // pad. "loop" belongs to the main sample, so the substitutes become "loop(2)" and "loop(3)".
    // "take.mp4" holds the stem "take", so "take.wav" turns into "take(2)" and "take(3)" although
    // its extension differs: both would otherwise be described by "take.json".
    EXPECT_EQ (listing (out().getChildFile ("samples")),
               juce::StringArray ({ "clip.json", "clip.mp4", "loop(2).json", "loop(2).wav", "loop(3).json", "loop(3).wav",
                                    "loop.json", "loop.wav", "take(2).json", "take(2).wav", "take(3).json", "take(3).wav",
                                    "take.json", "take.mp4" }));
    for (const auto& name : { "loop", "loop(2)", "loop(3)", "take(2)", "take(3)" })
    {
        SCOPED_TRACE (name);
        const auto description = readJson (out().getChildFile ("samples").getChildFile (juce::String (name) + ".json"));
        // With a shared description the later sample would overwrite the name of the earlier one,
        // so each file must name its own WAV.
        EXPECT_EQ (description["name"].toString(), juce::String (name) + ".wav");
    }
    EXPECT_EQ (readJson (out().getChildFile ("samples/take.json"))["name"].toString(), "take.mp4");
    EXPECT_TRUE (bytesOf (out().getChildFile ("samples/loop(3).wav")) == bytesOf (media ("loop.wav")));

    // The second session is the telling one, as its pads have to refer to the third copies and not
    // to those made for the first session. Index 1 is the clip's pad and index 2 the take's.
    const auto second = sessionFile ("8x8.json")["grids"][0]["pads"];
    EXPECT_EQ (second[1]["sampleAudioSubstituteName"].toString(), "loop(3).wav");
    EXPECT_EQ (second[2]["sampleAudioSubstituteName"].toString(), "take(3).wav");
    // A pad's substitute is listed before its main sample, yet the main sample has the first claim
    // on the name: "take(2).wav" stands ahead of "take.mp4", which kept the plain stem. The second
    // session adds only its two new substitutes.
    EXPECT_EQ (textsOf (sessionFile ("Subs.json")["samples"]),
               juce::StringArray ({ "loop.wav", "loop(2).wav", "clip.mp4", "take(2).wav", "take.mp4", "loop(3).wav", "take(3).wav" }));
}

TEST_F (PackExportTest, SamplesWhoseNamesShareAStemKeepADescriptionEachAndImportBack)
{
    const auto ab = track ("1/a.b.wav");
    const auto ac = track ("2/a.c.wav");
    // Two files of one name from two folders.
    const auto kickOne = track ("3/kick.wav");
    const auto kickTwo = track ("4/kick.wav");
    const auto packId = pack ("Stems");
    const auto g = grid (session (packId, 4, 4));
    addPad (ab, g, 0, 0);
    addPad (ac, g, 1, 0);
    addPad (kickOne, g, 2, 0);
    addPad (kickTwo, g, 3, 0);
    // The second pad on this track must reuse the name given to the first, "a(2).c.wav", and not
    // claim a third one.
    addPad (ac, g, 0, 1);

    ASSERT_TRUE (exportPackFiles (out(), packId, context));

    const auto samplesOut = out().getChildFile ("samples");
    // "a.b.wav" and "a.c.wav" differ as files but would both be described by "a.json". The number
    // goes behind the stem, before the first dot, so the second becomes "a(2).c.wav" with
    // "a(2).json". The two kicks clash on the whole name and are kept apart in the same way.
    EXPECT_EQ (listing (samplesOut), juce::StringArray ({ "a(2).c.wav", "a(2).json", "a.b.wav", "a.json", "kick(2).json",
                                                          "kick(2).wav", "kick.json", "kick.wav" }));
    EXPECT_EQ (readJson (samplesOut.getChildFile ("a.json"))["name"].toString(), "a.b.wav");
    EXPECT_EQ (readJson (samplesOut.getChildFile ("a(2).json"))["name"].toString(), "a(2).c.wav");
    EXPECT_TRUE (bytesOf (samplesOut.getChildFile ("kick(2).wav")) == bytesOf (media ("4/kick.wav")));
    juce::StringArray padSamples;
    const auto sessionObject = sessionFile ("4x4.json");
    const auto pads = sessionObject["grids"][0]["pads"];
    ASSERT_TRUE (pads.isArray());
    for (const auto& pad : *pads.getArray())
        padSamples.add (pad["col"].toString() + "," + pad["line"].toString() + " " + pad["sampleName"].toString());
    // Sorting makes the check independent of the order in which the pads are written.
    padSamples.sort (false);
    EXPECT_EQ (padSamples, juce::StringArray ({ "0,0 a.b.wav", "0,1 a(2).c.wav", "1,0 a(2).c.wav", "2,0 kick.wav", "3,0 kick(2).wav" }));

    // Every pad finds its own sample when the folder comes back.
    recreate (edition());
    addEffects();
    ImportContext importing;
    const auto imported = importPackDescription (importing, parseDescriptionFile (out().getChildFile ("Stems.json")), out().getChildFile ("Stems.json"));
    // A result below 0 counts as a failed import.
    ASSERT_GE (imported, 0);
    // The imported tracks are expected to point at the files inside the export folder, not at the
    // original ones below "media".
    const auto path = [&samplesOut] (const char* name) { return samplesOut.getChildFile (name).getFullPathName(); };
    juce::StringArray expected;
    expected.add ("0,0 " + path ("a.b.wav"));
    expected.add ("1,0 " + path ("a(2).c.wav"));
    expected.add ("2,0 " + path ("kick.wav"));
    expected.add ("3,0 " + path ("kick(2).wav"));
    // This pad comes last because the query sorts by row and then by column. The sorted texts
    // further up have it second.
    expected.add ("0,1 " + path ("a(2).c.wav"));
    EXPECT_EQ (query ("SELECT p.columnNo || ',' || p.rowNo || ' ' || t.filePath FROM samplePads p JOIN sampleTracks t ON "
                      "t.id = p.sampleTrackId ORDER BY p.rowNo, p.columnNo"),
               expected);
}

TEST_F (PackExportTest, APackWithoutSessionsWritesANullSessionListInVersion2AndNothingInVersion1)
{
    const auto packId = pack ("Empty");
    ASSERT_TRUE (exportPackFiles (out().getChildFile ("2"), packId, context));
    // Version 2 has a pack file even when there is nothing to list in it. Version 1 puts out
    // session files only, so without sessions just the two empty folders remain.
    EXPECT_EQ (listing (out().getChildFile ("2")), juce::StringArray ({ "Empty.json", "artworks", "samples" }));
    // Looks at the raw text because a parsed null would pass for an empty list in textsOf.
    const auto text = out().getChildFile ("2/Empty.json").loadFileAsString();
    EXPECT_TRUE (text.contains ("\"sessions\": null")) << text;
    EXPECT_TRUE (text.contains ("\"samples\": null")) << text;

    context.packVersion = 1;
    ASSERT_TRUE (exportPackFiles (out().getChildFile ("1"), packId, context));
    EXPECT_EQ (listing (out().getChildFile ("1")), juce::StringArray ({ "artworks", "samples" }));
}

TEST_F (PackExportTest, APackIdWithoutRowOrAnUnknownVersionWritesNothing)
{
    const auto t = track ("kick.wav");
    int64_t packId = -1;
    packWithPad ("Kept", t, packId);
    // The library holds a single pack, so an id 100 higher has no row. The folder must not even be
    // created, which means the checks have to come before the first write.
    EXPECT_FALSE (exportPackFiles (out(), packId + 100, context));
    EXPECT_FALSE (out().exists());
    // The values lie on both sides of the supported versions 1 and 2.
    for (const auto version : { 0, 3, -1 })
    {
        context.packVersion = version;
        EXPECT_FALSE (exportPackFiles (out(), packId, context)) << version;
        EXPECT_FALSE (out().exists()) << version;
    }
    // A missing entry of a list stops the writer after the packs before it.
    context.packVersion = 2;
    // The packs written before the null entry stay on disk: a false result does not mean an
    // untouched folder.
    EXPECT_FALSE (writePackFiles (out(), { db().getPackItem (packId), nullptr }, context));
    EXPECT_TRUE (out().getChildFile ("Kept.json").existsAsFile());
    // An empty list is a success, as there was nothing that could fail.
    EXPECT_TRUE (writePackFiles (out().getChildFile ("none"), {}, context));
}

TEST_F (PackExportTest, ThePacksOfAProductShareTheSampleFoldersAndKeepTheirSessionFiles)
{
    const auto shared = track ("shared.wav", { { "artworkId", "7001" } });
    writeArtwork (shared, juce::Colours::green);
    const auto own = track ("own.wav");
    const auto first = pack ("Pack A", "com.example.trio");
    const auto second = pack ("Pack B", "com.example.trio");
    // A pack of another product in the same library. Its name must not turn up in either listing.
    pack ("Other", "com.example.other");
    const auto third = pack ("Pack C", "com.example.trio");
    // All three packs get a session of the same size, so three files want to be "4x4.json" in one
    // folder.
    for (const auto packId : { first, second, third })
        addPad (shared, grid (session (packId, 4, 4)), 0, 0);
    addPad (own, grid (session (second, 8, 6)), 1, 0);

    // The shared track is used by three packs but has one sample, one description and one pair of
    // pictures. This part is the same in both versions.
    const auto samplesAndArtworks = juce::StringArray ({ "artworks", "artworks/7001.png", "artworks/7001_thumb.png", "samples",
                                                         "samples/own.json", "samples/own.wav", "samples/shared.json",
                                                         "samples/shared.wav" });
    for (const auto version : { 2, 1 })
    {
        SCOPED_TRACE (version);
        context.packVersion = version;
        const auto folder = out().getChildFile (juce::String (version));
        ASSERT_TRUE (exportProductFiles (folder, "com.example.trio", context));
        // In version 2 the first pack keeps "4x4.json", later ones get their pack name in front,
        // and "8x6.json" stays plain because only one session has that size. Version 1 has no pack
        // file to say which pack a session belongs to, and there the pack name is in front even
        // without a clash.
        auto expected = version == 2 ? juce::StringArray ({ "4x4.json", "8x6.json", "Pack A.json", "Pack B 4x4.json", "Pack B.json",
                                                            "Pack C 4x4.json", "Pack C.json" })
                                     : juce::StringArray ({ "Pack A 4x4.json", "Pack B 4x4.json", "Pack B 8x6.json", "Pack C 4x4.json" });
        expected.addArray (samplesAndArtworks);
        // The two lists are merged, so they need sorting again to match the order of the listing.
        expected.sort (false);
        EXPECT_EQ (listing (folder), expected);
    }
    EXPECT_EQ (textsOf (readJson (out().getChildFile ("2/Pack A.json"))["sessions"]), juce::StringArray ({ "4x4.json" }));
    // The pack file has to list the session under the name it was really given. With a plain
    // "4x4.json" here, Pack B would lead to Pack A's pads.
    EXPECT_EQ (textsOf (readJson (out().getChildFile ("2/Pack B.json"))["sessions"]), juce::StringArray ({ "Pack B 4x4.json", "8x6.json" }));
    EXPECT_EQ (textsOf (readJson (out().getChildFile ("2/Pack C.json"))["sessions"]), juce::StringArray ({ "Pack C 4x4.json" }));
    EXPECT_EQ (textsOf (readJson (out().getChildFile ("2/Pack C.json"))["samples"]), juce::StringArray ({ "shared.wav" }));

    // Each pack file leads to sessions of its own with its own pads.
    juce::StringArray sessions;
    // Follows each pack file to its sessions and notes size and first pad, for instance "Pack
    // B.json 8x6 own.wav". A session file overwritten by another pack would show up as a wrong or
    // repeated entry.
    for (const auto* name : { "Pack A.json", "Pack B.json", "Pack C.json" })
        for (const auto& sessionName : textsOf (readJson (out().getChildFile ("2").getChildFile (name))["sessions"]))
        {
            const auto object = readJson (out().getChildFile ("2").getChildFile (sessionName));
            sessions.add (juce::String (name) + " " + object["column_number"].toString() + "x" + object["row_number"].toString() + " "
                          + object["grids"][0]["pads"][0]["sampleName"].toString());
        }
    EXPECT_EQ (sessions, juce::StringArray ({ "Pack A.json 4x4 shared.wav", "Pack B.json 4x4 shared.wav", "Pack B.json 8x6 own.wav",
                                              "Pack C.json 4x4 shared.wav" }));
}

TEST_F (PackExportTest, AFolderFileNameTakenInTheRunGetsThePackNameThenANumber)
{
    // One object serves a whole run and remembers what it has given out, so the order of the
    // claims below decides the results.
    PackSampleNames names (db(), out().getChildFile ("samples"), context);
    EXPECT_EQ (names.claimFolderFileName ("4x4.json", "Pack: B"), "4x4.json");
    // The pack name is cleaned before it goes in front, so "Pack: B" becomes "Pack B". Only when
    // that name is taken too does a number follow, ahead of the extension.
    EXPECT_EQ (names.claimFolderFileName ("4x4.json", "Pack: B"), "Pack B 4x4.json");
    EXPECT_EQ (names.claimFolderFileName ("4x4.json", "Pack: B"), "Pack B 4x4(2).json");
    // An empty pack name leaves out the step with the prefix, and a clash goes straight to the
    // number.
    EXPECT_EQ (names.claimFolderFileName ("Pack B.json", {}), "Pack B.json");
    EXPECT_EQ (names.claimFolderFileName ("Pack B.json", {}), "Pack B(2).json");
    // A file of an earlier run in the folder counts as taken too.
    makeFile (out().getChildFile ("8x6.json"));
    EXPECT_EQ (names.claimFolderFileName ("8x6.json", "C"), "C 8x6.json");
}

TEST_F (PackExportTest, AnythingThatCouldNotBeWrittenFailsTheExport)
{
    struct Case
    {
        const char* what;
        // Runs after the pack and its first pad exist and before the export. It either adds a pad
        // that cannot be exported to the grid or puts a file where the exporter needs a folder.
        std::function<void (int64_t grid, const juce::File& folder)> arrange;
        RecordingConverter::Outcome conversion;
        const char* encoding;
    };
    // The "gone" tracks are rows made with addTrack alone, so their paths have no file behind
    // them. The cases that block a folder create a plain file under its name, which keeps the
    // directory from being made.
    const Case cases[] = {
        { "a sample file that is gone",
          [this] (int64_t g, const juce::File&) { addPad (addTrack (media ("gone.wav").getFullPathName()), g, 1, 0); },
          RecordingConverter::Outcome::converts, "" },
        { "a substitute file that is gone",
          [this] (int64_t g, const juce::File&) {
              // The main sample exists here, so the missing substitute alone has to fail the
              // export.
              addPad (track ("main.wav"), g, 1, 0, { { "audioSubstituteSampleTrackId", id64 (addTrack (media ("gone.mp4").getFullPathName())) } });
          },
          RecordingConverter::Outcome::converts, "" },
        { "a conversion that fails", [] (int64_t, const juce::File&) {}, RecordingConverter::Outcome::fails, "flac" },
        { "a conversion without a job", [] (int64_t, const juce::File&) {}, RecordingConverter::Outcome::noJob, "ogg" },
        { "a pack folder that is a file", [] (int64_t, const juce::File& folder) { makeFile (folder); },
          RecordingConverter::Outcome::converts, "" },
        { "a samples folder that is a file",
          [] (int64_t, const juce::File& folder) { makeFile (folder.getChildFile ("samples")); },
          RecordingConverter::Outcome::converts, "" },
        { "an artworks folder that is a file",
          [] (int64_t, const juce::File& folder) { makeFile (folder.getChildFile ("artworks")); },
          RecordingConverter::Outcome::converts, "" },
    };
    auto converter = std::make_shared<RecordingConverter>();
    const ScopedConverter scope (converter);
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = out().getChildFile (juce::String (++n));
        int64_t packId = -1;
        const auto g = packWithPad ("Pack " + juce::String (n), track (juce::String (n) + "/kick.wav"), packId);
        c.arrange (g, folder);
        // One converter serves all cases, so outcome and encoding are set each time. Otherwise the
        // folder cases would inherit "noJob" and fail for the wrong reason.
        converter->outcome = c.conversion;
        context.audioEncoding = c.encoding;
        // Both versions go into the same folder in turn, and the later one has to fail as well,
        // with whatever the earlier one left there.
        for (const auto version : { 2, 1 })
        {
            context.packVersion = version;
            EXPECT_FALSE (exportPackFiles (folder, packId, context)) << version;
        }
        // A failed conversion leaves no half-written sample behind.
        if (folder.isDirectory())
        {
            EXPECT_FALSE (folder.getChildFile ("samples/kick.flac").exists());
        }
    }
}

TEST_F (PackExportTest, ALiveInputIsDescribedWithoutAFileToCopy)
{
    // The path names a device and not a file, so there is nothing on disk that could be copied.
    const auto live = addTrack ("device://1", { { "mediaTypeId", samples::SampleTrack::liveMedia }, { "name", "Camera" } });
    const auto kick = track ("kick.wav");
    int64_t packId = -1;
    const auto g = packWithPad ("Live Set", live, packId);
    addPad (kick, g, 1, 0);

    ASSERT_TRUE (exportPackFiles (out(), packId, context));

    // The live input was put on column 0, so it is the first pad.
    const auto pad = sessionFile ("4x4.json")["grids"][0]["pads"][0];
    // The test leaves the choice of the name open. It asks only that the pad has one and that the
    // description is found under its stem.
    const auto name = pad["sampleName"].toString();
    ASSERT_TRUE (name.isNotEmpty());
    // A missing file is right for a live input, while the same situation on an ordinary track has
    // to fail the export.
    EXPECT_FALSE (out().getChildFile ("samples").getChildFile (name).exists());
    EXPECT_TRUE (out().getChildFile ("samples").getChildFile (sampleStem (name) + ".json").existsAsFile());
    EXPECT_TRUE (out().getChildFile ("samples/kick.wav").existsAsFile());
}

TEST_F (PackExportTest, ALeftoverSampleOfAnEarlierRunIsReplacedWhole)
{
    const auto t = track ("kick.wav");
    int64_t packId = -1;
    packWithPad ("Again", t, packId);
    // The leftover has 3 x 100000 = 300000 characters. A copy written over it without cutting it
    // off would keep old text behind the end of a shorter WAV, and the byte comparison would show
    // it.
    makeFile (out().getChildFile ("samples/kick.wav")).replaceWithText (juce::String::repeatedString ("old", 100000));
    const samples::SampleTrack row (db().getTrackItem (t));
    ASSERT_TRUE (copyOrEncodeTrackFile (context, row, media ("kick.wav"), out().getChildFile ("samples/kick.wav")));
    EXPECT_TRUE (bytesOf (out().getChildFile ("samples/kick.wav")) == bytesOf (media ("kick.wav")));
    // A sample copied onto itself is there already.
    EXPECT_TRUE (copyOrEncodeTrackFile (context, row, media ("kick.wav"), media ("kick.wav")));
    // The function handles the sample alone, so no description is expected, and no temporary file
    // may remain.
    EXPECT_EQ (listing (out()), juce::StringArray ({ "samples", "samples/kick.wav" }));
}

TEST_F (PackExportTest, EveryEffectKeepsItsNameOnTheWayOutAndBackIn)
{
    const juce::StringArray effects { "Delay", "Low Phaser", "Flangus", "Jet-Up", "Metalizer", "Basic Slicer", "Fast Gate", "Crush",
                                      "Bliss", "Low-Pass", "Hi-Pass", "Infinite Delay", "Big Bright Hall", "Freezer", "Reactor" };
    const auto packId = pack ("Effects");
    // One column for each effect and a single row. The session has an effect of its own too, so
    // the name is tested in both places where a description can hold one.
    const auto sessionId = db().insertOrFail ("sampleSessions", { { "samplePackId", id64 (packId) }, { "rowCount", 1 },
                                                                  { "columnCount", effects.size() }, { "effectId", id64 (effect ("Low Phaser")) } });
    // Column number and list index are the same, so reading the imported columns in order has to
    // give back the very list.
    for (int column = 0; column < effects.size(); ++column)
        db().insertOrFail ("samplePackColumns", { { "sampleSessionId", id64 (sessionId) }, { "columnNo", column },
                                                  { "effectId", id64 (effect (effects[column].toRawUTF8())) } });
    addPad (track ("kick.wav"), grid (sessionId), 0, 0);
    ASSERT_TRUE (exportPackFiles (out(), packId, context));

    recreate (edition());
    addEffects();
    ImportContext importing;
    const auto file = out().getChildFile ("Effects.json");
    ASSERT_GE (importPackDescription (importing, parseDescriptionFile (file), file), 0);
    // Compares names through a join, because the ids in the recreated library need not be those of
    // the first one.
    EXPECT_EQ (query ("SELECT e.name FROM samplePackColumns c JOIN effects e ON e.id = c.effectId ORDER BY c.columnNo"), effects);
    EXPECT_EQ (query ("SELECT e.name FROM sampleSessions s JOIN effects e ON e.id = s.effectId"), juce::StringArray ({ "Low Phaser" }));
}

//==============================================================================
/** A program on the PATH run with its arguments: its exit code and standard output. */
struct ToolRun
{
    // Stays -1 when the program was not found or did not start. The output then holds the reason,
    // so a failed check can print it.
    int exitCode = -1;
    juce::String output;
};

// Looks the tool up on the PATH itself, which lets it report a missing program in words. Entries
// that are not absolute are passed over, since juce::File works on absolute paths.
ToolRun runTool (const juce::String& name, const juce::StringArray& arguments)
{
    juce::File tool;
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (juce::File::isAbsolutePath (folder) && juce::File (folder).getChildFile (name).existsAsFile())
            tool = juce::File (folder).getChildFile (name);
    if (! tool.existsAsFile())
        return { -1, name + " is not installed (scripts/setup installs it)" };
    juce::StringArray command { tool.getFullPathName() };
    command.addArray (arguments);
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return { -1, name + " could not start" };
    ToolRun run;
    // Reads to the end of the output before asking for the exit code, which means something only
    // once the program has finished. It also keeps the pipe drained, so a tool with much output
    // cannot block on a full one.
    run.output = process.readAllProcessOutput();
    run.exitCode = static_cast<int> (process.getExitCode());
    return run;
}

/** The samples of a file decoded by ffmpeg as 16-bit stereo at 48 kHz. */
juce::MemoryBlock decodedSamples (const juce::File& file, const juce::File& raw)
{
    const auto run = runTool ("ffmpeg", { "-v", "error", "-y", "-i", file.getFullPathName(), "-f", "s16le", "-ac", "2", "-ar", "48000",
                                          raw.getFullPathName() });
    // An EXPECT, because an ASSERT cannot be used in a function that returns a value. After a
    // failure the bytes of whatever is in the raw file are still returned.
    EXPECT_EQ (run.exitCode, 0) << run.output;
    return bytesOf (raw);
}

TEST_F (PackExportTest, AudioSamplesAreConvertedToFlacAndOggThatFfprobeReads)
{
    const auto source = media ("tone.wav");
    // ffmpeg does not create missing folders for its output.
    source.getParentDirectory().createDirectory();
    // The tone already has the format that decodedSamples asks for, 16-bit stereo at 48 kHz, so
    // decoding it changes nothing. Two seconds make 2 x 48000 x 4 = 384000 bytes.
    const auto made = runTool ("ffmpeg", { "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "2",
                                           "-ac", "2", "-c:a", "pcm_s16le", source.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0) << made.output;
    // Uses addTrack and not track(), which would write its own WAV over the tone.
    const auto trackId = addTrack (source.getFullPathName(), { { "mediaTypeId", 1 } });
    int64_t packId = -1;
    packWithPad ("Tones", trackId, packId);

    struct Case
    {
        const char* encoding;
        const char* codec;
    };
    // Ogg is only the container, so ffprobe is expected to report the codec as "vorbis".
    for (const auto& c : { Case { "flac", "flac" }, Case { "ogg", "vorbis" } })
    {
        SCOPED_TRACE (c.encoding);
        context.audioEncoding = c.encoding;
        const auto folder = out().getChildFile (c.encoding);
        ASSERT_TRUE (exportPackFiles (folder, packId, context));
        const auto exported = folder.getChildFile ("samples").getChildFile ("tone." + juce::String (c.encoding));
        ASSERT_TRUE (exported.existsAsFile());
        juce::StringArray expectedSamples;
        expectedSamples.add ("tone.json");
        expectedSamples.add (exported.getFileName());
        // The order depends on the encoding: "tone.flac" sorts before "tone.json", "tone.ogg"
        // after it.
        expectedSamples.sort (false);
        EXPECT_EQ (listing (folder.getChildFile ("samples")), expectedSamples);

        const auto probe = runTool ("ffprobe", { "-v", "error", "-show_streams", "-show_format", "-of", "json", exported.getFullPathName() });
        ASSERT_EQ (probe.exitCode, 0) << probe.output;
        const auto info = juce::JSON::parse (probe.output);
        // A second stream, such as an embedded picture, would fail here.
        ASSERT_EQ (info["streams"].size(), 1);
        EXPECT_EQ (info["streams"][0]["codec_name"].toString(), c.codec);
        EXPECT_EQ (info["streams"][0]["channels"].toString(), "2");
        EXPECT_EQ (info["streams"][0]["sample_rate"].toString(), "48000");
        // The tolerance of 0.025 s is 1200 samples at 48 kHz, a little more than a 1024-sample
        // frame.
        EXPECT_NEAR (info["format"]["duration"].toString().getDoubleValue(), 2.0, 0.025);

        const auto original = decodedSamples (source, temp.folder.getChildFile ("source.raw"));
        const auto converted = decodedSamples (exported, temp.folder.getChildFile (juce::String (c.encoding) + ".raw"));
        if (juce::String (c.encoding) == "flac")
        {
            // Lossless: the very samples of the source.
            EXPECT_TRUE (converted == original);
        }
        else
        {
            // Lossy: the same tone at lag 0, and a length within one 1024-sample frame.
            const auto frames = juce::jmin (original.getSize(), converted.getSize()) / 2;
            // The sizes are in bytes: 1024 sample times of two channels with two bytes each make
            // 4096. The count used by the loop below is bytes divided by 2, so it runs over single
            // 16-bit values with left and right interleaved.
            EXPECT_NEAR (static_cast<double> (converted.getSize()), static_cast<double> (original.getSize()), 1024.0 * 4.0);
            const auto* a = static_cast<const int16_t*> (original.getData());
            const auto* b = static_cast<const int16_t*> (converted.getData());
            // Sums for a normalised correlation, which is 1 for equal waveforms whatever their
            // level. The period of 440 Hz is about 109 samples, so a shift of 3 samples already
            // gives cos (2 pi x 3 x 440 / 48000), about 0.985, and fails the limit of 0.99. Silent
            // output divides zero by zero, and the resulting NaN fails the comparison as well.
            double ab = 0, aa = 0, bb = 0;
            for (size_t i = 0; i < frames; ++i)
            {
                ab += double (a[i]) * b[i];
                aa += double (a[i]) * a[i];
                bb += double (b[i]) * b[i];
            }
            EXPECT_GT (ab / std::sqrt (aa * bb), 0.99);
        }
        EXPECT_EQ (readJson (folder.getChildFile ("samples/tone.json"))["name"].toString(), exported.getFileName());
    }
}

//==============================================================================
/** The golden pack, every key set, on real files: exported in each version, imported into
    a fresh library, and both libraries compared row by row with the sqlite3 tool. */
class PackExportRoundTripTest : public PackExportTest
{
protected:
    int64_t addRealGoldenPack()
    {
        // Starts from the golden rows and moves their tracks onto real files: each keeps its file
        // name but gets a new place below "media". Only the path column is updated, so the other
        // golden values reach the export unchanged.
        const auto packId = addGoldenPack();
        addEffects();
        for (const auto& item : db().selectItems ("sampleTracks", {}))
        {
            const samples::SampleTrack t (item);
            const auto file = media (juce::File (t.getFile()).getFileName());
            if (file.hasFileExtension ("wav"))
                pack_testing::writeWav (file, 0.1);
            else
                makeFile (file);
            EXPECT_TRUE (db().update ("sampleTracks", { { "filePath", file.getFullPathName() } }, { { "id", id64 (t.getId()) } }));
            writeArtwork (t.getId(), juce::Colours::blue);
        }
        return packId;
    }

    /** What the tool prints for the query on a database file. */
    juce::String rowsOf (const juce::File& file, const juce::String& sql)
    {
        // Failures come back as text that does not begin with "[", which is how the caller tells
        // them from the tool's JSON.
        const auto tool = sqlite_tool::find();
        EXPECT_TRUE (tool.existsAsFile()) << "sqlite3 is not installed (scripts/setup installs it)";
        juce::ChildProcess process;
        if (! process.start (juce::StringArray { tool.getFullPathName(), "-json", file.getFullPathName(), sql }))
            return "could not start";
        const auto output = process.readAllProcessOutput();
        return process.getExitCode() == 0 ? output.trim() : "failed: " + output;
    }

    void expectSameRows (int version)
    {
        const auto packId = addRealGoldenPack();
        context.packVersion = version;
        ASSERT_TRUE (exportPackFiles (out(), packId, context));

        const auto source = temp.folder.getChildFile ("source.quelbranedb");
        // The library is closed before its file is copied, so the copy holds everything written so
        // far. It has to be taken now, because recreate() replaces the library that the export
        // came from.
        collection().closeDatabase();
        ASSERT_TRUE (databaseFile().copyFileTo (source));
        recreate (goldenEdition());
        addEffects();
        // The search does not go into subfolders, which leaves out the descriptions of single
        // samples in "samples".
        for (const auto& file : out().findChildFiles (juce::File::findFiles, false, "*.json"))
        {
            // A session file is read through its pack file.
            if (parseDescriptionFile (file).hasProperty ("grids"))
                continue;
            ImportContext importing;
            EXPECT_GE (importPackDescription (importing, parseDescriptionFile (file), file), 0) << file.getFileName();
        }
        const auto imported = temp.folder.getChildFile ("imported.quelbranedb");
        collection().closeDatabase();
        ASSERT_TRUE (databaseFile().copyFileTo (imported));

        // Version 1 carries no drumming grid.
        const juce::String grids = version == 1 ? "g.gridType = 0" : "1";
        // A NULL of the library is written as the key's default and comes back as that
        // value; single-precision fields come back rounded to a float.
        const auto numbers = [] (const juce::StringArray& columns)
        {
            juce::StringArray compared;
            for (const auto& column : columns)
                compared.add ("round(ifnull(" + column + ", 0), 6) AS \"" + column + "\"");
            return compared.joinIntoString (", ");
        };
        // The counterpart for text columns, where NULL and empty text count as the same.
        const auto texts = [] (const juce::StringArray& columns)
        {
            juce::StringArray compared;
            for (const auto& column : columns)
                compared.add ("ifnull(" + column + ", '') AS \"" + column + "\"");
            return compared.joinIntoString (", ");
        };
        // Ids may differ in a fresh library, so linked rows are compared by name, and artwork only
        // by whether there is one. The order uses column counts and positions for the same reason,
        // which is definite only while the golden sessions differ in their number of columns. The
        // colour of a column takes part in version 2 only, with a constant 0 in its place for
        // version 1. DISTINCT folds the repeats of a track that several pads use.
        const juce::StringArray queries {
            "SELECT " + texts ({ "p.name", "p.shortDescription", "p.longDescription", "a.name", "p.copyright", "p.aboutUrl", "p.authorUrl",
                                 "p.videoPreviewUrl", "p.audioPreviewUrl", "k.name", "p.productId" })
                + ", " + numbers ({ "p.version", "p.bpm", "p.quantize", "p.isUser", "p.drumQuantize", "p.artworkId IS NOT NULL" })
                + " FROM samplePacks p LEFT JOIN authors a ON a.id = p.authorId LEFT JOIN sampleKey k ON k.id = p.keyId",
            "SELECT " + texts ({ "e.name", "s.videoEffectName" }) + ", "
                + numbers ({ "s.rowCount", "s.columnCount", "s.effectXParam", "s.effectYParam", "s.effectLockParam", "s.videoEffectXParam",
                             "s.videoEffectYParam", "s.videoEffectLockParam" })
                + " FROM sampleSessions s LEFT JOIN effects e ON e.id = s.effectId ORDER BY s.columnCount",
            "SELECT " + texts ({ "e.name" }) + ", "
                + numbers ({ "s.columnCount", "c.columnNo", "c.level", "c.effectXParam", "c.effectYParam", "c.effectLockParam", "c.filter",
                             "c.eqBass", "c.eqMid", "c.eqTreb", version == 2 ? "c.colorId" : "0" })
                + " FROM samplePackColumns c JOIN sampleSessions s ON s.id = c.sampleSessionId LEFT JOIN effects e ON "
                  "e.id = c.effectId ORDER BY s.columnCount, c.columnNo",
            "SELECT " + texts ({ "p.generatorState", "t.name", "u.name" }) + ", "
                + numbers ({ "s.columnCount", "g.gridType", "p.columnNo", "p.rowNo", "p.gain", "p.playModeId", "p.quantize", "p.reverse",
                             "p.pan", "p.pitch", "p.repeat", "p.timeStretch", "p.tempoFollow", "p.speedFactor", "p.muteAudio",
                             "p.mixerChannel", "p.replaySequenceQuantize", "p.start", "p.end", "p.attack", "p.decay", "p.sustain",
                             "p.release", "p.linkGroup", "p.linkLauncher", "p.chokeGroup" })
                + " FROM samplePads p JOIN sampleGrids g ON g.id = p.sampleGridId JOIN sampleSessions s ON s.id = g.sampleSessionId "
                  "JOIN sampleTracks t ON t.id = p.sampleTrackId LEFT JOIN sampleTracks u ON u.id = p.audioSubstituteSampleTrackId "
                  "WHERE " + grids + " ORDER BY s.columnCount, g.gridType, p.rowNo, p.columnNo",
            "SELECT DISTINCT " + texts ({ "t.name", "ty.name", "st.name", "k.name" }) + ", "
                + numbers ({ "t.duration", "t.bpm", "t.beats", "t.instrumentId", "t.start", "t.end", "t.attack", "t.decay", "t.sustain",
                             "t.release", "t.mediaTypeId", "t.artworkId IS NOT NULL", "t.videoWidth", "t.videoHeight", "t.videoContrast",
                             "t.videoBrightness", "t.videoSaturation", "t.videoKeyEnabled", "t.videoKeyColor", "t.videoKeyParam1",
                             "t.videoKeyParam2", "t.videoCategoryId", "t.videoScale", "t.videoXPosition", "t.videoYPosition", "t.videoHue" })
                + " FROM sampleTracks t LEFT JOIN sampleType ty ON ty.id = t.typeId LEFT JOIN sampleStyle st ON st.id = t.styleId "
                  "LEFT JOIN sampleKey k ON k.id = t.keyId JOIN samplePads p ON t.id IN (p.sampleTrackId, p.audioSubstituteSampleTrackId) "
                  "JOIN sampleGrids g ON g.id = p.sampleGridId WHERE " + grids + " ORDER BY t.name",
        };
        for (const auto& sql : queries)
        {
            SCOPED_TRACE (sql);
            const auto before = rowsOf (source, sql);
            // The sqlite3 tool prints nothing at all when no row matches. The check therefore also
            // fails a query that found no rows, where two empty results would otherwise count as
            // equal.
            EXPECT_TRUE (before.startsWith ("[")) << before;
            auto rowsBefore = juce::StringArray::fromLines (before);
            auto rowsAfter = juce::StringArray::fromLines (rowsOf (imported, sql));
            EXPECT_EQ (rowsAfter.size(), rowsBefore.size());
            // The tool prints one row per line, so the index names the differing row. Lines end in
            // "," or, for the last one, in "]"; both are trimmed so that rows still compare when
            // one side has more of them. The smaller count keeps the index in range, and the
            // difference in size has been reported already.
            for (int i = 0; i < juce::jmin (rowsBefore.size(), rowsAfter.size()); ++i)
                EXPECT_EQ (rowsAfter[i].trimCharactersAtEnd (",]"), rowsBefore[i].trimCharactersAtEnd (",]")) << i;
        }
    }
};

// The wider comparison of the two, with drumming grids and column colours included.
TEST_F (PackExportRoundTripTest, AVersion2ExportImportsBackWithTheSameRows)
{
    expectSameRows (2);
}

// Compares the main grids only and leaves out the column colours.
TEST_F (PackExportRoundTripTest, AVersion1ExportImportsBackWithTheSameRows)
{
    expectSameRows (1);
}
} // namespace pack_export_test
