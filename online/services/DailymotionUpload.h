#pragma once

#include "online/UploadDetails.h"
#include "online/UploadTask.h"

#include <cstdint>

namespace remote_media
{
class AuthInfo;
class DailymotionServiceInfos;

/** What a Dailymotion upload sends besides the shared details: its privacy ("public" or
    "private"; empty until the form sets it) and its channel. */
class DailymotionUploadDetails : public UploadDetails
{
public:
    DailymotionUploadDetails() = default;
    /** The shared details with the privacy and the channel empty; Dailymotion takes any
        number of tags, so the tag limit is -1 whatever the shared details said. */
    explicit DailymotionUploadDetails (const UploadDetails& details) : UploadDetails (details) { tagLimit = -1; }

    juce::String privacy;
    juce::String channel;
};

/** Dailymotion's answer to the metadata request: an "error" object (or a non-empty error
    text) is a failure with the service's message and code; otherwise the video's "id" is
    required, and gives the link "View" to its "url" and its "thumbnail_url". */
class DailymotionUploadResult : public UploadResult
{
public:
    DailymotionUploadResult() : UploadResult (false) {}

    void parse (const juce::String& answer) override;
};

/** The upload to Dailymotion: the conversion into the upload file, then four requests:
    the upload address from the API host, the file to that address, the video made from
    the sent file, and the video's metadata. A step whose answer lacks what the next one
    needs ends the run with its failure; nothing further is sent. Made on the message
    thread; `run` and the callbacks on the pool thread. */
class DailymotionUploadTask : public UploadTask
{
public:
    DailymotionUploadTask (const DailymotionServiceInfos& infos, AuthInfo& token);

    DailymotionUploadResult& run (const DailymotionUploadDetails& details, ServiceTask* serviceTask);

    /** position / length and "transcoding". The user value is the `UploadTask*`; false
        once cancelled. */
    static bool transcodeProgressCallback (void* task, int64_t position, int64_t length);
    /** bytes sent / total (0 for a total of 0 or less) and an empty status, for every
        request. */
    static bool uploadProgressCallback (void* task, int bytesSent, int totalBytes);

    /** The "tags" parameter: the user tags joined with ",", a "," after them when there are
        any, then the fixed tags joined with ",". */
    static juce::String tagsParameterOf (const UploadDetails& details);
    /** Whether the upload address the service gave may be sent the file (and the token:
        only when it lies on the API host). */
    static bool isUsableUploadAddress (const juce::String& address);
    static bool isOnHost (const juce::String& address, const juce::String& host);

    const DailymotionUploadResult& getResult() const noexcept { return result; }

private:
    /** Ends the run at a failed step: the failure (or the cancellation) is the result. */
    void failStep (const juce::String& message);

    DailymotionUploadResult result;
    AuthInfo& token;
    const juce::String apiHost;
};
} // namespace remote_media
