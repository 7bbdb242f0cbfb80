/*
 * Tests the catalogue in three layers: reading a parsed document into products, the rule for
 * acceptable addresses, and whole update cycles against a local HTTP server. The cycle tests queue
 * the server's replies, call refresh and wait on a Recorder, which counts the calls the catalogue
 * makes from its own thread. The catalogue address is process-wide, so the fixture sets it before
 * each test and clears it after. A last test feeds thousands of damaged documents through the
 * reader and checks the addresses that survive.
 */
#include "packs/store/Inapplist.h"
#include "packs/store/StoreSettings.h"

#include "foundation/core/GuardedJson.h"
#include "testing/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace inapplist_test
{
using namespace quelbrane_engine;
using quelbrane_testing::LocalHttpServer;

// Passes on only the parsed value and drops any error, so broken text reaches readCatalogue, which
// has to refuse it itself.
juce::var parse (const juce::String& text)
{
    return core::GuardedJson::parse (text).value;
}

//==============================================================================
struct ReadCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    const char* name;
    const char* json;
    bool read;
    int packs, videoPacks;
};

class InapplistReading : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P (InapplistReading, SortsProductsByTypeAndRefusesWhatIsNoCatalogue)
{
    const auto& c = GetParam();
    Inapplist::Content content;
    // The counts below are checked for refused documents too: a refusal must leave both lists
    // empty.
    EXPECT_EQ (Inapplist::readCatalogue (parse (c.json), content), c.read);
    EXPECT_EQ (content.packs.size(), c.packs);
    EXPECT_EQ (content.videoPacks.size(), c.videoPacks);
}

// An empty "inapp" array is a valid catalogue, while a missing one or one of another type is not.
// In "types", seven entries give one pack and one video pack: unknown types, the capitalised
// "Pack", the empty object and the bare number are skipped without failing the document.
const ReadCase readCases[] = {
    { "emptyInapp", R"({"inapp": []})", true, 0, 0 },
    { "types", R"({"inapp": [{"type":"pack"},{"type":"pack_video"},{"type":"bundle"},{"type":"pack_test"},{"type":"Pack"},{}, 7]})", true, 1, 1 },
    { "inappNotArray", R"({"inapp": {"type":"pack"}})", false, 0, 0 },
    { "inappMissing", R"({"Version": "3"})", false, 0, 0 },
    { "rootArray", R"([{"type":"pack"}])", false, 0, 0 },
    { "notJson", "{inapp: ", false, 0, 0 },
};

