#pragma once

#include "online/auth/FacebookAuth.h"
#include "online/services/FacebookUpload.h"
#include "online/services/ServiceParts.h"

#include <atomic>
#include <memory>

namespace remote_media
{
/** Facebook: the embedded browser's implicit login, which does not wait (an upload asked
    for meanwhile is kept and resumed once the browser's redirect brought the token), and
    the Open Graph share. Its results are shown at once, never filed. Message thread, but
    for `runUpload`. */
class FacebookService : public ServiceParts<FacebookServiceInfos, FacebookUploadDetails, FacebookUploadTask, FacebookUploadResult>
{
public:
    explicit FacebookService (const juce::StringPairArray& settings);
    ~FacebookService() override;

    int getCapabilities() override { return 32; }
    bool canBrowse() override { return false; }
    /** The browser login without a login hint; the open-page flag has no meaning here. */
    bool login (bool storeToken, bool openPage) override;
    /** Only a "code" in a "facebook/" address is taken (for the login this program
        started); a token in an address never is. */
    bool handleURL (const juce::String& url) override;
    UploadResult startUpload (const UploadDetails& details) override;

    bool isUploadPending() const noexcept { return uploadPending; }
    const UploadDetails& getPendingDetails() const noexcept { return pendingDetails; }
    FacebookAuthToken& getToken() const noexcept { return static_cast<FacebookAuthToken&> (*authInfo); }

protected:
    ResultDelivery getResultDelivery() const override { return { true, true, false }; }

private:
    /** Starts the browser login (with `hint`, the previous token) when there is no token;
        true when a token is held, which is then stored when asked. */
    bool facebookLogin (bool store, const juce::String& hint);
    /** The browser's redirect brought a token: it is stored, and a kept upload resumes. */
    void browserTokenArrived();

    bool uploadPending = false;
    UploadDetails pendingDetails;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};
} // namespace remote_media
