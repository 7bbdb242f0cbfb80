/*
 * Drives SoundcloudBrowser against a local HTTP server that answers with canned JSON, so what is
 * listed and what is sent can both be checked. A typical test registers a route on `service`,
 * optionally calls logIn(), calls browse() or getStreamURL(), then reads back the recorded
 * requests. Listings and stream addresses are linked: browse() writes a remote-track uri into each
 * playable item, and getStreamURL() later turns that uri into a web address plus an optional
 * Authorization header. Login state lives in the fixture's token, which the browser consults on
 * later calls, so the point at which logIn() runs decides what a test covers.
 */
#include "online/services/SoundcloudBrowser.h"

#include "online/services/tests/ServicesTestSupport.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
using quelbrane_testing::LocalHttpServer;

using servicetests::NamedService;

/** SoundCloud's token with the account id the user request would have given. */
class AccountToken : public SoundcloudAuthToken
{
public:
    using SoundcloudAuthToken::SoundcloudAuthToken;
    juce::String getUserId() const override { return accountId; }
    juce::String accountId;
};

// Splits the request target into decoded names and values: "/charts?offset=0&limit=200" gives
// offset "0" and limit "200". The cut at "&" and "=" comes before the unescaping, so an escaped
// "&" inside a value does not split it. A name without "=" gets an empty value, a repeated name
// keeps its last value, and a target without "?" gives an empty array.
juce::StringPairArray parametersOf (const LocalHttpServer::Request& request)
{
    // Read by hand: JUCE's parser skips a name without "=" that another parameter follows.
    juce::StringPairArray values;
    for (auto& pair : juce::StringArray::fromTokens (request.target.fromFirstOccurrenceOf ("?", false, false), "&", {}))
        values.set (juce::URL::removeEscapeChars (pair.upToFirstOccurrenceOf ("=", false, false)),
                    juce::URL::removeEscapeChars (pair.fromFirstOccurrenceOf ("=", false, false)));
    return values;
}

LocalHttpServer::Reply json (const juce::String& text)
{
    // The text goes out as given, with no check that it is JSON, so the malformed answer test can
    // use this helper too.
    return LocalHttpServer::Reply::status (200, text);
}

struct SoundcloudBrowserTest : servicetests::ServicesFixture
{
    // Switches the fixture from logged out to logged in without rebuilding the browser. The token
    // comes from the fake service's own grant, which is kept so that tests can compare it with the
    // Authorization header they receive.
    void logIn()
    {
        grant = service.issueGrant();
        token.setToken (grant.accessToken, false);
        token.accountId = "42";
    }

    /** Answers `path` with `body` and keeps the requests it got. */
    void answer (const juce::String& path, const juce::String& body)
    {
        // The body is captured by value because the handler runs later, when the browser makes its
        // request and this call has already returned.
        service.addRoute (path, [body] (const LocalHttpServer::Request&) { return json (body); });
    }

    // A playable track with id 7, whose stream address lies on the fake service and therefore
    // counts as being on the API host. `extra` is pasted in just before the closing brace, so it
    // has to start with a comma, as in ", \"sharing\": \"private\"".
    juce::String track (const juce::String& extra = {}) const
    {
        return "{\"id\": 7, \"title\": \"Night\", \"streamable\": true, \"stream_url\": \"" + service.getAddress()
               + "/tracks/7/stream\", \"user\": {\"username\": \"dj\", \"avatar_url\": \"https://img.example/a.jpg\"}" + extra + "}";
    }

    // Fills in the arguments most tests don't care about. An offset and limit of -1 mean that no
    // page was asked for; the charts then get offset 0 and limit 200.
    RemoteListing browse (const juce::String& path, bool folders = true, bool tracks = true, const juce::String& search = {},
                          int offset = -1, int limit = -1)
    {
        return browser.browse (path, folders, tracks, search, offset, limit, nullptr, nullptr);
    }

    // Declaration order matters here: the token is built from `infos`, and the browser from
    // `remote`, `token` and `infos`, so those must come first. Members are also destroyed in
    // reverse, which lets the browser go before the objects it was given.
    SoundcloudServiceInfos infos { settings };
    core::Ref<NamedService> remote { new NamedService ("SoundCloud") };
    AccountToken token { infos, {} };
    SoundcloudBrowser browser { *remote, token, infos };
    // Holds no usable token until logIn() has run.
    quelbrane_testing::FakeOnlineService::Grant grant;
    // The address without an account part. It ends in a slash so that tests can append a folder
    // word, a track address or "uri=" directly.
    const juce::String root { "remote-track://SoundCloud/" };
};