INSTANTIATE_TEST_SUITE_P (Documents, InapplistReading, ::testing::ValuesIn (readCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (InapplistProduct, AnEntryWithOnlyItsTypeIsEmpty)
{
    const auto p = Inapplist::readProduct (parse (R"({"type":"pack"})"));
    EXPECT_EQ (p.type, "pack");
    EXPECT_TRUE (p.title.isEmpty() && p.productId.isEmpty() && p.resourceLink.isEmpty() && p.key.isEmpty());
    EXPECT_EQ (p.bpm, 0.0);
    EXPECT_FALSE (p.free);
    EXPECT_FALSE (p.preload);
}

TEST (InapplistProduct, ReadsEveryFieldAndWrongTypesGiveEmptyValues)
{
    // Mixes good values with ones the reader must drop: a "Yes" in the wrong case, addresses with
    // unescaped spaces, and addresses the rule refuses. A refused address empties its own field
    // and leaves the rest of the product intact.
    const auto p = Inapplist::readProduct (parse (R"({
        "type":"pack", "free":"yes", "preload":"Yes", "title":"Deep Space", "author":"Ana", "bpm":124.5,
        "key":"Bm", "resolution":"1080p", "date creation":"2020-01-01", "date notification":"2020-02-02",
        "inapplink":"com.tarnweld.orvenda.deep", "artwork_272":"https://cdn.example.com/a b/art.png",
        "artwork_652":"http://127.0.0.1:9/x.png", "picto":"ftp://example.com/p.png",
        "preview":"http://example.com/p.mp3", "preview_video":"javascript:void",
        "short description":"short", "long description":"long", "resourcelink_fd":"",
        "resourcelink":"https://example.com/Deep Space.zip", "externalStoreLink":"https://shop"})"));
    EXPECT_TRUE (p.free);
    EXPECT_FALSE (p.preload); // only the exact "yes"
    EXPECT_EQ (p.title, "Deep Space");
    EXPECT_EQ (p.author, "Ana");
    EXPECT_EQ (p.bpm, 124.5);
    EXPECT_EQ (p.key, "Bm");
    EXPECT_EQ (p.resolution, "1080p");
    EXPECT_EQ (p.dateCreation, "2020-01-01");
    EXPECT_EQ (p.dateNotification, "2020-02-02");
    EXPECT_EQ (p.productId, "com.tarnweld.orvenda.deep"); // rewritten by the catalogue, not here
    // The space is escaped before the address is kept; unescaped, the rule would refuse it.
    EXPECT_EQ (p.artwork272, "https://cdn.example.com/a%20b/art.png");
    EXPECT_EQ (p.artwork652, "http://127.0.0.1:9/x.png");
    EXPECT_EQ (p.picto, "");        // not http(s)
    EXPECT_EQ (p.preview, "");      // http off the loopback host
    EXPECT_EQ (p.previewVideo, ""); // not an address
    EXPECT_EQ (p.shortDescription, "short");
    EXPECT_EQ (p.longDescription, "long");
    // resourcelink_fd is present but empty, so the address comes from resourcelink.
    EXPECT_EQ (p.resourceLink, "https://example.com/Deep%20Space.zip");
    EXPECT_EQ (p.externalStoreLink, "https://shop");

    // Values of the wrong JSON type are not converted: the text "120" gives a bpm of 0, and a
    // boolean true does not count as the "yes" that `free` needs.
    const auto wrong = Inapplist::readProduct (parse (R"({"type":"pack","title":5,"bpm":"120","free":true,"author":[1]})"));
    EXPECT_EQ (wrong.title, "");
    EXPECT_EQ (wrong.bpm, 0.0);
    EXPECT_FALSE (wrong.free);
    EXPECT_EQ (wrong.author, "");
}

TEST (InapplistProduct, ProductIdsOfTheSiblingLineAreRewritten)
{
    Inapplist::Content content;
    ASSERT_TRUE (Inapplist::readCatalogue (parse (R"({"inapp":[{"type":"pack","inapplink":"com.tarnweld.orvenda.pack.a"},
                                                    {"type":"pack","inapplink":"org.other.b"}],
                                                    "Version":2, "date created":"d1", "last date updated":"d2", "type":"desktop"})"),
                                           content));
    // Only the sibling line's prefix is replaced; the rest of the id stays, and the second
    // product's foreign id is untouched.
    EXPECT_EQ (content.packs[0].productId, "com.tarnweld.quelbrane.pack.a");
    EXPECT_EQ (content.packs[1].productId, "org.other.b");
    // The document holds the number 2 here, so a version may be a number as well as text.
    EXPECT_EQ (content.version, "2");
    EXPECT_EQ (content.dateCreated, "d1");
    EXPECT_EQ (content.lastDateUpdated, "d2");
    EXPECT_EQ (content.catalogueType, "desktop");
}

struct AddressCase
{
    const char* address;
    bool accepted;
};

