/*
 * Presents SoundCloud's web API as a tree of folders and tracks, and turns a listed track back
 * into a playable address. browse clamps the paging and picks a branch by the form of the address;
 * the branches fetch JSON and append items to one listing. buildTrack packs the stream address,
 * with the account if there is one, into the item's stream text, and getStreamURL unpacks it
 * later, so the two must agree on that format. The folder paths must likewise match the prefixes
 * that browse tests.
 */
#include "online/services/SoundcloudBrowser.h"

#include "foundation/core/GuardedJson.h"

namespace remote_media
{
namespace
{
// Both bounds are applied in browse, so the helpers can use the request's paging unchecked.
constexpr int maximumLimit = 200;
constexpr int maximumOffset = 8000;
const char* const streamFilter = "streamable,downloadable";
const char* const formContentType = "application/x-www-form-urlencoded";

// Just a JSON true counts. A missing value, the number 1 or the text "true" gives false.
bool isTrue (const juce::var& value)
{
    return value.isBool() && static_cast<bool> (value);
}

/** Scheme, host and port, with the scheme's default port filled in, so that
    "https://h" and "https://h:443" count as the same host. */
juce::String originOf (const juce::String& address)
{
    const juce::URL url (address);
    const auto scheme = url.getScheme().toLowerCase();
    auto port = url.getPort();
    if (port == 0)
        port = scheme == "https" ? 443 : 80;
    return scheme + "://" + url.getDomain().toLowerCase() + ":" + juce::String (port);
}

/** The value of `name` in a query string ("a=1&b=2", with or without a leading "?"); empty when absent. */
juce::String queryValue (const juce::String& query, const juce::String& name, bool& present)
{
    // The query is put behind a placeholder address so that juce::URL splits and unescapes it;
    // nothing is requested from there. "query=deep%20house&x=1" yields "deep house" for "query".
    // The flag tells a name with an empty value from a missing one.
    const juce::URL url ("http://query.invalid/" + (query.startsWith ("?") ? query : "?" + query));
    const auto index = url.getParameterNames().indexOf (name);
    present = index >= 0;
    return present ? url.getParameterValues()[index] : juce::String();
}
} // namespace

// What one browse call hands down to its helpers: the clamped paging and the progress callback
// with its context.
struct SoundcloudBrowser::Request
{
    UploadProgressCallback progressCallback = nullptr;
    void* context = nullptr;
    int offset = 0;
    int limit = maximumLimit;
};

SoundcloudBrowser::SoundcloudBrowser (Service& s, AuthInfo& t, const SoundcloudServiceInfos& i) : service (s), token (t), infos (i) {}

// Each entry is the API's genre id and the shown title, parted by a semicolon; listCharts splits
// them there. The list is built at the first call and lives on, so the returned reference stays
// valid.
const juce::StringArray& SoundcloudBrowser::getGenres()
{
    static const juce::StringArray genres {
        "soundcloud:genres:all-music;All music genres",
        "soundcloud:genres:all-audio;All audio genres",
        "soundcloud:genres:alternativerock;Alternative Rock",
        "soundcloud:genres:ambient;Ambient",
        "soundcloud:genres:classical;Classical",
        "soundcloud:genres:country;Country",
        "soundcloud:genres:danceedm;Dance & EDM",
        "soundcloud:genres:dancehall;Dancehall",
        "soundcloud:genres:deephouse;Deep House",
        "soundcloud:genres:disco;Disco",
        "soundcloud:genres:drumbass;Drum & Bass",
        "soundcloud:genres:dubstep;Dubstep",
        "soundcloud:genres:electronic;Electronic",
        "soundcloud:genres:folksingersongwriter;Folk & Singer-Songwriter",
        "soundcloud:genres:hiphoprap;Hip-hop & Rap",
        "soundcloud:genres:house;House",
        "soundcloud:genres:indie;Indie",
        "soundcloud:genres:jazzblues;Jazz & Blues",
        "soundcloud:genres:latin;Latin",
        "soundcloud:genres:metal;Metal",
        "soundcloud:genres:piano;Piano",
        "soundcloud:genres:pop;Pop",
        "soundcloud:genres:rbsoul;R&B & Soul",
        "soundcloud:genres:reggae;Reggae",
        "soundcloud:genres:reggaeton;Reggaeton",
        "soundcloud:genres:rock;Rock",
        "soundcloud:genres:soundtrack;Soundtrack",
        "soundcloud:genres:techno;Techno",
        "soundcloud:genres:trance;Trance",
        "soundcloud:genres:trap;Trap",
        "soundcloud:genres:triphop;Triphop",
        "soundcloud:genres:world;World",
        "soundcloud:genres:audiobooks;Audiobooks",
        "soundcloud:genres:business;Business",
        "soundcloud:genres:comedy;Comedy",
        "soundcloud:genres:entertainment;Entertainment",
        "soundcloud:genres:learning;Learning",
        "soundcloud:genres:newspolitics;News & Politics",
        "soundcloud:genres:religionspirituality;Religion & Spirituality",
        "soundcloud:genres:science;Science",
        "soundcloud:genres:sports;Sports",
        "soundcloud:genres:storytelling;Storytelling",
        "soundcloud:genres:technology;Technology",
    };
    return genres;
}

bool SoundcloudBrowser::needsLogin (const juce::String& path)
{
    for (auto* folder : { "SoundCloud/tracks", "SoundCloud/streams", "SoundCloud/sets", "SoundCloud/favorites" })
        if (path.contains (folder))
            return true;
    return false;
}

// Reads "year/month/day hour:minute:second zone" into milliseconds since 1970, UTC. "2015/03/01
// 12:30:00 +0200" is first taken as 12:30 UTC, then moved back by 120 minutes to 10:30 UTC. An
// absent part reads as empty text and so counts as 0.
juce::int64 SoundcloudBrowser::parseCreatedAt (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text.trim(), " ", {});
    const auto date = juce::StringArray::fromTokens (parts[0], "/", {});
    const auto time = juce::StringArray::fromTokens (parts[1], ":", {});
    // juce::Time counts months from 0, hence the minus one. The last argument, false, makes it
    // read the fields as UTC, so the result does not depend on the computer's time zone.
    auto milliseconds = juce::Time (date[0].getIntValue(), date[1].getIntValue() - 1, date[2].getIntValue(), time[0].getIntValue(),
                                    time[1].getIntValue(), time[2].getIntValue(), 0, false)
                            .toMilliseconds();
    // The zone says how far the written time is ahead of UTC.
    const auto zone = parts[2];
    // Text that is not a sign and four digits is ignored, and the time then stands as UTC.
    if (zone.length() == 5 && (zone[0] == '+' || zone[0] == '-') && zone.substring (1).containsOnly ("0123456789"))
    {
        // The digits are hours and minutes, not one number: "+0530" is 5 * 60 + 30 = 330 minutes.
        const auto minutes = zone.substring (1, 3).getIntValue() * 60 + zone.substring (3).getIntValue();
        milliseconds -= (zone[0] == '-' ? -1 : 1) * static_cast<juce::int64> (minutes) * 60 * 1000;
    }
    return milliseconds;
}

