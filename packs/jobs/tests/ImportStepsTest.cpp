/*
 * Checks the functions that sort paths into an ImportContext: importEntry takes one path,
 * importFolder walks a folder, and mediaFileFilter holds the media name patterns. The tests build
 * real files in a temporary folder, run a step, then compare the context's path lists with the row
 * counts in the database. The context carries state from call to call, because the visited and
 * imported paths recorded in it decide what a later call passes by. The folder tests compare the
 * lists as sequences, so they pin the order of the walk as well as its result.
 */
#include "packs/jobs/ImportSteps.h"

#include "packs/exchange/tests/PackFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace import_steps_test
{
using namespace quelbrane_engine;
using namespace pack_testing;

class ImportStepsTest : public rows_testing::SampleRowsFixture
{
protected:
    juce::File source() const { return temp.file ("source"); }
    juce::File inSource (const juce::String& relative) const { return source().getChildFile (relative); }
    // Rewrites full paths as paths below source(), in list order, so a test can state the order of
    // the walk without knowing where the temporary folder lies.
    juce::StringArray relative (const ImportContext::PathList& list) const
    {
        juce::StringArray names;
        for (const auto& path : list.getPaths())
            names.add (juce::File (path).getRelativePathFrom (source()));
        return names;
    }
    // The name is pasted into the SQL text as it is, so pass a fixed table name.
    int rowsOf (const char* table) { return queryValue (juce::String ("SELECT count(*) FROM ") + table).getIntValue(); }

    ImportContext context;
};

/** One path and what `importEntry` makes of it. */
struct EntryCase
{
    const char* name;
    const char* content; // "wav", "text:<text>", or "" for a folder
    // The value importEntry should return. It can be true while both flags below are false, as for
    // 4x4.json, which is taken but put in neither list.
    bool taken;
    bool imported;
    bool unsupported;
};

class ImportEntryCases : public ImportStepsTest, public ::testing::WithParamInterface<EntryCase>
{
};

TEST_P (ImportEntryCases, SendsEachPathWhereItsExactExtensionSays)
{
    const auto& c = GetParam();
    const auto file = inSource (c.name);
    const juce::String content (c.content);
    // The prefix is cut at its first occurrence, so "text:[1, 2]" writes a file that holds [1, 2].
    if (content == "wav")
        writeWav (file);
    else if (content.startsWith ("text:"))
        writeText (file, content.fromFirstOccurrenceOf ("text:", false, false));
    else
        ASSERT_TRUE (file.createDirectory());

    EXPECT_EQ (importEntry (file, context), c.taken);
    // Both lists are searched by full path name, so the relative name in the case would not be
    // found.
    EXPECT_EQ (context.importedFiles.contains (file.getFullPathName()), c.imported);
    EXPECT_EQ (context.unsupportedFiles.contains (file.getFullPathName()), c.unsupported);
    EXPECT_EQ (rowsOf ("sampleTracks"), c.imported ? 1 : 0);
}

// GoogleTest allows letters, digits and underscores in a case name and wants the names to differ,
// so kick.wav becomes kick_wav, and KICK_WAV still differs from it by case.
INSTANTIATE_TEST_SUITE_P (
    Entries, ImportEntryCases,
    ::testing::Values (EntryCase { "kick.wav", "wav", true, true, false },
                       EntryCase { "KICK.WAV", "wav", true, true, false }, // the media patterns ignore case
                       EntryCase { "x.JSON", "text:{\"name\": \"x\"}", false, false, true },
                       EntryCase { "list.json", "text:[1, 2]", false, false, true },
                       EntryCase { "broken.json", "text:{\"name\":", false, false, true },
                       EntryCase { "4x4.json", "text:{\"grids\": []}", true, false, false },
                       EntryCase { "x.QBXL", "text:PK", false, false, true },
                       EntryCase { "notes.txt", "text:notes", false, false, true },
                       EntryCase { "Loops", "", false, false, true }),
    [] (const auto& info) { return juce::String (info.param.name).replaceCharacters (".", "_").toStdString(); });

TEST_F (ImportStepsTest, AVisitedPathOrAFileImportedBeforeIsPassedBy)
{
    const auto wav = inSource ("kick.wav");
    writeWav (wav);
    // A path marked as visited is passed by without a trace: the call returns false, yet the file
    // is not listed as unsupported.
    context.visitedPaths.add (wav.getFullPathName());
    EXPECT_FALSE (importEntry (wav, context));
    EXPECT_TRUE (context.unsupportedFiles.isEmpty());
    EXPECT_EQ (rowsOf ("sampleTracks"), 0);

    // A fresh context has no visited paths, so the file skipped above is imported now. The repeat
    // with the same context is what returns false.
    ImportContext second;
    ASSERT_TRUE (importEntry (wav, second));
    EXPECT_FALSE (importEntry (wav, second)) << "one media file is imported once per context";
    EXPECT_EQ (second.importedFiles.size(), 1);
}

TEST_F (ImportStepsTest, AFolderGivesItsFilesThenItsSubfoldersDepthFirst)
{
    // Written out of name order, so a sorted result cannot come from the order of creation.
    writeWav (inSource ("b.wav"));
    writeWav (inSource ("a.wav"));
    writeText (inSource ("4x4.json"), "{\"grids\": []}");
    writeWav (inSource ("Loops/c.wav"));
    writeWav (inSource ("Loops/Deep/d.wav"));
    writeWav (inSource ("Zone/e.wav"));

    ASSERT_TRUE (importFolder (source(), context));
    // The top folder's own files come first, then Loops is finished down to Loops/Deep before Zone
    // begins.
    EXPECT_EQ (relative (context.importedFiles), juce::StringArray ({ "a.wav", "b.wav", "Loops/c.wav", "Loops/Deep/d.wav", "Zone/e.wav" }));
    // Loops and Zone are both met among the top folder's entries, before the walk goes down into
    // Loops and meets Deep. That is why Loops/Deep comes last here, although its file is imported
    // before Zone's.
    EXPECT_EQ (relative (context.unsupportedFiles), juce::StringArray ({ "Loops", "Zone", "Loops/Deep" }))
        << "a subfolder met as an entry is no file it can take";
    EXPECT_EQ (rowsOf ("sampleTracks"), 5);

    context.visitedPaths.add (source().getFullPathName());
    EXPECT_FALSE (importFolder (source(), context));
}

/** Whether the folder's default pack files go first. */
struct DefaultFilesCase
{
    bool includeDefaultPackFiles;
    std::vector<const char*> unsupportedOrder;
};

class DefaultFilesCases : public ImportStepsTest, public ::testing::WithParamInterface<DefaultFilesCase>
{
};

TEST_P (DefaultFilesCases, TheDefaultArchiveComesRightAfterTheDescriptionsWhenAsked)
{
    // None of the three files can be imported, so all end up in unsupportedFiles, and that list
    // shows the order in which the walk offered them.
    writeText (inSource ("a.txt"), "a");
    writeText (inSource ("default.qbxl"), "PK");
    writeText (inSource ("b.json"), "[]");
    context.includeDefaultPackFiles = GetParam().includeDefaultPackFiles;

    ASSERT_TRUE (importFolder (source(), context));
    juce::StringArray expected;
    for (const auto* name : GetParam().unsupportedOrder)
        expected.add (name);
    EXPECT_EQ (relative (context.unsupportedFiles), expected);
}

// With the flag on, default.qbxl moves up to second place. With it off, it follows a.txt in name
// order. The description b.json leads in both cases.
INSTANTIATE_TEST_SUITE_P (Folders, DefaultFilesCases,
                          ::testing::Values (DefaultFilesCase { true, { "b.json", "default.qbxl", "a.txt" } },
                                             DefaultFilesCase { false, { "b.json", "a.txt", "default.qbxl" } }));

TEST_F (ImportStepsTest, AFolderLinkedBackIntoTheWalkIsNotWalkedAgain)
{
    writeWav (inSource ("Loops/c.wav"));
    // The link points from Loops/back to the source folder. A walk that told folders apart by path
    // text alone would go on to Loops/back/Loops/c.wav and import the same file again.
    ASSERT_EQ (::symlink (source().getFullPathName().toRawUTF8(), inSource ("Loops/back").getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (importFolder (source(), context));
    EXPECT_EQ (relative (context.importedFiles), juce::StringArray ({ "Loops/c.wav" }));
    EXPECT_EQ (rowsOf ("sampleTracks"), 1);
}

TEST_F (ImportStepsTest, AStopRequestIsSeenBeforeEachEntry)
{
    writeWav (inSource ("a.wav"));
    writeWav (inSource ("b.wav"));
    writeWav (inSource ("Loops/c.wav"));
    StoppableJob job;
    context.job = &job;
    ScopedStopAfter stop (job, 1); // the first file's own step report

    importFolder (source(), context);
    EXPECT_EQ (relative (context.importedFiles), juce::StringArray ({ "a.wav" }))
        << "the file under way is finished, nothing after it starts";
    EXPECT_EQ (rowsOf ("sampleTracks"), 1);
    // The context belongs to the fixture and outlives the local job, so its pointer is cleared
    // before the job is destroyed.
    context.job = nullptr;
}

TEST_F (ImportStepsTest, AnExportedPackFolderGivesOnePackWithItsSamples)
{
    PackFolder pack (source());
    pack.writeVersion2();

    ASSERT_TRUE (importFolder (source(), context));
    EXPECT_NE (context.packId, -1);
    EXPECT_TRUE (context.importedPackFiles.contains (pack.packFile().getFullPathName()));
    EXPECT_EQ (rowsOf ("samplePacks"), 1);
    EXPECT_EQ (queryValue ("SELECT name FROM samplePacks"), pack.packName);
    EXPECT_EQ (rowsOf ("sampleSessions"), 2) << "the session files are read with the pack, not again alone";
}

TEST_F (ImportStepsTest, TheMediaPatternsOfEachEdition)
{
    struct Case
    {
        const char* name;
        bool normal, video;
    };
    // The last extension decides, so a.wav.txt suits neither edition. Of these names, a.wav is the
    // one that both accept.
    for (const auto& c : { Case { "a.wav", true, true }, Case { "a.MID", true, false }, Case { "a.midi", true, false },
                           Case { "a.webm", false, true }, Case { "a.glsl", false, true }, Case { "a.PNG", false, true },
                           Case { "a.txt", false, false }, Case { "a.wav.txt", false, false } })
    {
        const auto file = temp.file (c.name);
        EXPECT_EQ (mediaFileFilter (false).isFileSuitable (file), c.normal) << c.name;
        EXPECT_EQ (mediaFileFilter (true).isFileSuitable (file), c.video) << c.name;
    }
    // Compares the text before the first space, so the rest of the description may change freely.
    EXPECT_EQ (mediaFileFilter (false).getDescription().upToFirstOccurrenceOf (" ", false, false), "Audio");
}
} // namespace import_steps_test
