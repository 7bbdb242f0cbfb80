#pragma once

#include "online/UploadDetails.h"
#include "online/UploadTask.h"

namespace remote_media
{
class AuthInfo;
class FacebookServiceInfos;

/** What a Facebook share sends: the title, the description, the number of tracks and the
    artwork; no media file and no conversion. */
class FacebookUploadDetails : public UploadDetails
{
public:
    FacebookUploadDetails() = default;
    explicit FacebookUploadDetails (const UploadDetails& details) : UploadDetails (details) {}
};

/** Facebook's answer: an "error" object is a failure with its "message" and "type"; a
    success needs the published action's "id", which gives the link "View" on the public
    site. */
class FacebookUploadResult : public UploadResult
{
public:
    explicit FacebookUploadResult (const juce::String& siteAddress = {}, const juce::Image& picture = {});

    void parse (const juce::String& answer) override;

    juce::String siteHost;      // what "/" and the id are appended to
    juce::Image successPicture; // shown under the artwork of a successful share
};

/** The share: the artwork staged on the service (when there is any), then the Open Graph
    action with the object text. Made on the message thread; `run` and the callback on
    the pool thread. */
class FacebookUploadTask : public UploadTask
{
public:
    static constexpr int maxArtworkWidth = 500;
    static constexpr int maxArtworkHeight = 500;

    FacebookUploadTask (const FacebookServiceInfos& infos, AuthInfo& token);

    FacebookUploadResult& run (const FacebookUploadDetails& details, ServiceTask* serviceTask);

    /** Bytes sent / total, an empty status; false once cancelled. The user value is the
        `UploadTask*`. */
    static bool uploadProgressCallback (void* task, int bytesSent, int totalBytes);

    /** The "playlist" object: one line of JSON with its fixed spacing; "image" only with
        an image address. */
    static juce::String buildObjectText (int trackCount, const juce::String& objectType, const juce::String& objectURL,
                                         const juce::String& title, const juce::String& imageURL);
    /** `text` as a JSON string, quotes included: quotes, backslashes and control
        characters escaped. */
    static juce::String quoted (const juce::String& text);

    const FacebookUploadResult& getResult() const noexcept { return result; }

private:
    juce::String stageArtwork (const juce::File& artworkFile);

    FacebookUploadResult result;
    AuthInfo& token;
    const juce::String stagingURL, actionURL, actionType, objectType, objectURL;
};
} // namespace remote_media
