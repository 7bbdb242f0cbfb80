#pragma once

#include "online/auth/AuthInfo.h"
#include "online/ui/TraversableWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace remote_media
{
/** The small login dialog of a service: "Connect to <service>" opens the authorisation
    page in the browser and shows a field for the code the relay page shows; "Ok"
    exchanges the code (pasted, or put there by `setAuthCode` when it came as an address)
    and closes with 1, "Cancel" closes with -1. Lives for one modal dialog, created and
    run by its service's login on the message thread; refers to (does not own) the record
    and the token. */
class LoginForm : public juce::Component, public juce::Button::Listener
{
public:
    /** What the members differ in. */
    struct Texts
    {
        juce::String logoName;    // the logo component's name
        juce::String serviceText; // for "%s" and the dialog's title
        bool focusContainer = false;
    };

    LoginForm (const ServiceInfos& infos, AuthInfo& token, const Texts& texts);
    ~LoginForm() override;

    /** With `openPageFirst`, acts as if "Connect" were clicked, then shows the form in a
        modal dialog: 1 after "Ok", -1 after "Cancel", 0 when closed otherwise. */
    int runModal (bool openPageFirst);
    /** Puts the code into the field and acts as if "Ok" were clicked. */
    void setAuthCode (const juce::String& code);

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    juce::ImageComponent& getLogo() noexcept { return logo; }
    juce::TextButton& getConnectButton() noexcept { return connectButton; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextEditor& getCodeEditor() noexcept { return codeEditor; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    /** The endpoint record the form logs in to: how a redirect finds its service's form. */
    const ServiceInfos& getInfos() const noexcept { return infos; }

private:
    void connect();
    void finish (int result);

    juce::ImageComponent logo;
    TraversableTextButton connectButton, okButton;
    TraversableTextEditor codeEditor;
    TraversableTextButton cancelButton;
    juce::String code;
    AuthInfo* token;
    const ServiceInfos& infos;
    const Texts texts;
};

class SoundcloudLoginForm : public LoginForm
{
public:
    SoundcloudLoginForm (const ServiceInfos& infos, AuthInfo& token);
};

class GoogleLoginForm : public LoginForm
{
public:
    GoogleLoginForm (const ServiceInfos& infos, AuthInfo& token);
};

class MixcloudLoginForm : public LoginForm
{
public:
    MixcloudLoginForm (const ServiceInfos& infos, AuthInfo& token);
};

class DailymotionLoginForm : public LoginForm
{
public:
    DailymotionLoginForm (const ServiceInfos& infos, AuthInfo& token);
};
} // namespace remote_media
