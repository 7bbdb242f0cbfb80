/*
 * Joins Mixcloud's token, login form and upload form to the loops and task handling that the
 * services share. A token is obtained through login or a redirect; startUpload then hands a set of
 * callbacks to the upload loop, and an accepted form ends in acceptUpload, which stores the edited
 * details and makes the task.
 */
#include "online/services/MixcloudService.h"

#include "online/auth/LoginForm.h"
#include "online/auth/RemoteSettings.h"
#include "online/services/MixcloudUploadForm.h"

namespace remote_media
{
MixcloudService::MixcloudService (const juce::StringPairArray& settings) : ServiceParts (settings, mixcloudTokenKey)
{
    // Made in the body because the token takes the endpoint record, which the base class has built
    // by now.
    authInfo = std::make_unique<MixcloudAuthToken> (infos, readToken (mixcloudTokenKey));
    supportedExtensions.addArray ({ "ogg", "mp3", "mp4" });
}

bool MixcloudService::login (bool store, bool openPage)
{
    return runLoginLoop (
        *authInfo, getTokenKey(), store, openPage,
        [this] (bool openFirst)
        {
            MixcloudLoginForm form (infos, *authInfo);
            return form.runModal (openFirst);
        },
        false);
}

bool MixcloudService::handleURL (const juce::String& url)
{
    return handleCodeRedirect (url, "mixcloud/", infos,
                               [this] (const juce::String& code)
                               {
                                   authInfo->exchangeCode (code);
                                   storeToken();
                               });
}

UploadResult MixcloudService::startUpload (const UploadDetails& generic)
{
    // Tested before a form opens: acceptUpload replaces currentTask, which the pool thread may
    // still be running.
    if (isUploadUnderWay())
        return refuseSecondUpload();

    // The callbacks hold this local by reference. That works because runUploadLoop returns only
    // after its last form, and it lets edits survive a logout and a second form.
    MixcloudUploadDetails edited (generic);
    UploadLoopSteps steps;
    steps.login = [this] { return login (true, false); };
    steps.runForm = [this, &edited]
    {
        MixcloudUploadDetailsForm form (infos, edited, *authInfo);
        return form.runModal();
    };
    steps.logout = [this] { authInfo->logout(); };
    steps.acceptForm = [this, &edited] { acceptUpload (edited); };
    return runUploadLoop (*authInfo, getTokenKey(), steps);
}
} // namespace remote_media
