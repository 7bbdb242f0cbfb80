/*
 * Takes a Facebook share from login to handover. An upload loops over login and form until the
 * user accepts, cancels or has to wait for the browser; in the last case the edited details are
 * kept, and the arriving token starts the upload again with them. The token's hook and the queued
 * restart both refer to this service, so its destruction has to disarm both.
 */
#include "online/services/FacebookService.h"

#include "online/UploadTask.h"
#include "online/auth/RemoteSettings.h"
#include "online/services/FacebookUploadForm.h"

namespace remote_media
{
FacebookService::FacebookService (const juce::StringPairArray& settings) : ServiceParts (settings, facebookTokenKey)
{
    pendingDetails.tagLimit = -1;
    auto token = std::make_unique<FacebookAuthToken> (infos, readToken (facebookTokenKey));
    token->onBrowserToken = [this] { browserTokenArrived(); };
    authInfo = std::move (token);
    supportedExtensions.addArray ({ "", "*" });
}

FacebookService::~FacebookService()
{
    // The queued restart holds its own share of this flag, so it can still read it after the
    // service is gone. The hook captures the service itself and has to be cleared.
    alive->store (false);
    getToken().onBrowserToken = nullptr;
}

bool FacebookService::facebookLogin (bool store, const juce::String& hint)
{
    auto& token = getToken();
    if (token.needsLogin())
        token.browserLogin (hint);
    if (token.needsLogin())
        return false;
    if (store)
        storeToken();
    return true;
}

bool FacebookService::login (bool store, bool)
{
    return facebookLogin (store, {});
}

bool FacebookService::handleURL (const juce::String& url)
{
    // A token handed over in an address could be anyone's: only the browser's own
    // redirect brings one. A code is taken for the login this program started.
    const auto redirect = readAuthRedirect (url, "facebook/");
    if (! redirect.forService || redirect.parameters["code"].isEmpty())
        return false;
    return handleCodeRedirect (url, "facebook/", infos,
                               [this] (const juce::String& code)
                               {
                                   authInfo->exchangeCode (code);
                                   storeToken();
                               });
}

void FacebookService::browserTokenArrived()
{
    storeToken();
    if (! uploadPending || getToken().needsLogin())
        return;
    // Cleared before the restart is queued, so a second token arriving meanwhile does not start
    // the same upload twice.
    uploadPending = false;
    // The form opens after the browser's hook has returned.
    juce::MessageManager::callAsync (
        [this, living = alive, details = pendingDetails]
        {
            if (living->load())
                startUpload (details);
        });
}

UploadResult FacebookService::startUpload (const UploadDetails& generic)
{
    if (isUploadUnderWay())
        return refuseSecondUpload();

    FacebookUploadDetails edited (generic);
    juce::String hint;
    for (;;)
    {
        if (! facebookLogin (true, hint))
        {
            // Keeps the edited copy, not the caller's details, so text typed before a logout is
            // still there when the form reopens.
            pendingDetails = edited;
            pendingDetails.tagLimit = -1;
            uploadPending = true;
            return getSharedFailedResult();
        }

        storeToken();
        int answer = 0;
        {
            // The inner scope destroys the form, which stops listening to the token, before a
            // logout changes that token.
            FacebookUploadDetailsForm form (infos, edited, *authInfo);
            answer = form.runModal();
        }

        if (answer == -2)
        {
            // Read before the logout, so the next login can still pass the previous token as its
            // hint.
            hint = authInfo->getToken (true);
            authInfo->logout();
            storeToken();
            continue;
        }
        if (answer > 0)
        {
            acceptUpload (edited);
            return UploadResult (true);
        }
        return getSharedFailedResult();
    }
}
} // namespace remote_media