TEST_F (SoundcloudBrowserTest, TheRootHasFiveFoldersInOrderAndMakesNoRequest)
{
    struct Folder
    {
        const char* title;
        const char* word;
        bool hasTracks, hasFolders;
    };
    // Each row sets exactly one flag: Playlists and Explore open into further folders, the other
    // three straight into tracks. The word, not the title, forms the path, so Stream lives under
    // "streams" and Playlists under "sets".
    const Folder expected[] = {
        { "Stream", "streams", true, false }, { "Playlists", "sets", false, true }, { "Favorites", "favorites", true, false },
        { "Tracks", "tracks", true, false },  { "Explore", "explore", false, true },
    };
    const auto listing = browse (root);
    // An assertion rather than an expectation, because the loop below indexes five items.
    ASSERT_EQ (listing.items.size(), 5);
    for (int i = 0; i < 5; ++i)
    {
        const auto& item = listing.items.getReference (i);
        EXPECT_EQ (item.title, expected[i].title);
        EXPECT_EQ (item.path, root + expected[i].word);
        EXPECT_EQ (item.hasTracks, expected[i].hasTracks);
        EXPECT_EQ (item.hasFolders, expected[i].hasFolders);
        EXPECT_TRUE (item.uri.isEmpty() && item.streamUri.isEmpty());
        EXPECT_EQ (item.service.get(), remote.get());
    }
    // The count stays -1 although five items are listed, so it can't be read as the size of the
    // list.
    EXPECT_EQ (listing.count, -1);
    EXPECT_EQ (listing.offset, 0);
    // Everything at the root is a folder, so switching folders off leaves nothing.
    EXPECT_TRUE (browse (root, false).items.isEmpty());
    EXPECT_TRUE (service.getRequests().empty());
}

TEST_F (SoundcloudBrowserTest, ExploreListsTheFortyThreeGenresWithoutARequest)
{
    // Each entry is an id and a title joined by ";". The id becomes the last part of the folder's
    // path and the title is what is shown: "soundcloud:genres:technology;Technology" is listed as
    // Technology.
    const auto& genres = SoundcloudBrowser::getGenres();
    ASSERT_EQ (genres.size(), 43);
    for (auto& genre : genres)
        EXPECT_TRUE (genre.startsWith ("soundcloud:genres:") && genre.contains (";")) << genre;
    EXPECT_EQ (genres[42], "soundcloud:genres:technology;Technology");

    const auto listing = browse (root + "explore");
    ASSERT_EQ (listing.items.size(), 43);
    EXPECT_EQ (listing.items[0].title, "All music genres");
    EXPECT_EQ (listing.items[0].path, root + "explore/soundcloud:genres:all-music");
    EXPECT_EQ (listing.items[22].title, "R&B & Soul");
    EXPECT_TRUE (listing.items[0].hasTracks);
    // Genres are listed as folders even though they hold tracks, so the folder flag removes them.
    EXPECT_TRUE (browse (root + "explore", false).items.isEmpty());
    EXPECT_TRUE (service.getRequests().empty());
}

TEST_F (SoundcloudBrowserTest, OffsetAndLimitAreClampedBeforeTheyAreSent)
{
    struct Case
    {
        int offset, limit;
        const char* sentOffset;
        const char* sentLimit;
    };
    // Offsets below 0 become 0 and 9000 is cut to 8000; limits end up between 1 and 200. A limit
    // of -1 is special: it asks for the full 200, whereas -5 is an ordinary value that is raised
    // to 1, just like 0.
    const Case cases[] = {
        { -1, -1, "0", "200" }, { 9000, 500, "8000", "200" }, { 0, 0, "0", "1" }, { 10, 50, "10", "50" }, { -5, -5, "0", "1" },
    };
    answer ("/charts", "{\"collection\": [{\"track\": " + track() + "}, {\"track\": {\"id\": 8, \"title\": \"Mute\"}}]}");
    for (auto& c : cases)
    {
        // The service keeps the requests of earlier rows, so each row compares against the number
        // seen before it.
        const auto before = service.getRequestsTo ("/charts").size();
        const auto listing = browse (root + "explore/soundcloud:genres:house", true, true, {}, c.offset, c.limit);
        const auto requests = service.getRequestsTo ("/charts");
        ASSERT_EQ (requests.size(), before + 1);
        const auto sent = parametersOf (requests.back());
        EXPECT_EQ (sent["offset"], c.sentOffset);
        EXPECT_EQ (sent["limit"], c.sentLimit);
        // The listing reports the offset that was really used, so a caller asking for 9000 is told
        // 8000.
        EXPECT_EQ (listing.offset, juce::String (c.sentOffset).getIntValue());
        EXPECT_EQ (sent["kind"], "top");
        EXPECT_EQ (sent["genre"], "soundcloud:genres:house");
        EXPECT_EQ (sent["client_id"], "soundcloud-id");
        EXPECT_EQ (sent["filter"], "streamable,downloadable");
        // The chart's unplayable track is left out; the other has no user in its stream address.
        ASSERT_EQ (listing.items.size(), 1);
        EXPECT_EQ (listing.items[0].streamUri, root + service.getAddress() + "/tracks/7/stream");
        // A listed track's path is the address that was browsed plus the track's id, here 7.
        EXPECT_EQ (listing.items[0].path, root + "explore/soundcloud:genres:house/7");
    }
}

