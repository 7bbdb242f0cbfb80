/*
 * Holds the control flow that the services have in common, with the differing steps passed in as
 * functions. A redirect is parsed, matched to a pending login and its code given to the open form
 * or exchanged directly. The login loop repeats its form until the token is usable, and the upload
 * loop builds on such a login, writing the token to the settings whenever it may have changed. At
 * the end a result dialog is shown, filed or both.
 */
#include "online/services/ServiceFlow.h"

#include "online/Service.h"
#include "online/ServiceManager.h"
#include "online/UploadResultDialog.h"
#include "online/UploadTask.h"
#include "online/auth/AuthInfo.h"
#include "online/auth/LoginForm.h"
#include "online/auth/PendingLogins.h"
#include "online/auth/RemoteSettings.h"

namespace remote_media
{
AuthRedirect readAuthRedirect (const juce::String& address, const juce::String& subPath)
{
    AuthRedirect redirect;
    const juce::URL url (address);
    if (url.getDomain() != "auth" || url.getSubPath() != subPath)
        return redirect;
    redirect.forService = true;
    const auto& names = url.getParameterNames();
    const auto& values = url.getParameterValues();
    // When a name occurs twice its first value is kept: "code=a&code=b" reads as a.
    for (int i = 0; i < names.size(); ++i)
        if (! redirect.parameters.containsKey (names[i]))
            redirect.parameters.set (names[i], values[i]);
    return redirect;
}

LoginForm* findOpenLoginForm (const ServiceInfos& infos)
{
    // Index 0 is the front-most modal component.
    auto* front = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    if (front == nullptr)
        return nullptr;
    juce::Component* content = nullptr;
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (front))
        content = window->getContentComponent();
    else if (front->getNumChildComponents() > 0)
        content = front->getChildComponent (0);
    auto* form = dynamic_cast<LoginForm*> (content);
    // Records are compared by address, so the form must have been made with this very record, not
    // with an equal copy.
    return form != nullptr && &form->getInfos() == &infos ? form : nullptr;
}

bool handleCodeRedirect (const juce::String& address, const juce::String& subPath, const ServiceInfos& infos,
                         const std::function<void (const juce::String& code)>& exchangeAndStore)
{
    const auto redirect = readAuthRedirect (address, subPath);
    // A redirect for another service or without a code is turned away before the pending logins
    // are asked.
    const auto code = redirect.parameters["code"];
    if (! redirect.forService || code.isEmpty())
        return false;
    // Anyone can start the program with an address: only our own login's code is taken.
    if (! PendingLogins::getInstance().claim (infos.name, redirect.parameters["state"]))
        return false;
    // An open form means a login is still waiting in its modal loop, so the code goes there
    // instead of being exchanged behind its back.
    if (auto* form = findOpenLoginForm (infos))
        form->setAuthCode (code);
    else
        exchangeAndStore (code);
    return true;
}

void storeToken (int tokenKey, const AuthInfo& token)
{
    writeToken (tokenKey, token.saveState());
}

bool runLoginLoop (AuthInfo& token, int tokenKey, bool store, bool openPage, const std::function<int (bool openPage)>& runForm,
                   bool refreshAfterForm)
{
    // A form that ends with 1 but leaves the token unusable is shown again. A token that is
    // already usable skips the form altogether.
    while (token.needsLogin())
    {
        if (runForm (openPage) < 1)
            return false;
        if (refreshAfterForm)
            token.getToken (true);
    }
    if (token.needsLogin())
        return false;
    if (store)
        storeToken (tokenKey, token);
    return true;
}

UploadResult runUploadLoop (AuthInfo& token, int tokenKey, const UploadLoopSteps& steps)
{
    if (! steps.login())
        return getSharedFailedResult();
    for (;;)
    {
        // Reached again after a logout and a new login, so the new token is written as well.
        storeToken (tokenKey, token);
        const auto chosen = steps.runForm();
        if (chosen == -2)
        {
            steps.logout();
            // The logged-out state is written before the new login is tried. If the user gives
            // that login up, the old token does not stay in the settings.
            storeToken (tokenKey, token);
            if (! steps.login())
                return getSharedFailedResult();
            continue;
        }
        if (chosen > 0)
        {
            steps.acceptForm();
            // True says that the upload was handed over, not that it succeeded; its outcome comes
            // later through deliverUploadResult.
            return UploadResult (true);
        }
        return getSharedFailedResult();
    }
}

void deliverUploadResult (Service& service, const ServiceInfos& infos, const UploadResult& result, const ServiceTask* serviceTask,
                          const ResultDelivery& delivery)
{
    auto dialog = std::make_unique<UploadResultDialog> (&service, &infos, result);
    if (delivery.giveAccentLook)
        dialog->setLookAndFeel (infos.accentLookAndFeel.get());
    if (delivery.show)
        dialog->showInWindow();
    // release() gives the dialog up to the manager; otherwise the unique_ptr deletes it on return.
    if (delivery.file && serviceTask != nullptr)
        ServiceManager::getInstance().setTaskResultView (serviceTask, dialog.release());
}
} // namespace remote_media
