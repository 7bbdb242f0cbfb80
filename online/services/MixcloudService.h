#pragma once

#include "online/auth/MixcloudAuth.h"
#include "online/services/MixcloudUpload.h"
#include "online/services/ServiceParts.h"

namespace remote_media
{
/** Mixcloud: code-flow login through its login form or the relay's redirect, uploads of
    audio converted to one of its formats; no browsing. Its results are filed with the
    manager, never shown at once. Message thread, but for `runUpload`. */
class MixcloudService : public ServiceParts<MixcloudServiceInfos, MixcloudUploadDetails, MixcloudUploadTask, MixcloudUploadResult>
{
public:
    explicit MixcloudService (const juce::StringPairArray& settings);

    int getCapabilities() override { return 4; }
    bool canBrowse() override { return false; }
    bool login (bool storeToken, bool openPage) override;
    bool handleURL (const juce::String& url) override;
    UploadResult startUpload (const UploadDetails& details) override;

protected:
    ResultDelivery getResultDelivery() const override { return { true, false, true }; }
};
} // namespace remote_media