TEST_F (SoundcloudBrowserTest, SearchTextIsSentAsQ)
{
    struct Case
    {
        const char* searchText;
        const char* address;
        bool sendsQ;
        const char* q;
    };
    // Text with a query parameter sends that parameter's value alone, so "query=abc&x=1" sends
    // "abc". Text without one is sent whole, which is why "queryabc" stays intact. "?query=a%20b"
    // must arrive as "a b", showing that the value is decoded before it is encoded again for the
    // request. Given search text, even the tracks folder is searched through /tracks.json without
    // a login. With no search text, the words after "search/" in the path are used.
    const Case cases[] = {
        { "query=abc&x=1", "remote-track://SoundCloud/", true, "abc" },
        { "abc", "remote-track://SoundCloud/", true, "abc" },
        { "queryabc", "remote-track://SoundCloud/", true, "queryabc" },
        { "?query=a%20b", "remote-track://SoundCloud/", true, "a b" },
        { "x=1&query=", "remote-track://SoundCloud/tracks", true, "" },
        { "subquery=1", "remote-track://SoundCloud/", false, "" },
        { "", "remote-track://SoundCloud/search/drums", true, "drums" },
        { "", "remote-track://42@SoundCloud/search/bass", true, "bass" },
    };
    answer ("/tracks.json", "[" + track() + "]");
    for (auto& c : cases)
    {
        const auto before = service.getRequestsTo ("/tracks.json").size();
        const auto listing = browse (c.address, true, true, c.searchText);
        const auto requests = service.getRequestsTo ("/tracks.json");
        ASSERT_EQ (requests.size(), before + 1) << c.searchText;
        const auto sent = parametersOf (requests.back());
        // Presence is checked apart from the value, because looking up a missing name also gives
        // an empty string. "x=1&query=" sends an empty q, while "subquery=1" sends none at all.
        EXPECT_EQ (sent.containsKey ("q"), c.sendsQ) << c.searchText;
        EXPECT_EQ (sent["q"], c.q) << c.searchText;
        EXPECT_EQ (sent["client_id"], "soundcloud-id");
        ASSERT_EQ (listing.items.size(), 1);
    }
    // A search folder with no words after it gives nothing and sends nothing. The count below
    // proves the second part, since it allows one request per row and no more.
    EXPECT_TRUE (browse (root + "search/").items.isEmpty());
    EXPECT_EQ (service.getRequestsTo ("/tracks.json").size(), std::size (cases));
}