// The start of this service's addresses. Folder paths are built from it and browse compares
// against it, so both sides change together.
juce::String SoundcloudBrowser::prefix() const
{
    return "remote-track://" + service.getName() + "/";
}

bool SoundcloudBrowser::isTokenEmpty() const
{
    return token.needsLogin();
}

juce::String SoundcloudBrowser::tokenHeader() const
{
    return "Authorization: OAuth " + token.getToken (true);
}

bool SoundcloudBrowser::isOnApiHost (const juce::String& address) const
{
    return isAllowedAddress (address) && isAllowedAddress (infos.apiHost) && originOf (address) == originOf (infos.apiHost);
}

// withToken is a wish, not a demand: with no login the request goes out without the header.
// Callers that need an account test for the login themselves.
juce::var SoundcloudBrowser::fetch (RequestURL url, bool withToken, const Request& request) const
{
    const auto headers = withToken && ! isTokenEmpty() ? tokenHeader() : juce::String();
    return core::GuardedJson::parse (remote_media::request (url, request.progressCallback, request.context, headers, formContentType, "GET",
                                                     false, false)).value;
}

// Returns one page for an address or a search text. The wanted kinds are filters: a branch whose
// kind is not wanted, or whose login is missing, leaves the listing empty instead of reporting an
// error.
RemoteListing SoundcloudBrowser::browse (const juce::String& address, bool wantFolders, bool wantTracks, const juce::String& searchText,
                                         int offset, int limit, UploadProgressCallback progressCallback, void* context)
{
    Request request;
    request.progressCallback = progressCallback;
    request.context = context;
    // -1 asks for the default; other values are clamped. An offset of 9000 becomes 8000, a limit
    // of 500 becomes 200 and a limit of 0 becomes 1.
    request.offset = juce::jlimit (0, maximumOffset, offset == -1 ? 0 : offset);
    request.limit = juce::jlimit (1, maximumLimit, limit == -1 ? maximumLimit : limit);

    RemoteListing listing;
    // Stays -1, as no branch works out a total.
    listing.count = -1;
    listing.offset = request.offset;

    auto path = address;
    if (path.contains ("@"))
        path = "remote-track://" + path.fromFirstOccurrenceOf ("@", false, false);

    // A search text wins over the path. The root must match exactly, because it is the beginning
    // of all the other folder addresses; those are matched by their start, so that an id may
    // follow.
    const auto root = prefix();
    if (searchText.isNotEmpty() || path.startsWith (root + "search"))
        search (listing, path, searchText, request);
    else if (path == root)
        listRoot (listing, wantFolders);
    else if (path.startsWith (root + "id/"))
        listTrackById (listing, path, request);
    else if (path.startsWith (root + "explore"))
        listCharts (listing, path, wantFolders, wantTracks, request);
    else if (path.startsWith (root + "tracks"))
    {
        if (wantTracks && ! isTokenEmpty())
        {
            auto url = RequestURL (infos.apiHost + "/me/tracks.json")
                           .withParameter ("limit", juce::String (request.limit))
                           .withParameter ("offset", juce::String (request.offset))
                           .withParameter ("filter", streamFilter);
            // A plain read as the text has it, with the token in a header instead of the address.
            const auto reply = core::GuardedJson::parse (requestText (url, tokenHeader(), {}, false, false)).value;
            // The last argument keeps the user's own tracks in the list even when they have no
            // stream address.
            appendPlayable (listing, reply, path, token.getUserId(), false);
        }
    }
    else if (path.startsWith (root + "streams"))
    {
        if (wantTracks && ! isTokenEmpty())
        {
            auto url = RequestURL (infos.apiHost + "/me/activities/tracks/affiliated.json")
                           .withParameter ("type", "track")
                           .withParameter ("limit", juce::String (request.limit))
                           .withParameter ("offset", juce::String (request.offset))
                           .withParameter ("filter", streamFilter);
            const auto reply = fetch (url, true, request);
            // In this reply the track sits inside each element as its "origin". The tracks are
            // lifted into a plain array so that appendPlayable can read them; an element without
            // an origin becomes a void value, which isPlayable drops.
            juce::Array<juce::var> origins;
            if (auto* collection = reply["collection"].getArray())
                for (auto& element : *collection)
                    origins.add (element["origin"]);
            appendPlayable (listing, juce::var (origins), path, token.getUserId(), false);
        }
    }
    else if (path.startsWith (root + "sets"))
        listPlaylists (listing, path, wantFolders, wantTracks, request);
    else if (path.startsWith (root + "favorites"))
    {
        if (wantTracks && ! isTokenEmpty())
        {
            const auto reply = fetch (RequestURL (infos.apiHost + "/me/favorites.json").withParameter ("filter", streamFilter), true, request);
            appendPlayable (listing, reply, path, token.getUserId(), true);
        }
    }
    else if (path.startsWith ("http"))
        resolvePage (listing, path, request);
    return listing;
}

