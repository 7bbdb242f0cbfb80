#pragma once

#include "online/auth/SoundcloudAuth.h"
#include "online/services/ServiceParts.h"
#include "online/services/SoundcloudBrowser.h"
#include "online/services/SoundcloudUpload.h"

namespace remote_media
{
/** The SoundCloud service: the code-flow login in its login form, the redirect
    "auth/soundcloud/", the logout, and the upload of a recording with its details form.
    Message thread, except `runUpload` (the pool thread, in the base). */
class SoundcloudService
    : public ServiceParts<SoundcloudServiceInfos, SoundcloudUploadDetails, SoundcloudUploadTask, SoundcloudUploadResult>
{
public:
    /** The tag every upload carries, so the service can tell where tracks came from. */
    static constexpr const char* sourceTag = "soundcloud:source=tarnweld";

    explicit SoundcloudService (const juce::StringPairArray& settings);

    int getCapabilities() override { return 4; }
    bool canBrowse() override { return true; }
    bool login (bool storeToken, bool openPage) override;
    /** Clears the token and stores it. */
    void logout() override;
    bool handleURL (const juce::String& url) override;
    UploadResult startUpload (const UploadDetails& details) override;

    /** Logs in first (with storing on) when the address is one of the account's folders. */
    bool prepareBrowse (const juce::String& path) override;
    /** The remote-track tree of `SoundcloudBrowser`; blocks, any thread. */
    RemoteListing browse (const juce::String& path, bool wantFolders, bool wantTracks, const juce::String& searchText, int offset,
                          int limit, UploadProgressCallback progressCallback, void* context) override;
    juce::URL getStreamURL (const juce::String& trackUri, juce::String& extraHeaders) override;

protected:
    ResultDelivery getResultDelivery() const override;

private:
    std::unique_ptr<SoundcloudBrowser> browser; // refers to the token: made after it
};
} // namespace remote_media