TEST_F (SoundcloudBrowserTest, APrivateTrackCarriesTheTokenOnlyInAHeaderToTheApiHost)
{
    answer ("/tracks.json", "[" + track (", \"sharing\": \"private\"") + "]");
    const auto stream = service.getAddress() + "/tracks/7/stream";

    // Logged out: no account part, and the stream address gets only the client id.
    auto listing = browse (root, true, true, "night");
    ASSERT_EQ (listing.items.size(), 1);
    EXPECT_EQ (listing.items[0].streamUri, root + stream);
    // Filled in by getStreamURL(); it stays empty when the stream needs no header.
    juce::String headers;
    EXPECT_EQ (browser.getStreamURL (listing.items[0].streamUri, headers).toString (true), stream + "?client_id=soundcloud-id");
    EXPECT_TRUE (headers.isEmpty());

    logIn();
    // The listing has to be fetched again, because the account part is written into the uri when
    // the listing is built. The uri from the logged-out listing would still lack it.
    listing = browse (root, true, true, "night");
    ASSERT_EQ (listing.items.size(), 1);
    // The "private:" prefix appears when the track is shared privately and an account is logged
    // in. getStreamURL() relies on it to decide whether the token is needed.
    EXPECT_EQ (listing.items[0].streamUri, "remote-track://private:42@SoundCloud/" + stream);
    EXPECT_EQ (service.getRequestsTo ("/tracks.json").back().headers.getValue ("Authorization", {}), "OAuth " + grant.accessToken);
    const auto url = browser.getStreamURL (listing.items[0].streamUri, headers);
    EXPECT_EQ (url.toString (true), stream + "?client_id=soundcloud-id");
    // The header is a complete line with its line break. The address itself carries just the
    // client id, so the token does not end up in it.
    EXPECT_EQ (headers, "Authorization: OAuth " + grant.accessToken + "\r\n");
    EXPECT_TRUE (neverInAnAddress (grant.accessToken));
}

TEST_F (SoundcloudBrowserTest, TheTokenIsNotForwardedWhenTheStreamRedirectsToAnotherHost)
{
    logIn();
    // A second server running beside `service`, and so at a different address, plays the host that
    // the stream redirects to. It answers any path and records what reaches it.
    LocalHttpServer media;
    media.setHandler ([] (const LocalHttpServer::Request&) { return LocalHttpServer::Reply::status (200, "audio"); });
    const auto mediaAddress = media.getAddress() + "/media/7";
    service.addRoute ("/tracks/7/stream", [mediaAddress] (const LocalHttpServer::Request&) { return LocalHttpServer::Reply::redirect (mediaAddress); });

    juce::String headers;
    const auto url = browser.getStreamURL ("remote-track://private:42@SoundCloud/" + service.getAddress() + "/tracks/7/stream", headers);
    // The token travels in `headers`, separate from the url, so this call has to pass both results
    // of getStreamURL() on.
    auto stream = openStream (url, plainStream, 0, headers);
    ASSERT_NE (stream, nullptr);
    // This body is served by the second server alone, so reading it proves that the redirect was
    // followed. Without that, the check for a missing header further down would prove nothing.
    EXPECT_EQ (stream->readEntireStreamAsString(), "audio");
    const auto first = service.getRequestsTo ("/tracks/7/stream");
    ASSERT_EQ (first.size(), 1u);
    // The first hop must still carry the token; otherwise its absence at the second host could
    // simply mean that it was never sent.
    EXPECT_EQ (first[0].headers.getValue ("Authorization", {}), "OAuth " + grant.accessToken);
    EXPECT_EQ (parametersOf (first[0])["client_id"], "soundcloud-id");
    const auto forwarded = media.getRequests();
    ASSERT_EQ (forwarded.size(), 1u);
    EXPECT_FALSE (forwarded[0].headers.containsKey ("Authorization"));
    EXPECT_FALSE (forwarded[0].target.contains (grant.accessToken));
}

TEST_F (SoundcloudBrowserTest, StreamAddressesAndTheTokenRule)
{
    // Logged in for all rows, so a missing header is due to the uri and not to a missing token.
    logIn();
    const auto api = service.getAddress();
    struct Case
    {
        juce::String trackUri, url;
        bool tokenHeader;
    };
    // The header needs both the "private:" marker and an address on the API host; a plain "42@"
    // account, another host or another port gets none. The web address is whatever follows
    // "SoundCloud/", with the client id added after "?" or, as in "/s?a=1", after "&". The service
    // name matches in any letter case. An empty address, another service's name or another scheme
    // gives an empty url.
    const Case cases[] = {
        { "remote-track://private:42@SoundCloud/" + api + "/tracks/1/stream", api + "/tracks/1/stream?client_id=soundcloud-id", true },
        { "remote-track://private:42@soundcloud/" + api + "/s?a=1", api + "/s?a=1&client_id=soundcloud-id", true },
        { "remote-track://42@SoundCloud/" + api + "/tracks/1/stream", api + "/tracks/1/stream?client_id=soundcloud-id", false },
        { "remote-track://private:42@SoundCloud/https://cdn.example.org/1", "https://cdn.example.org/1?client_id=soundcloud-id", false },
        { "remote-track://private:42@SoundCloud/http://localhost:1/tracks/1", "http://localhost:1/tracks/1?client_id=soundcloud-id", false },
        { "remote-track://SoundCloud/" + api + "/tracks/1/stream", api + "/tracks/1/stream?client_id=soundcloud-id", false },
        { "remote-track://SoundCloud/", "", false },
        { "remote-track://private:42@SoundCloud/", "", false },
        { "remote-track://private:42@Youtube/" + api + "/1", "", false },
        { "file:///tmp/x", "", false },
    };
    for (auto& c : cases)
    {
        // Declared inside the loop so that a header from one row can't carry over into the next.
        juce::String headers;
        EXPECT_EQ (browser.getStreamURL (c.trackUri, headers).toString (true), c.url) << c.trackUri;
        EXPECT_EQ (headers.isNotEmpty(), c.tokenHeader) << c.trackUri;
    }
    // These addresses are worked out from the uri text alone. The "uri=" form is different, as the
    // next test shows.
    EXPECT_TRUE (service.getRequests().empty());
}

