/*
 * Checks the splitting of path texts, the import job and the job pool by what they leave behind:
 * rows in the sample tables, steps and ends told to a state sink, placement calls and counts of
 * deleted jobs. The sink, the placement function and the current pool are set through calls on no
 * particular job or context, so a test that changes one must put it back or let a scope do so.
 * Most import tests call runJob on the test thread; the pool tests run jobs on other threads and
 * wait for their start or end with a time limit.
 */
#include "packs/jobs/ImportPathJob.h"
#include "packs/jobs/PackJobPool.h"

#include "packs/exchange/tests/PackFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>

namespace pack_jobs_test
{
using namespace quelbrane_engine;
using namespace pack_testing;

/** What the contexts told: how many began and ended, the steps, the packs to load. */
class RecordingSink final : public ImportContext::StateSink
{
public:
    void importBegan() override
    {
        // A context may end on a pool thread while the test waits or counts, so the sink's own
        // methods all take this lock.
        const std::lock_guard<std::mutex> guard (lock);
        ++began;
    }
    void importStepReported (const juce::String& text) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        steps.add (text);
    }
    void importEnded (std::int64_t packToLoad) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++ended;
        // -1 stands for no pack; the end is still counted, but only real ids enter the list that
        // the tests compare.
        if (packToLoad != -1)
            packsToLoad.push_back (packToLoad);
        endedChanged.notify_all();
    }
    /** Waits (bounded, for a broken import not to hang the run) until `count` contexts ended. */
    bool waitForEnded (int count)
    {
        std::unique_lock<std::mutex> guard (lock);
        // The condition is checked again at each wake-up, and ends that came before the call count
        // too. After ten seconds without enough ends the result is false.
        return endedChanged.wait_for (guard, std::chrono::seconds (10), [&] { return ended >= count; });
    }
    // Copies of a context count as well: with two begun and one ended the result is 1.
    int live()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return began - ended;
    }

    std::mutex lock;
    int began = 0, ended = 0;
    juce::StringArray steps;
    std::vector<std::int64_t> packsToLoad;
    std::condition_variable endedChanged;
};

// Installs a sink for the length of a scope. Its end leaves no sink installed rather than the one
// set before, so these scopes must not be nested.
class ScopedSink
{
public:
    explicit ScopedSink (std::shared_ptr<ImportContext::StateSink> sink) { ImportContext::setStateSink (std::move (sink)); }
    ~ScopedSink() { ImportContext::setStateSink (nullptr); }
};

/** Runs until it is asked to stop; says when it started and when it was deleted. */
class SlowJob final : public PackJob
{
public:
    // The job keeps references to the event and the counter, so both must outlive it; the `ran`
    // flag is optional and may be null.
    SlowJob (juce::WaitableEvent& startedEvent, std::atomic<int>& deletions, std::atomic<bool>* ran = nullptr)
        : PackJob ("SlowJob"), started (startedEvent), deleted (deletions), hasRun (ran)
    {
    }
    // Counting here lets a test see that the pool really deleted the job, whether it ran, waited
    // or was refused.
    ~SlowJob() override { ++deleted; }

    JobStatus runJob() override
    {
        // Set before the start is signalled, so a test that saw the signal can rely on the flag.
        if (hasRun != nullptr)
            *hasRun = true;
        started.signal();
        // A job between two of its files: it looks at the stop request and goes on.
        while (! shouldExit())
            juce::Thread::yield();
        // Reached only after a stop request, so the job reports itself as unfinished.
        return jobNeedsRunningAgain;
    }

private:
    juce::WaitableEvent& started;
    std::atomic<int>& deleted;
    std::atomic<bool>* hasRun;
};

//==============================================================================
struct SplitCase
{
    const char* text;
    std::vector<const char*> paths;
};

// Each case pairs a path text with the pieces expected from it, in order.
class SplitCases : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P (SplitCases, SplitsAtBarsOutsideQuotesKeepingTheQuotes)
{
    juce::StringArray expected;
    for (const auto* path : GetParam().paths)
        expected.add (path);
    EXPECT_EQ (ImportPathJob::splitPaths (GetParam().text), expected);
}

// The bar inside the quotes does not split, and the quotes stay in the piece. Two bars in a row
// give an empty piece between them, so "/a.wav||/b.wav" makes three pieces, and an empty text
// makes one empty piece, not an empty list.
INSTANTIATE_TEST_SUITE_P (PathTexts, SplitCases,
                          ::testing::Values (SplitCase { "/a.wav", { "/a.wav" } },
                                             SplitCase { "/a.wav|/b.wav", { "/a.wav", "/b.wav" } },
                                             SplitCase { "\"/x|y.wav\"|/b.wav", { "\"/x|y.wav\"", "/b.wav" } },
                                             SplitCase { "/a.wav||/b.wav", { "/a.wav", "", "/b.wav" } },
                                             SplitCase { "", { "" } }));