class StoreAddresses : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P (StoreAddresses, OnlyHttpsOrLoopbackHttp)
{
    EXPECT_EQ (StoreSettings::isAcceptableAddress (GetParam().address), GetParam().accepted) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P (Rule, StoreAddresses,
                          ::testing::Values (AddressCase { "https://packs.example.com", true }, AddressCase { "HTTPS://packs.example.com/x", true },
                                             AddressCase { "http://127.0.0.1:8080", true }, AddressCase { "http://localhost/x", true },
                                             AddressCase { "http://[::1]:80/x", true }, AddressCase { "http://example.com", false },
                                             AddressCase { "http://127.0.0.1.evil.com/", false }, AddressCase { "https://user@host/", false },
                                             AddressCase { "file:///etc/passwd", false }, AddressCase { "ftp://example.com", false },
                                             AddressCase { "", false }, AddressCase { "https://", false },
                                             AddressCase { "https://a b.com", false }));

//==============================================================================
/** Records what a catalogue told it; waits (bounded, only so a broken run ends) for results. */
class Recorder : public Inapplist::Listener
{
public:
    void inapplistUpdateStarted (Inapplist&) override { note (started); }
    void inapplistUpdated (Inapplist&) override { note (updated); }
    void inapplistUpdateFailed (Inapplist&) override { note (failed); }

    /** Waits until this many results (updated + failed) came. */
    bool waitForResults (int count)
    {
        std::unique_lock<std::mutex> held (lock);
        // The condition is checked with the lock held, so the sum is consistent and a result that
        // came before the wait still counts. After 20 seconds without enough results this gives
        // false, and the caller's ASSERT_TRUE ends the test.
        return changed.wait_for (held, std::chrono::seconds (20), [&] { return updated + failed >= count; });
    }
    // Takes a reference to one of the counters below, so that its value is read only once the lock
    // is held. A by-value parameter would be read by the caller, outside the lock, while the
    // catalogue's thread may be writing.
    int get (const int& field)
    {
        std::lock_guard<std::mutex> held (lock);
        return field;
    }

    int started = 0, updated = 0, failed = 0;

private:
    void note (int& field)
    {
        std::lock_guard<std::mutex> held (lock);
        ++field;
        changed.notify_all();
    }
    std::mutex lock;
    std::condition_variable changed;
};

class InapplistServer : public ::testing::Test
{
protected:
    // The server's address is known only at run time, so it is set here, before a test makes its
    // catalogue.
    void SetUp() override { StoreSettings::setCatalogueAddress (server.getAddress()); }
    // Cleared so that later tests in the same process do not inherit the address of a server that
    // has gone.
    void TearDown() override { StoreSettings::setCatalogueAddress ({}); }

    static LocalHttpServer::Reply document (const juce::String& text) { return LocalHttpServer::Reply::status (200, text); }

    LocalHttpServer server;
    Recorder recorder;
};

// Each entry serves a case of the address test: "Deep Space" has no link, "Neon" has only
// resourcelink_fd, and "both" is the id of a pack and of a video pack with different links.
constexpr const char* twoPacks = R"({"last date updated":"2026-12-01","inapp":[
    {"type":"pack","title":"Deep Space","inapplink":"com.tarnweld.orvenda.deep"},
    {"type":"pack_video","title":"Neon","inapplink":"v.neon","resourcelink_fd":"https://cdn.example.com/neon.zip"},
    {"type":"pack","title":"Both","inapplink":"both","resourcelink":"https://example.com/audio.zip"},
    {"type":"pack_video","title":"Both","inapplink":"both","resourcelink":"https://example.com/video.zip"}]})";

TEST_F (InapplistServer, ACycleReadsTheDocumentFromTheConfiguredAddress)
{
    server.queueReplies ({ document (twoPacks) });
    Inapplist catalogue;
    catalogue.addListener (&recorder);
    catalogue.refresh();
    ASSERT_TRUE (recorder.waitForResults (1));
    EXPECT_EQ (recorder.get (recorder.updated), 1);
    // One refresh gives exactly one start and one result.
    EXPECT_EQ (recorder.get (recorder.started), 1);
    EXPECT_EQ (server.getRequests().at (0).path, Inapplist::cataloguePath);
    EXPECT_EQ (catalogue.getNumPacks(), 2);
    EXPECT_EQ (catalogue.getNumVideoPacks(), 2);
    EXPECT_EQ (catalogue.getPack (0).productId, "com.tarnweld.quelbrane.deep");
    EXPECT_EQ (catalogue.getPack (5).title, ""); // outside the list: an empty product
    EXPECT_EQ (catalogue.getLastDateUpdated(), "2026-12-01");
    catalogue.removeListener (&recorder);
}

