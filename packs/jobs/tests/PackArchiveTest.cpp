/*
 * Checks both directions of a pack archive: a folder written out as a zip file, and an archive
 * unpacked into the library's Samples folder and imported from there. Results are judged from
 * outside, with libzip listing the entries, the file system showing what was left behind, and the
 * context's lists and the row counts showing what was imported. Archives with unusual entry names
 * or mixed passwords are built with libzip directly. The fixture swaps the hook that shows a
 * finished archive for a recorder, so tests can also check whether an archive was shown.
 */
#include "packs/jobs/ImportSteps.h"
#include "packs/jobs/PackArchive.h"
#include "packs/jobs/PackJobPool.h"

#include "packs/exchange/tests/PackFixture.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <map>

namespace pack_archive_test
{
using namespace quelbrane_engine;
using namespace pack_testing;

/** Stands for the job that carries a context; only its stop request matters. */
class IdleJob final : public PackJob
{
public:
    IdleJob() : PackJob ("IdleJob") {}
    // Ends at once if it is run. The tests put the job in a context and do not start it.
    JobStatus runJob() override { return jobHasFinished; }
};

/** Records what would be shown in the file manager, so no test opens one. */
class ScopedRevealRecorder
{
public:
    ScopedRevealRecorder()
    {
        // The hook keeps a pointer to this recorder, so the recorder has to stay where it is until
        // its destructor takes the hook off again.
        setArchiveRevealer ([this] (const juce::File& file) {
            const std::lock_guard<std::mutex> guard (lock);
            revealed.add (file);
        });
    }
    ~ScopedRevealRecorder() { setArchiveRevealer ({}); }
    juce::Array<juce::File> get()
    {
        // Copies the list under the lock, so a caller can look through it while the hook may still
        // add to it.
        const std::lock_guard<std::mutex> guard (lock);
        return revealed;
    }

private:
    std::mutex lock;
    juce::Array<juce::File> revealed;
};

/** Entry name to its compression method, read with libzip itself. */
std::map<juce::String, int> entryMethods (const juce::File& archive)
{
    std::map<juce::String, int> methods;
    int code = 0;
    zip_t* zip = zip_open (archive.getFullPathName().toRawUTF8(), ZIP_RDONLY, &code);
    // A file that cannot be opened gives an empty map, which fails a comparison with the expected
    // entries without ending the run.
    if (zip == nullptr)
        return methods;
    for (zip_int64_t i = 0; i < zip_get_num_entries (zip, 0); ++i)
    {
        // The name in this record belongs to the open archive, so it is copied into a juce::String
        // before zip_close.
        zip_stat_t stat;
        if (zip_stat_index (zip, (zip_uint64_t) i, 0, &stat) == 0)
            methods[juce::String::fromUTF8 (stat.name)] = stat.comp_method;
    }
    zip_close (zip);
    return methods;
}

struct RawEntry
{
    juce::String name;
    juce::MemoryBlock data;
    // A borrowed pointer: the caller keeps the text alive until writeRawArchive has returned.
    const char* password = nullptr; // traditional encryption under it when set
};

/** Builds an archive that the program's writer never makes: hostile names, mixed passwords. */
void writeRawArchive (const juce::File& file, const std::vector<RawEntry>& entries)
{
    int code = 0;
    zip_t* zip = zip_open (file.getFullPathName().toRawUTF8(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // Fatal checks need a function that returns void, and they leave this helper alone: the test
    // that called it goes on.
    ASSERT_NE (zip, nullptr);
    for (const auto& e : entries)
    {
        zip_int64_t index = -1;
        // A name that ends in a slash becomes a folder entry, and its data is ignored.
        if (e.name.endsWithChar ('/'))
            index = zip_dir_add (zip, e.name.toRawUTF8(), ZIP_FL_ENC_UTF_8);
        else
            index = zip_file_add (zip, e.name.toRawUTF8(), zip_source_buffer (zip, e.data.getData(), e.data.getSize(), 0),
                                  ZIP_FL_ENC_UTF_8);
        ASSERT_GE (index, 0) << e.name;
        if (e.password != nullptr)
        {
            ASSERT_EQ (zip_file_set_encryption (zip, (zip_uint64_t) index, ZIP_EM_TRAD_PKWARE, e.password), 0);
        }
    }
    // libzip reads the sources and writes the file at this point, not in the add calls. The data
    // blocks, which were handed over without a copy, must therefore still be alive, and a write
    // error shows up as a result other than 0.
    ASSERT_EQ (zip_close (zip), 0);
}

juce::MemoryBlock wavBytes (const quelbrane_testing::TempFolder& temp)
{
    // Lies outside the Samples folder, so this helper file does not show up among the unpacked
    // ones.
    const auto file = temp.file ("scratch/tone.wav");
    writeWav (file);
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

juce::String findTool (const juce::String& name)
{
    // Looks through the PATH folders in order and gives the first match, or an empty string when
    // there is none. Entries that are not absolute are skipped, because juce::File expects a full
    // path.
    for (const auto& folder : juce::StringArray::fromTokens (juce::String (std::getenv ("PATH")), ":", ""))
        if (juce::File::isAbsolutePath (folder) && juce::File (folder).getChildFile (name).existsAsFile())
            return juce::File (folder).getChildFile (name).getFullPathName();
    return {};
}

class PackArchiveTest : public rows_testing::SampleRowsFixture
{
protected:
    juce::File samplesFolder() const { return temp.folder.getChildFile ("Samples"); }
    /** Folders in "Samples", by name, the hidden ones included. */
    juce::StringArray samplesChildren() const
    {
        juce::StringArray names;
        // Lists folders one level deep. Plain files are left out, and a missing Samples folder
        // gives an empty list.
        for (const auto& f : samplesFolder().findChildFiles (juce::File::findDirectories, false, "*"))
            names.add (f.getFileName());
        // The file system promises no order, so the names are sorted, with case, before tests
        // compare them.
        names.sort (false);
        return names;
    }
    /** A pack folder as the writer makes one, and a file no archive takes. */
    juce::File writePackFolder (const juce::String& name)
    {
        const auto folder = temp.file (name);
        // The notes repeat an 11-character text 100 times, which gives deflate 1100 characters
        // that shrink well.
        writeText (folder.getChildFile ("Deep House.json"), "{\"name\": \"Deep House\", \"notes\": \"" + juce::String::repeatedString ("deep house ", 100) + "\"}");
        writeWav (folder.getChildFile ("samples/kick.wav"));
        writeText (folder.getChildFile ("artworks/cover.png"), "not really a picture");
        // One of five files written here, and the one that gets no entry, so an archive of this
        // folder has four.
        writeText (folder.getChildFile ("samples/README"), "no dot, no entry");
        writeText (folder.getChildFile (".hidden.txt"), "hidden files go too");
        return folder;
    }
    juce::File zipOfPack (const juce::String& archiveName)
    {
        // The source folder gets a "pack-" prefix, so "Deep House.qbxl" is made from "pack-Deep
        // House.qbxl" and the two paths do not clash. The source is deleted afterwards, which
        // leaves just the archive for the test.
        const auto archive = temp.file (archiveName);
        EXPECT_TRUE (zipFolder (archive, writePackFolder ("pack-" + archiveName), true));
        return archive;
    }
    int rowsOf (const char* table) { return queryValue (juce::String ("SELECT count(*) FROM ") + table).getIntValue(); }

    // A member of the fixture, so the hook is in place before a test body starts and is taken off
    // after it ends.
    ScopedRevealRecorder reveals;
    ImportContext context;
};

//==============================================================================
class ZipFolderCases : public PackArchiveTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P (ZipFolderCases, EveryDottedFileGoesUnderItsRelativePathAndOnlyJsonIsDeflated)
{
    const bool deleteSource = GetParam();
    const auto folder = writePackFolder ("pack");
    const auto archive = temp.file ("out/Deep House.qbxl");
    // The folder for the archive is made by the test, so the case does not depend on zipFolder
    // making it.
    ASSERT_TRUE (archive.getParentDirectory().createDirectory());

    ASSERT_TRUE (zipFolder (archive, folder, deleteSource));
    // The map sorts by name, so the test fixes the set of entries and their methods but not their
    // order in the archive.
    const std::map<juce::String, int> expected { { ".hidden.txt", ZIP_CM_STORE },
                                                 { "Deep House.json", ZIP_CM_DEFLATE },
                                                 { "artworks/cover.png", ZIP_CM_STORE },
                                                 { "samples/kick.wav", ZIP_CM_STORE } };
    EXPECT_EQ (entryMethods (archive), expected);
    EXPECT_EQ (reveals.get(), juce::Array<juce::File> { archive });
    EXPECT_EQ (folder.exists(), ! deleteSource);
}

INSTANTIATE_TEST_SUITE_P (DeleteSource, ZipFolderCases, ::testing::Bool());

TEST_F (PackArchiveTest, AnArchiveWrittenOverAnOldOneKeepsNoneOfItsEntries)
{
    const auto archive = temp.file ("pack.qbxl");
    writeText (temp.file ("old/stale.txt"), "stale");
    // Both calls write to the same path. The first leaves stale.txt in the archive, which an
    // update in place would keep beside the new entries.
    ASSERT_TRUE (zipFolder (archive, temp.file ("old"), false));
    ASSERT_TRUE (zipFolder (archive, writePackFolder ("pack"), false));
    EXPECT_EQ (entryMethods (archive).count ("stale.txt"), 0u);
    EXPECT_EQ (entryMethods (archive).size(), 4u);
}

TEST_F (PackArchiveTest, AFolderWithNothingToArchiveIsAFailureAndNothingIsShown)
{
    writeText (temp.file ("empty/README"), "no dot");
    EXPECT_FALSE (zipFolder (temp.file ("nothing.qbxl"), temp.file ("empty"), true));
    EXPECT_FALSE (temp.file ("nothing.qbxl").exists());
    EXPECT_TRUE (reveals.get().isEmpty());
    EXPECT_FALSE (temp.file ("empty").exists()) << "the source goes when asked, whatever happened";
}

TEST_F (PackArchiveTest, AnArchiveThatCannotBeWrittenIsAFailure)
{
    // A plain file takes the place of the parent folder. That blocks the write for any user, while
    // a folder without write permission would not stop one with full rights.
    writeText (temp.file ("blocked"), "a file where the archive's folder should be");
    EXPECT_FALSE (zipFolder (temp.file ("blocked/pack.qbxl"), writePackFolder ("pack"), false));
    EXPECT_TRUE (reveals.get().isEmpty());
}

TEST_F (PackArchiveTest, OtherZipToolsTestTheWrittenArchiveClean)
{
    const auto archive = zipOfPack ("Deep House.qbxl");
    for (const auto& tool : { juce::StringArray { "unzip", "-t" }, juce::StringArray { "7z", "t" } })
    {
        // A skip leaves the whole test, so when the first tool is missing the second is not tried.
        const auto path = findTool (tool[0]);
        if (path.isEmpty())
            GTEST_SKIP() << tool[0] << " is not installed (apt-get install unzip p7zip-full)";
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { path, tool[1], archive.getFullPathName() }));
        // The output is read to its end before the wait, because a child that fills its pipe would
        // stop and not exit while nobody reads.
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (-1);
        EXPECT_EQ (process.getExitCode(), 0u) << tool[0] << ": " << output;
    }
}

//==============================================================================
TEST_F (PackArchiveTest, AnExportTakesTheNumberedTemporaryFolderWhenTheFirstIsThere)
{
    const auto system = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto first = system.getChildFile ("temp_quelbraneExport");
    // The system's temporary folder is shared, so the folder may be there already. The test
    // deletes it at the end just when it made it itself.
    const bool madeHere = ! first.exists();
    ASSERT_TRUE (first.createDirectory());
    EXPECT_EQ (temporaryExportFolder().getParentDirectory(), system);
    EXPECT_TRUE (temporaryExportFolder().getFileName().startsWith ("temp_quelbraneExport ("));
    // Number 2 can be promised when that name is free. If it is taken, a higher number is right
    // too, and the check of the prefix above has to do.
    if (! system.getChildFile ("temp_quelbraneExport (2)").exists())
    {
        EXPECT_EQ (temporaryExportFolder(), system.getChildFile ("temp_quelbraneExport (2)"));
    }
    if (madeHere)
        first.deleteRecursively();
}

struct ExportCase
{
    const char* name;
    bool writerSucceeds;
    bool archiveMade;
};

class ExportCases : public PackArchiveTest, public ::testing::WithParamInterface<ExportCase>
{
};

TEST_P (ExportCases, TheTemporaryFolderGoesAndOnlyACompleteWriteMakesAnArchive)
{
    // Keeps the folder the writer was given, so the test can check after the call that it is gone.
    juce::File used;
    const auto archive = temp.file ("export.qbxl");
    const bool result = exportThroughTemporaryFolder (archive, [&] (const juce::File& folder) {
        used = folder;
        writeText (folder.getChildFile ("Deep House.json"), "{}");
        return GetParam().writerSucceeds;
    });
    EXPECT_EQ (result, GetParam().archiveMade);
    EXPECT_EQ (archive.existsAsFile(), GetParam().archiveMade);
    EXPECT_EQ (reveals.get().size(), GetParam().archiveMade ? 1 : 0);
    EXPECT_TRUE (used.getFileName().startsWith ("temp_quelbraneExport"));
    // Holds for both cases: the folder is removed after a failed write as well as after a good
    // one.
    EXPECT_FALSE (used.exists());
}

INSTANTIATE_TEST_SUITE_P (Writers, ExportCases,
                          ::testing::Values (ExportCase { "written", true, true }, ExportCase { "failed", false, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (PackArchiveTest, TwoExportsAtOnceNeverShareATemporaryFolder)
{
    juce::File outer, inner;
    // The second export is started inside the first one's writer, so the two overlap on every run,
    // with no need for threads or timing.
    ASSERT_TRUE (exportThroughTemporaryFolder (temp.file ("outer.qbxl"), [&] (const juce::File& folder) {
        outer = folder;
        writeText (folder.getChildFile ("outer.json"), "{}");
        // A second export starts while the first one's folder is in use.
        EXPECT_TRUE (exportThroughTemporaryFolder (temp.file ("inner.qbxl"), [&] (const juce::File& second) {
            inner = second;
            writeText (second.getChildFile ("inner.json"), "{}");
            return true;
        }));
        EXPECT_TRUE (folder.getChildFile ("outer.json").existsAsFile()) << "the second export left the first one's files";
        return true;
    }));
    EXPECT_NE (outer, inner);
    EXPECT_EQ (entryMethods (temp.file ("outer.qbxl")).count ("outer.json"), 1u);
    // Entries from the inner export here would mean that both had written into one folder.
    EXPECT_EQ (entryMethods (temp.file ("outer.qbxl")).count ("inner.json"), 0u);
    EXPECT_EQ (entryMethods (temp.file ("inner.qbxl")).count ("inner.json"), 1u);
}

//==============================================================================
struct DestinationCase
{
    const char* stem;
    // Counts from 0, so a free ordinary name is used unchanged on the first attempt and gets its
    // number from the second attempt on.
    int attempt;
    const char* folder;
};

class DestinationCases : public ::testing::TestWithParam<DestinationCase>
{
};

TEST_P (DestinationCases, ReservedEmptyAndTakenNamesGetANumber)
{
    // This folder need not exist, since the expected path follows from the stem and the attempt
    // number.
    const juce::File samples ("/library/Samples");
    EXPECT_EQ (unpackDestination (samples, GetParam().stem, GetParam().attempt), samples.getChildFile (GetParam().folder));
}

// An ordinary stem gets attempt + 1 as its number from attempt 1 on, so attempt 2 gives "(3)". A
// reserved stem cannot be used bare and runs one ahead: "_artworks" has "(2)" at attempt 0, and
// "_default packs" has "(3)" at attempt 1.
INSTANTIATE_TEST_SUITE_P (Names, DestinationCases,
                          ::testing::Values (DestinationCase { "Deep House", 0, "Deep House" },
                                             DestinationCase { "Deep House", 1, "Deep House (2)" },
                                             DestinationCase { "Deep House", 2, "Deep House (3)" },
                                             DestinationCase { "_artworks", 0, "_artworks (2)" },
                                             DestinationCase { "_downloads", 0, "_downloads (2)" },
                                             DestinationCase { "_default packs", 1, "_default packs (3)" },
                                             DestinationCase { "_recordings", 0, "_recordings (2)" },
                                             DestinationCase { "", 0, "(2)" }));

//==============================================================================
TEST_F (PackArchiveTest, AnArchiveUnpacksIntoSamplesAndItsArtworksAreNoSamples)
{
    const auto archive = zipOfPack ("Deep House.qbxl");
    ASSERT_TRUE (unarchivePack (context, archive));

    const auto destination = samplesFolder().getChildFile ("Deep House");
    EXPECT_TRUE (destination.getChildFile ("samples/kick.wav").existsAsFile());
    EXPECT_TRUE (destination.getChildFile ("artworks/cover.png").existsAsFile());
    EXPECT_TRUE (context.importedFiles.contains (destination.getChildFile ("samples/kick.wav").getFullPathName()));
    // Marking the artworks folder as visited is what makes the import pass it by, as a visited
    // path is skipped without being listed as unsupported.
    EXPECT_TRUE (context.visitedPaths.contains (destination.getChildFile ("artworks").getFullPathName()));
    // The same mark is set for an artworks folder one level down, inside a folder that bears the
    // archive's full name.
    EXPECT_TRUE (context.visitedPaths.contains (destination.getChildFile ("Deep House.qbxl/artworks").getFullPathName()));
    for (const auto& path : context.importedFiles.getPaths())
        EXPECT_FALSE (path.contains ("artworks")) << path;
    EXPECT_EQ (samplesChildren(), juce::StringArray { "Deep House" }) << "no work folder is left";
    EXPECT_TRUE (archive.existsAsFile()) << "an archive the user imported stays";
}

TEST_F (PackArchiveTest, AnArchiveNameWithTwoDotsUnpacksUnderEverythingBeforeTheLast)
{
    // The name is cut at its last dot alone, so "Deep.House.v2.qbxv" gives "Deep.House.v2". The
    // case also shows that the .qbxv ending is unpacked like .qbxl.
    ASSERT_TRUE (unarchivePack (context, zipOfPack ("Deep.House.v2.qbxv")));
    EXPECT_EQ (samplesChildren(), juce::StringArray { "Deep.House.v2" });
}

TEST_F (PackArchiveTest, ATakenFolderIsLeftAsItWasAndTheArchiveGoesBesideIt)
{
    const auto earlier = samplesFolder().getChildFile ("Deep House/samples/kick.wav");
    // Writing this file makes the "Deep House" folder exist before the import, and its text shows
    // later whether anything replaced it.
    writeText (earlier, "an earlier import's file");
    ASSERT_TRUE (unarchivePack (context, zipOfPack ("Deep House.qbxl")));
    EXPECT_EQ (earlier.loadFileAsString(), "an earlier import's file");
    // The second name is the one unpackDestination gives for attempt 1.
    EXPECT_EQ (samplesChildren(), juce::StringArray ({ "Deep House", "Deep House (2)" }));
    EXPECT_TRUE (samplesFolder().getChildFile ("Deep House (2)/samples/kick.wav").existsAsFile());
}

struct DeleteCase
{
    const char* name;
    bool deleteArchiveWhenDone;
    bool stopped;
    bool archiveKept;
};

class DeleteCases : public PackArchiveTest, public ::testing::WithParamInterface<DeleteCase>
{
};

TEST_P (DeleteCases, TheArchiveGoesOnlyAfterASuccessfulImportWhenAsked)
{
    const auto& c = GetParam();
    const auto archive = zipOfPack ("Deep House.zip");
    // Makes "Deep House" a taken name, so a finished import lands in "Deep House (2)" and leaves
    // two folders, while a stopped one leaves this folder alone.
    writeText (samplesFolder().getChildFile ("Deep House/keep.txt"), "there before");
    IdleJob job;
    context.job = &job;
    // Requested before the call, so the import finds the stop already waiting and no track is
    // written.
    if (c.stopped)
        job.signalJobShouldExit();
    context.deleteArchiveWhenDone = c.deleteArchiveWhenDone;

    EXPECT_EQ (unarchivePack (context, archive), ! c.stopped);
    EXPECT_EQ (archive.existsAsFile(), c.archiveKept);
    EXPECT_TRUE (samplesFolder().getChildFile ("Deep House/keep.txt").existsAsFile()) << "what was there is never deleted";
    EXPECT_EQ (samplesChildren().size(), c.stopped ? 1 : 2) << "a stop leaves no work folder";
    EXPECT_EQ (rowsOf ("sampleTracks"), c.stopped ? 0 : 1);
    // The local job is destroyed before the fixture's context, so the pointer must not stay
    // behind.
    context.job = nullptr;
}

// The archive goes in one of the four combinations: deletion was asked for and the import ran to
// its end. A stopped download stays on disk.
INSTANTIATE_TEST_SUITE_P (Archives, DeleteCases,
                          ::testing::Values (DeleteCase { "downloadImported", true, false, false },
                                             DeleteCase { "userImported", false, false, true },
                                             DeleteCase { "downloadStopped", true, true, true },
                                             DeleteCase { "userStopped", false, true, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (PackArchiveTest, EntriesLeadingOutOfTheFolderArePassedOverAndTheRestIsUnpacked)
{
    const auto wav = wavBytes (temp);
    const auto archive = temp.file ("Hostile.zip");
    // The first three names point out of the target folder: by a parent step, by an absolute path,
    // and by a parent step with a backslash. All of them carry real audio, so one that was
    // unpacked and imported would raise the track count above the single row expected for
    // inside.wav.
    writeRawArchive (archive, { { "../escaped.wav", wav },
                                { "/absolute.wav", wav },
                                { "..\\back.wav", wav },
                                { "loops/", {} },
                                { "loops/inside.wav", wav } });
    ASSERT_TRUE (unarchivePack (context, archive));
    // One step up from Samples/Hostile is the Samples folder, so "../escaped.wav" would land here.
    // The next check looks outside Samples as well.
    EXPECT_FALSE (samplesFolder().getChildFile ("escaped.wav").exists());
    EXPECT_FALSE (temp.file ("escaped.wav").exists());
    EXPECT_FALSE (samplesFolder().getChildFile ("back.wav").exists());
    EXPECT_FALSE (juce::File ("/absolute.wav").exists());
    EXPECT_FALSE (samplesFolder().getChildFile ("Hostile/absolute.wav").exists()) << "an absolute name is passed over";
    EXPECT_TRUE (samplesFolder().getChildFile ("Hostile/loops/inside.wav").existsAsFile());
    EXPECT_EQ (rowsOf ("sampleTracks"), 1);
}

TEST_F (PackArchiveTest, AnEntryUnderAnotherPasswordStopsTheUnpackingAndTheEntriesBeforeItAreImported)
{
    const auto wav = wavBytes (temp);
    const auto archive = temp.file ("Locked.zip");
    // Held in a named variable, because the entries keep just a pointer to its text until the
    // archive has been written.
    const auto password = getArchivePassword();
    // The third entry has no password and could be read, yet it is not unpacked: the second one
    // ends the unpacking. The call still returns true, as first.wav was already out and is
    // imported.
    writeRawArchive (archive, { { "first.wav", wav, password.toRawUTF8() },
                                { "second.wav", wav, "another password" },
                                { "third.wav", wav } });
    ASSERT_TRUE (unarchivePack (context, archive));
    const auto destination = samplesFolder().getChildFile ("Locked");
    EXPECT_TRUE (destination.getChildFile ("first.wav").existsAsFile()) << "the archive password opens its entries";
    EXPECT_FALSE (destination.getChildFile ("second.wav").exists());
    EXPECT_FALSE (destination.getChildFile ("third.wav").exists());
    EXPECT_EQ (rowsOf ("sampleTracks"), 1);
}

TEST_F (PackArchiveTest, AFileThatIsNoArchiveLeavesNothingAndIsListedAsUnsupported)
{
    const auto archive = temp.file ("broken.qbxl");
    writeText (archive, "PK but nothing more");
    EXPECT_FALSE (unarchivePack (context, archive));
    // Satisfied both when Samples was not made at all and when it holds no folders, so a work
    // folder left behind would fail here.
    EXPECT_TRUE (samplesChildren().isEmpty());
    EXPECT_TRUE (context.unsupportedFiles.contains (archive.getFullPathName()));
    EXPECT_TRUE (archive.existsAsFile());
}

/** The steps contexts report. */
class StepSink final : public ImportContext::StateSink
{
public:
    void importBegan() override {}
    void importStepReported (const juce::String& text) override { steps.add (text); }
    void importEnded (std::int64_t) override {}
    // Filled in the order of the reports, and read after the import call has returned and the sink
    // is off.
    juce::StringArray steps;
};

TEST_F (PackArchiveTest, TheImportOfAPathUnpacksAnArchiveItMeets)
{
    const auto archive = zipOfPack ("Deep House.qbxl");
    auto sink = std::make_shared<StepSink>();
    ImportContext::setStateSink (sink);
    // The result is held until the sink has been taken off, so a failed check cannot leave this
    // sink set for the tests that follow.
    const bool taken = importEntry (archive, context);
    ImportContext::setStateSink (nullptr);
    ASSERT_TRUE (taken);
    ASSERT_FALSE (sink->steps.isEmpty());
    // The step names the archive without its extension, and it is the first report, before those
    // for the files inside.
    EXPECT_EQ (sink->steps[0], "Unarchiving Deep House") << sink->steps.joinIntoString (", ");
    EXPECT_TRUE (context.importedFiles.contains (samplesFolder().getChildFile ("Deep House/samples/kick.wav").getFullPathName()));
    EXPECT_EQ (rowsOf ("sampleTracks"), 1);
}
} // namespace pack_archive_test

namespace pack_archive_test
{
TEST_F (PackArchiveTest, WithoutALibraryFolderNothingIsUnpacked)
{
    const auto archive = zipOfPack ("Deep House.qbxl");
    // An empty juce::File stands for having no library folder. The archive is made beforehand in
    // the temporary folder, so it does not depend on this setting.
    samples::Collection::getInstance().setUserFolder (juce::File());
    EXPECT_FALSE (unarchivePack (context, archive));
    // An empty base path joined with "Samples" would give a folder at the root of the file system,
    // so the test looks there too.
    EXPECT_FALSE (juce::File ("/Samples/Deep House").exists());
    EXPECT_FALSE (samplesFolder().exists());
    EXPECT_TRUE (archive.existsAsFile());
}
} // namespace pack_archive_test