TEST_F (SoundcloudBrowserTest, AnUriAddressIsResolvedOnlyOnTheApiHost)
{
    const auto api = service.getAddress();
    service.addRoute ("/tracks/9", [api] (const LocalHttpServer::Request&)
                      { return json ("{\"streamable\": false, \"downloadable\": true, \"download_url\": \"" + api + "/dl/9\"}"); });
    service.addRoute ("/tracks/10", [] (const LocalHttpServer::Request&) { return json ("{\"streamable\": false}"); });
    struct Case
    {
        juce::String address, url;
        // How many requests the row may cause. Zero means that the address was turned down before
        // anything was sent.
        size_t requests;
    };
    // A "uri=" address is looked up first, and the stream address is then taken from the answer.
    // Track 9 is not streamable but can be downloaded, so its download address is returned; track
    // 10 is neither, so one request ends in an empty url. A path that isn't a track, another host,
    // and another host name on the very same port are all refused without a request.
    const Case cases[] = {
        { api + "/tracks/9?secret_token=s-1", api + "/dl/9?client_id=soundcloud-id", 1 },
        { api + "/tracks/10", "", 1 },
        { api + "/users/9", "", 0 },
        { "https://elsewhere.example/tracks/9", "", 0 },
        { "http://localhost:" + juce::String (juce::URL (api).getPort()) + "/tracks/9", "", 0 },
    };
    for (auto& c : cases)
    {
        const auto before = service.getRequests().size();
        juce::String headers;
        EXPECT_EQ (browser.getStreamURL (root + "uri=" + c.address, headers).toString (true), c.url) << c.address;
        EXPECT_EQ (service.getRequests().size(), before + c.requests) << c.address;
    }
    // The secret token in the original address must survive into the lookup, next to the added
    // client id. The expected download address above does not repeat it.
    const auto sent = parametersOf (service.getRequestsTo ("/tracks/9").back());
    EXPECT_EQ (sent["secret_token"], "s-1");
    EXPECT_EQ (sent["client_id"], "soundcloud-id");
}