TEST_F (InapplistServer, DownloadAddressesComeFromTheLinkOrTheTitle)
{
    server.queueReplies ({ document (twoPacks) });
    Inapplist catalogue;
    catalogue.addListener (&recorder);
    catalogue.refresh();
    ASSERT_TRUE (recorder.waitForResults (1));
    // No link in the document, so the address is built from the base address and the title, which
    // appears as folder and as file name, each with its space escaped.
    EXPECT_EQ (catalogue.getDownloadUrl ("com.tarnweld.quelbrane.deep").toString (false),
               server.getAddress() + "/orvenda/inapp/pack/Deep%20Space/Deep%20Space.zip");
    EXPECT_EQ (catalogue.getDownloadUrl ("v.neon").toString (false), "https://cdn.example.com/neon.zip");
    // The id is in both lists, and the audio pack's link wins over the video pack's.
    EXPECT_EQ (catalogue.getDownloadUrl ("both").toString (false), "https://example.com/audio.zip");
    EXPECT_TRUE (catalogue.getDownloadUrl ("unknown").isEmpty());
    catalogue.removeListener (&recorder);
}

TEST_F (InapplistServer, AFailedFetchKeepsTheListsAMalformedDocumentEmptiesThem)
{
    // One reply for each of the four refreshes. The test waits for every result before refreshing
    // again, since refreshes made during a cycle would merge and the replies would no longer match
    // the steps.
    server.queueReplies ({ document (twoPacks), LocalHttpServer::Reply::status (500, ""), document ("{\"inapp\": 3}"),
                           document ("not json") });
    Inapplist catalogue;
    catalogue.addListener (&recorder);
    catalogue.refresh();
    ASSERT_TRUE (recorder.waitForResults (1));

    catalogue.refresh();
    ASSERT_TRUE (recorder.waitForResults (2));
    EXPECT_EQ (recorder.get (recorder.failed), 1);
    // After the 500 the two packs of the first cycle are still there; only the success flag
    // changed.
    EXPECT_EQ (catalogue.getNumPacks(), 2);
    EXPECT_FALSE (catalogue.didLastUpdateSucceed());

    catalogue.refresh();
    ASSERT_TRUE (recorder.waitForResults (3));
    EXPECT_EQ (recorder.get (recorder.failed), 2);
    // This document arrived but its "inapp" is a number. It counts as a failure like the 500, yet
    // it also clears the lists and the date.
    EXPECT_EQ (catalogue.getNumPacks(), 0);
    EXPECT_EQ (catalogue.getLastDateUpdated(), "");

    catalogue.refresh();
    ASSERT_TRUE (recorder.waitForResults (4));
    EXPECT_EQ (recorder.get (recorder.failed), 3);
    catalogue.removeListener (&recorder);
}

TEST_F (InapplistServer, WithoutAnAddressTheCycleFailsAndNothingIsAsked)
{
    // Undoes the address that SetUp set.
    StoreSettings::setCatalogueAddress ({});
    Inapplist catalogue;
    catalogue.addListener (&recorder);
    catalogue.refresh();
    // The failure is still reported to listeners, so nobody waits for a result that never comes.
    ASSERT_TRUE (recorder.waitForResults (1));
    EXPECT_EQ (recorder.get (recorder.failed), 1);
    EXPECT_TRUE (server.getRequests().empty());

    StoreSettings::setCatalogueAddress ("http://example.com"); // plain http off the loopback host
    catalogue.refresh();
    ASSERT_TRUE (recorder.waitForResults (2));
    EXPECT_EQ (recorder.get (recorder.failed), 2);
    EXPECT_TRUE (server.getRequests().empty());
    catalogue.removeListener (&recorder);
}