void SoundcloudBrowser::search (RemoteListing& listing, const juce::String& path, const juce::String& searchText, const Request& request) const
{
    // With no search text, the words are what follows "search/" in the path; if that is empty too,
    // nothing is requested.
    const auto text = searchText.isNotEmpty() ? searchText : path.fromFirstOccurrenceOf (prefix() + "search/", false, false);
    if (text.isEmpty())
        return;
    auto url = RequestURL (infos.apiHost + "/tracks.json").withParameter ("client_id", infos.clientId);
    // The text may itself be a query string, in which case its "query" value is what gets searched
    // for: "query=techno&x=1" sends q=techno.
    if (text.contains ("query="))
    {
        bool present = false;
        const auto query = queryValue (text, "query", present);
        if (present)
            url = url.withParameter ("q", query);
    }
    else
        url = url.withParameter ("q", text);
    url = url.withParameter ("limit", juce::String (request.limit))
              .withParameter ("offset", juce::String (request.offset))
              .withParameter ("filter", streamFilter);
    // Searching works without a login. The empty user then makes buildTrack write stream texts
    // without an account.
    const bool loggedIn = ! isTokenEmpty();
    appendPlayable (listing, fetch (url, true, request), path, loggedIn ? token.getUserId() : juce::String(), true);
}