//==============================================================================
class ImportPathJobTest : public rows_testing::SampleRowsFixture
{
protected:
    int tracks() { return queryValue ("SELECT count(*) FROM sampleTracks").getIntValue(); }
    // Writes the file under the "in" folder and returns its full path; a second call with the same
    // name gives the same path again.
    juce::String wav (const juce::String& name)
    {
        const auto file = temp.file ("in").getChildFile (name);
        writeWav (file);
        return file.getFullPathName();
    }

    // Must stay above sinkScope: members are built in order and the scope copies this pointer. On
    // the way out the scope goes first and uninstalls the sink before the fixture lets go of it.
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    ScopedSink sinkScope { sink };
};

TEST_F (ImportPathJobTest, ImportsEveryPathInOrderAndReportsEachStep)
{
    const auto first = wav ("one.wav");
    // The second path given to the job is the folder that holds this file, so the two expected
    // tracks come from one file path and one folder path.
    writeWav (temp.file ("in").getChildFile ("Loops").getChildFile ("two.wav"));
    ImportContext context;
    {
        // The inner scope deletes the job, and with it the job's copy of the context, before the
        // live count is checked.
        ImportPathJob job (first + "|" + temp.file ("in").getChildFile ("Loops").getFullPathName(), context);
        EXPECT_EQ (job.getJobName(), "ImportPathJob:" + first + "|" + temp.file ("in").getChildFile ("Loops").getFullPathName());
        EXPECT_EQ (job.runJob(), juce::ThreadPoolJob::jobHasFinished);
    }
    EXPECT_EQ (tracks(), 2);
    EXPECT_EQ (sink->steps[0], "Importing one");
    EXPECT_TRUE (sink->steps.contains ("Importing Loops"));
    EXPECT_EQ (sink->live(), 1) << "the job's copy has ended; the caller's context lives on";
}

TEST_F (ImportPathJobTest, DoubledBackslashesNameTheSameFile)
{
    // The literal stands for a single backslash. The job gets the path with every backslash
    // doubled and must turn each pair back into one, or the stored file path would not match.
    const auto path = wav ("back\\slash.wav");
    ImportContext context;
    ImportPathJob job (path.replace ("\\", "\\\\"), context);
    EXPECT_EQ (job.getPathText(), path);
    EXPECT_TRUE (job.getJobName().contains ("back\\\\slash")) << "the name keeps the text as given";
    job.runJob();
    EXPECT_EQ (queryValue ("SELECT filePath FROM sampleTracks"), path);
}

TEST_F (ImportPathJobTest, APathWhereNothingExistsEndsTheJob)
{
    const auto first = wav ("one.wav");
    const auto third = wav ("three.wav");
    ImportContext context;
    // The absent second path ends the whole job, so three.wav gets no row although it exists. The
    // status is still "finished", which means the row count is what shows the early end.
    ImportPathJob job (first + "|" + temp.file ("absent.wav").getFullPathName() + "|" + third + "|relative.wav", context);
    EXPECT_EQ (job.runJob(), juce::ThreadPoolJob::jobHasFinished);
    EXPECT_EQ (tracks(), 1);
    EXPECT_EQ (queryValue ("SELECT name FROM sampleTracks"), "one");
}

TEST_F (ImportPathJobTest, AStopBetweenTwoPathsLeavesTheSecondUnimported)
{
    const auto first = wav ("one.wav");
    const auto second = wav ("two.wav");
    ImportContext context;
    // Set before the job is made, because the job works on its own copy of the context.
    context.loadWhenDone = true;
    auto job = std::make_unique<ImportPathJob> (first + "|" + second, context);
    // Passes everything on to the recording sink and asks the job to stop from inside a step
    // report, which puts the stop at an exact point without timing or threads.
    struct StopAtSecondPath final : ImportContext::StateSink
    {
        StopAtSecondPath (juce::ThreadPoolJob& j, RecordingSink& r) : job (j), record (r) {}
        void importBegan() override { record.importBegan(); }
        void importEnded (std::int64_t pack) override { record.importEnded (pack); }
        void importStepReported (const juce::String& text) override
        {
            record.importStepReported (text);
            // The job's report of the path, then the media import's own: the file is under way.
            if (text == "Importing one" && ++seen == 2)
                job.signalJobShouldExit();
        }
        juce::ThreadPoolJob& job;
        RecordingSink& record;
        int seen = 0;
    };
    // Installed only after the job exists, since the sink needs a reference to it.
    ImportContext::setStateSink (std::make_shared<StopAtSecondPath> (*job, *sink));
    EXPECT_EQ (job->runJob(), juce::ThreadPoolJob::jobNeedsRunningAgain);
    EXPECT_EQ (tracks(), 1);
    EXPECT_FALSE (sink->steps.contains ("Importing two"));
    // Deleting the job ends its copy of the context, the moment at which a pack to load would be
    // reported.
    job.reset();
    EXPECT_TRUE (sink->packsToLoad.empty()) << "no pack was produced, none is loaded";
    ImportContext::setStateSink (sink);
}

