/*
 * Runs downloads against a local HTTP server whose replies each test queues beforehand, then
 * checks three things: the files left in a temporary folder, the requests the server recorded, and
 * the fractions reported to the owner. The fixture points one Download at that server and folder,
 * so a test mostly queues replies and calls run. The argument of run chooses between continuing a
 * partial file and starting afresh. Data goes into the partial file first and ends under the final
 * name only when the download finishes, so most tests check both names.
 */
#include "ui_kit/files/Download.h"

#include "testing/LocalHttpServer.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

using kelt::Download;
using quelbrane_testing::LocalHttpServer;
using quelbrane_testing::TempFolder;

namespace download_tests
{
// Longer than three blocks, and every prefix differs from every other, so a
// misplaced byte shows.
juce::String makePayload (int size)
{
    // The loop overshoots and the result is cut to length. For size 5 the text grows "0,", "0,1,",
    // "0,1,2," and is cut to "0,1,2". It is all ASCII, so characters and bytes count the same.
    juce::String text;
    for (int i = 0; text.length() < size; ++i)
        text << i << ',';
    return text.substring (0, size);
}

// Keeps each reported fraction and can ask the download to stop. The stop waits for a first
// fraction, so it comes after data has arrived and not before the transfer begins.
struct RecordingOwner : Download::DownloadOwner
{
    bool shouldStopDownload (Download&) override { return stopAfterFirstBlock && ! fractions.empty(); }
    void downloadProgress (Download&, double fraction) override { fractions.push_back (fraction); }
    bool stopAfterFirstBlock = false;
    std::vector<double> fractions;
};

// The volume's room as a test sets it.
struct DownloadWithRoom : Download
{
    using Download::Download;
    // Answers from the field instead of the real disk, so a test can sit exactly on the limit.
    int64_t getBytesFreeOnVolume (const juce::File&) const override { return room; }
    int64_t room = 0;
};

// A reply that serves the body in the ordinary way. Tests copy it and change single fields to make
// it misbehave.
LocalHttpServer::Reply resource (const juce::String& body)
{
    LocalHttpServer::Reply reply;
    reply.how = LocalHttpServer::Answer::resource;
    reply.body = body;
    return reply;
}

struct DownloadTest : ::testing::Test
{
    // The last segment of the address, "pack.zip", names the file, so target() and partial() below
    // must use the same name.
    void SetUp() override
    {
        download.setDestinationFolder (temp.folder);
        download.setURL (juce::URL (server.getAddress() + "/packs/pack.zip"));
    }

    juce::File target() const { return temp.file ("pack.zip"); }
    juce::File partial() const { return temp.file (juce::String ("pack.zip") + Download::partialSuffix); }

