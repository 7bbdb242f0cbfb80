/*
 * Ties one token object to its users: the browser, the login form and the upload steps. The
 * constructor makes it once and the others work on it by reference, so a login or logout is seen
 * by the next browse without passing anything on. Browsing and stream addresses go straight to the
 * browser, while an upload runs as a loop over the login, form, logout and accept steps given
 * here.
 */
#include "online/services/SoundcloudService.h"

#include "online/auth/LoginForm.h"
#include "online/auth/RemoteSettings.h"
#include "online/services/SoundcloudUploadForm.h"

namespace remote_media
{
SoundcloudService::SoundcloudService (const juce::StringPairArray& settings) : ServiceParts (settings, soundcloudTokenKey)
{
    authInfo = std::make_unique<SoundcloudAuthToken> (infos, readToken (soundcloudTokenKey));
    supportedExtensions.addArray ({ "ogg", "mp2", "mp3", "aac", "amr", "wma", "mp4", "m4a" });
    // The browser is bound to the object behind authInfo, not to the pointer: putting a new token
    // object there later would leave it with a dangling reference, so a login has to change the
    // existing one.
    browser = std::make_unique<SoundcloudBrowser> (*this, *authInfo, infos);
}

bool SoundcloudService::prepareBrowse (const juce::String& path)
{
    // Addresses that need no account return true at once, without a form.
    return SoundcloudBrowser::needsLogin (path) ? login (true, false) : true;
}

RemoteListing SoundcloudService::browse (const juce::String& path, bool wantFolders, bool wantTracks, const juce::String& searchText,
                                         int offset, int limit, UploadProgressCallback progressCallback, void* context)
{
    return browser->browse (path, wantFolders, wantTracks, searchText, offset, limit, progressCallback, context);
}

juce::URL SoundcloudService::getStreamURL (const juce::String& trackUri, juce::String& extraHeaders)
{
    return browser->getStreamURL (trackUri, extraHeaders);
}

bool SoundcloudService::login (bool store, bool openPage)
{
    return runLoginLoop (
        *authInfo, getTokenKey(), store, openPage,
        [this] (bool openFirst)
        {
            SoundcloudLoginForm form (infos, *authInfo);
            return form.runModal (openFirst);
        },
        false);
}

void SoundcloudService::logout()
{
    // Clear first, then store: the other way round the old token would stay in the settings.
    authInfo->logout();
    storeToken();
}

bool SoundcloudService::handleURL (const juce::String& url)
{
    return handleCodeRedirect (url, "soundcloud/", infos,
                               [this] (const juce::String& code)
                               {
                                   authInfo->exchangeCode (code);
                                   storeToken();
                               });
}

UploadResult SoundcloudService::startUpload (const UploadDetails& generic)
{
    if (isUploadUnderWay())
        return refuseSecondUpload();

    SoundcloudUploadDetails details (generic);
    // The tag goes on the local copy, so the caller's details stay unchanged.
    details.fixedTags.add (sourceTag);

    UploadLoopSteps steps;
    steps.login = [this] { return login (true, false); };
    // The form edits the same local details that acceptForm later hands on. They are captured by
    // reference and live in this call's frame, so the steps must not be kept beyond it.
    steps.runForm = [this, &details]
    {
        SoundcloudUploadDetailsForm form (infos, details, *authInfo);
        return form.runModal();
    };
    steps.logout = [this] { logout(); };
    steps.acceptForm = [this, &details] { acceptUpload (details); };
    return runUploadLoop (*authInfo, getTokenKey(), steps);
}

ResultDelivery SoundcloudService::getResultDelivery() const
{
    ResultDelivery delivery;
    delivery.giveAccentLook = storedDetails.showResultWindow;
    delivery.show = storedDetails.showResultWindow;
    delivery.file = true;
    return delivery;
}
} // namespace remote_media