TEST_F (ImportPathJobTest, TheContextsEndLoadsThePackOnceWhenAsked)
{
    // A pack is loaded only when loading was asked for and an id is set: {true, 7} loads 7, while
    // {true, -1} and {false, 7} load nothing.
    struct Case
    {
        bool loadWhenDone;
        std::int64_t packId;
        std::vector<std::int64_t> loaded;
    };
    for (const auto& c : { Case { true, 7, { 7 } }, Case { true, -1, {} }, Case { false, 7, {} } })
    {
        // The sink is shared by all the cases, so ids from the case before must not remain.
        sink->packsToLoad.clear();
        {
            ImportContext context;
            context.loadWhenDone = c.loadWhenDone;
            ImportPathJob job (wav ("one.wav"), context);
            job.runJob();
        }
        EXPECT_TRUE (sink->packsToLoad.empty()) << "a media file produces no pack";
        {
            ImportContext context;
            context.loadWhenDone = c.loadWhenDone;
            context.packId = c.packId;
            ImportContext copy (context);
            // The copy took the flag before it is cleared here, so two contexts end but only the
            // copy asks for the pack: for {true, 7} the list holds one 7, not two.
            context.loadWhenDone = false;
        }
        EXPECT_EQ (sink->packsToLoad, c.loaded) << c.loadWhenDone << " " << c.packId;
    }
}

TEST_F (ImportPathJobTest, TheFinishedImportHandsItsFilesToTheTargetPad)
{
    struct Placed
    {
        juce::StringArray files;
        int group = 0, high = 0, low = 0, calls = 0;
    };
    struct Case
    {
        // Two signed 16-bit halves in one value: (3 << 16) | 5 gives high 3 and low 5, and
        // 0xfffe0001 gives high -2 and low 1. The whole value -1 means no target.
        std::int32_t cell;
        bool loadWhenDone;
        std::int64_t packId;
        int calls, high, low;
    };
    // The last two rows differ only in the pack id: with loadWhenDone set, id 9 means the pack is
    // loaded and nothing is placed, while -1 leaves no pack to load and the files are placed after
    // all.
    const Case cases[] = {
        { (3 << 16) | 5, false, -1, 1, 3, 5 },
        { static_cast<std::int32_t> (0xfffe0001u), false, -1, 1, -2, 1 }, // signed halves
        { 0x0001ffff, false, -1, 1, 1, -1 },
        { -1, false, -1, 0, 0, 0 },          // no target pad
        { (3 << 16) | 5, true, 9, 0, 0, 0 }, // the pack is loaded instead
        { (3 << 16) | 5, true, -1, 1, 3, 5 },
    };
    for (const auto& c : cases)
    {
        // Held by shared pointer, so the placement function keeps the record alive for as long as
        // it is installed.
        auto placed = std::make_shared<Placed>();
        setImportedFilesPlacement ([placed] (const juce::StringArray& files, int group, int high, int low) {
            placed->files = files;
            placed->group = group;
            placed->high = high;
            placed->low = low;
            ++placed->calls;
        });
        const auto file = wav ("one.wav");
        ImportContext context;
        context.targetPadGroup = 2;
        context.targetPadCell = c.cell;
        context.loadWhenDone = c.loadWhenDone;
        context.packId = c.packId;
        ImportPathJob job (file, context);
        EXPECT_EQ (job.runJob(), juce::ThreadPoolJob::jobHasFinished);
        EXPECT_EQ (placed->calls, c.calls) << c.cell;
        // Without a call the record keeps its zeros, so the values are compared only where one
        // call is expected.
        if (c.calls == 1)
        {
            EXPECT_EQ (placed->files, juce::StringArray (file));
            EXPECT_EQ (placed->group, 2);
            EXPECT_EQ (placed->high, c.high);
            EXPECT_EQ (placed->low, c.low);
        }
        setImportedFilesPlacement (nullptr);
    }
}

