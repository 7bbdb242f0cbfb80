#pragma once

#include "online/auth/DailymotionAuth.h"
#include "online/services/DailymotionUpload.h"
#include "online/services/ServiceParts.h"

namespace remote_media
{
/** Dailymotion: code-flow login through its login form or the relay's redirect, with a
    token refresh after each form; uploads of recordings converted to a video, into the
    channel "music"; no browsing. Its results are filed with the manager, and shown at once
    when the details ask for it. Message thread, but for `runUpload`. */
class DailymotionService
    : public ServiceParts<DailymotionServiceInfos, DailymotionUploadDetails, DailymotionUploadTask, DailymotionUploadResult>
{
public:
    explicit DailymotionService (const juce::StringPairArray& settings);

    int getCapabilities() override { return 8; }
    bool canBrowse() override { return false; }
    bool login (bool storeToken, bool openPage) override;
    bool handleURL (const juce::String& url) override;
    UploadResult startUpload (const UploadDetails& details) override;

protected:
    ResultDelivery getResultDelivery() const override { return { true, storedDetails.showResultWindow, true }; }
};
} // namespace remote_media
