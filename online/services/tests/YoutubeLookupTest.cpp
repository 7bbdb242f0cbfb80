/*
 * Tests how a YouTube page address is turned into a track entry and how that track's media address
 * is found, with a local server playing the service. The fixture's helpers register canned answers
 * for the feed, which gives title and author, and for the video information, which gives the
 * streams. A test sets the answer first, then calls browse, lookUpMedia or getStreamURL, and
 * finally compares the result and the requests that arrived. The small functions before the
 * fixture build the nested query strings that such an answer consists of.
 */
#include "online/services/YoutubeLookup.h"

#include "online/services/tests/ServicesTestSupport.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
using quelbrane_testing::LocalHttpServer;

/** The request's query as sent, names and values in order, undecoded. */
juce::StringArray queryOf (const LocalHttpServer::Request& request)
{
    // Keeps repeated names and the order, which a map would lose: the information request sends
    // "el" twice. "/x?a=1&b=2" gives "a=1" and "b=2".
    return juce::StringArray::fromTokens (request.target.fromFirstOccurrenceOf ("?", false, false), "&", {});
}

/** A video-information answer: its fields as a query string. */
juce::String infoAnswer (const juce::String& status, const juce::StringArray& streams)
{
    // The map is escaped as a whole although stream() has already escaped each address, so the
    // reader has to decode twice. A "%2B" inside a media address becomes "%252B" in its entry and
    // "%25252B" here. The commas between the entries are escaped too and appear again after the
    // first decoding.
    return "status=" + status + "&url_encoded_fmt_stream_map=" + juce::URL::addEscapeChars (streams.joinIntoString (","), true)
           + "&title=x";
}

// An empty type leaves the field out altogether instead of sending "type=", which gives the
// untyped entry that one of the cases needs.
juce::String stream (const juce::String& type, const juce::String& url)
{
    return (type.isEmpty() ? juce::String() : "type=" + juce::URL::addEscapeChars (type, true) + "&") + "url="
           + juce::URL::addEscapeChars (url, true);
}

struct YoutubeLookupTest : servicetests::ServicesFixture
{
    // The path is put together from videoId at the time of the call, so a test that changes the id
    // has to do so first.
    void answerFeed (const juce::String& body)
    {
        service.addRoute ("/feeds/api/videos/" + videoId, [body] (const LocalHttpServer::Request&) { return LocalHttpServer::Reply::status (200, body); });
    }

    void answerInfo (const juce::String& body)
    {
        service.addRoute ("/get_video_info", [body] (const LocalHttpServer::Request&) { return LocalHttpServer::Reply::status (200, body); });
    }

    YoutubeServiceInfos infos { settings };
    // Declared before lookup, which is built from this object and from infos and therefore needs
    // both to exist already.
    core::Ref<servicetests::NamedService> remote { new servicetests::NamedService ("Youtube") };
    YoutubeLookup lookup { *remote, infos };
    juce::String videoId { "abc123" };
};

// The id is found although "v" is not the first parameter of the page address. Of the two authors
// the first becomes the artist. Only uri contains "/id/"; path and streamUri do not. The listing's
// count stays 0 although it holds one item.
TEST_F (YoutubeLookupTest, AWatchPageBecomesOneTrack)
{
    answerFeed ("{\"entry\": {\"title\": {\"$t\": \"Live set\"}, \"author\": [{\"name\": {\"$t\": \"dj\"}}, {\"name\": {\"$t\": \"b\"}}]}}");
    const auto listing = lookup.browse ("https://www.youtube.com/watch?feature=x&v=abc123");
    ASSERT_EQ (listing.items.size(), 1);
    const auto& item = listing.items.getReference (0);
    EXPECT_EQ (item.kind, 1);
    EXPECT_EQ (item.service.get(), remote.get());
    EXPECT_EQ (item.uri, "remote-track://Youtube/id/abc123");
    EXPECT_EQ (item.path, "remote-track://Youtube/abc123");
    EXPECT_EQ (item.streamUri, "remote-track://Youtube/abc123");
    EXPECT_EQ (item.title, "Live set");
    EXPECT_FALSE (item.hasTracks || item.hasFolders);
    EXPECT_EQ (item.properties["artist"], juce::var ("dj"));
    EXPECT_EQ (item.properties["title"], juce::var ("Live set"));
    EXPECT_EQ (listing.count, 0);
    EXPECT_EQ (listing.offset, 0);

    const auto requests = service.getRequestsTo ("/feeds/api/videos/abc123");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (queryOf (requests[0]), juce::StringArray ({ "fields=title%2Cauthor", "alt=json" }));
}

// Other schemes, an address without a scheme and an empty one all give an empty listing. The last
// check shows that they are turned down before any request is sent.
TEST_F (YoutubeLookupTest, OnlyAnHttpsPageAddressIsLookedUp)
{
    const char* refused[] = {
        "remote-track://Youtube/abc123", "http://www.youtube.com/watch?v=abc123", "ftp://www.youtube.com/watch?v=abc123",
        "www.youtube.com/watch?v=abc123", "",
    };
    for (auto* address : refused)
        EXPECT_TRUE (lookup.browse (address).items.isEmpty()) << address;
    EXPECT_TRUE (service.getRequests().empty());
}

