/*
 * Logs a user in to Facebook through an embedded browser and keeps the access token that comes
 * back. `browserLogin` registers a pending login and shows the authorisation address; the browser
 * then reports each address to `pageAboutToLoad`, and `catchRedirect` takes the token out of the
 * login-success address once its state is claimed. `storeToken` records the token with its time
 * and lifetime, and `checkExpiry` starts another browser login when that lifetime has run out. The
 * token, lifetime and generation time are read and written under `lock`, whereas the browser view
 * and its window are used on the message thread.
 */
#include "online/auth/FacebookAuth.h"

#include "foundation/core/GuardedJson.h"
#include "framework/program/Program.h"
#include "framework/settings/SettingsFile.h"
#include "online/auth/PendingLogins.h"
#include "online/auth/SavedTokenText.h"
#include "online/auth/ServiceImages.h"
#include "online/net/HttpRequests.h"

namespace remote_media
{
namespace
{
// One loader for the whole program, empty until a test sets it. Its emptiness is what
// `makeBrowserView` and `browserLogin` test to choose the real browser. It is returned by
// reference so that the setter can replace it.
std::function<void (const juce::String&, const juce::MemoryBlock&)>& facebookPageLoader()
{
    static std::function<void (const juce::String&, const juce::MemoryBlock&)> loader;
    return loader;
}

/** The values of an address's query (or of a query string read as one). */
juce::StringPairArray facebookQueryOf (const juce::String& address)
{
    juce::StringPairArray values;
    const juce::URL url (address);
    const auto& names = url.getParameterNames();
    const auto& texts = url.getParameterValues();
    // The first value of a repeated name wins: "state=a&state=b" gives "a". Without the
    // `containsKey` test, `set` would overwrite it with the later one.
    for (int i = 0; i < names.size(); ++i)
        if (! values.containsKey (names[i]))
            values.set (names[i], texts[i]);
    return values;
}
} // namespace

// The order matters: the name and accent colour are set before the images drawn from them, and the
// hosts are read before the redirect, authorisation and token addresses that are joined onto them.
FacebookServiceInfos::FacebookServiceInfos (const juce::StringPairArray& settings, const ProgramIdentity& identity)
{
    name = "Facebook";
    accentColour = juce::Colour (0xff3b5998);
    secondColour = juce::Colour (0xff555555);
    logo = serviceImage (name, accentColour, 180, 104);
    secondImage = serviceImage (name, accentColour, 24, 24);
    thirdImage = serviceImage (name, accentColour, 64, 64);
    clientId = settingOf (settings, settingKeys::facebookClientId);
    clientSecret = settingOf (settings, settingKeys::facebookClientSecret);
    webHost = settingOf (settings, settingKeys::facebookWebHost, "https://www.facebook.com");
    graphHost = settingOf (settings, settingKeys::facebookGraphHost, "https://graph.facebook.com");
    siteHost = settingOf (settings, settingKeys::facebookSiteHost, "https://www.facebook.com");
    actionType = settingOf (settings, settingKeys::facebookActionType);
    objectType = settingOf (settings, settingKeys::facebookObjectType);
    objectURL = settingOf (settings, settingKeys::facebookObjectURL);
    redirectURI = webHost + "/connect/login_success.html";
    scope = "publish_actions,email";
    authorizeURL = webHost + "/dialog/oauth";
    tokenURL = graphHost + "/oauth/access_token?";
    responseType = {};
    // Left empty because `FacebookAuthToken::logout` only clears the token held and sends no
    // revoke request.
    revokeURL = {};
    // The state is the program's text; every login adds its own random nonce to it.
    state = stateTextOf (identity);
    buildLookAndFeels();
}

bool FacebookServiceInfos::hasCredentials() const
{
    // The client secret is not asked for: `browserLogin` sends only the client id, and the secret
    // is used by `exchangeCode` alone.
    return clientId.isNotEmpty() && actionType.isNotEmpty();
}

// The result is never null. Without a token it is an empty record and neither the request nor the
// save happens; an answer that is not a JSON object also gives an empty record, but the save is
// still posted. The request blocks its caller.
std::unique_ptr<UserInfo> FacebookServiceInfos::fetchUserInfo (AuthInfo& token) const
{
    auto info = std::make_unique<UserInfo>();
    auto accessToken = token.getToken (true);
    if (accessToken.isEmpty())
        return info;

    auto url = RequestURL (getUserURL()).withParameter ("fields", "id,name,picture,email");
    auto answer = requestJSON (url, "Authorization: Bearer " + accessToken, {}, false, false);
    if (answer.isObject())
    {
        info->id = answer["id"].toString();
        info->name = answer["name"].toString();
        info->properties.set ("email", answer["email"].toString());
        // Indexing a missing property of a `juce::var` yields a void value, so an answer without a
        // picture ends as an empty address and needs no test at each level.
        info->avatarURL = answer["picture"]["data"]["url"].toString();
    }

    // The settings belong to the message thread: the save is posted there.
    juce::MessageManager::callAsync (
        []
        {
            // Looked up when the message runs, not when it is posted, because the program or its
            // settings may be gone by then. The lambda captures nothing, so it does not depend on
            // the token or this record still existing.
            if (auto* program = program::Program::getInstance())
                if (auto* settings = program->getSettings())
                    settings->save();
        });
    return info;
}

FacebookAuthToken::WebBrowser::WebBrowser (FacebookAuthToken& tokenToTell)
    : juce::WebBrowserComponent (juce::WebBrowserComponent::Options().withKeepPageLoadedWhenBrowserIsHidden()), owner (tokenToTell)
{
}

bool FacebookAuthToken::WebBrowser::pageAboutToLoad (const juce::String& newURL)
{
    return owner.pageAboutToLoad (newURL);
}

bool FacebookAuthToken::pageAboutToLoad (const juce::String& newURL)
{
    // A prefix is compared because the answer follows the address, as in
    // "login_success.html#access_token=...". The empty test is needed since every address starts
    // with an empty string and would count as the redirect.
    if (redirectURI.isNotEmpty() && newURL.startsWith (redirectURI))
    {
        // Kept before the state is checked, so an address that `catchRedirect` turns down is
        // recorded too.
        lastRedirect = newURL;
        catchRedirect (newURL);
    }
    return true;
}

juce::Component& FacebookAuthToken::makeBrowserView()
{
    if (browserView == nullptr)
    {
        if (facebookPageLoader())
        {
            browserView = std::make_unique<juce::Component> ("browser stand-in");
        }
        else
        {
            auto made = std::make_unique<WebBrowser> (*this);
            browser = made.get();
            browserView = std::move (made);
        }
        browserView->setBounds (0, 0, 1000, 500);
    }
    return *browserView;
}

// The record must be a `FacebookServiceInfos`, since `browserLogin` casts to that type unchecked.
// Restoring an out-of-date token here can already start a browser login through `checkExpiry`.
FacebookAuthToken::FacebookAuthToken (const ServiceInfos& serviceInfos, const juce::String& savedText)
    : AuthInfo (serviceInfos), redirectURI (serviceInfos.redirectURI)
{
    if (savedText.isNotEmpty())
        restoreState (savedText);
    getToken (true);
    notifyListeners();
}

FacebookAuthToken::~FacebookAuthToken()
{
    // Cleared first, so that a login already posted by `checkExpiry` returns without touching this
    // object. The thread is stopped and the window closed while the fields they may use still
    // exist.
    alive->store (false);
    stopTokenThread();
    closeBrowserWindow();
}

bool FacebookAuthToken::logout()
{
    setToken ({}, true);
    return true;
}

juce::String FacebookAuthToken::saveState() const
{
    juce::PropertySet values;
    {
        const juce::ScopedLock guard (lock);
        values.setValue ("access_token", accessToken);
        values.setValue ("expires", expiresIn);
        // Milliseconds since 1970 are around 1.7e12, far below 2^53 (about 9.0e15), so a double
        // holds them exactly.
        values.setValue ("generationTime", (double) generationTime.toMilliseconds());
    }
    return writeTokenText (values, "FacebookAuth");
}

// Text that cannot be read leaves the present token as it was. A missing generation time is read
// as 1970, which makes a token with an ordinary lifetime out of date.
void FacebookAuthToken::restoreState (const juce::String& text)
{
    juce::PropertySet values;
    if (! readTokenText (text, "FacebookAuth", values))
        return;
    setToken (values.getValue ("access_token"), false);
    {
        const juce::ScopedLock guard (lock);
        expiresIn = values.getIntValue ("expires");
        generationTime = juce::Time ((juce::int64) values.getDoubleValue ("generationTime", 0.0));
    }
    // Must follow the block above: on a new object the lifetime and generation time are both 0, so
    // checking earlier would find any restored token out of date and open the browser.
    checkExpiry();
    refreshUserInfo();
    notifyListeners();
}

void FacebookAuthToken::openAuthorizationPage()
{
    browserLogin ({});
}

void FacebookAuthToken::browserLogin (const juce::String& previousToken)
{
    auto& infos = getInfos();
    // The redirect's token is taken only for this login: its state must come back.
    auto login = PendingLogins::getInstance().begin (infos.name, infos.state);
    const auto authorize = juce::URL (infos.authorizeURL)
                               .withParameter ("client_id", infos.clientId)
                               .withParameter ("redirect_uri", infos.redirectURI)
                               .withParameter ("scope", infos.scope)
                               .withParameter ("response_type", "token")
                               .withParameter ("state", login.state);

    juce::String address = authorize.toString (true);
    juce::MemoryBlock postData;
    // JUCE's Linux browser loads an address but drops its body. There the old login cannot
    // be logged out through the page without its token in the address, so the
    // authorisation page opens at once (the tests' page loader takes a body).
   #if JUCE_LINUX || JUCE_BSD
    const bool browserSendsBodies = facebookPageLoader() != nullptr;
   #else
    const bool browserSendsBodies = true;
   #endif
    if (previousToken.isNotEmpty() && browserSendsBodies)
    {
        // The old login is logged out first; its token goes in the body, never the address.
        address = static_cast<const FacebookServiceInfos&> (infos).getLogoutURL();
        // Both values are escaped because the authorisation address has its own "&" and "=": left
        // plain, its "&redirect_uri=" would be read as another field of this body. Escapes already
        // in it are escaped again ("%3A" becomes "%253A"), and one decoding gives the address
        // back.
        const auto body = "access_token=" + juce::URL::addEscapeChars (previousToken, true)
                          + "&next=" + juce::URL::addEscapeChars (authorize.toString (true), true);
        // The byte count leaves out the terminating zero, so the body ends at its last character.
        postData.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
    }

    auto& view = makeBrowserView();
    view.setVisible (true);
    // The test loader gets the address and the body together. The real browser is given a body
    // only when there is one, so a login without a previous token is an ordinary page load.
    if (auto& loader = facebookPageLoader())
        loader (address, postData);
    else if (browser != nullptr && postData.isEmpty())
        browser->goToURL (address);
    else if (browser != nullptr)
        browser->goToURL (address, nullptr, &postData);

    // A window still open is reused. One from `launchAsync` deletes itself when dismissed, which
    // turns the `SafePointer` null and lets the next login make another. It must not own the view,
    // which `browserView` keeps for later logins.
    if (browserWindow == nullptr)
    {
        juce::DialogWindow::LaunchOptions options;
        options.content.setNonOwned (&view);
        options.dialogTitle = infos.name;
        options.dialogBackgroundColour = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        options.escapeKeyTriggersCloseButton = false;
        options.resizable = true;
        options.useBottomRightCornerResizer = false;
        browserWindow = options.launchAsync();
    }
}

void FacebookAuthToken::catchRedirect (const juce::String& address)
{
    // The values arrive in the fragment, which is not parsed as a query. Turning "#" into "?"
    // makes "page#access_token=abc&expires_in=3600" readable as two parameters.
    const auto query = facebookQueryOf (address.replace ("#", "?"));
    const auto token = query["access_token"];
    const auto expiry = query["expires_in"];
    // A redirect with a foreign state fails the claim and leaves the pending login in place,
    // though the window is closed either way. A claimed login is ended even when the user refused.
    const bool ours = PendingLogins::getInstance().claim (getInfos().name, query["state"]);
    if (ours)
        PendingLogins::getInstance().end (getInfos().name);

    closeBrowserWindow();
    // Hidden, not destroyed: this call comes from inside the browser's own `pageAboutToLoad`, so
    // the browser has to outlive it.
    if (browserView != nullptr)
        browserView->setVisible (false);

    // A redirect without both values (the user refused) changes nothing, as an address
    // without them does.
    if (! ours || token.isEmpty() || expiry.isEmpty())
        return;
    storeToken (token, expiry);
    if (onBrowserToken)
        onBrowserToken();
}

void FacebookAuthToken::closeBrowserWindow()
{
    if (auto* window = browserWindow.getComponent())
    {
        window->setVisible (false);
        window->exitModalState (1);
        // The view is detached before the window is deleted, because it belongs to `browserView`.
        window->setContentNonOwned (nullptr, false);
        delete window;
    }
    browserWindow = nullptr;
}

void FacebookAuthToken::exchangeCode (const juce::String& code)
{
    auto& infos = getInfos();
    auto& pending = PendingLogins::getInstance();
    // Read while the login is still pending, as `end` below closes it whatever the service
    // answered.
    const auto verifier = pending.codeVerifier (infos.name);
    // The record's address ends in "?": read as an address, that would send an empty field.
    auto url = RequestURL (infos.tokenURL.trimCharactersAtEnd ("?"))
                   .withParameter ("code", code)
                   .withParameter ("client_id", infos.clientId)
                   .withParameter ("client_secret", infos.clientSecret)
                   .withParameter ("redirect_uri", infos.redirectURI)
                   .withParameter ("grant_type", "authorization_code");
    if (verifier.isNotEmpty())
        url = url.withParameter ("code_verifier", verifier);
    const auto answer = readText (url, true);
    pending.end (infos.name);
    // The answer is a bare query string, so a dummy address is put before it to let `juce::URL`
    // split and unescape it. The lifetime is named "expires" here but "expires_in" in the
    // browser's redirect.
    const auto values = facebookQueryOf ("x://answer/?" + answer.trim());
    storeToken (values["access_token"], values["expires"]);
}

void FacebookAuthToken::storeToken (const juce::String& token, const juce::String& expiryText)
{
    {
        const juce::ScopedLock guard (lock);
        generationTime = juce::Time::getCurrentTime();
    }
    setToken (token, false);
    {
        const juce::ScopedLock guard (lock);
        // " 3600 " gives 3600, while "12.5" or "never" gives 0, a lifetime that `checkExpiry`
        // treats as over at once.
        expiresIn = expiryText.trim().containsOnly ("-0123456789") && expiryText.trim().isNotEmpty() ? expiryText.trim().getIntValue() : 0;
    }
    refreshUserInfo();
    notifyListeners();
}

void FacebookAuthToken::checkExpiry()
{
    bool outOfDate = false;
    {
        const juce::ScopedLock guard (lock);
        const auto age = (juce::Time::getCurrentTime() - generationTime).inSeconds();
        // With a lifetime of 3600, an age of 3600 seconds still passes and 3601 does not. An empty
        // token is never out of date, so a user who has not logged in gets no window from here.
        // Only the verdict leaves the lock; the login runs without it.
        outOfDate = accessToken.isNotEmpty() && age > (double) expiresIn;
    }
    if (! outOfDate)
        return;

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        browserLogin ({});
        return;
    }
    loginPending = true;
    // The copied `shared_ptr` keeps the flag alive after the token is gone, so the lambda can test
    // it before it touches `this`.
    juce::MessageManager::callAsync (
        [this, living = alive]
        {
            if (! living->load())
                return;
            loginPending = false;
            browserLogin ({});
        });
}

// The argument has no effect: there is no refresh token to use, so an out-of-date token is
// returned as it is, and `checkExpiry` is what reacts to its age.
juce::String FacebookAuthToken::getToken (bool)
{
    const juce::ScopedLock guard (lock);
    return accessToken;
}

void FacebookAuthToken::setToken (const juce::String& token, bool refreshUserDetails)
{
    replaceAccessToken (token, refreshUserDetails);
}

// Looks only at whether a token is held, not at its age, unlike `GoogleAuthToken::needsLogin`.
bool FacebookAuthToken::needsLogin() const
{
    const juce::ScopedLock guard (lock);
    return accessToken.isEmpty();
}

int FacebookAuthToken::getExpiresIn() const
{
    const juce::ScopedLock guard (lock);
    return expiresIn;
}

juce::Time FacebookAuthToken::getGenerationTime() const
{
    const juce::ScopedLock guard (lock);
    return generationTime;
}

void FacebookAuthToken::setPageLoaderForTesting (std::function<void (const juce::String&, const juce::MemoryBlock&)> loader)
{
    facebookPageLoader() = std::move (loader);
}
} // namespace remote_media
