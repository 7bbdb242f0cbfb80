#pragma once

#include "online/auth/AuthInfo.h"
#include "online/auth/ServiceSettings.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <functional>
#include <memory>

namespace remote_media
{
/** Facebook's endpoint record: the web host's "/dialog/oauth" (implicit grant) and
    "/connect/login_success.html", the Graph API host's "/oauth/access_token?", and the
    application's Open Graph registration (action type, object type, object address).
    Every host is a setting. Built on the message thread. */
class FacebookServiceInfos : public ServiceInfos
{
public:
    explicit FacebookServiceInfos (const juce::StringPairArray& settings, const ProgramIdentity& identity = ProgramIdentity::current());

    /** GET "/me" of the Graph API host with the fields "id,name,picture,email" and
        "Authorization: Bearer <token>"; the program's settings are then saved on the
        message thread. */
    std::unique_ptr<UserInfo> fetchUserInfo (AuthInfo& token) const override;
    /** The client id and the Open Graph action type are both needed: without the action
        type there is nothing to publish. */
    bool hasCredentials() const override;

    juce::String getLogoutURL() const { return webHost + "/logout.php"; }
    juce::String getUserURL() const { return graphHost + "/me"; }
    juce::String getStagingURL() const { return graphHost + "/v2.1/me/staging_resources"; }
    juce::String getActionURL() const { return graphHost + "/v2.1/me/" + actionType; }

    juce::String webHost, graphHost, siteHost;
    juce::String actionType, objectType, objectURL;
};

/** Facebook's token: an implicit-grant access token with its lifetime, caught from the
    embedded browser's redirect to the login-success page. The token is taken only from
    that redirect, and only for the login this token started (its random state), never
    from an address handed to the program. */
class FacebookAuthToken : public AuthInfo
{
public:
    /** The embedded browser: 1000 x 500, its page kept while hidden. It hands every
        address it is about to load to its token's `pageAboutToLoad`. Message thread. */
    class WebBrowser : public juce::WebBrowserComponent
    {
    public:
        explicit WebBrowser (FacebookAuthToken& owner);

        bool pageAboutToLoad (const juce::String& newURL) override;

    private:
        FacebookAuthToken& owner;
    };

    FacebookAuthToken (const ServiceInfos& infos, const juce::String& savedText);
    ~FacebookAuthToken() override;

    bool logout() override;
    juce::String saveState() const override;
    void restoreState (const juce::String& text) override;
    void openAuthorizationPage() override;
    /** POST of the code to the token address; the answer is a query string whose
        "access_token" and "expires" are stored. Blocks. */
    void exchangeCode (const juce::String& code) override;
    juce::String getToken (bool refreshAllowed) override;
    void setToken (const juce::String& token, bool refreshUserDetails) override;
    bool needsLogin() const override;

    /** Opens the authorisation page in the embedded browser, in its own non-modal window;
        with a previous token, through the logout page first (its "next" is the
        authorisation address). The login gets a new random state. Message thread. */
    void browserLogin (const juce::String& previousToken);
    /** A new access token and its lifetime in seconds (text; 0 when not a number). */
    void storeToken (const juce::String& token, const juce::String& expiryText);
    /** An out-of-date token starts a new browser login: at once on the message thread,
        posted there from any other thread. */
    void checkExpiry();

    /** Told on the message thread after the browser's redirect stored a token. */
    std::function<void()> onBrowserToken;

    /** The browser's hook, for every address it is about to load: the login-success page
        ends the login, and its fragment's token goes to the token when the state is the
        login's. Every page is let load (true). */
    bool pageAboutToLoad (const juce::String& newURL);
    /** The login-success address the browser looks for (the record's redirect address). */
    juce::String getRedirectURI() const { return redirectURI; }
    /** The last login-success address caught. */
    juce::String getLastRedirect() const { return lastRedirect; }
    /** What the browser login shows (the browser, 1000 x 500); null before the first
        browser login. The browser is made then: it starts the web engine's own process,
        which a token that never logs in through it does not need. */
    juce::Component* getBrowserView() const noexcept { return browserView.get(); }
    juce::DialogWindow* getBrowserWindow() const noexcept { return browserWindow.getComponent(); }
    bool isLoginPending() const noexcept { return loginPending; }
    int getExpiresIn() const;
    juce::Time getGenerationTime() const;

    /** What the browser's address is shown with: tests replace the loading of the page
        (the browser's child process does not run in a test), and the browser login then
        shows a plain stand-in of the browser's size; an empty function restores the
        browser and its own `goToURL`. */
    static void setPageLoaderForTesting (std::function<void (const juce::String& url, const juce::MemoryBlock& postData)> loader);

private:
    friend class WebBrowser;
    void catchRedirect (const juce::String& address);
    void closeBrowserWindow();
    juce::Component& makeBrowserView();

    std::atomic<bool> loginPending { false };
    juce::Time generationTime; // under `lock`
    int expiresIn = 0;         // under `lock`
    const juce::String redirectURI;
    juce::String lastRedirect;
    std::unique_ptr<juce::Component> browserView; // the browser, or the tests' stand-in
    WebBrowser* browser = nullptr;                 // browserView when it is the real browser
    juce::Component::SafePointer<juce::DialogWindow> browserWindow;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};
} // namespace remote_media