TEST_F (InapplistServer, TwoRefreshesDuringACycleGiveOneMore)
{
    LocalHttpServer::Reply held;
    // Keeps the first request open, so the test decides how long the first cycle lasts.
    held.how = LocalHttpServer::Answer::holdUntilReleased;
    held.body = twoPacks;
    server.queueReplies ({ held, document (twoPacks), document (twoPacks) });
    server.answerWith (LocalHttpServer::Answer::status, 200);

    Inapplist catalogue;
    catalogue.addListener (&recorder);
    catalogue.refresh();
    // Makes sure the first fetch is under way. Without this wait the next two refreshes could
    // merge with the first one, and only one cycle would run.
    server.waitForRequests (1);
    catalogue.refresh();
    catalogue.refresh();
    server.release();
    // Two results from three refreshes: the held cycle and one more for both later calls.
    ASSERT_TRUE (recorder.waitForResults (2));

    // A third cycle only when asked once more: the two wakes counted as one.
    catalogue.refresh();
    ASSERT_TRUE (recorder.waitForResults (3));
    EXPECT_EQ (recorder.get (recorder.started), 3);
    EXPECT_EQ (server.getRequests().size(), 3u);
    catalogue.removeListener (&recorder);
}

TEST_F (InapplistServer, ANewListenerHearsTheLastResultAndAllListenersDo)
{
    server.queueReplies ({ document (twoPacks) });
    Inapplist catalogue;
    catalogue.addListener (&recorder);
    catalogue.refresh();
    ASSERT_TRUE (recorder.waitForResults (1));

    Recorder late;
    catalogue.addListener (&late); // on this thread, after the lock
    // No wait is needed, because addListener repeats the last result before it returns. The
    // earlier listener hears that repeat too, so its count goes from 1 to 2.
    EXPECT_EQ (late.get (late.updated), 1);
    EXPECT_EQ (recorder.get (recorder.updated), 2);
    // A null listener must be ignored.
    catalogue.addListener (nullptr);
    // Declared after the catalogue, `late` is destroyed before it, so it has to be taken off first
    // or the catalogue would keep a dangling pointer.
    catalogue.removeListener (&late);
    catalogue.removeListener (&recorder);
}

TEST_F (InapplistServer, AListenerAddedDuringACycleCausesOneMoreAndDoesNotWaitForTheFetch)
{
    LocalHttpServer::Reply held;
    held.how = LocalHttpServer::Answer::holdUntilReleased;
    held.body = twoPacks;
    server.queueReplies ({ held, document (twoPacks) });
    server.answerWith (LocalHttpServer::Answer::status, 200);

    Inapplist catalogue;
    catalogue.addListener (&recorder);
    catalogue.refresh();
    server.waitForRequests (1);
    Recorder late;
    catalogue.addListener (&late); // returns while the fetch is held: no lock across the GET
    // No cycle has finished yet, so there is no earlier result to repeat.
    EXPECT_EQ (late.get (late.updated) + late.get (late.failed), 0);
    server.release();
    ASSERT_TRUE (recorder.waitForResults (2));
    // The late listener hears both results, that of the cycle it joined and that of the extra one
    // it caused.
    ASSERT_TRUE (late.waitForResults (2));
    EXPECT_EQ (server.getRequests().size(), 2u);
    EXPECT_EQ (catalogue.getNumPacks(), 2);
    catalogue.removeListener (&late);
    catalogue.removeListener (&recorder);
}