TEST_F (SoundcloudBrowserTest, ATrackByIdIsBuiltWithItsProperties)
{
    answer ("/tracks/5.json", "{\"id\": 5, \"title\": \"Dawn\", \"streamable\": true, \"stream_url\": \"https://api.example/5/stream\","
                              " \"uri\": \"https://api.example/tracks/5\", \"duration\": 61000, \"bpm\": 128, \"key_signature\": \"Am\","
                              " \"genre\": \"House\", \"permalink_url\": \"https://sc.example/dj/dawn\", \"release_year\": 2012,"
                              " \"label_name\": null, \"created_at\": \"2013/03/05 12:34:56 +0000\","
                              " \"artwork_url\": \"https://img.example/a-large.jpg\", \"user\": {\"username\": \"dj\"}}");
    auto listing = browse (root + "id/5");
    ASSERT_EQ (listing.items.size(), 1);
    const auto& item = listing.items.getReference (0);
    EXPECT_EQ (item.kind, 1);
    EXPECT_EQ (item.uri, root + "id/5");
    // The uri names the track itself, while the path is the browsed folder plus the track id.
    // Browsing "id/5" therefore gives the path "id/5/5".
    EXPECT_EQ (item.path, root + "id/5/5");
    EXPECT_EQ (item.streamUri, root + "https://api.example/5/stream");
    EXPECT_EQ (item.title, "Dawn");
    const auto& p = item.properties;
    EXPECT_EQ (p["artist"], juce::var ("dj"));
    // The type is checked separately because the cast below would also accept the text "61000".
    EXPECT_TRUE (p["duration"].isInt() || p["duration"].isInt64());
    EXPECT_EQ (static_cast<int> (p["duration"]), 61000);
    EXPECT_EQ (static_cast<int> (p["bpm"]), 128);
    EXPECT_EQ (p["key"], juce::var ("Am"));
    EXPECT_EQ (p["genre"], juce::var ("House"));
    EXPECT_EQ (p["permalink"], juce::var ("https://sc.example/dj/dawn"));
    EXPECT_EQ (static_cast<int> (p["year"]), 2012);
    // The answer has a null label, which must not turn into text such as "null".
    EXPECT_TRUE (p["label"].isVoid());
    // 2013/03/05 12:34:56 UTC in milliseconds since 1970.
    EXPECT_EQ (static_cast<juce::int64> (p["dateCreated"]), 1362486896000LL);
    // The larger picture's address is made by swapping "-large" for "-t300x300" in artwork_url.
    EXPECT_EQ (p["artworkUrl-big"], juce::var ("https://img.example/a-t300x300.jpg"));
    const auto sent = parametersOf (service.getRequestsTo ("/tracks/5.json").back());
    EXPECT_EQ (sent["client_id"], "soundcloud-id");
    EXPECT_EQ (sent["filter"], "streamable,downloadable");

    // Logged in, the id lookup names the account; a track that cannot be played is not listed.
    logIn();
    listing = browse (root + "id/5");
    ASSERT_EQ (listing.items.size(), 1);
    EXPECT_EQ (listing.items[0].streamUri, "remote-track://42@SoundCloud/https://api.example/5/stream");
    answer ("/tracks/6.json", "{\"id\": 6, \"title\": \"Locked\", \"streamable\": false, \"downloadable\": false}");
    EXPECT_TRUE (browse (root + "id/6").items.isEmpty());
}

TEST_F (SoundcloudBrowserTest, ArtworkAndStreamFieldsOfListedTracks)
{
    struct Case
    {
        const char* fields;
        // A void artworkBig means that the property must be absent, not merely empty.
        juce::var artwork, artworkBig;
        juce::String streamUri;
    };
    // The artwork comes from artwork_url, or from the user's avatar when that is null or missing;
    // the avatar gets no big version. The stream address is stream_url for a streamable track and
    // download_url for one that can just be downloaded. A streamable track with no stream_url is
    // listed as "uri=" plus its API address, which getStreamURL() resolves later.
    const Case cases[] = {
        { "\"artwork_url\": \"https://i.example/x-large.jpg\", \"streamable\": true, \"stream_url\": \"https://s.example/1\"",
          "https://i.example/x-large.jpg", "https://i.example/x-t300x300.jpg", "remote-track://SoundCloud/https://s.example/1" },
        { "\"artwork_url\": null, \"streamable\": true, \"stream_url\": \"https://s.example/1\"", "https://img.example/a.jpg", {},
          "remote-track://SoundCloud/https://s.example/1" },
        { "\"streamable\": false, \"downloadable\": true, \"download_url\": \"https://d.example/1\"", "https://img.example/a.jpg", {},
          "remote-track://SoundCloud/https://d.example/1" },
        { "\"streamable\": true, \"uri\": \"https://api.example/tracks/1\"", "https://img.example/a.jpg", {},
          "remote-track://SoundCloud/uri=https://api.example/tracks/1" },
    };
    for (auto& c : cases)
    {
        // The route is registered anew in each round, and the newest answer has to replace the one
        // before. Capturing the row by reference works because `cases` outlives the browse call
        // below.
        service.addRoute ("/tracks.json", [&c] (const LocalHttpServer::Request&)
                          {
                              return json ("[{\"id\": 1, \"title\": \"t\", \"user\": {\"avatar_url\": \"https://img.example/a.jpg\"}, "
                                           + juce::String (c.fields) + "}]");
                          });
        const auto listing = browse (root, true, true, "x");
        ASSERT_EQ (listing.items.size(), 1) << c.fields;
        const auto& item = listing.items.getReference (0);
        EXPECT_EQ (item.streamUri, c.streamUri) << c.fields;
        EXPECT_EQ (item.properties["artworkUrl"], c.artwork) << c.fields;
        EXPECT_EQ (item.properties.contains ("artworkUrl-big"), ! c.artworkBig.isVoid()) << c.fields;
        if (! c.artworkBig.isVoid())
        {
            EXPECT_EQ (item.properties["artworkUrl-big"], c.artworkBig);
        }
    }
}

