/*
 * Connects Dailymotion's login, redirect and upload to the shared login and upload loops. The
 * forms are built inside lambdas, so one is made only when a loop asks for it, and the upload loop
 * can call login and logout through its steps. Login, redirect and upload all work on the same
 * authInfo.
 */
#include "online/services/DailymotionService.h"

#include "online/auth/LoginForm.h"
#include "online/auth/RemoteSettings.h"
#include "online/services/DailymotionUploadForm.h"

namespace remote_media
{
DailymotionService::DailymotionService (const juce::StringPairArray& settings) : ServiceParts (settings, dailymotionTokenKey)
{
    authInfo = std::make_unique<DailymotionAuthToken> (infos, readToken (dailymotionTokenKey));
    supportedExtensions.addArray ({ "vob", "mov", "m4v", "mp4", "mpeg4", "avi", "wmv", "mpegps", "mpeg", "mpg", "flv", "3gpp",
                                    "3gp", "webm" });
}

bool DailymotionService::login (bool store, bool openPage)
{
    return runLoginLoop (
        *authInfo, getTokenKey(), store, openPage,
        [this] (bool openFirst)
        {
            DailymotionLoginForm form (infos, *authInfo);
            return form.runModal (openFirst);
        },
        true);
}

bool DailymotionService::handleURL (const juce::String& url)
{
    return handleCodeRedirect (url, "dailymotion/", infos,
                               [this] (const juce::String& code)
                               {
                                   // The exchange comes before the store, so the token kept is the
                                   // one just obtained.
                                   authInfo->exchangeCode (code);
                                   storeToken();
                               });
}

UploadResult DailymotionService::startUpload (const UploadDetails& generic)
{
    // Refused before any details are converted or a form opens.
    if (isUploadUnderWay())
        return refuseSecondUpload();

    // The form changes this object and not the caller's details. The steps hold it by reference,
    // so they must not be used after this call returns.
    DailymotionUploadDetails edited (generic);
    edited.channel = "music";
    UploadLoopSteps steps;
    steps.login = [this] { return login (true, false); };
    steps.runForm = [this, &edited]
    {
        DailymotionUploadDetailsForm form (infos, edited, *authInfo);
        return form.runModal();
    };
    steps.logout = [this] { authInfo->logout(); };
    steps.acceptForm = [this, &edited] { acceptUpload (edited); };
    return runUploadLoop (*authInfo, getTokenKey(), steps);
}
} // namespace remote_media
