#pragma once

#include "online/UploadDetails.h"
#include "online/UploadTask.h"

namespace remote_media
{
class AuthInfo;
class ServiceTask;
class SoundcloudServiceInfos;

/** What a SoundCloud upload sends beyond the shared details: the tags of the form's tags
    field (the service's own source tag is one of the base's fixedTags), the sharing
    ("public" or "private") and whether the track list is posted as timed comments. */
class SoundcloudUploadDetails : public UploadDetails
{
public:
    SoundcloudUploadDetails() = default;
    SoundcloudUploadDetails (const SoundcloudUploadDetails&) = default;
    SoundcloudUploadDetails& operator= (const SoundcloudUploadDetails&) = default;
    /** A copy of the shared part; the SoundCloud members too when `other` is one. */
    explicit SoundcloudUploadDetails (const UploadDetails& other);

    juce::StringArray soundcloudTags;
    juce::String sharing;
    bool postTracklist = true;
};

/** SoundCloud's answer to an upload: the track's link, picture and id, or the error. */
class SoundcloudUploadResult : public UploadResult
{
public:
    SoundcloudUploadResult() : UploadResult (false) {}

    /** Reads the answer of "/tracks.json". Any "error" that is set (an object, true, a
        non-zero number, a text other than "false") makes it an error; so does an answer
        without a "permalink_url" or an "id" ("Upload failled"): nothing else is a success. */
    void parse (const juce::String& answer) override;

    juce::String trackId;
};

/** One SoundCloud upload: the recording (converted when it has to be) with its artwork as
    one multipart POST to the API host's "/tracks.json", then, on success, the track list
    as timed comments. The access token travels in the request bodies only. Made on the
    message thread; `run` runs on the service's pool thread. */
class SoundcloudUploadTask : public UploadTask
{
public:
    static constexpr int maxArtworkWidth = 1000;
    static constexpr int maxArtworkHeight = 1000;

    /** The record is not kept (its API host is copied); the token is not owned. */
    SoundcloudUploadTask (const SoundcloudServiceInfos& infos, AuthInfo& token);

    SoundcloudUploadResult& run (const SoundcloudUploadDetails& details, ServiceTask* task);

    /** The "track[tag_list]" value: the form's tags, a blank, then the fixed tags, each
        list joined with blanks. */
    static juce::String tagListOf (const SoundcloudUploadDetails& details);

    SoundcloudUploadResult result;

private:
    void postTrackList (const SoundcloudUploadDetails& details);

    AuthInfo& token;
    const juce::String apiHost;
};
} // namespace remote_media