void SoundcloudBrowser::listRoot (RemoteListing& listing, bool wantFolders) const
{
    if (! wantFolders)
        return;
    const auto root = prefix();
    // The two flags say whether the folder holds tracks and whether it holds further folders. Each
    // path must be one that browse recognises.
    listing.items.add (makeFolder ("Stream", root + "streams", true, false));
    listing.items.add (makeFolder ("Playlists", root + "sets", false, true));
    listing.items.add (makeFolder ("Favorites", root + "favorites", true, false));
    listing.items.add (makeFolder ("Tracks", root + "tracks", true, false));
    listing.items.add (makeFolder ("Explore", root + "explore", false, true));
}

void SoundcloudBrowser::listTrackById (RemoteListing& listing, const juce::String& path, const Request& request) const
{
    const auto id = path.fromFirstOccurrenceOf (prefix() + "id/", false, false);
    auto url = RequestURL (infos.apiHost + "/tracks/" + juce::URL::addEscapeChars (id, false) + ".json")
                   .withParameter ("client_id", infos.clientId)
                   .withParameter ("filter", streamFilter);
    const auto reply = fetch (url, false, request);
    const auto item = buildTrack (reply, path, isTokenEmpty() ? juce::String() : token.getUserId());
    // buildTrack leaves the stream text empty for a track that may be neither streamed nor
    // downloaded, so such a track is not listed.
    if (item.streamUri.isNotEmpty())
        listing.items.add (item);
}

// Serves two levels of the tree: the genres as folders and, one level below, the chart of a single
// genre.
void SoundcloudBrowser::listCharts (RemoteListing& listing, const juce::String& path, bool wantFolders, bool wantTracks,
                                    const Request& request) const
{
    const auto explore = prefix() + "explore";
    // Empty for both "explore" and "explore/", which ask for the list of genres.
    const auto genre = path.fromFirstOccurrenceOf (explore + "/", false, false);
    if (genre.isEmpty())
    {
        if (wantFolders)
            for (auto& entry : getGenres())
                listing.items.add (makeFolder (entry.fromFirstOccurrenceOf (";", false, false),
                                               explore + "/" + entry.upToFirstOccurrenceOf (";", false, false), true, false));
        return;
    }
    if (! wantTracks)
        return;
    auto url = RequestURL (infos.api2Host + "/charts")
                   .withParameter ("kind", "top")
                   .withParameter ("genre", genre)
                   .withParameter ("client_id", infos.clientId)
                   .withParameter ("limit", juce::String (request.limit))
                   .withParameter ("offset", juce::String (request.offset))
                   .withParameter ("filter", streamFilter);
    // Fetched without the token, and the items are built without a user, so their stream texts
    // name no account.
    const auto reply = fetch (url, false, request);
    if (auto* collection = reply["collection"].getArray())
        for (auto& element : *collection)
            if (isPlayable (element["track"]))
                listing.items.add (buildTrack (element["track"], path, {}));
}