TEST (SoundcloudCreatedAt, IsReadAsUtcWithItsZoneApplied)
{
    struct Case
    {
        const char* text;
        juce::int64 milliseconds;
    };
    // The zone offset is subtracted to reach UTC. 12:34:56 at +0100 is 11:34:56 UTC, 3600000 ms
    // earlier; at -0230 it is 15:04:56 UTC, 9000000 ms later. A missing zone or the word UTC
    // counts as +0000.
    const Case cases[] = {
        { "2013/03/05 12:34:56 +0000", 1362486896000LL },
        { "2013/03/05 12:34:56", 1362486896000LL },
        { "2013/03/05 12:34:56 +0100", 1362486896000LL - 3600000LL },
        { "2013/03/05 12:34:56 -0230", 1362486896000LL + 9000000LL },
        { "2013/03/05 12:34:56 UTC", 1362486896000LL },
    };
    for (auto& c : cases)
        EXPECT_EQ (SoundcloudBrowser::parseCreatedAt (c.text), c.milliseconds) << c.text;
}

TEST (SoundcloudNeedsLogin, OnlyTheAccountFoldersNeedALogin)
{
    // The answer depends on the folder word in the path and needs no browser or token. Deeper
    // paths such as "sets/12" and an account part before the service name don't change it; the
    // root, explore, an id lookup and a web page address need no login.
    const std::pair<const char*, bool> cases[] = {
        { "remote-track://SoundCloud/tracks", true },     { "remote-track://SoundCloud/streams", true },
        { "remote-track://SoundCloud/sets/12", true },    { "remote-track://42@SoundCloud/favorites", true },
        { "remote-track://SoundCloud/", false },          { "remote-track://SoundCloud/explore", false },
        { "remote-track://SoundCloud/id/5", false },      { "https://soundcloud.com/dj/dawn", false },
    };
    for (auto& [path, needs] : cases)
        EXPECT_EQ (SoundcloudBrowser::needsLogin (path), needs) << path;
}

TEST_F (SoundcloudBrowserTest, AccountFoldersNeedTheTokenAndSendItInAHeader)
{
    struct Case
    {
        const char* path;
        const char* route;
        juce::String reply;
        const char* paging; // "limit" is sent only where the folder pages
    };
    const auto one = track();
    // The replies differ in shape: tracks and favorites are plain arrays, the stream wraps each
    // track in "origin" inside a collection, and the playlists reply holds every playlist with its
    // tracks. For "sets/3" the browser has to pick the playlist by id, so another one, with id 2,
    // is placed before it.
    const Case cases[] = {
        { "tracks", "/me/tracks.json", "[" + one + "]", "limit" },
        { "streams", "/me/activities/tracks/affiliated.json", "{\"collection\": [{\"origin\": " + one + "}]}", "limit" },
        { "favorites", "/me/favorites.json", "[" + one + "]", "" },
        { "sets/3", "/me/playlists.json", "[{\"id\": 2, \"title\": \"B\", \"tracks\": []}, {\"id\": 3, \"title\": \"A\", \"tracks\": [" + one + "]}]", "" },
    };
    // The routes are in place before the logged-out pass, so an empty listing there is due to the
    // missing login and not to a missing answer.
    for (auto& c : cases)
        answer (c.route, c.reply);
    for (auto& c : cases)
        EXPECT_TRUE (browse (root + c.path).items.isEmpty()) << c.path;
    EXPECT_TRUE (service.getRequests().empty());

    logIn();
    for (auto& c : cases)
    {
        const auto listing = browse (root + c.path);
        ASSERT_EQ (listing.items.size(), 1) << c.path;
        // The account appears without "private:", because this track has no sharing field.
        EXPECT_EQ (listing.items[0].streamUri, "remote-track://42@SoundCloud/" + service.getAddress() + "/tracks/7/stream");
        EXPECT_EQ (listing.items[0].path, root + c.path + "/7");
        const auto request = service.getRequestsTo (c.route).back();
        EXPECT_EQ (request.headers.getValue ("Authorization", {}), "OAuth " + grant.accessToken) << c.path;
        const auto sent = parametersOf (request);
        EXPECT_EQ (sent.containsKey ("limit"), juce::String (c.paging).isNotEmpty()) << c.path;
        EXPECT_EQ (sent["filter"], "streamable,downloadable");
        // With tracks switched off, the three plain track folders must list nothing. The second
        // half of the condition exempts "sets/3" from that rule.
        EXPECT_TRUE (browse (root + c.path, true, false).items.isEmpty() || juce::String (c.path).startsWith ("sets")) << c.path;
    }
    // The activity feed is additionally asked for tracks alone.
    EXPECT_EQ (parametersOf (service.getRequestsTo ("/me/activities/tracks/affiliated.json").back())["type"], "track");
    EXPECT_TRUE (neverInAnAddress (grant.accessToken));
}

