#pragma once

#include "online/RemoteListing.h"
#include "online/Service.h"
#include "online/auth/SoundcloudAuth.h"

#include <juce_core/juce_core.h>

namespace remote_media
{
/** SoundCloud as a tree of remote-track addresses: the root's five folders (the user's
    stream, playlists, favourites and own tracks, and the charts by genre), one track by
    id, page addresses resolved to tracks, and text search; and the stream address of a
    listed track.

    The service object owns its token and endpoint record and hands them in; this class
    only refers to them and keeps no state between calls. `browse` and `getStreamURL`
    block on their requests and show nothing, so they run on any thread but should not
    run on the message thread. The access token only ever travels in an
    "Authorization: OAuth" header, and only to the configured API host. */
class SoundcloudBrowser
{
public:
    SoundcloudBrowser (Service& service, AuthInfo& token, const SoundcloudServiceInfos& infos);

    /** The listing of `path` (a remote-track address or a SoundCloud page address). Offset
        -1 means 0 and is kept within 0..8000; limit -1 means 200 and is kept within
        1..200. A failed request adds no entries. */
    RemoteListing browse (const juce::String& path, bool wantFolders, bool wantTracks, const juce::String& searchText, int offset,
                          int limit, UploadProgressCallback progressCallback, void* context);

    /** The address a media reader opens for a listed track's `streamUri`, with "client_id";
        empty when there is nothing to stream. For a private track on the API host the
        token's header line is appended to `extraHeaders`. */
    juce::URL getStreamURL (const juce::String& trackUri, juce::String& extraHeaders);

    /** prepareBrowse's test: whether browsing `path` needs a login first. */
    static bool needsLogin (const juce::String& path);

    /** The charts' genres: 43 texts of a genre key, ";" and its display name. */
    static const juce::StringArray& getGenres();

    /** "created_at" ("2013/03/05 12:34:56 +0000") as milliseconds since 1970 UTC: a
        "+hhmm" or "-hhmm" zone is applied, a missing one means UTC. */
    static juce::int64 parseCreatedAt (const juce::String& text);

private:
    struct Request;

    juce::String prefix() const;
    juce::var fetch (RequestURL url, bool withToken, const Request& request) const;
    juce::String tokenHeader() const;
    bool isTokenEmpty() const;
    bool isOnApiHost (const juce::String& address) const;

    void search (RemoteListing& listing, const juce::String& path, const juce::String& searchText, const Request& request) const;
    void listRoot (RemoteListing& listing, bool wantFolders) const;
    void listTrackById (RemoteListing& listing, const juce::String& path, const Request& request) const;
    void listCharts (RemoteListing& listing, const juce::String& path, bool wantFolders, bool wantTracks, const Request& request) const;
    void listPlaylists (RemoteListing& listing, const juce::String& path, bool wantFolders, bool wantTracks, const Request& request) const;
    void resolvePage (RemoteListing& listing, const juce::String& path, const Request& request) const;
    void appendPlayable (RemoteListing& listing, const juce::var& tracks, const juce::String& parent, const juce::String& user,
                         bool needStream) const;

    RemoteItem makeFolder (const juce::String& title, const juce::String& path, bool hasTracks, bool hasFolders) const;
    RemoteItem buildTrack (const juce::var& json, const juce::String& parent, const juce::String& user) const;
    static bool isPlayable (const juce::var& json);

    Service& service;
    AuthInfo& token;
    const SoundcloudServiceInfos& infos;
};
} // namespace remote_media