// The entry is made from the id alone when the feed answers with status 500, lacks title and
// author, or closes the connection; title and artist are then simply absent. A page address
// without "v" gives an empty id and is still looked up. Each failing lookup sends one request and
// is not repeated.
TEST_F (YoutubeLookupTest, AFailedOrEmptyLookupStillGivesTheEntry)
{
    struct Case
    {
        const char* page;
        juce::String id;
        LocalHttpServer::Reply reply;
    };
    const Case cases[] = {
        { "https://www.youtube.com/watch", "", LocalHttpServer::Reply::status (500, "no") },
        { "https://www.youtube.com/watch?v=q1", "q1", LocalHttpServer::Reply::status (200, "{\"entry\": {\"author\": []}}") },
        { "https://www.youtube.com/watch?v=q2", "q2", LocalHttpServer::Reply::closing() },
    };
    for (auto& c : cases)
    {
        videoId = c.id;
        service.addRoute ("/feeds/api/videos/" + c.id, [reply = c.reply] (const LocalHttpServer::Request&) { return reply; });
        const auto listing = lookup.browse (c.page);
        ASSERT_EQ (listing.items.size(), 1) << c.page;
        EXPECT_TRUE (listing.items[0].title.isEmpty()) << c.page;
        EXPECT_TRUE (listing.items[0].properties["artist"].isVoid()) << c.page;
        EXPECT_EQ (listing.items[0].uri, "remote-track://Youtube/id/" + c.id);
        EXPECT_EQ (service.getRequestsTo ("/feeds/api/videos/" + c.id).size(), 1u) << c.page;
    }
}

// The entry whose type equals the preferred one is taken, and failing that the first. With no
// preference the wanted type is empty, so an entry without a type matches before the typed ones
// ahead of it; that is why the first case gives the third address. A fail status, a missing map
// and a media address that is not https give an empty result.
TEST_F (YoutubeLookupTest, TheStreamMapGivesTheFirstOrThePreferredEntry)
{
    struct Case
    {
        const char* name;
        juce::String answer, preferred, result;
    };
    const Case cases[] = {
        { "untyped third matches the empty type",
          infoAnswer ("ok", { stream ("video/webm", "https://m.example/1?a=1"), stream ("video/mp4", "https://m.example/2"),
                              stream ({}, "https://m.example/3?sig=x%2By") }),
          {}, "https://m.example/3?sig=x%2By" },
        { "two typed give the first",
          infoAnswer ("ok", { stream ("video/webm", "https://m.example/1?a=1"), stream ("video/mp4", "https://m.example/2") }), {},
          "https://m.example/1?a=1" },
        { "a preferred type is taken",
          infoAnswer ("ok", { stream ("video/webm", "https://m.example/1"), stream ("video/mp4", "https://m.example/2") }), "video/mp4",
          "https://m.example/2" },
        { "a fail status", infoAnswer ("fail", { stream ("video/webm", "https://m.example/1") }), {}, "" },
        { "no map", "status=ok", {}, "" },
        { "not an answer", "", {}, "" },
        { "plain http media", infoAnswer ("ok", { stream ("video/webm", "http://m.example/1") }), {}, "" },
    };
    for (auto& c : cases)
    {
        answerInfo (c.answer);
        EXPECT_EQ (lookup.lookUpMedia ("abc123", c.preferred), c.result) << c.name;
    }
    const auto requests = service.getRequestsTo ("/get_video_info");
    // All cases ask for the same video, so one request per case shows that an earlier answer is
    // not reused.
    ASSERT_EQ (requests.size(), std::size (cases));
    EXPECT_EQ (queryOf (requests[0]), juce::StringArray ({ "video_id=abc123", "el=vevo", "el=embedded", "asv=2", "sts=15902" }));
}

// The media address has to keep its own parameters, "a=1&b=2", after both decodings. The headers
// are passed in as a variable that the call could change, and have to come back as they were.
TEST_F (YoutubeLookupTest, TheStreamAddressIsTheLookedUpMediaAddress)
{
    answerInfo (infoAnswer ("ok", { stream ("video/webm", "https://m.example/1?a=1&b=2") }));
    juce::String headers ("X-Kept: 1");
    const auto url = lookup.getStreamURL ("remote-track://Youtube/abc123", headers);
    EXPECT_EQ (url.toString (true), "https://m.example/1?a=1&b=2");
    EXPECT_EQ (headers, "X-Kept: 1");
    EXPECT_EQ (queryOf (service.getRequestsTo ("/get_video_info").back())[0], "video_id=abc123");

    // Replaces the answer registered above, so the same track now fails to resolve and the result
    // has to be an empty URL.
    answerInfo ("status=fail");
    EXPECT_TRUE (lookup.getStreamURL ("remote-track://Youtube/abc123", headers).isEmpty());
    EXPECT_TRUE (neverInAnAddress ("youtube-secret"));
}
} // namespace
} // namespace remote_media