    LocalHttpServer server;
    TempFolder temp;
    RecordingOwner owner;
    // Holds a pointer to the owner, which is therefore declared earlier: members are destroyed in
    // reverse order, so the owner outlives the download.
    Download download { &owner };
    const juce::String payload = makePayload (100000);
};

TEST_F (DownloadTest, ADownloadCutInTheMiddleResumesWithARangeAndEndsWhole)
{
    auto cut = resource (payload);
    // The first reply breaks off after 40000 of its 100000 bytes; the second serves the resource
    // again for the resumed run.
    cut.cutAfter = 40000;
    server.queueReplies ({ cut, resource (payload) });

    EXPECT_EQ (download.run (true), Download::failed);
    EXPECT_FALSE (target().exists());
    ASSERT_TRUE (partial().existsAsFile());
    // How many of the 40000 bytes reach the disk is not fixed, so the size found there is used to
    // work out the expected Range header and first fraction.
    const auto kept = partial().getSize();
    EXPECT_GT (kept, 0);
    EXPECT_LE (kept, 40000);

    // Drops the fractions of the broken run, so that front() below is the first one of the resumed
    // run.
    owner.fractions.clear();
    EXPECT_EQ (download.run (true), Download::finished);
    const auto requests = server.getRequests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_FALSE (requests[0].headers.containsKey ("Range"));
    EXPECT_EQ (requests[1].headers["Range"], "bytes=" + juce::String (kept) + "-");
    EXPECT_EQ (download.getTargetFile(), target());
    EXPECT_TRUE (target().loadFileAsString() == payload);
    EXPECT_FALSE (partial().exists());
    ASSERT_FALSE (owner.fractions.empty());
    // Progress counts the kept bytes: with 40000 of 100000 kept, the first fraction must lie above
    // 0.4. The tiny margin absorbs rounding in the division.
    EXPECT_GT (owner.fractions.front(), (double) kept / payload.length() - 1e-9);
    EXPECT_DOUBLE_EQ (owner.fractions.back(), 1.0);
}

TEST_F (DownloadTest, AResourceLargerThanTheSocketBuffersArrivesWhole)
{
    // Several megabytes: the server meets a full send buffer many times on the way.
    const auto large = juce::String::repeatedString (makePayload (1000), 6 * 1024);
    server.queueReplies ({ resource (large) });
    EXPECT_EQ (download.run (true), Download::finished);
    // 1000 characters repeated 6144 times make 6,144,000 bytes.
    EXPECT_EQ (target().getSize(), (juce::int64) large.length());
    EXPECT_TRUE (target().loadFileAsString() == large);
}

TEST_F (DownloadTest, ResumingAThousandBytePartialFileAsksForTheRestAndProgressStartsAboveZero)
{
    ASSERT_TRUE (partial().replaceWithText (payload.substring (0, 1000)));
    server.queueReplies ({ resource (payload) });

    EXPECT_EQ (download.run (true), Download::finished);
    EXPECT_EQ (server.getRequests().at (0).headers["Range"], "bytes=1000-");
    EXPECT_TRUE (target().loadFileAsString() == payload);
    ASSERT_FALSE (owner.fractions.empty());
    // The 1000 bytes already there are 0.01 of 100000, so the first new block has to lift the
    // fraction above that.
    EXPECT_GT (owner.fractions.front(), 0.01);
}

TEST_F (DownloadTest, WithoutResumingExistingFilesAreFetchedAgainFromTheStart)
{
    ASSERT_TRUE (target().replaceWithText (payload));
    // Longer than the fresh reply, so that bytes left behind would show in the size.
    ASSERT_TRUE (partial().replaceWithText (payload));
    const auto fresh = makePayload (5000);
    server.queueReplies ({ resource (fresh) });

    EXPECT_EQ (download.run (false), Download::finished);
    EXPECT_FALSE (server.getRequests().at (0).headers.containsKey ("Range"));
    EXPECT_TRUE (target().loadFileAsString() == fresh);
    EXPECT_FALSE (partial().exists());
}

TEST_F (DownloadTest, RepliesThatCannotBeTrustedFailAndLeaveNothingUnderTheFinalName)
{
    // One untrustworthy reply and what it leaves behind. The final name stays absent in each case,
    // so only the fate of the partial file varies.
    struct Case
    {
        const char* name;
        LocalHttpServer::Reply reply;
        bool resumeFromPartial;
        bool partialSurvives;
    };
    auto ignoresRange = resource (payload);
    // The server sends the whole resource from byte 0. Appended to the 1000 bytes kept, it would
    // give a file of 101000 bytes with its beginning doubled.
    ignoresRange.honourRange = false;
    auto shortOfItsRange = resource (payload);
    // A range starting at 1000 leaves 99000 bytes of the payload, so neither 10 nor the 200000
    // below can be right.
    shortOfItsRange.announcedLength = 10;
    auto pastItsRange = resource (payload);
    pastItsRange.announcedLength = 200000;
    const auto notFound = LocalHttpServer::Reply::status (404, "missing");
    const auto serverError = LocalHttpServer::Reply::status (500, "broken");
    // A reply that contradicts the requested range costs the partial file, while a 500 says
    // nothing about the bytes already kept, so they survive for another attempt.
    const std::vector<Case> cases {
        { "a 200 reply to a range request", ignoresRange, true, false },
        { "a 206 reply announcing less than its range", shortOfItsRange, true, false },
        { "a 206 reply announcing more than its range", pastItsRange, true, false },
        { "404", notFound, false, false },
        { "500", serverError, false, false },
        { "500 while resuming", serverError, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one folder, so whatever the previous one left must go first.
        target().deleteFile();
        partial().deleteFile();
        if (c.resumeFromPartial)
        {
            ASSERT_TRUE (partial().replaceWithText (payload.substring (0, 1000)));
        }
        server.queueReplies ({ c.reply });

        EXPECT_EQ (download.run (true), Download::failed);
        EXPECT_FALSE (target().exists());
        EXPECT_EQ (partial().exists(), c.partialSurvives);
    }
}

TEST_F (DownloadTest, AnOwnerThatStopsGetsAFailureAndNoFileEvenWhenResuming)
{
    owner.stopAfterFirstBlock = true;
    server.queueReplies ({ resource (payload) });

    EXPECT_EQ (download.run (true), Download::failed);
    // One fraction shows that the download stopped at the first question after a block, without
    // fetching more.
    EXPECT_EQ (owner.fractions.size(), 1u);
    EXPECT_FALSE (target().exists());
    EXPECT_FALSE (partial().exists());
}

TEST_F (DownloadTest, AReplyWithoutALengthEndsWholeWhenTheStreamEndsCleanlyAndReportsNoProgress)
{
    auto unannounced = resource (payload);
    // Without a total there is nothing to divide by, so no fraction is reported, and only the
    // clean end of the stream tells that the file is whole.
    unannounced.announceLength = false;
    server.queueReplies ({ unannounced });

    EXPECT_EQ (download.run (true), Download::finished);
    EXPECT_TRUE (target().loadFileAsString() == payload);
    EXPECT_TRUE (owner.fractions.empty());
}

TEST_F (DownloadTest, TheDownloadStartsOnlyWhenTheVolumeHasMoreRoomThanTheReply)
{
    struct Case
    {
        int64_t announced;
        int64_t room;
        bool starts;
    };
    // 2^33, whose low 32 bits are all zero: cut to 32 bits it would look like an empty reply that
    // fits anywhere. The cast comes before the shift because 8 << 30 overflows an int.
    const int64_t eightGiB = int64_t (8) << 30;
    const std::vector<Case> cases {
        { 100000, 100000, false },
        { 100000, 100001, true },
        // A length past 32 bits is compared whole, not cut to its low bits.
        { eightGiB, eightGiB, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.announced);
        target().deleteFile();
        partial().deleteFile();
        owner.fractions.clear();
        DownloadWithRoom sized (&owner);
        sized.setDestinationFolder (temp.folder);
        sized.setURL (juce::URL (server.getAddress() + "/pack.zip"));
        sized.room = c.room;
        auto reply = resource (payload);
        // 100000 is the payload's true length, so the case with one spare byte can finish. The 8
        // GiB case has to be refused on the announced length alone.
        reply.announcedLength = c.announced;
        server.queueReplies ({ reply });

        EXPECT_EQ (sized.run (false), c.starts ? Download::finished : Download::failed);
        // A download that started reports its first block.
        EXPECT_EQ (owner.fractions.empty(), ! c.starts);
        EXPECT_EQ (target().exists(), c.starts);
        EXPECT_FALSE (partial().exists());
    }
}

TEST_F (DownloadTest, OnlyHttpAndHttpsAddressesAreFetchedAndARefusedOneTouchesNothing)
{
    const auto source = temp.file ("source.zip");
    ASSERT_TRUE (source.replaceWithText (payload));
    const auto into = temp.file ("into");
    ASSERT_TRUE (into.createDirectory());
    // Lies exactly where a fresh download of source.zip would put its partial file, so its
    // unchanged text shows that the refusal came before any clean-up.
    const auto earlierPartial = into.getChildFile (juce::String ("source.zip") + Download::partialSuffix);
    download.setDestinationFolder (into);
    // The file address names a file that exists and can be read, so a missing source cannot be the
    // reason for the failure.
    const std::vector<juce::String> addresses { juce::URL (source).toString (false), "ftp://127.0.0.1:1/source.zip",
                                                "gopher://127.0.0.1:1/source.zip" };
    for (const auto& address : addresses)
    {
        SCOPED_TRACE (address);
        ASSERT_TRUE (earlierPartial.replaceWithText ("earlier"));
        download.setURL (juce::URL (address));
        EXPECT_EQ (download.run (false), Download::failed);
        EXPECT_FALSE (into.getChildFile ("source.zip").exists());
        EXPECT_EQ (earlierPartial.loadFileAsString(), "earlier");
    }
    EXPECT_TRUE (server.getRequests().empty());
}

TEST (DownloadFileNameTest, TheNameIsTheDecodedLastSegmentAndNeverLeavesTheFolder)
{
    struct Case
    {
        const char* address;
        const char* name;
    };
    // Decoding comes before the check: "%2E%2E" becomes "..", and "%2F" and "%5C" become
    // separators. An empty result means that the address gives no usable name. The query is left
    // out and "+" turns into a space.
    const std::vector<Case> cases {
        { "http://host/packs/drum%20kit.zip", "drum kit.zip" },
        { "http://host/packs/a+b.zip?token=1&x=2", "a b.zip" },
        { "http://host/packs/%2E%2E", "" },
        { "http://host/packs/..", "" },
        { "http://host/packs/.", "" },
        { "http://host/packs/%2F..%2Fescape.zip", "" },
        { "http://host/packs/..%5Cescape.zip", "" },
        { "http://host/packs/", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Download::fileNameFromURL (juce::URL (c.address)), juce::String (c.name)) << c.address;
}

TEST_F (DownloadTest, AnEscapingNameIsRefusedBeforeAnyRequest)
{
    // One level below the fixture's folder, so that "../pack.zip" seen from here would be
    // target(), which is checked below.
    const auto inner = temp.file ("inner");
    ASSERT_TRUE (inner.createDirectory());
    download.setDestinationFolder (inner);
    download.setURL (juce::URL (server.getAddress() + "/%2E%2E%2Fpack.zip"));
    // A good reply is waiting, so a request, had one been made, could have succeeded; the failure
    // must come from the name.
    server.queueReplies ({ resource (payload) });

    EXPECT_EQ (download.run (false), Download::failed);
    EXPECT_EQ (download.getTargetFile(), juce::File());
    EXPECT_FALSE (target().exists());
    EXPECT_TRUE (server.getRequests().empty());
}
} // namespace download_tests
