/*
 * Drives the export jobs with a fake pack writer and checks what comes out: the archive on disk,
 * the reveal, the reported steps and the arguments the writer received. The fixture installs a
 * state sink and a reveal recorder before each test, and takes them and the writer away
 * afterwards. The parameterised cases run a job directly on the test's thread; the last test sends
 * two through a pool, which is why the recorders take locks.
 */
#include "packs/jobs/ExportJobs.h"
#include "packs/jobs/PackArchive.h"

#include "packs/exchange/tests/PackFixture.h"

#include <gtest/gtest.h>

#include <mutex>

namespace export_jobs_test
{
using namespace quelbrane_engine;
using namespace pack_testing;

/** The steps the contexts reported, in order. */
class StepSink final : public ImportContext::StateSink
{
public:
    void importBegan() override {}
    void importStepReported (const juce::String& text) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        steps.add (text);
    }
    void importEnded (std::int64_t) override {}
    juce::StringArray get()
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The copy is made before the guard is released, so the caller's list cannot change under
        // a job that is still reporting.
        return steps;
    }

private:
    std::mutex lock;
    juce::StringArray steps;
};

/** What the fake pack writer was asked, and whether it writes. */
struct WriterLog
{
    std::int64_t packId = -1;
    juce::String productId;
    int packVersion = 0;
    int calls = 0;
};

class ExportJobsTest : public rows_testing::SampleRowsFixture
{
protected:
    void SetUp() override
    {
        rows_testing::SampleRowsFixture::SetUp();
        ImportContext::setStateSink (sink);
        setArchiveRevealer ([this] (const juce::File& file) {
            const std::lock_guard<std::mutex> guard (testLock);
            revealed.add (file);
        });
    }
    void TearDown() override
    {
        // The writer and the recorder capture this fixture, so both are cleared before it is
        // destroyed; a later call would otherwise use a dead object.
        setPackFolderWriter ({});
        setArchiveRevealer ({});
        ImportContext::setStateSink (nullptr);
        rows_testing::SampleRowsFixture::TearDown();
    }
    /** A writer that puts a pack file into the folder, or fails after writing half of it. */
    void installWriter (bool succeeds)
    {
        // Two jobs may write at once on the pool's threads.
        auto write = [this, succeeds] (ImportContext& context, const juce::File& folder) {
            const std::lock_guard<std::mutex> guard (testLock);
            ++log.calls;
            log.packVersion = context.packVersion;
            // Written even when the writer then reports failure, so a failed export leaves a
            // folder with content in it. The dot in the name counts: zipFolder passes over names
            // without one and returns false when it added nothing.
            writeText (folder.getChildFile ("Deep House.json"), "{\"name\": \"Deep House\"}");
            return succeeds;
        };
        // Both lambdas hold `write` by value, since the local is gone once this method returns.
        setPackFolderWriter ({ [this, write] (ImportContext& c, const juce::File& f, std::int64_t id) {
                                  {
                                      // This guard ends before `write` is called, which locks the
                                      // same mutex; a std::mutex is not recursive, so holding it
                                      // across the call would deadlock.
                                      const std::lock_guard<std::mutex> guard (testLock);
                                      log.packId = id;
                                  }
                                  return write (c, f);
                              },
                               [this, write] (ImportContext& c, const juce::File& f, const juce::String& id) {
                                   {
                                       const std::lock_guard<std::mutex> guard (testLock);
                                       log.productId = id;
                                   }
                                   return write (c, f);
                               } });
    }

    std::shared_ptr<StepSink> sink = std::make_shared<StepSink>();
    std::mutex testLock;
    juce::Array<juce::File> revealed;
    WriterLog log;
};

struct ExportCase
{
    const char* name;
    bool byProduct;
    int writer; // 0 none, 1 writes, 2 fails
    bool archiveMade;
};

class ExportJobCases : public ExportJobsTest, public ::testing::WithParamInterface<ExportCase>
{
};

TEST_P (ExportJobCases, AFailedExportIsReportedAsAFailureAndMakesNoArchive)
{
    const auto& c = GetParam();
    if (c.writer != 0)
        installWriter (c.writer == 1);
    const auto archive = temp.file ("Deep House.qbxl");
    ImportContext context;
    // Differs from the 0 the log starts with, so finding 1 there shows that the writer was given
    // this context's value.
    context.packVersion = 1;

    std::unique_ptr<PackJob> job;
    if (c.byProduct)
        job = std::make_unique<ExporProductIdJob> (archive, "com.example.deep", context);
    else
        job = std::make_unique<ExporPackIdJob> (archive, 42, context);
    EXPECT_EQ (job->getJobName(), (c.byProduct ? "ExportProductJob:" : "ExportPackJob:") + archive.getFullPathName());
    // A failed export also ends as finished; the failure shows in the reported steps and the
    // missing archive, not in this status.
    EXPECT_EQ (job->runJob(), juce::ThreadPoolJob::jobHasFinished);

    EXPECT_EQ (archive.existsAsFile(), c.archiveMade);
    EXPECT_EQ (revealed.size(), c.archiveMade ? 1 : 0);
    // A writer that returns false must give two steps, "Exporting Deep House" and then "Export
    // failed: Deep House"; one that succeeds gives just the first.
    juce::StringArray expected { "Exporting Deep House" };
    if (! c.archiveMade)
        expected.add ("Export failed: Deep House");
    EXPECT_EQ (sink->get(), expected);
    if (c.writer != 0)
    {
        EXPECT_EQ (log.calls, 1);
        EXPECT_EQ (log.packVersion, 1) << "the writer gets the context's options";
        if (c.byProduct)
            EXPECT_EQ (log.productId, "com.example.deep");
        else
            EXPECT_EQ (log.packId, 42);
    }
}

INSTANTIATE_TEST_SUITE_P (Exports, ExportJobCases,
                          ::testing::Values (ExportCase { "packWritten", false, 1, true },
                                             ExportCase { "productWritten", true, 1, true },
                                             ExportCase { "packWriterFailed", false, 2, false },
                                             ExportCase { "productWriterFailed", true, 2, false },
                                             ExportCase { "noWriter", false, 0, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ExportJobsTest, TheStartersNeedAPoolAndTheJobRunsOnIt)
{
    installWriter (true);
    EXPECT_FALSE (startExportPackJob (temp.file ("none.qbxl"), 1, ImportContext()));
    {
        PackJobPool pool;
        pool.makeCurrent();
        ASSERT_TRUE (startExportPackJob (temp.file ("pack.qbxl"), 7, ImportContext()));
        ASSERT_TRUE (startExportProductJob (temp.file ("product.qbxl"), "com.example.p", ImportContext()));
        // The pool's threads are real: wait (bounded) until both jobs were deleted.
        const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
        // Jobs still waiting when close() begins are deleted without running, and their archives
        // would then be missing below.
        while (pool.hasPendingJobs() && juce::Time::getMillisecondCounter() < giveUp)
            juce::Thread::yield();
        pool.close();
    }
    EXPECT_TRUE (temp.file ("pack.qbxl").existsAsFile());
    EXPECT_TRUE (temp.file ("product.qbxl").existsAsFile());
    // Read without the lock: close() returned only after both jobs were deleted, so no writer can
    // still be running.
    EXPECT_EQ (log.calls, 2);
}
} // namespace export_jobs_test