// The same request serves both levels. "sets" lists the playlists as folders; a playlist with id 7
// gets the path "sets/7", and opening that path fetches the playlists again and takes the tracks
// of number 7.
void SoundcloudBrowser::listPlaylists (RemoteListing& listing, const juce::String& path, bool wantFolders, bool wantTracks,
                                       const Request& request) const
{
    if (isTokenEmpty())
        return;
    const auto sets = prefix() + "sets/";
    const auto playlistId = path.fromFirstOccurrenceOf (sets, false, false);
    const auto reply = fetch (RequestURL (infos.apiHost + "/me/playlists.json").withParameter ("filter", streamFilter), true, request);
    auto* playlists = reply.getArray();
    if (playlists == nullptr)
        return;
    for (auto& playlist : *playlists)
    {
        // Ids are compared as text, because the one from the path is text while the reply may hold
        // a number.
        if (playlistId.isEmpty() && wantFolders)
            listing.items.add (makeFolder (playlist["title"].toString(), sets + playlist["id"].toString(), true, false));
        else if (playlistId.isNotEmpty() && wantTracks && playlist["id"].toString() == playlistId)
            appendPlayable (listing, playlist["tracks"], path, token.getUserId(), true);
    }
}

void SoundcloudBrowser::resolvePage (RemoteListing& listing, const juce::String& path, const Request& request) const
{
    auto url = RequestURL (infos.apiHost + "/resolve.json").withParameter ("client_id", infos.clientId).withParameter ("url", path);
    const auto reply = fetch (url, true, request);
    // A page that stands for several tracks answers with a "tracks" array. Other replies are tried
    // as a single track, and one without a stream text adds nothing.
    if (reply["tracks"].isArray())
    {
        appendPlayable (listing, reply["tracks"], path, {}, true);
        return;
    }
    const auto item = buildTrack (reply, path, isTokenEmpty() ? juce::String() : token.getUserId());
    if (item.streamUri.isNotEmpty())
        listing.items.add (item);
}

// Appends the playable elements of a JSON array in their order; a value that is no array adds
// nothing. With needStream set, a track is also left out when its reply gave neither a stream
// address nor an API address to look one up with.
void SoundcloudBrowser::appendPlayable (RemoteListing& listing, const juce::var& tracks, const juce::String& parent,
                                        const juce::String& user, bool needStream) const
{
    if (auto* elements = tracks.getArray())
        for (auto& element : *elements)
            if (isPlayable (element))
            {
                auto item = buildTrack (element, parent, user);
                if (! needStream || item.streamUri.isNotEmpty())
                    listing.items.add (item);
            }
}

RemoteItem SoundcloudBrowser::makeFolder (const juce::String& title, const juce::String& path, bool hasTracks, bool hasFolders) const
{
    RemoteItem item;
    item.service = core::Ref<Service> (&service);
    item.title = title;
    item.path = path;
    item.hasTracks = hasTracks;
    item.hasFolders = hasFolders;
    return item;
}

bool SoundcloudBrowser::isPlayable (const juce::var& json)
{
    return isTrue (json["downloadable"]) || isTrue (json["streamable"]);
}

