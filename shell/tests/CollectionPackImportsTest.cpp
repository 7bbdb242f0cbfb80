/*
 * Checks how a list of files becomes one import job, by handing the importer a starter that
 * records its arguments instead of running anything. A call to importPaths joins the paths into
 * one text, turns the options into flags of an import context, and passes both to the starter,
 * whose answer becomes the result. Folders recognised as starter packs are dropped before that
 * point. The last test uses a real job pool made current, since running jobs are looked up there
 * and not in the importer.
 */
#include "packs/jobs/PackJobPool.h"
#include "shell/CollectionPackImports.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using quelbrane_program::CollectionPackImports;
using quelbrane_program::PackImports;

/** What the starter was given, as the job would take it. */
struct Started
{
    juce::String pathText;
    bool refreshExisting, includeDefaultPackFiles, loadWhenDone;
    juce::StringArray visited;
};

// Stands in for the job pool: it keeps what it was given and answers with accepts, so a test can
// play a refused start by clearing that flag.
struct StarterDouble
{
    std::vector<Started> started;
    bool accepts = true;

    CollectionPackImports::JobStarter starter()
    {
        // The lambda holds a pointer to this double, so the double has to outlive the importer
        // using it; the tests declare it first for that reason. Path text and flags are copied out
        // because both arguments are references.
        return [this] (const juce::String& pathText, const quelbrane_engine::ImportContext& context) {
            started.push_back ({ pathText, context.refreshExisting, context.includeDefaultPackFiles, context.loadWhenDone,
                                 context.visitedPaths.getPaths() });
            return accepts;
        };
    }
};

TEST (CollectionPackImports, OneCallIsOneJobWithTheOptionsAsTheContextsFlags)
{
    quelbrane_testing::TempFolder temp;
    const auto first = temp.folder.getChildFile ("a.qbxl");
    const auto second = temp.folder.getChildFile ("loops");
    const auto leftOut = temp.folder.getChildFile ("loops/artworks");
    struct Case
    {
        const char* what;
        PackImports::Options options;
    };
    // Three rows set a single flag, so two flags swapped on the way to the context would fail
    // here, while the all-true row alone would not notice.
    const Case cases[] = {
        { "plain", { false, false, false } },
        { "as the collection's", { true, false, false } },
        { "folder defaults", { false, true, false } },
        { "load when done", { false, false, true } },
        { "all", { true, true, true } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StarterDouble jobs;
        CollectionPackImports imports (jobs.starter());
        // Neither path has been created on disk, so this also shows that a missing path still goes
        // to the job.
        EXPECT_TRUE (imports.importPaths ({ first, second }, c.options, { leftOut }));
        ASSERT_EQ (jobs.started.size(), 1u);
        const auto& job = jobs.started.front();
        EXPECT_EQ (job.pathText, first.getFullPathName() + "|" + second.getFullPathName());
        EXPECT_EQ (job.refreshExisting, c.options.asCollectionImport);
        EXPECT_EQ (job.includeDefaultPackFiles, c.options.readFolderDefaults);
        EXPECT_EQ (job.loadWhenDone, c.options.loadWhenDone);
        EXPECT_EQ (job.visited, juce::StringArray { leftOut.getFullPathName() });
    }
}

TEST (CollectionPackImports, AJobThatCannotStartIsAFailedImport)
{
    StarterDouble jobs;
    jobs.accepts = false;
    CollectionPackImports imports (jobs.starter());
    EXPECT_FALSE (imports.importPaths ({ juce::File ("/tmp/x.qbxl") }, {}, {}));

    // Without a collection there is no pool to take the job.
    CollectionPackImports withoutPool;
    EXPECT_FALSE (withoutPool.importPaths ({ juce::File ("/tmp/x.qbxl") }, {}, {}));
}

TEST (CollectionPackImports, APathHoldingTheSeparatorIsQuoted)
{
    // The bar separates paths, so a name containing one is wrapped in quotes: /a/b stays bare,
    // while /c|d/e becomes "/c|d/e" and cannot be read as two paths.
    EXPECT_EQ (CollectionPackImports::joinPaths ({ juce::File ("/a/b"), juce::File ("/c|d/e") }), "/a/b|\"/c|d/e\"");
    EXPECT_EQ (CollectionPackImports::joinPaths ({}), "");
}

TEST (CollectionPackImports, StarterPackFoldersAreKnownByTheirManifest)
{
    quelbrane_testing::TempFolder temp;
    const auto pack = temp.folder.getChildFile ("packs/Starter");
    pack.createDirectory();
    pack.getChildFile (quelbrane_program::DefaultPackImports::manifestName).replaceWithText ("{}");
    const auto plain = temp.folder.getChildFile ("plain/inner");
    plain.createDirectory();
    const auto file = temp.folder.getChildFile ("loose.wav");
    file.replaceWithText ("x");
    struct Case
    {
        juce::File path;
        bool starter;
    };
    // A folder counts when it holds the manifest itself or when a folder inside it does; a plain
    // folder, a loose file and a missing path all give false.
    const Case cases[] = {
        { pack, true },
        { pack.getParentDirectory(), true },
        { plain.getParentDirectory(), false },
        { file, false },
        { temp.folder.getChildFile ("missing"), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CollectionPackImports::holdsStarterPacks (c.path), c.starter) << c.path.getFullPathName();

    // A starter pack never reaches the job (the program's own importer takes it).
    StarterDouble jobs;
    CollectionPackImports imports (jobs.starter());
    // Two paths go in and one comes out: the packs folder is filtered away, leaving the loose
    // file's path with no separator.
    imports.importPaths ({ pack.getParentDirectory(), file }, {}, {});
    ASSERT_EQ (jobs.started.size(), 1u);
    EXPECT_EQ (jobs.started[0].pathText, file.getFullPathName());
}

/** Runs until it is asked to stop. */
class HeldJob final : public quelbrane_engine::PackJob
{
public:
    explicit HeldJob (juce::WaitableEvent& startedEvent) : PackJob ("held"), started (startedEvent) {}
    JobStatus runJob() override
    {
        started.signal();
        // Polling shouldExit keeps the job alive for as long as the test needs it, and lets
        // pool.close() bring it to an end.
        while (! shouldExit())
            juce::Thread::yield();
        return jobHasFinished;
    }
    juce::WaitableEvent& started;
};

TEST (CollectionPackImports, RunningJobsAreThoseOfTheLibrarysPool)
{
    CollectionPackImports imports;
    EXPECT_FALSE (imports.hasRunningJobs()) << "no pool, no job";
    quelbrane_engine::PackJobPool pool;
    pool.makeCurrent();
    EXPECT_FALSE (imports.hasRunningJobs());
    juce::WaitableEvent started;
    ASSERT_TRUE (pool.addJob (new HeldJob (started)));
    // Waits up to ten seconds for the job's thread to enter runJob, so that the next check does
    // not depend on how soon the pool starts it.
    ASSERT_TRUE (started.wait (10000));
    EXPECT_TRUE (imports.hasRunningJobs());
    pool.close();
    EXPECT_FALSE (imports.hasRunningJobs());
}
} // namespace
