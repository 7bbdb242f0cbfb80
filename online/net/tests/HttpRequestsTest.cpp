/*
 * Checks the request functions against a local HTTP server, comparing what the server received and
 * what the caller got back. A test usually sets the server's replies first, makes a blocking call,
 * and then looks at the recorded requests, so the order of queued replies must match the order of
 * calls. Retry tests also replace the pause function, which turns seconds of waiting into a list
 * of numbers. Table-driven tests run one body over many cases and name the case in the failure
 * message. The last two tests cover a reading thread that is asked to stop and JSON nested too
 * deeply.
 */
#include "online/net/HttpRequests.h"

#include "testing/LocalHttpServer.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace remote_media
{
namespace
{
using quelbrane_testing::LocalHttpServer;
using Reply = LocalHttpServer::Reply;

// Works on the raw lines because a lookup by name gives one value and would hide a header sent
// twice. Case and surrounding spaces are ignored, so "content-type: a" and "Content-Type: b" count
// as 2.
int countLines (const LocalHttpServer::Request& request, const juce::String& name)
{
    int count = 0;
    for (auto& line : request.headerLines)
        if (line.upToFirstOccurrenceOf (":", false, false).trim().equalsIgnoreCase (name))
            ++count;
    return count;
}

/** Records the retry pauses instead of sleeping them. */
struct RecordedPauses
{
    // The installed function keeps a pointer to this object, so the object must stay in scope for
    // as long as a request may pause.
    RecordedPauses()
    {
        setRetryPauseForTesting ([this] (int ms) {
            std::lock_guard guard (lock);
            pauses.push_back (ms);
        });
    }
    // An empty function takes the recorder's place before the members it writes to are destroyed,
    // so later tests do not call into a dead object.
    ~RecordedPauses() { setRetryPauseForTesting ({}); }

    std::vector<int> get()
    {
        // Hands out a copy made under the lock, so the caller can compare it while holding
        // nothing.
        std::lock_guard guard (lock);
        return pauses;
    }

    std::mutex lock;
    std::vector<int> pauses;
};

TEST (HttpRequestsTest, OnlyHttpsOrLoopbackHttpAddressesAreAllowed)
{
    const struct
    {
        const char* address;
        bool allowed;
    } cases[] = {
        { "https://api.example.com/tracks", true },
        { "HTTPS://API.example.com", true },
        { "http://127.0.0.1:8080/x", true },
        { "http://localhost/x", true },
        { "http://[::1]:9000/x", true },
        { "http://example.com/x", false },
        { "http://127.0.0.1.example.com/x", false },
        { "http://localhost@example.com/x", false },
        { "ftp://127.0.0.1/x", false },
        { "https://", false },
        { "https:///path", false },
        { "file:///etc/passwd", false },
        { "127.0.0.1/x", false },
        { "", false },
    };
    for (auto& c : cases)
        EXPECT_EQ (isAllowedAddress (c.address), c.allowed) << c.address;
}

TEST (HttpRequestsTest, TheBytesOnTheWireAreTheBuiltRequest)
{
    // One server takes all the cases, so its list of requests grows from case to case.
    LocalHttpServer server;
    quelbrane_testing::TempFolder temp;
    juce::MemoryBlock binary;
    // 280,000 bytes holding zeros, line ends and 0xfe, which cannot occur in UTF-8: a step that
    // treated the body as text would cut or change it. The length 4 is given because the block
    // starts with a zero byte.
    for (int i = 0; i < 70000; ++i)
        binary.append ("\0\r\n\xfe", 4);
    const auto file = temp.file ("take.webm");
    ASSERT_TRUE (file.replaceWithData (binary.getData(), binary.getSize()));

    // Each row leads to a different kind of body or header. In "json" the query in the address
    // becomes a parameter and has to come back as a query, since parameters stay out of the body.
    // In "own content type" the caller's header is in lower case, and the count of `Content-Type`
    // lines below must still be 1.
    const struct
    {
        const char* name;
        RequestURL url;
        bool parametersInBody, forceMultipart;
        juce::String extraHeaders, contentType;
    } cases[] = {
        { "form", RequestURL (server.getAddress() + "/form").withParameter ("a", "1 2").withParameter ("b", ""), true, false, {}, {} },
        { "json", RequestURL (server.getAddress() + "/json?x=1").withPOSTData ("{\"k\":2}"), false, false, {}, "application/json" },
        { "raw file", RequestURL (server.getAddress() + "/raw").withParameter ("a", "1").withFileToUpload ("video", file, "video/webm"), false,
          false, {}, {} },
        { "own content type", RequestURL (server.getAddress() + "/raw").withFileToUpload ("video", file, "video/webm"), false, false,
          "content-type: application/octet-stream", {} },
        { "multipart", RequestURL (server.getAddress() + "/multi").withParameter ("title", "T").withFileToUpload ("track", file, "audio/ogg"),
          true, true, "Authorization: OAuth tok", {} },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A copy, because `request` writes the options into the address it is given and the table
        // is const.
        auto url = c.url;
        // Taken before the call, so that the wait below is for this case's request and not for an
        // earlier one.
        const auto before = server.getRequests().size();
        server.queueReplies ({ Reply::status (201, "done") });
        EXPECT_EQ (request (url, nullptr, nullptr, c.extraHeaders, c.contentType, "POST", c.parametersInBody, c.forceMultipart), "done");
        EXPECT_EQ (url.parametersInBody, c.parametersInBody) << "the options stay set on the caller's address";
        EXPECT_EQ (url.forceMultipart, c.forceMultipart);
        EXPECT_EQ (url.contentType, c.contentType);

        const auto requests = server.waitForRequests (before + 1);
        ASSERT_EQ (requests.size(), before + 1);
        const auto& received = requests.back();
        BuiltRequest built;
        // The random boundary is read back from the request that went out.
        const auto boundary = received.headers.getValue ("Content-Type", {}).fromFirstOccurrenceOf ("boundary=", false, false);
        // Building again from the same address works as the expected value because `request` has
        // left its options set on `url`. For a multipart body the boundary must be the one already
        // sent, or the two bodies would differ.
        ASSERT_TRUE (buildRequest (url, "POST", c.extraHeaders, built, boundary));
        EXPECT_EQ (received.method, "POST");
        // The target is just the path and query, so the server's address goes in front to make the
        // two comparable.
        EXPECT_EQ (server.getAddress() + received.target, built.address);
        EXPECT_EQ (received.bodyBytes, built.body);
        EXPECT_EQ (countLines (received, "Content-Type"), 1);
        EXPECT_EQ (countLines (received, "Content-Length"), 1);
        EXPECT_EQ (received.headers.getValue ("Content-Length", {}), juce::String ((int) built.body.getSize()));
        EXPECT_EQ (countLines (received, "Expect"), 0) << "the body is not held back for a 100 Continue";
        for (auto& line : juce::StringArray::fromLines (built.headers))
        {
            // The length was compared by value above; the other built lines must appear among the
            // received ones exactly as written.
            if (line.isNotEmpty() && ! line.startsWithIgnoreCase ("Content-length"))
            {
                EXPECT_TRUE (received.headerLines.contains (line)) << line;
            }
        }
    }
}

// With multipart off, the body has to be the file's eight bytes and nothing around them, while
// `upload_id` stays in the query.
TEST (HttpRequestsTest, APutSendsTheFileAloneAsItsBody)
{
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file ("take.webm");
    ASSERT_TRUE (file.replaceWithText ("WEBMDATA"));
    LocalHttpServer server;
    auto url = RequestURL (server.getAddress() + "/session?upload_id=7").withFileToUpload ("file", file, "video/*");
    server.queueReplies ({ Reply::status (200, "stored") });
    EXPECT_EQ (request (url, nullptr, nullptr, "Authorization: Bearer T", "application/octet-stream", "PUT", false, false), "stored");
    const auto received = server.getRequests().back();
    EXPECT_EQ (received.method, "PUT");
    EXPECT_EQ (received.target, "/session?upload_id=7");
    EXPECT_EQ (received.bodyBytes.toString(), "WEBMDATA");
    EXPECT_TRUE (received.headerLines.contains ("Authorization: Bearer T"));
}

TEST (HttpRequestsTest, AnyOtherMethodIsSentAsAGetWithTheQuery)
{
    LocalHttpServer server;
    // Method names are matched by case, so "post" and "put" do not count as methods with a body.
    // The parameter goes into the query even though `parametersInBody` is true, because a GET has
    // no body to put it in.
    for (auto method : { "GET", "post", "put", "" })
    {
        auto url = RequestURL (server.getAddress() + "/tracks").withParameter ("q", "a b");
        server.queueReplies ({ Reply::status (200, "ok") });
        EXPECT_EQ (request (url, nullptr, nullptr, {}, {}, method, true, false), "ok") << method;
        const auto received = server.getRequests().back();
        EXPECT_EQ (received.method, "GET") << method;
        EXPECT_EQ (received.target, "/tracks?q=a%20b") << method;
        EXPECT_TRUE (received.bodyBytes.isEmpty()) << method;
    }
}

TEST (HttpRequestsTest, ReadTextUsesTheAddressesCurrentOptions)
{
    LocalHttpServer server;
    auto url = RequestURL (server.getAddress() + "/t").withParameter ("a", "1");
    // Queued in call order: the first reply answers the read with parameters in the body, the
    // second the read after the option has changed.
    server.queueReplies ({ Reply::status (200, "first"), Reply::status (200, "second") });
    EXPECT_EQ (readText (url, true), "first");
    EXPECT_EQ (server.getRequests().back().target, "/t");
    EXPECT_EQ (server.getRequests().back().body, "a=1");
    // Changing the field between two reads is enough to move "a=1" from the body to the query, as
    // `readText` takes no options of its own beyond the choice of a POST.
    url.parametersInBody = false;
    EXPECT_EQ (readText (url, true), "second");
    EXPECT_EQ (server.getRequests().back().target, "/t?a=1");
    EXPECT_TRUE (server.getRequests().back().body.isEmpty());
}

TEST (HttpRequestsTest, RequestTextSetsItsOptionsAndReturnsTheAnswerOfAnyStatus)
{
    LocalHttpServer server;
    auto url = RequestURL (server.getAddress() + "/t").withParameter ("a", "1");
    // Set to the opposite of what is expected afterwards, so the check below shows that
    // `requestText` resets it.
    url.forceMultipart = true;
    server.queueReplies ({ Reply::status (401, "{\"error\":\"denied\"}") });
    // The last two arguments ask for a POST with the parameters kept out of the body. The 401
    // answer's text comes back like that of a 200, so a caller can read the error in it.
    EXPECT_EQ (requestText (url, "X-Key: v", "text/plain", true, false), "{\"error\":\"denied\"}");
    EXPECT_FALSE (url.forceMultipart);
    EXPECT_FALSE (url.parametersInBody);
    EXPECT_EQ (url.contentType, "text/plain");
    const auto received = server.getRequests().back();
    EXPECT_EQ (received.target, "/t?a=1");
    EXPECT_EQ (received.headers.getValue ("Content-Type", {}), "text/plain");
    EXPECT_EQ (received.headers.getValue ("X-Key", {}), "v");
}

TEST (HttpRequestsTest, RequestJSONParsesTheAnswerOrGivesAVoidVar)
{
    LocalHttpServer server;
    auto url = RequestURL (server.getAddress() + "/me");
    // One good answer, then three that give no value: broken JSON, an empty text and a connection
    // closed without a reply. The loop below uses up those three in this order, so its printed
    // index tells which one failed.
    server.queueReplies ({ Reply::status (200, "{\"id\": 7, \"name\": \"N\"}"), Reply::status (200, "not json {"), Reply::status (200, ""),
                           Reply::closing() });
    const auto parsed = requestJSON (url, {}, {}, false, true);
    EXPECT_EQ ((int) parsed["id"], 7);
    EXPECT_EQ (parsed["name"].toString(), "N");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (requestJSON (url, {}, {}, false, true).isVoid()) << i;
}

TEST (HttpRequestsTest, TheResponseHeadersAreHandedBack)
{
    LocalHttpServer server;
    auto reply = Reply::status (200, "ok");
    reply.headers.add ("X-Upload-Location: https://upload.example/1");
    server.queueReplies ({ reply });
    auto url = RequestURL (server.getAddress() + "/start");
    juce::StringPairArray headers;
    EXPECT_EQ (request (url, nullptr, nullptr, {}, {}, "POST", true, false, &headers), "ok");
    EXPECT_EQ (headers.getValue ("X-Upload-Location", {}), "https://upload.example/1");
}

// Receiver for the upload progress callback. The counts start at -1, so a callback that was not
// called can be told from one that reported 0 bytes.
struct Progress
{
    bool allow = true;
    int calls = 0, lastSent = -1, lastTotal = -1;

    static bool callback (void* context, int sent, int total)
    {
        // The callback is a plain function, so the object arrives as the context pointer that was
        // passed to `request` beside it.
        auto& self = *static_cast<Progress*> (context);
        ++self.calls;
        self.lastSent = sent;
        self.lastTotal = total;
        return self.allow;
    }
};

TEST (HttpRequestsTest, TheProgressCallbackHearsTheBodyAndCanStopIt)
{
    LocalHttpServer server;
    // Sent without multipart, so the body is the data alone and the reported total must be exactly
    // 300000, with no form text added to it.
    juce::MemoryBlock data (300000, true);
    auto url = RequestURL (server.getAddress() + "/up").withDataToUpload ("f", "f.bin", data, "application/octet-stream");

    server.queueReplies ({ Reply::status (200, "stored") });
    Progress going;
    EXPECT_EQ (request (url, &Progress::callback, &going, {}, {}, "POST", false, false), "stored");
    // The number of calls depends on how the body is split up, so just the final count and total
    // are fixed.
    EXPECT_GT (going.calls, 0);
    EXPECT_EQ (going.lastTotal, 300000);
    EXPECT_EQ (going.lastSent, 300000);

    server.answerWith (LocalHttpServer::Answer::status, 200);
    Progress stopping;
    // The first call returns false and must be the last one: a second would mean that sending went
    // on after the stop.
    stopping.allow = false;
    EXPECT_EQ (request (url, &Progress::callback, &stopping, {}, {}, "POST", false, false), "") << "a stopped upload has no answer";
    EXPECT_EQ (stopping.calls, 1);
}

TEST (HttpRequestsTest, AnAddressThatIsNotAllowedIsNeverRequested)
{
    // Both ways in are tried, the text request and the bare stream, since each has to refuse the
    // address by itself.
    for (auto address : { "http://example.com/t", "ftp://127.0.0.1/t", "not an address" })
    {
        auto url = RequestURL (juce::String (address));
        EXPECT_EQ (requestText (url, {}, {}, false, true), "") << address;
        EXPECT_EQ (openStream (juce::URL (address), plainStream, 0, {}), nullptr) << address;
    }
}

TEST (HttpRequestsTest, RedirectsAreFollowedUpToFiveHopsEachChecked)
{
    // `requests` counts the first request as well: five redirects make 1 + 5 = 6 requests. With
    // six, the sixth redirect arrives as the answer to the sixth request and is not followed, so
    // the count stays 6 and the answer is empty. A refused target leaves just the request that led
    // to it. The "//" form is refused although its host is loopback.
    const struct
    {
        const char* name;
        int hops;            // redirects the server makes before answering
        juce::String finalLocation; // when set, the last redirect goes there instead of answering
        bool answered;
        size_t requests;
    } cases[] = {
        { "none", 0, {}, true, 1 },
        { "five", 5, {}, true, 6 },
        { "six", 6, {}, false, 6 },
        { "to plain http off loopback", 1, "http://example.com/answer", false, 1 },
        { "to another scheme", 1, "ftp://127.0.0.1/answer", false, 1 },
        { "to a host-relative address", 1, "//127.0.0.1:1/answer", false, 1 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new server for each case, so the request count starts at 0.
        LocalHttpServer server;
        server.setHandler ([&] (const LocalHttpServer::Request& r) {
            // The path carries the hop number. With `hops` at 5, "/hop/3" redirects to "/hop/4",
            // and "/hop/5" is no longer below the limit and gives "answer after 5". A
            // `finalLocation` replaces the target of the last redirect only.
            const int hop = r.pathOnly().fromLastOccurrenceOf ("/", false, false).getIntValue();
            if (hop < c.hops)
                return Reply::redirect (hop + 1 == c.hops && c.finalLocation.isNotEmpty() ? c.finalLocation
                                                                                             : "/hop/" + juce::String (hop + 1));
            return Reply::status (200, "answer after " + juce::String (hop));
        });
        auto url = RequestURL (server.getAddress() + "/hop/0");
        EXPECT_EQ (requestText (url, {}, {}, false, true), c.answered ? "answer after " + juce::String (c.hops) : juce::String());
        EXPECT_EQ (server.getRequests().size(), c.requests) << "no request past the fifth hop or off the allowed hosts";
    }
}

// A 307 has to repeat the method and the body, while 302 and 303 go on as a GET without one. The
// handler echoes method, space and body, which is why the expected GET text ends in a space.
TEST (HttpRequestsTest, ARedirectAfterAPostGoesOnAsAGetExceptFor307)
{
    for (int status : { 302, 303, 307 })
    {
        LocalHttpServer server;
        server.setHandler ([&] (const LocalHttpServer::Request& r) {
            return r.pathOnly() == "/start" ? Reply::redirect ("next?x=1", status) : Reply::status (200, r.method + " " + r.body);
        });
        auto url = RequestURL (server.getAddress() + "/start").withParameter ("a", "1");
        const auto expected = status == 307 ? juce::String ("POST a=1") : juce::String ("GET ");
        EXPECT_EQ (requestText (url, {}, {}, true, true), expected) << status;
        // "next?x=1" resolved against "/start" gives "/next?x=1". The original parameter must not
        // turn up in the new query once the body has been dropped.
        EXPECT_EQ (server.getRequests().back().target, "/next?x=1") << "a relative location is taken from the answering address";
    }
}

TEST (HttpRequestsTest, AnAnswerOverTheTextCapCountsAsNoAnswer)
{
    LocalHttpServer server;
    // Tests both sides of the limit: exactly the cap comes back whole, and one byte more gives an
    // empty text rather than a shortened one.
    for (const auto size : { (size_t) 1000, (size_t) maximumTextAnswerBytes, (size_t) maximumTextAnswerBytes + 1 })
    {
        Reply reply;
        reply.bytes.setSize (size);
        reply.bytes.fillWith ('a');
        server.queueReplies ({ reply });
        auto url = RequestURL (server.getAddress() + "/big");
        // The answer is all "a", one byte per character, so its length in characters can be
        // compared with the size in bytes.
        EXPECT_EQ ((size_t) readText (url, false).length(), size <= (size_t) maximumTextAnswerBytes ? size : 0) << size;
    }
    // Without a length the cap counts what arrives.
    Reply unannounced;
    unannounced.how = LocalHttpServer::Answer::resource;
    unannounced.announceLength = false;
    unannounced.bytes.setSize ((size_t) maximumTextAnswerBytes + 1);
    unannounced.bytes.fillWith ('b');
    server.queueReplies ({ unannounced });
    auto url = RequestURL (server.getAddress() + "/unannounced");
    EXPECT_EQ (readText (url, false), "");
}

TEST (HttpRequestsTest, AStalledServerDoesNotHoldTheRequest)
{
    // The server reads the request and sends nothing: the transfer ends when no byte
    // moves for the time-out, and the request answers nothing.
    LocalHttpServer server;
    server.answerWith (LocalHttpServer::Answer::holdUntilReleased);
    auto url = RequestURL (server.getAddress() + "/stalled");
    EXPECT_EQ (requestText (url, {}, {}, false, true), "");
    server.release();
}

/** One retry-policy case: how the server answers each attempt and what must happen. */
struct RetryCase
{
    const char* name;
    int policy;
    int failuresBeforeAnswer; // attempts that get no answer before one that does; -1: never
    size_t attempts;
    // Milliseconds, in the order in which they were asked for.
    std::vector<int> pauses;
    bool opened;
};

// GoogleTest finds this overload through the type's namespace and prints the case name on failure;
// without it the parameter would be shown as raw bytes.
void PrintTo (const RetryCase& c, std::ostream* os)
{
    *os << c.name;
}

// Has no state of its own; it ties the parameter type to the `TEST_P` body and to the list of
// cases below.
class RetryPolicyTest : public ::testing::TestWithParam<RetryCase>
{
};

TEST_P (RetryPolicyTest, MakesTheAttemptsAndPausesOfThePolicy)
{
    const auto& c = GetParam();
    LocalHttpServer server;
    // Must be in place before `openStream` runs, or the policies would really sleep, more than six
    // seconds for the longest case.
    RecordedPauses pauses;
    if (c.failuresBeforeAnswer < 0)
    {
        server.answerWith (LocalHttpServer::Answer::closeWithoutReply);
    }
    else
    {
        // With `failuresBeforeAnswer` at 3 the queue is three closed connections and then "ok", so
        // the fourth attempt succeeds. Closing is also set as the server's general answer, and an
        // attempt too many would show in the request count.
        std::vector<Reply> replies (c.failuresBeforeAnswer, Reply::closing());
        replies.push_back (Reply::status (200, "ok"));
        server.queueReplies (replies);
        server.answerWith (LocalHttpServer::Answer::closeWithoutReply);
    }
    int status = 0;
    auto stream = openStream (juce::URL (server.getAddress() + "/s"), plainStream, c.policy, {}, &status);
    EXPECT_EQ (stream != nullptr, c.opened);
    if (stream != nullptr)
    {
        EXPECT_EQ (status, 200);
        EXPECT_EQ (stream->readEntireStreamAsString(), "ok");
    }
    EXPECT_EQ (server.getRequests().size(), c.attempts);
    EXPECT_EQ (pauses.get(), c.pauses);
}

// Policy 1 pauses 1 ms each time, policy 2 doubles from 200 ms, and policy 3 grows by 400 ms. A
// pause follows every attempt, including the one that succeeds and the last one that fails, so
// under these three policies there are as many pauses as attempts: two failures under policy 2
// give three attempts and 200, 400, 800. Policy 0 and the unknown 9 make one attempt without a
// pause. The case names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P (
    Policies, RetryPolicyTest,
    ::testing::Values (RetryCase { "NoneNeverRetries", 0, -1, 1, {}, false },
                       RetryCase { "AnUnknownPolicyIsNone", 9, -1, 1, {}, false },
                       RetryCase { "OneTriesTwiceAMillisecondApart", 1, -1, 2, { 1, 1 }, false },
                       RetryCase { "OneSecondAttemptSucceeds", 1, 1, 2, { 1, 1 }, true },
                       RetryCase { "DoublingGivesUpAfterFive", 2, -1, 5, { 200, 400, 800, 1600, 3200 }, false },
                       RetryCase { "DoublingPausesAfterTheSuccessfulAttemptToo", 2, 0, 1, { 200 }, true },
                       RetryCase { "DoublingStopsAtTheThirdAttemptThatSucceeds", 2, 2, 3, { 200, 400, 800 }, true },
                       RetryCase { "GrowingGivesUpAfterFive", 3, -1, 5, { 400, 800, 1200, 1600, 2000 }, false },
                       RetryCase { "GrowingFourthAttemptSucceeds", 3, 3, 4, { 400, 800, 1200, 1600 }, true }),
    [] (const ::testing::TestParamInfo<RetryCase>& info) { return std::string (info.param.name); });

TEST (HttpRequestsTest, OpenStreamHandsBackTheStatusAndHeadersAndRefusesUnknownKinds)
{
    LocalHttpServer server;
    // A 404 still opens the stream: an answer of any status counts as a connection, and the caller
    // decides by `status`.
    auto reply = Reply::status (404, "missing");
    reply.headers.add ("X-Reason: gone");
    server.queueReplies ({ reply });
    int status = 0;
    juce::StringPairArray headers;
    headers.set ("stale", "1");
    auto stream = openStream (juce::URL (server.getAddress() + "/s"), plainStream, 0, "X-Mine: 1", &status, &headers);
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (status, 404);
    EXPECT_EQ (headers.getValue ("X-Reason", {}), "gone");
    EXPECT_FALSE (headers.containsKey ("stale")) << "the table is cleared first";
    EXPECT_EQ (server.getRequests().back().headers.getValue ("X-Mine", {}), "1");

    // Policy 2 would allow up to five attempts, so a count that stays at 1 shows that the kind is
    // checked before the first of them.
    for (int kind : { 2, -1 })
        EXPECT_EQ (openStream (juce::URL (server.getAddress() + "/s"), kind, 2, {}), nullptr) << kind;
    EXPECT_EQ (server.getRequests().size(), 1u) << "an unknown kind makes no attempt";
}

/** One download case: the server's reply, and whether the file then holds it. */
struct DownloadCase
{
    const char* name;
    Reply reply;
    bool stored;
};

TEST (HttpRequestsTest, ADownloadKeepsOnlyAWholeSuccessfulAnswer)
{
    // 700,000 bytes of plain ASCII, so `content.length()` is also the byte count, which the "more
    // announced than sent" case relies on.
    const juce::String content = juce::String::repeatedString ("sample ", 100000);
    // Starts from a complete reply and lets the case change one thing about it, so a failure
    // points at that change.
    auto resource = [&] (std::function<void (Reply&)> change) {
        Reply reply;
        reply.how = LocalHttpServer::Answer::resource;
        reply.body = content;
        change (reply);
        return reply;
    };
    // A body without an announced length is accepted when the connection ends. With a length,
    // fewer bytes than announced means a failed download: 1000 of 700,000 in "cut short", and
    // 700,000 of 700,010 in the case after it.
    const DownloadCase cases[] = {
        { "whole", resource ([] (Reply&) {}), true },
        { "no announced length", resource ([] (Reply& r) { r.announceLength = false; }), true },
        { "not found", Reply::status (404, "not here"), false },
        { "server error", Reply::status (500, "oops"), false },
        { "cut short", resource ([] (Reply& r) { r.cutAfter = 1000; }), false },
        { "more announced than sent", resource ([&] (Reply& r) { r.announcedLength = content.length() + 10; }), false },
        { "no answer", Reply::closing(), false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LocalHttpServer server;
        quelbrane_testing::TempFolder temp;
        const auto file = temp.file ("pack.zip");
        // Existing content lets the test see that a failed download leaves the target as it was,
        // and that a good one replaces the text completely.
        ASSERT_TRUE (file.replaceWithText ("old content"));
        server.queueReplies ({ c.reply });
        EXPECT_EQ (downloadToFile (juce::URL (server.getAddress() + "/pack.zip"), file), c.stored);
        EXPECT_EQ (file.loadFileAsString(), c.stored ? content : juce::String ("old content"));
        // The one entry allowed is pack.zip itself, whether the download worked or not.
        EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1)
            << "no temporary file is left";
        EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "nor a hidden one";
    }
}

TEST (HttpRequestsTest, ADownloadToANewFileCreatesItOnlyOnSuccess)
{
    LocalHttpServer server;
    quelbrane_testing::TempFolder temp;
    // The same address fails first and then succeeds. The last call below has no reply queued, as
    // its address is refused before a request is made.
    server.queueReplies ({ Reply::status (403, "no"), Reply::status (200, "fresh") });
    const auto file = temp.file ("new.bin");
    EXPECT_FALSE (downloadToFile (juce::URL (server.getAddress() + "/a"), file));
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (downloadToFile (juce::URL (server.getAddress() + "/a"), file));
    EXPECT_EQ (file.loadFileAsString(), "fresh");
    EXPECT_FALSE (downloadToFile (juce::URL ("http://example.com/a"), file)) << "a refused address";
}
} // namespace
} // namespace remote_media

