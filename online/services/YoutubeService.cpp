/*
 * Joins the YouTube pieces to the shared service machinery: login and upload are handed to common
 * loops as small callbacks, while browsing and streaming go straight to the page lookup. The token
 * made in the constructor is the one the login form, the upload form and the upload loop all work
 * on. An upload edits a local copy of the details, which the form and accept steps share by
 * reference.
 */
#include "online/services/YoutubeService.h"

#include "online/auth/LoginForm.h"
#include "online/auth/RemoteSettings.h"
#include "online/services/YoutubeUploadForm.h"

namespace remote_media
{
YoutubeService::YoutubeService (const juce::StringPairArray& settings) : ServiceParts (settings, youtubeTokenKey)
{
    authInfo = std::make_unique<GoogleAuthToken> (infos, readToken (youtubeTokenKey));
    supportedExtensions.addArray ({ "vob", "mov", "m4v", "mp4", "mpeg4", "avi", "wmv", "mpegps", "mpeg", "mpg", "flv", "3gpp",
                                    "3gp", "webm" });
}

bool YoutubeService::login (bool store, bool openPage)
{
    return runLoginLoop (
        *authInfo, getTokenKey(), store, openPage,
        [this] (bool openFirst)
        {
            GoogleLoginForm form (infos, *authInfo);
            return form.runModal (openFirst);
        },
        true);
}

bool YoutubeService::handleURL (const juce::String& url)
{
    return handleCodeRedirect (url, "youtube/", infos,
                               [this] (const juce::String& code)
                               {
                                   GoogleAuthToken fresh (infos, {});
                                   fresh.exchangeCode (code);
                                   remote_media::storeToken (getTokenKey(), fresh);
                               });
}

UploadResult YoutubeService::startUpload (const UploadDetails& details)
{
    // Checked before the details are copied or a step is set up, so a second call opens neither a
    // login nor a form.
    if (isUploadUnderWay())
        return refuseSecondUpload();

    YoutubeUploadDetails edited (details);
    // The copy starts with category 0, so it is set here; the privacy stays empty until the form's
    // box reports a choice.
    edited.categoryId = musicCategoryId;

    UploadLoopSteps steps;
    steps.login = [this] { return login (true, false); };
    // The form and accept steps hold `edited` by reference, so they may run only while this call
    // is on the stack.
    steps.runForm = [this, &edited]
    {
        YoutubeUploadDetailsForm form (infos, edited, *authInfo);
        return form.runModal();
    };
    steps.logout = [this] { authInfo->logout(); };
    steps.acceptForm = [this, &edited] { acceptUpload (edited); };
    return runUploadLoop (*authInfo, getTokenKey(), steps);
}

ResultDelivery YoutubeService::getResultDelivery() const
{
    ResultDelivery delivery;
    delivery.giveAccentLook = storedDetails.showResultWindow;
    delivery.show = storedDetails.showResultWindow;
    delivery.file = true;
    return delivery;
}

RemoteListing YoutubeService::browse (const juce::String& path, bool, bool, const juce::String&, int, int, UploadProgressCallback, void*)
{
    return lookup.browse (path);
}

juce::URL YoutubeService::getStreamURL (const juce::String& trackUri, juce::String& extraHeaders)
{
    return lookup.getStreamURL (trackUri, extraHeaders);
}
} // namespace remote_media
