#pragma once

#include "online/UploadDetails.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace remote_media
{
class AuthInfo;
class LoginForm;
class Service;
class ServiceInfos;
class ServiceTask;

/** What the five services share in their operations: reading the authorisation redirect,
    the login loop, storing the token, the upload-form loop and the delivery of the result.
    Each service's own operations call these with what it does differently. Message
    thread, unless said otherwise. */

/** An address as the relay or a later start hands it over: "<scheme>://auth/<sub-path>?..." */
struct AuthRedirect
{
    bool forService = false;         // domain exactly "auth" and sub-path exactly the service's
    juce::StringPairArray parameters; // the query's values (a missing name gives "")
};

/** Reads `address` for the service whose sub-path is `subPath` ("soundcloud/" ...). The
    scheme is not compared. */
AuthRedirect readAuthRedirect (const juce::String& address, const juce::String& subPath);

/** The login form of `infos` shown in the front modal dialog, or null. */
LoginForm* findOpenLoginForm (const ServiceInfos& infos);

/** The code flow's redirect: true when `address` was for this service and its code was
    used. The code is taken only for the login this program started (`PendingLogins::claim`
    with the redirect's "state"); it then goes to the open login form, or, with no form
    open, to `exchangeAndStore`. */
bool handleCodeRedirect (const juce::String& address, const juce::String& subPath, const ServiceInfos& infos,
                         const std::function<void (const juce::String& code)>& exchangeAndStore);

/** Writes the token's saved text under its settings key. Any thread. */
void storeToken (int tokenKey, const AuthInfo& token);

/** The login of the code-flow services: while the token needs a login, `runForm (openPage)`
    shows the login form (a result below 1 ends the login: false); with
    `refreshAfterForm` the token's `getToken (true)` follows each form. True when a token
    is held; it is then stored when `store` is set. */
bool runLoginLoop (AuthInfo& token, int tokenKey, bool store, bool openPage, const std::function<int (bool openPage)>& runForm,
                   bool refreshAfterForm);

/** What the upload-form loop of `runUploadLoop` asks of its service. */
struct UploadLoopSteps
{
    std::function<bool()> login;      // login with storing on and the page flag off
    std::function<int()> runForm;     // the upload details form, modal: 1, -1, -2 or 0
    std::function<void()> logout;     // the form's logout button (the token is stored after)
    std::function<void()> acceptForm; // copy the form's details and start the upload task
};

/** The upload hand-off after the details were built: login, then the form until it is
    accepted (a new result built with ok = true) or cancelled, or a login fails (the
    shared failed result). The token is stored before every form. */
UploadResult runUploadLoop (AuthInfo& token, int tokenKey, const UploadLoopSteps& steps);

/** How a service delivers its last result (the table of the services). */
struct ResultDelivery
{
    bool giveAccentLook = true;
    bool show = true;
    bool file = true; // with the manager, as the result view of the service task
};

/** Shows and files the result dialog of an ended upload: the dialog is built for the
    service with its endpoint record and `result` (which must outlive it); the showing,
    when asked, runs its modal loop before the filing. An unfiled dialog is deleted once
    shown. `serviceTask` may be null (nothing is filed). */
void deliverUploadResult (Service& service, const ServiceInfos& infos, const UploadResult& result, const ServiceTask* serviceTask,
                          const ResultDelivery& delivery);
} // namespace remote_media