namespace remote_media
{
TEST (HttpRequestsTest, AThreadBeingStoppedGivesUpTheAnswerItIsReading)
{
    // A token's or a picture's own thread reading an answer that does not end stops when
    // asked, between two small reads, instead of waiting for the answer's end or its cap.
    LocalHttpServer server;
    server.answerWith (LocalHttpServer::Answer::endlessBody);
    // Runs the read on a `juce::Thread`, so that there is a thread whose exit can be requested
    // while the answer is still arriving.
    struct Reader : juce::Thread
    {
        explicit Reader (const juce::String& address) : juce::Thread ("Reader"), url (address) {}
        void run() override
        {
            answer = readText (url, false);
            // Set after the call, so it proves that `readText` came back and the thread did not
            // end in some other way.
            returned = true;
        }
        RequestURL url;
        // Not empty at the start, so the final check can tell an empty answer from a read that did
        // not finish.
        juce::String answer = "unset";
        std::atomic<bool> returned { false };
    } reader (server.getAddress() + "/endless");

    reader.startThread();
    // Waits until the server has the request. Signalling earlier could stop the thread before it
    // reads, and the test would then not cover an answer in progress.
    ASSERT_EQ (server.waitForRequests (1).size(), 1u);
    reader.signalThreadShouldExit();
    // Allows up to 20 seconds. The plain string `answer` is read after this, when the thread has
    // ended and no longer writes to it.
    EXPECT_TRUE (reader.waitForThreadToExit (20000));
    EXPECT_TRUE (reader.returned.load());
    EXPECT_TRUE (reader.answer.isEmpty());
}
} // namespace remote_media

namespace remote_media
{
TEST (HttpRequestsTest, AnAnswerNestedBeyondTheLimitIsRefusedNotParsed)
{
    // JUCE's parser descends once per bracket: a hostile answer of nested brackets would
    // overflow the stack, so it is screened first and gives a void var.
    LocalHttpServer server;
    auto url = RequestURL (server.getAddress() + "/me");
    // A million opening brackets and no closing one.
    const juce::String deep = juce::String::repeatedString ("[", 1000000);
    // 200 complete levels must still parse to an array, so the screening cannot be made so strict
    // that it refuses this depth.
    const juce::String justDeepEnough = juce::String::repeatedString ("[", 200) + juce::String::repeatedString ("]", 200);
    server.queueReplies ({ Reply::status (200, deep), Reply::status (200, justDeepEnough) });
    EXPECT_TRUE (requestJSON (url, {}, {}, false, true).isVoid());
    EXPECT_TRUE (requestJSON (url, {}, {}, false, true).isArray());
}
} // namespace remote_media
