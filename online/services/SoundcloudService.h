#pragma once

#include "online/auth/SoundcloudAuth.h"
#include "online/services/ServiceParts.h"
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

protected:
    ResultDelivery getResultDelivery() const override;
};
} // namespace remote_media