/** Removes itself in its first call; any later call is an error. */
class SelfRemover : public Inapplist::Listener
{
public:
    void inapplistUpdateStarted (Inapplist& c) override
    {
        // Counts before the removal, so the one permitted call is on record.
        ++calls;
        c.removeListener (this);
    }
    void inapplistUpdated (Inapplist&) override { ++calls; }
    void inapplistUpdateFailed (Inapplist&) override { ++calls; }
    // Atomic because the catalogue's thread counts while the test's thread reads.
    std::atomic<int> calls { 0 };
};

TEST_F (InapplistServer, AListenerMayRemoveItselfDuringACall)
{
    server.queueReplies ({ document (twoPacks) });
    Inapplist catalogue;
    SelfRemover remover;
    // Added ahead of the recorder, so the list changes during the walk while another listener is
    // also in it.
    catalogue.addListener (&remover);
    catalogue.addListener (&recorder);
    catalogue.refresh();
    ASSERT_TRUE (recorder.waitForResults (1));
    // Only the start was heard; the result that followed must not reach the removed listener. The
    // recorder still gets both.
    EXPECT_EQ (remover.calls.load(), 1);
    EXPECT_EQ (recorder.get (recorder.started), 1);
    catalogue.removeListener (&recorder);
}
//==============================================================================
TEST (InapplistMutatedDocuments, NeverKeepAnAddressTheRuleRefusesAndNeverCrash)
{
    // A short seeded fuzz run: a valid catalogue with bytes replaced, inserted and cut.
    const juce::String valid = R"({"version":"1","lastDateUpdated":"2026-12-01","inapp":[)"
                               R"({"type":"pack","inapplink":"com.tarnweld.orvenda.pack.a","title":"A","bpm":120,)"
                               R"("artwork272":"https://cdn.example/a.png","preview":"https://cdn.example/a.ogg",)"
                               R"("resourcelink":"https://cdn.example/a.zip","available":"yes"},)"
                               R"({"type":"pack_video","inapplink":"com.tarnweld.orvenda.video.b","picto":"http://127.0.0.1/b.png"}]})";
    // Mostly characters with a meaning in JSON, numbers or addresses, so that edits tend to strike
    // the syntax, the escapes and the links.
    const juce::String alphabet = "{}[]\",:0123456789.-eE \\u/abhtps";
    // The fixed seed gives the same documents on each run, so a failure can be repeated.
    juce::Random random (5601);
    int readOk = 0;
    for (int round = 0; round < 4000; ++round)
    {
        auto text = valid;
        // One to four edits a round, few enough that some documents still parse.
        for (int edits = 1 + random.nextInt (4); --edits >= 0;)
        {
            // May equal the length, so an edit can also fall at the very end of the text.
            const int at = random.nextInt (text.length() + 1);
            const auto piece = juce::String::charToString (alphabet[random.nextInt (alphabet.length())]);
            switch (random.nextInt (3))
            {
                case 0: text = text.replaceSection (at, 1, piece); break;
                case 1: text = text.replaceSection (at, 0, piece); break;
                // Cuts one to eight characters, fewer where the text ends sooner.
                default: text = text.replaceSection (at, 1 + random.nextInt (8), {}); break;
            }
        }
        Inapplist::Content content;
        // Refusing a damaged document is a correct outcome; only accepted ones have addresses to
        // check.
        if (! Inapplist::readCatalogue (parse (text), content))
            continue;
        ++readOk;
        for (const auto* list : { &content.packs, &content.videoPacks })
            for (const auto& product : *list)
                for (const auto* address : { &product.artwork272, &product.artwork652, &product.picto, &product.preview,
                                             &product.previewVideo, &product.resourceLink })
                    EXPECT_TRUE (address->isEmpty() || StoreSettings::isAcceptableAddress (*address)) << *address << "\n" << text;
    }
    // Without this, a reader that refused every document would pass, as the address check would
    // never run.
    EXPECT_GT (readOk, 0) << "some mutations still read as a catalogue";
}

} // namespace inapplist_test