// Turns one track's JSON into an item. parent is the folder it was listed in, and user, which may
// be empty, is the account written into the stream text.
RemoteItem SoundcloudBrowser::buildTrack (const juce::var& json, const juce::String& parent, const juce::String& user) const
{
    RemoteItem item;
    item.service = core::Ref<Service> (&service);
    item.title = json["title"].toString();
    const auto id = json["id"].toString();
    item.path = parent + "/" + id;

    juce::String streamText;
    // Streaming is preferred when both flags are set. With neither, the item goes back with just
    // its service, title and path, and the empty stream text marks it as unplayable.
    if (isTrue (json["streamable"]))
        streamText = json["stream_url"].toString();
    else if (isTrue (json["downloadable"]))
        streamText = json["download_url"].toString();
    else
        return item;

    // Used when the reply has no stream address: the API address is kept behind "uri=", and
    // getStreamURL asks it for the stream when the track is to be played.
    const auto apiUri = json["uri"].toString();
    const auto name = service.getName();
    if (streamText.isNotEmpty())
    {
        if (user.isNotEmpty())
        {
            const auto account = json["sharing"].toString() == "private" ? "private:" + user : user;
            item.streamUri = "remote-track://" + account + "@" + name + "/" + streamText;
        }
        else
            item.streamUri = prefix() + streamText;
    }
    else if (apiUri.isNotEmpty())
        item.streamUri = "remote-track://" + name + "/uri=" + apiUri;
    // Names the track by its id alone, without account or stream address, so listTrackById can
    // fetch its details afresh.
    item.uri = prefix() + "id/" + id;

    auto& properties = item.properties;
    properties.set ("artist", json["user"]["username"]);
    properties.set ("title", json["title"]);
    properties.set ("duration", json["duration"]);
    properties.set ("bpm", json["bpm"]);
    properties.set ("key", json["key_signature"]);
    properties.set ("genre", json["genre"]);
    properties.set ("permalink", json["permalink_url"]);
    const auto& artwork = json["artwork_url"];
    // The larger picture is found by changing the size in the name: "a-large.jpg" becomes
    // "a-t300x300.jpg". A track without artwork shows the user's avatar and gets no larger entry.
    if (artwork.isString())
    {
        properties.set ("artworkUrl", artwork);
        properties.set ("artworkUrl-big", artwork.toString().replace ("-large", "-t300x300"));
    }
    else
        properties.set ("artworkUrl", json["user"]["avatar_url"]);
    properties.set ("year", json["release_year"]);
    properties.set ("label", json["label_name"]);
    const auto& created = json["created_at"];
    // A missing or empty date is left void, since parsing it would produce a made-up time.
    properties.set ("dateCreated", created.isString() && created.toString().isNotEmpty() ? juce::var (parseCreatedAt (created.toString()))
                                                                                           : juce::var());
    return item;
}

juce::URL SoundcloudBrowser::getStreamURL (const juce::String& trackUri, juce::String& extraHeaders)
{
    const juce::String scheme ("remote-track://");
    if (! trackUri.startsWith (scheme))
        return {};
    const auto text = trackUri.substring (scheme.length());
    const auto serviceFolder = service.getName() + "/";
    juce::String account, rest;
    if (text.contains ("@"))
    {
        account = text.upToFirstOccurrenceOf ("@", false, false);
        const auto afterAccount = text.fromFirstOccurrenceOf ("@", false, false);
        // With an account given, the service name must follow it; letter case does not matter.
        if (! afterAccount.startsWithIgnoreCase (serviceFolder))
            return {};
        rest = afterAccount.substring (serviceFolder.length());
    }
    else
        rest = text.substring (serviceFolder.length());
    if (rest.isEmpty())
        return {};

    if (rest.startsWith ("uri="))
    {
        // Only an API track address on the configured host is fetched: the address may come
        // from imported media, and this must not become a way to request anything at all.
        const auto apiAddress = rest.substring (4);
        // "tracks/42" on the API host passes this test, while "me" on the same host does not.
        if (! isOnApiHost (apiAddress) || ! juce::URL (apiAddress).getSubPath().startsWith ("tracks/"))
            return {};
        const auto reply = core::GuardedJson::parse (readText (RequestURL (apiAddress).withParameter ("client_id", infos.clientId), false)).value;
        // Makes the same choice as buildTrack, streaming before downloading, so a track plays from
        // the same kind of address whichever way it was stored.
        if (isTrue (reply["streamable"]))
            rest = reply["stream_url"].toString();
        else if (isTrue (reply["downloadable"]))
            rest = reply["download_url"].toString();
        else
            rest = {};
        if (rest.isEmpty())
            return {};
    }

    // The stream address may carry a query of its own, kept as it is.
    const auto address = rest + (rest.contains ("?") ? "&" : "?") + "client_id=" + juce::URL::addEscapeChars (infos.clientId, true);
    // The token goes along just for a private track, with a login, and when the stream address is
    // on the API host, so an address pointing elsewhere does not receive it. Headers already
    // present are first closed with a line break if they lack one.
    if (account.startsWith ("private:") && ! isTokenEmpty() && isOnApiHost (rest))
        extraHeaders << (extraHeaders.isEmpty() || extraHeaders.endsWith ("\n") ? "" : "\r\n") << tokenHeader() << "\r\n";
    // Keeps the address as joined above; normal parsing would take the query apart into separate
    // parameters.
    return juce::URL::createWithoutParsing (address);
}
} // namespace remote_media