TEST_F (ImportPathJobTest, AStoppedImportPlacesNothing)
{
    int calls = 0;
    setImportedFilesPlacement ([&calls] (const juce::StringArray&, int, int, int) { ++calls; });
    ImportContext context;
    // Any value but -1 names a target, so here the stop, not a missing pad, has to keep the count
    // at 0.
    context.targetPadCell = 0;
    ImportPathJob job (wav ("one.wav"), context);
    job.signalJobShouldExit();
    EXPECT_EQ (job.runJob(), juce::ThreadPoolJob::jobNeedsRunningAgain);
    EXPECT_EQ (calls, 0);
    // The function refers to the local counter and must be removed before the test returns.
    setImportedFilesPlacement (nullptr);
}

//==============================================================================
TEST (PackJobPoolTest, ClosingStopsTheRunningJobsAndReturnsOnlyOnceEveryJobIsDeleted)
{
    juce::WaitableEvent started;
    std::atomic<int> deleted { 0 };
    std::atomic<bool> ranWaiting { false };
    auto pool = std::make_unique<PackJobPool>();
    // Each job holds its thread until it is asked to stop. Waiting for every start proves that all
    // the threads are taken before one more job is added.
    for (int i = 0; i < PackJobPool::numberOfThreads; ++i)
    {
        juce::WaitableEvent each;
        ASSERT_TRUE (pool->addJob (new SlowJob (each, deleted)));
        ASSERT_TRUE (each.wait (10000));
    }
    juce::WaitableEvent neverStarted;
    ASSERT_TRUE (pool->addJob (new SlowJob (neverStarted, deleted, &ranWaiting))) << "waits: every thread is busy";
    EXPECT_TRUE (pool->hasPendingJobs());

    pool->close();
    // The running jobs plus the waiting one; read straight after close, so close itself must have
    // waited for the deletions.
    EXPECT_EQ (deleted.load(), PackJobPool::numberOfThreads + 1);
    EXPECT_FALSE (ranWaiting.load()) << "a waiting job is removed, never run";
    EXPECT_FALSE (pool->hasPendingJobs());
    EXPECT_FALSE (pool->addJob (new SlowJob (started, deleted))) << "a closed pool takes no job";
    // The refused job was deleted too: the pool owns a job from the call on, even when it answers
    // false, and the caller must not delete it.
    EXPECT_EQ (deleted.load(), PackJobPool::numberOfThreads + 2);
}

TEST (PackJobPoolTest, TheStartersReachOnlyTheCurrentPool)
{
    std::atomic<int> deleted { 0 };
    juce::WaitableEvent started;
    // With no current pool the job is refused and deleted at once, which brings the count to 1.
    EXPECT_FALSE (PackJobPool::addToCurrent (new SlowJob (started, deleted)));
    EXPECT_EQ (deleted.load(), 1);
    EXPECT_FALSE (PackJobPool::currentHasPendingJobs());
    {
        PackJobPool pool;
        pool.makeCurrent();
        ASSERT_TRUE (PackJobPool::addToCurrent (new SlowJob (started, deleted)));
        ASSERT_TRUE (started.wait (10000));
        EXPECT_TRUE (PackJobPool::currentHasPendingJobs());
    }
    // The end of the scope destroyed the pool, which stopped and deleted the running job before
    // the destructor returned.
    EXPECT_EQ (deleted.load(), 2);
    EXPECT_FALSE (PackJobPool::addToCurrent (new SlowJob (started, deleted))) << "a pool that went is no longer current";
    EXPECT_EQ (deleted.load(), 3);
}

TEST_F (ImportPathJobTest, AJobStartedOnThePoolImportsAndEndsItsContext)
{
    // The start function takes no pool, so this one has to be current before the job is started.
    PackJobPool pool;
    pool.makeCurrent();
    const auto path = wav ("one.wav");
    {
        ImportContext context;
        ASSERT_TRUE (startImportPathJob (path, context));
    }
    // Both the caller's context and the job's copy end; the job's end is the second one.
    ASSERT_TRUE (sink->waitForEnded (2));
    EXPECT_EQ (sink->live(), 0);
    EXPECT_EQ (tracks(), 1);
    EXPECT_TRUE (sink->steps.contains ("Importing one"));
}
} // namespace pack_jobs_test
