#pragma once

#include "online/auth/GoogleAuth.h"
#include "online/services/ServiceParts.h"
#include "online/services/YoutubeLookup.h"
#include "online/services/YoutubeUpload.h"

namespace remote_media
{
/** The YouTube service: the Google login with its refreshing token, the upload of a
    recording as a WebM video through the resumable upload, and the delivery of its result.
    Created by its plug-in on the message thread; every operation but `runUpload` runs
    there. Browsing and streaming are the page lookup's (wired by the program). */
class YoutubeService : public ServiceParts<YoutubeServiceInfos, YoutubeUploadDetails, YoutubeUploadTask, YoutubeUploadResult>
{
public:
    /** The YouTube video category of every upload (Music). */
    static constexpr int32_t musicCategoryId = 10;

    explicit YoutubeService (const juce::StringPairArray& settings);

    int getCapabilities() override { return 8; }
    bool canBrowse() override { return true; }
    bool login (bool storeToken, bool openPage) override;
    /** "auth/youtube/" with the code of the login this program started. With no login
        form open the code is exchanged by a new token whose saved text is stored; the
        live token stays as it is until the key is read again. */
    bool handleURL (const juce::String& url) override;
    UploadResult startUpload (const UploadDetails& details) override;

    /** One page address as one track, through `YoutubeLookup`; blocks, any thread. */
    RemoteListing browse (const juce::String& path, bool wantFolders, bool wantTracks, const juce::String& searchText, int offset,
                          int limit, UploadProgressCallback progressCallback, void* context) override;
    juce::URL getStreamURL (const juce::String& trackUri, juce::String& extraHeaders) override;

protected:
    ResultDelivery getResultDelivery() const override;

private:
    YoutubeLookup lookup { *this, infos };
};
} // namespace remote_media
