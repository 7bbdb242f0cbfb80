/*
 * Runs the store against a local HTTP server: a test queues replies, starts a download and blocks
 * on a recorder until the product's states reach an end. Progress comes as one double per change:
 * 0.0 when queued, then fractions, -2.0 for the import, and 1.0 or -1.0 as the end. The main
 * fixture swaps the importer for one that just records its call and adds a pack row; one test
 * builds a store with the real importer instead. What the importer recorded is read after the end
 * was waited for, so the test thread takes no lock for it. A smaller fixture at the end covers the
 * process-wide instance.
 */
#include "packs/store/Store.h"
#include "packs/store/StoreSettings.h"

#include "database/tests/SampleRowsFixture.h"
#include "packs/exchange/ImportContext.h"
#include "packs/exchange/tests/PackFixture.h"
#include "packs/jobs/PackArchive.h"
#include "testing/LocalHttpServer.h"
#include "ui_kit/files/Download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace store_test
{
using namespace quelbrane_engine;
using quelbrane_testing::LocalHttpServer;

/** Every state a store told, in order; waits (bounded, only so a broken run ends) for ends. */
class StateRecorder : public Store::StoreItemListener
{
public:
    // Can arrive on another thread than the test's, hence the lock. Every state wakes the waiter,
    // because whether it is an end depends on the states before it and is worked out in the wait's
    // predicate.
    void downloadStateChanged (Store&, const juce::String& productId, double value) override
    {
        std::lock_guard<std::mutex> held (lock);
        states.push_back ({ productId, value });
        changed.notify_all();
    }

    /** Waits until the product's states hold `count` ends; its states. */
    std::vector<double> waitForEnds (const juce::String& productId, int count = 1)
    {
        std::unique_lock<std::mutex> held (lock);
        // The predicate runs with the lock held, so it may read the states directly. When the 20
        // seconds run out the states so far are returned, and the caller's check of the last one
        // is what fails.
        changed.wait_for (held, std::chrono::seconds (20), [&] { return endsOf (productId) >= count; });
        return valuesOf (productId);
    }

    // Takes no lock: its callers hold it already, and a std::mutex must not be locked twice by the
    // same thread.
    std::vector<double> valuesOf (const juce::String& productId) const
    {
        std::vector<double> values;
        for (const auto& s : states)
            if (s.first == productId)
                values.push_back (s.second);
        return values;
    }

    // For states that must already be there, or must be absent, at the moment of the call; it does
    // not wait for a download.
    std::vector<double> snapshot (const juce::String& productId)
    {
        std::lock_guard<std::mutex> held (lock);
        return valuesOf (productId);
    }

private:
    /** -1.0, or 1.0 after -2.0: the last fraction of a download is 1.0 as well. */
    int endsOf (const juce::String& productId) const
    {
        int n = 0;
        // Tells the two meanings of 1.0 apart. In 0.0, 0.5, 1.0, -2.0, 1.0 the first 1.0 is a
        // fraction and is skipped; the second follows -2.0 and counts, giving one end.
        bool importing = false;
        for (const auto& v : valuesOf (productId))
        {
            if (v == -2.0)
                importing = true;
            else if (v == -1.0 || (v == 1.0 && importing))
            {
                ++n;
                // Without this reset, the last fraction of a second download of the same product
                // would count as an end.
                importing = false;
            }
        }
        return n;
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<juce::String, double>> states;
};

/** A body of `size` bytes (the test server serves resources from text). */
juce::String archiveBytes (int size)
{
    // One repeat more than the whole division gives is enough for any remainder: for 100 bytes, 7
    // repeats make 112 characters, cut back to 100. The text is ASCII, so characters and bytes are
    // the same number.
    return juce::String::repeatedString ("0123456789abcdef", size / 16 + 1).substring (0, size);
}

class StoreTest : public rows_testing::SampleRowsFixture
{
protected:
    void SetUp() override
    {
        // The base goes first because the steps below use its temporary folder, and the importer
        // its database.
        SampleRowsFixture::SetUp();
        StoreSettings::setCatalogueAddress (server.getAddress());
        downloads = temp.folder.getChildFile ("Samples/_downloads");
        ASSERT_TRUE (downloads.createDirectory());
        store = std::make_unique<Store> (downloads, false);
        store->addListener (&recorder);
        // The flag is read at each call of the probe, so a test can change it between two
        // downloads.
        store->setModifierProbe ([this] { return modifierHeld.load(); });
        // Leaves behind what the tests expect of a finished import: no archive, and a samplePacks
        // row with the product id, which is what makes the store call the product installed. A
        // failing import returns before both.
        store->setArchiveImporter ([this] (ImportContext& context, const juce::File& archive) {
            // Downloads can run on two threads, so two imports could write these records at the
            // same time.
            std::lock_guard<std::mutex> held (importLock);
            imported.push_back ({ context.productId, archive.getFullPathName() });
            // Read before the archive is deleted further down; afterwards there would be no size
            // to read.
            importedBytes = archive.getSize();
            sawDeleteFlag = context.deleteArchiveWhenDone;
            if (! importSucceeds)
                return false;
            archive.deleteFile();
            db().insertOrFail ("samplePacks", { { "name", "Downloaded" }, { "productId", context.productId } });
            return true;
        });
    }

    void TearDown() override
    {
        store->removeListener (&recorder);
        // Destroyed here and not with the fixture's members, so that the store is gone before the
        // address is cleared and the base fixture is torn down.
        store.reset();
        StoreSettings::setCatalogueAddress ({});
        SampleRowsFixture::TearDown();
    }

    // The name is percent-encoded, while the file in the downloads folder has the decoded name:
    // "Deep%20Space.zip" is saved as "Deep Space.zip".
    juce::URL packUrl (const juce::String& name = "Deep%20Space.zip") const
    {
        return juce::URL (server.getAddress() + "/orvenda/inapp/pack/" + name);
    }

    static LocalHttpServer::Reply resource (const juce::String& bytes)
    {
        LocalHttpServer::Reply reply;
        reply.how = LocalHttpServer::Answer::resource;
        reply.body = bytes;
        return reply;
    }

    LocalHttpServer server;
    StateRecorder recorder;
    juce::File downloads;
    std::unique_ptr<Store> store;
    std::atomic<bool> modifierHeld { false };
    std::mutex importLock;
    std::vector<std::pair<juce::String, juce::String>> imported;
    juce::int64 importedBytes = 0;
    bool sawDeleteFlag = false;
    // A plain bool, so a test sets it before it starts the download whose import reads it.
    bool importSucceeds = true;
};

TEST_F (StoreTest, ACompletedDownloadReportsQueuedFractionsImportingInstalled)
{
    const auto bytes = archiveBytes (5 * 32768 + 100);
    server.queueReplies ({ resource (bytes) });
    store->download ("com.tarnweld.quelbrane.deep", packUrl());
    const auto states = recorder.waitForEnds ("com.tarnweld.quelbrane.deep");

    // The least a good run can tell: queued, one fraction, importing and installed.
    ASSERT_GE (states.size(), 4u);
    EXPECT_EQ (states.front(), 0.0);
    EXPECT_EQ (states.back(), 1.0);
    EXPECT_EQ (states[states.size() - 2], -2.0);
    // Stops before the closing -2.0 and 1.0, which would break the rising order. With 0.0, 0.5,
    // 1.0, -2.0, 1.0 it checks indexes 1 and 2.
    for (size_t i = 1; i + 2 < states.size(); ++i)
    {
        EXPECT_GE (states[i], states[i - 1]);
        EXPECT_LE (states[i], 1.0);
    }
    ASSERT_EQ (imported.size(), 1u);
    EXPECT_EQ (imported[0].first, "com.tarnweld.quelbrane.deep");
    EXPECT_EQ (imported[0].second, downloads.getChildFile ("Deep Space.zip").getFullPathName());
    EXPECT_EQ (importedBytes, (juce::int64) bytes.length());
    EXPECT_TRUE (sawDeleteFlag);
    EXPECT_EQ (store->getDownloadState ("com.tarnweld.quelbrane.deep"), Store::installed);
    EXPECT_FALSE (store->isQueued ("com.tarnweld.quelbrane.deep")); // gone from the list before its end was told
}

TEST_F (StoreTest, ADownloadedArchiveIsUnpackedImportedAndThenDeleted)
{
    // The store as the program makes it: its own importer unpacks into "Samples".
    store->removeListener (&recorder);
    // The new store is built before the assignment destroys the old one. It gets no importer from
    // the test, so the built-in one runs.
    store = std::make_unique<Store> (downloads, false);
    store->addListener (&recorder);

    const auto packFolder = temp.file ("made/Night Drive");
    pack_testing::writeText (packFolder.getChildFile ("Night Drive.json"), "{\"name\": \"Night Drive\"}");
    pack_testing::writeWav (packFolder.getChildFile ("samples/kick.wav"));
    const auto archive = temp.file ("made/Night Drive.zip");
    // The do-nothing revealer is in place just while the folder is zipped, and is taken out again
    // before the download starts.
    setArchiveRevealer ([] (const juce::File&) {});
    ASSERT_TRUE (zipFolder (archive, packFolder, false));
    setArchiveRevealer ({});
    LocalHttpServer::Reply reply = resource ({});
    // A zip is binary, so it goes into the reply's bytes and the text body stays empty.
    ASSERT_TRUE (archive.loadFileAsData (reply.bytes));
    server.queueReplies ({ reply });

    store->download ("com.tarnweld.quelbrane.night", packUrl ("Night%20Drive.zip"));
    const auto states = recorder.waitForEnds ("com.tarnweld.quelbrane.night");

    ASSERT_FALSE (states.empty());
    EXPECT_EQ (states.back(), 1.0);
    EXPECT_FALSE (downloads.getChildFile ("Night Drive.zip").exists()) << "the archive goes once imported";
    EXPECT_TRUE (temp.folder.getChildFile ("Samples/Night Drive/samples/kick.wav").existsAsFile());
    // The pack was made with a single wav file, so one track row is expected.
    EXPECT_EQ (queryValue ("SELECT count(*) FROM sampleTracks").getIntValue(), 1);
    EXPECT_EQ (queryValue ("SELECT productId FROM samplePacks WHERE name = 'Night Drive'"), "com.tarnweld.quelbrane.night");
    EXPECT_EQ (store->getDownloadState ("com.tarnweld.quelbrane.night"), Store::installed);
}

struct EndCase
{
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    int status;         // 0: serve the archive
    bool importSucceeds;
    bool emptyUrl;
};

class StoreEndCases : public StoreTest, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P (StoreEndCases, AFailedDownloadOrImportEndsInMinusOne)
{
    const auto& c = GetParam();
    importSucceeds = c.importSucceeds;
    if (c.status == 0)
        server.queueReplies ({ resource (archiveBytes (1000)) });
    else
        server.queueReplies ({ LocalHttpServer::Reply::status (c.status, "") });

    store->download ("p", c.emptyUrl ? juce::URL() : packUrl ("p.zip"));
    const auto states = recorder.waitForEnds ("p");
    ASSERT_FALSE (states.empty());
    EXPECT_EQ (states.front(), 0.0);
    EXPECT_EQ (states.back(), -1.0);
    // Importing is told only once an archive has arrived. "importFails" therefore expects one
    // -2.0, while a 404, a 500 and an empty address expect none.
    EXPECT_EQ (std::count (states.begin(), states.end(), -2.0), c.status == 0 && ! c.emptyUrl ? 1 : 0);
    // Holds for the failing import too, since the importer returns before it inserts its row.
    EXPECT_EQ (queryValue ("SELECT COUNT(*) FROM samplePacks"), "0");
    EXPECT_EQ (store->getDownloadState ("p"), Store::none);
}

const EndCase endCases[] = {
    { "importFails", 0, false, false },
    { "notFound", 404, true, false },
    { "serverError", 500, true, false },
    { "noAddress", 0, true, true },
};

INSTANTIATE_TEST_SUITE_P (Ends, StoreEndCases, ::testing::ValuesIn (endCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (StoreTest, AProductTheCatalogueDoesNotKnowFails)
{
    store->startDownload ("com.tarnweld.quelbrane.unknown");
    EXPECT_EQ (recorder.waitForEnds ("com.tarnweld.quelbrane.unknown").back(), -1.0);
    // The product fails at the lookup: nothing is asked of the server.
    EXPECT_TRUE (server.getRequests().empty());
}

// A pack row is stored under one id and the state is asked for under another, or the same, id.
struct InstalledCase
{
    const char* storedId;
    const char* askedId;
    double state;
};

class StoreInstalledCases : public StoreTest, public ::testing::WithParamInterface<InstalledCase>
{
};

TEST_P (StoreInstalledCases, APackRowMeansInstalled)
{
    db().insertOrFail ("samplePacks", { { "name", "Installed" }, { "productId", GetParam().storedId } });
    EXPECT_EQ (store->getDownloadState (GetParam().askedId), GetParam().state);
}

// The match with the sibling line works one way: a row with the sibling's id answers for this
// line's id, but the second and third cases show that the reverse does not hold. An empty id
// matches no row.
const InstalledCase installedCases[] = {
    { "com.tarnweld.quelbrane.a", "com.tarnweld.quelbrane.a", Store::installed },
    { "com.tarnweld.orvenda.a", "com.tarnweld.quelbrane.a", Store::installed }, // the sibling line's id
    { "com.tarnweld.quelbrane.a", "com.tarnweld.orvenda.a", Store::none },
    { "com.tarnweld.quelbrane.a", "com.tarnweld.quelbrane.b", Store::none },
    { "com.tarnweld.quelbrane.a", "", Store::none },
};

INSTANTIATE_TEST_SUITE_P (States, StoreInstalledCases, ::testing::ValuesIn (installedCases));

TEST_F (StoreTest, RequestingAnInstalledProductLoadsItAndDownloadsNothing)
{
    db().insertOrFail ("samplePacks", { { "name", "Installed" }, { "productId", "com.tarnweld.quelbrane.a" } });
    juce::StringArray loaded;
    store->setPackLoader ([&] (const juce::String& id) { loaded.add (id); });
    store->requestProduct ("com.tarnweld.quelbrane.a");
    // Read straight after the request, without a wait, so the loader has to be called before
    // requestProduct returns.
    EXPECT_EQ (loaded, juce::StringArray ("com.tarnweld.quelbrane.a"));
    EXPECT_TRUE (recorder.snapshot ("com.tarnweld.quelbrane.a").empty());
}

TEST_F (StoreTest, ACutDownloadResumesWithARangeAndAModifierStartsAgain)
{
    const auto bytes = archiveBytes (4 * 32768);
    auto cut = resource (bytes);
    // The server breaks off after 40000 of the 131072 bytes, so the first run fails with part of
    // the archive on disk.
    cut.cutAfter = 40000;
    server.queueReplies ({ cut });
    store->download ("p", packUrl ("p.zip"));
    EXPECT_EQ (recorder.waitForEnds ("p").back(), -1.0);
    const auto partial = downloads.getChildFile (juce::String ("p.zip") + kelt::Download::partialSuffix);
    ASSERT_TRUE (partial.existsAsFile());
    // The resume point is taken from the file itself, so the test does not depend on how many of
    // the sent bytes were written before the cut.
    const auto kept = partial.getSize();
    EXPECT_GT (kept, 0);

    // Resumed where the cut left it.
    server.queueReplies ({ resource (bytes) });
    store->download ("p", packUrl ("p.zip"));
    // Waits for two ends, because the -1.0 of the first run is still in the record and would
    // satisfy a wait for one.
    EXPECT_EQ (recorder.waitForEnds ("p", 2).back(), 1.0);
    auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 2u);
    // If 40000 bytes had been kept, the header would read "bytes=40000-": the first byte still
    // needed, with an open end.
    EXPECT_EQ (requests[1].headers.getValue ("Range", {}), "bytes=" + juce::String (kept) + "-");
    // The full size shows that the kept part and the rest were joined into one archive before the
    // import.
    EXPECT_EQ (importedBytes, (juce::int64) bytes.length());

    // With a modifier held a partial file is dropped and the download starts from 0.
    cut.cutAfter = 40000;
    server.queueReplies ({ cut, resource (bytes) });
    store->download ("q", packUrl ("q.zip"));
    EXPECT_EQ (recorder.waitForEnds ("q").back(), -1.0);
    modifierHeld = true;
    store->download ("q", packUrl ("q.zip"));
    EXPECT_EQ (recorder.waitForEnds ("q", 2).back(), 1.0);
    requests = server.getRequests();
    // Two requests for "p" and two for "q", so index 3 is the restart with the modifier held.
    ASSERT_EQ (requests.size(), 4u);
    // The default given to getValue is empty, so this means that no Range header was sent.
    EXPECT_EQ (requests[3].headers.getValue ("Range", {}), "");
    EXPECT_EQ (importedBytes, (juce::int64) bytes.length());
}

TEST_F (StoreTest, ARequestWhileDownloadingCancelsIt)
{
    // A body without end keeps the download running, so nothing but the cancel can finish it.
    server.answerWith (LocalHttpServer::Answer::endlessBody);
    store->download ("p", packUrl ("p.zip"));
    // Once the server has the request, the job is past waiting in the queue and is really
    // downloading.
    server.waitForRequests (1);
    ASSERT_TRUE (store->isQueued ("p"));
    ASSERT_TRUE (store->isDownloading ("p"));
    store->requestProduct ("p");
    const auto states = recorder.waitForEnds ("p");
    EXPECT_EQ (states.back(), -1.0);
    EXPECT_TRUE (imported.empty());
}

TEST_F (StoreTest, ASecondRequestForAQueuedProductAddsNoJob)
{
    server.answerWith (LocalHttpServer::Answer::endlessBody);
    store->download ("p", packUrl ("p.zip"));
    server.waitForRequests (1);
    store->download ("p", packUrl ("p.zip"));
    // A second job would have added another 0.0. Fractions need a known size, so an endless body
    // yields none.
    EXPECT_EQ (recorder.snapshot ("p"), std::vector<double> { 0.0 }); // one job, whose size is unknown
    store->cancelDownload ("p");
    EXPECT_EQ (recorder.waitForEnds ("p").back(), -1.0);
    EXPECT_EQ (server.getRequests().size(), 1u);
}

TEST_F (StoreTest, CancellingAllTellsTheUserOnceAndOnlyWhenThereWereJobs)
{
    juce::StringArray told;
    store->setNotice ([&] (const juce::String& title, const juce::String& text) { told.add (title + ": " + text); });
    store->cancelAllDownloads();
    EXPECT_TRUE (told.isEmpty());

    server.answerWith (LocalHttpServer::Answer::endlessBody);
    store->download ("a", packUrl ("a.zip"));
    store->download ("b", packUrl ("b.zip"));
    store->download ("c", packUrl ("c.zip")); // waits: two threads
    // Makes sure that at least one job is on the network, so that the cancel meets running and
    // waiting jobs alike.
    server.waitForRequests (1);
    store->cancelAllDownloads();
    EXPECT_EQ (told, juce::StringArray ("Store: Your download has been cancelled"));
    // Taken without waiting: each job's -1.0 has to be told before cancelAllDownloads returns,
    // also for one that never started.
    for (const char* id : { "a", "b", "c" })
        EXPECT_EQ (recorder.snapshot (id).back(), -1.0) << id;
    EXPECT_FALSE (store->isQueued ("c"));
}
} // namespace store_test

namespace store_test
{
class StoreInstanceTest : public rows_testing::SampleRowsFixture
{
protected:
    void TearDown() override
    {
        // The instance works over this test's temporary folder, so it must go before the base
        // fixture is torn down.
        Store::deleteInstance();
        SampleRowsFixture::TearDown();
    }
};

TEST_F (StoreInstanceTest, EveryThreadGetsTheOneStoreOverTheDownloadsFolder)
{
    constexpr int threads = 8;
    // Sized before the threads start, so each writes its own element and the vector never
    // reallocates. No lock is needed, as the results are read after the joins.
    std::vector<Store*> seen (threads, nullptr);
    std::vector<std::thread> callers;
    for (int i = 0; i < threads; ++i)
        callers.emplace_back ([&seen, i] { seen[(size_t) i] = Store::getInstance(); });
    for (auto& t : callers)
        t.join();

    ASSERT_NE (seen[0], nullptr);
    for (auto* s : seen)
        EXPECT_EQ (s, seen[0]);
    EXPECT_EQ (seen[0]->getDownloadsFolder(), temp.folder.getChildFile ("Samples/_downloads"));

    Store::deleteInstance();
    Store::deleteInstance(); // a second time is harmless
    auto* again = Store::getInstance();
    ASSERT_NE (again, nullptr);
    // Compares two later calls with each other and not with the old pointer, since a new store may
    // be placed at the address of the deleted one.
    EXPECT_EQ (again, Store::getInstance());
}
} // namespace store_test
