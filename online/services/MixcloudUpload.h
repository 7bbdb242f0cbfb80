#pragma once

#include "online/UploadDetails.h"
#include "online/UploadTask.h"

#include <cstdint>

namespace remote_media
{
class AuthInfo;
class MixcloudServiceInfos;

/** What a Mixcloud upload sends: at most five tags, user and fixed together. */
class MixcloudUploadDetails : public UploadDetails
{
public:
    MixcloudUploadDetails();
    /** Keeps the conversion option it is given. */
    explicit MixcloudUploadDetails (const UploadDetails& details);
};

/** Mixcloud's answer: a "result" whose "success" is true and which names the upload's
    "key" gives the links "View" and "Edit" on the public site (and the key as its id); an
    "error" object or text, a failed or missing "success" or a missing "key" is a failure. */
class MixcloudUploadResult : public UploadResult
{
public:
    explicit MixcloudUploadResult (const juce::String& siteAddress = {});

    void parse (const juce::String& answer) override;

    juce::String siteHost; // what the links' keys are appended to
};

/** The upload to Mixcloud: the conversion into the upload file, then one multipart POST
    of the texts, the tags, the track list, the file as "mp3" and the artwork as
    "picture". Made on the message thread; `run` and the callbacks on the pool thread. */
class MixcloudUploadTask : public UploadTask
{
public:
    static constexpr int maxArtworkWidth = 1000;
    static constexpr int maxArtworkHeight = 1000;

    MixcloudUploadTask (const MixcloudServiceInfos& infos, AuthInfo& token);

    MixcloudUploadResult& run (const MixcloudUploadDetails& details, ServiceTask* serviceTask);

    /** The conversion counts for the first quarter: position / length x 0.25,
        "transcoding". The user value is the `UploadTask*`; false once cancelled. */
    static bool transcodeProgressCallback (void* task, int64_t position, int64_t length);
    /** The transfer counts for the rest: 0.25 + sent / total x 0.75, "uploading". */
    static bool uploadProgressCallback (void* task, int bytesSent, int totalBytes);

    const MixcloudUploadResult& getResult() const noexcept { return result; }

private:
    MixcloudUploadResult result;
    AuthInfo& token;
    const juce::String apiHost;
};
} // namespace remote_media