TEST_F (SoundcloudBrowserTest, PlaylistsAreFoldersOfTheirTracks)
{
    logIn();
    // Playlist B has no tracks but must still be listed, and in the order of the reply.
    answer ("/me/playlists.json", "[{\"id\": 2, \"title\": \"B\", \"tracks\": []}, {\"id\": 3, \"title\": \"A\", \"tracks\": [" + track() + "]}]");
    const auto listing = browse (root + "sets");
    ASSERT_EQ (listing.items.size(), 2);
    EXPECT_EQ (listing.items[0].title, "B");
    EXPECT_EQ (listing.items[1].path, root + "sets/3");
    EXPECT_TRUE (listing.items[1].hasTracks);
    EXPECT_TRUE (browse (root + "sets", false).items.isEmpty());
    // An unknown playlist id gives an empty listing, although the request itself succeeds.
    EXPECT_TRUE (browse (root + "sets/99").items.isEmpty());
    EXPECT_FALSE (parametersOf (service.getRequestsTo ("/me/playlists.json").back()).containsKey ("offset"));
}

TEST_F (SoundcloudBrowserTest, APageAddressIsResolved)
{
    const auto playlist = "{\"tracks\": [" + track() + ", {\"id\": 8, \"title\": \"Mute\"}]}";
    // One route plays both kinds of page: an address containing "/sets/" gets the playlist, any
    // other gets a single track. The playlist's second track can't be played, so it must be
    // missing from the listing.
    service.addRoute ("/resolve.json", [this, playlist] (const LocalHttpServer::Request& request)
                      { return json (parametersOf (request)["url"].contains ("/sets/") ? playlist : track()); });
    auto listing = browse ("https://soundcloud.com/dj/sets/night");
    ASSERT_EQ (listing.items.size(), 1);
    // The page address itself serves as the folder, so the track id is appended to it.
    EXPECT_EQ (listing.items[0].path, "https://soundcloud.com/dj/sets/night/7");

    logIn();
    listing = browse ("https://soundcloud.com/dj/night");
    ASSERT_EQ (listing.items.size(), 1);
    EXPECT_EQ (listing.items[0].streamUri, "remote-track://42@SoundCloud/" + service.getAddress() + "/tracks/7/stream");
    const auto request = service.getRequestsTo ("/resolve.json").back();
    EXPECT_EQ (parametersOf (request)["url"], "https://soundcloud.com/dj/night");
    EXPECT_EQ (parametersOf (request)["client_id"], "soundcloud-id");
    EXPECT_EQ (request.headers.getValue ("Authorization", {}), "OAuth " + grant.accessToken);
    // An ftp address is dropped before any lookup, which is why the count below stays at the two
    // requests made for the https pages.
    EXPECT_TRUE (browse ("ftp://soundcloud.com/dj/night").items.isEmpty());
    EXPECT_EQ (service.getRequestsTo ("/resolve.json").size(), 2u);
}

TEST_F (SoundcloudBrowserTest, AFailedOrMalformedAnswerAddsNothing)
{
    // Covers an HTTP error, text that isn't JSON, valid JSON whose collection is a number instead
    // of an array, and a reply made by closing().
    const LocalHttpServer::Reply replies[] = {
        LocalHttpServer::Reply::status (500, "oops"), json ("not json"), json ("{\"collection\": 5}"), LocalHttpServer::Reply::closing(),
    };
    for (auto& reply : replies)
    {
        service.addRoute ("/charts", [reply] (const LocalHttpServer::Request&) { return reply; });
        const auto listing = browse (root + "explore/soundcloud:genres:rock");
        EXPECT_TRUE (listing.items.isEmpty());
        // A failure leaves no message in the listing either, so callers can't tell it from an
        // empty folder by its text.
        EXPECT_TRUE (listing.text.isEmpty());
    }
    // Four replies and four requests: a failed answer is not retried, and it doesn't stop the next
    // browse from asking again.
    EXPECT_EQ (service.getRequestsTo ("/charts").size(), std::size (replies));
}
} // namespace
} // namespace remote_media
