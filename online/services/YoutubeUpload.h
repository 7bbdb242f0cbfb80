#pragma once

#include "online/UploadDetails.h"
#include "online/UploadTask.h"
#include "online/net/RequestURL.h"

#include <cstdint>

namespace remote_media
{
class AuthInfo;
class YoutubeServiceInfos;

/** What a YouTube upload sends besides the shared details: the video category and the
    privacy status. A plain value, copied at every hand-over. */
class YoutubeUploadDetails : public UploadDetails
{
public:
    YoutubeUploadDetails() = default;
    /** A copy of the shared part; the category and privacy start empty. */
    explicit YoutubeUploadDetails (const UploadDetails& details) : UploadDetails (details) {}

    int32_t categoryId = 0;
    juce::String privacyStatus; // "public", "unlisted" or "private"
};

/** The video's metadata as the resumable upload's first request sends it: one JSON object
    with "snippet" (title, description, tags, categoryId) and "status" (privacyStatus),
    each key followed by a colon and one blank, no other blank. The tags are the user tags
    and then the fixed tags, each list written as one empty text when it is empty. */
juce::String writeYoutubeMetadata (const YoutubeUploadDetails& details);

/** What the upload got back. The watch link is built on the service's web host, which the
    task hands to the result it embeds. */
class YoutubeUploadResult : public UploadResult
{
public:
    explicit YoutubeUploadResult (bool ok = false, const juce::String& watchHost = {}) : UploadResult (ok), webHost (watchHost) {}

    /** A success only with a non-empty "id": then the "Watch" link and the thumbnail.
        An "error" (anything but an absent, empty or false one) is an error with its
        "message" and "code". */
    void parse (const juce::String& answer) override;

    juce::String webHost;
};

/** One YouTube upload: the conversion to the WebM slideshow, the metadata POST that opens
    an upload session, then the PUT of the file to the session's address. Made by the
    service on the message thread; `run` and `sendRequest` run on the service's
    task-pool thread. The token is the service's (not owned, outlives the task). */
class YoutubeUploadTask : public UploadTask
{
public:
    YoutubeUploadTask (const YoutubeServiceInfos& infos, AuthInfo& token);

    YoutubeUploadResult& run (const YoutubeUploadDetails& details, ServiceTask* task);

    /** Sends `url` with `method`, the task's upload progress, `extraHeaders` and the
        connection time-out; `contentType` empty means the form type. `responseHeaders`
        is cleared first. The whole answer, or empty when none came. */
    juce::String sendRequest (RequestURL url, const juce::String& extraHeaders, const juce::String& contentType,
                              const juce::String& method, bool parametersInBody, juce::StringPairArray& responseHeaders);

    /** True when `location` may receive the file and the token: an allowed address on the
        API host's scheme, host and port. */
    static bool isUploadAddressOnHost (const juce::String& location, const juce::String& apiHost);

    const YoutubeUploadResult& getResult() const noexcept { return result; }

private:
    YoutubeUploadResult result;
    AuthInfo* token;
    juce::String apiHost;
};
} // namespace remote_media
