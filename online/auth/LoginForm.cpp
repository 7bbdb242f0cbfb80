/*
 * Runs a service's browser login in a modal dialog. The connect button, or runModal with its flag
 * set, swaps itself for a code field and an Ok button and has the token object open the
 * authorisation page. The code then arrives by typing or through setAuthCode, and both ways meet
 * in buttonClicked, which hands it to the token before the dialog closes. The service classes at
 * the end supply only their texts.
 */
#include "online/auth/LoginForm.h"

#include "online/auth/PendingLogins.h"

namespace remote_media
{
namespace
{
// The pattern is translated before the name goes in, so one translation entry covers all services:
// an untranslated "Connect to %s" with "Mixcloud" gives "Connect to Mixcloud".
juce::String withService (const juce::String& text, const juce::String& service)
{
    return juce::translate (text).replace ("%s", service);
}
} // namespace

LoginForm::LoginForm (const ServiceInfos& serviceInfos, AuthInfo& authToken, const Texts& memberTexts)
    : logo (memberTexts.logoName),
      connectButton (withService ("Connect to %s", memberTexts.serviceText), "Login"),
      okButton (juce::translate ("Ok"), "Ok"),
      codeEditor ("Auth Code"),
      cancelButton (juce::translate ("Cancel"), "Cancel"),
      token (&authToken),
      infos (serviceInfos),
      texts (memberTexts)
{
    // The look-and-feel objects stay with the record, which the form keeps by reference, so the
    // record must outlive the form.
    setLookAndFeel (infos.accentLookAndFeel.get());
    if (texts.focusContainer)
        setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    logo.setImage (infos.logo, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    connectButton.setLookAndFeel (infos.strongAccentLookAndFeel.get());
    okButton.setLookAndFeel (infos.strongAccentLookAndFeel.get());
    codeEditor.setMultiLine (true, true);
    codeEditor.setTextToShowWhenEmpty (withService ("Paste %s code here or confirm access in web browser.", texts.serviceText),
                                       juce::Colour (0xff808080));

    addAndMakeVisible (logo);
    addAndMakeVisible (connectButton);
    // The Ok button and the code field start hidden; connect() reveals them.
    addChildComponent (okButton);
    addChildComponent (codeEditor);
    addAndMakeVisible (cancelButton);
    for (auto* button : { &connectButton, &okButton, &cancelButton })
        button->addListener (this);
    // Must follow the lines that make the children visible: it triggers resized(), which chooses
    // its layout by whether connectButton is visible.
    setSize (300, 324);
}

LoginForm::~LoginForm()
{
    // Components must let go of a look-and-feel before it is destroyed, so the pointers are
    // cleared while the buttons still exist.
    connectButton.setLookAndFeel (nullptr);
    okButton.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

// Blocks until finish() or the user closes the dialog. The dialog shows this form without owning
// it, so the caller still deletes it.
int LoginForm::runModal (bool openPageFirst)
{
    if (openPageFirst)
        connect();
    return juce::DialogWindow::showModalDialog (texts.serviceText, this, nullptr,
                                                getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), true, false);
}

void LoginForm::setAuthCode (const juce::String& receivedCode)
{
    // The text goes through the editor because the Ok branch reads the code from there.
    codeEditor.setText (receivedCode, true);
    buttonClicked (&okButton);
}

void LoginForm::resized()
{
    auto w = getWidth();
    logo.setBounds (60, 40, 180, 104);
    if (connectButton.isVisible())
    {
        connectButton.setBounds (20, 199, w - 40, 50);
    }
    else
    {
        // At the width of 300 the field runs from 20 to 230 and Ok from 240 to 280, which leaves a
        // gap of 10 and the usual margin of 20.
        codeEditor.setBounds (20, 199, w - 90, 50);
        okButton.setBounds (w - 60, 199, 40, 50);
    }
    cancelButton.setBounds (20, 274, w - 40, 30);
}

void LoginForm::buttonClicked (juce::Button* button)
{
    if (button == &connectButton)
    {
        connect();
    }
    else if (button == &okButton)
    {
        code = codeEditor.getText();
        // exchangeCode returns nothing, so the result 1 says that a code was submitted, not that a
        // token came back.
        token->exchangeCode (code);
        finish (1);
    }
    else if (button == &cancelButton)
    {
        // An abandoned login takes no redirect any more.
        PendingLogins::getInstance().end (infos.name);
        finish (-1);
    }
}

void LoginForm::connect()
{
    connectButton.setVisible (false);
    codeEditor.setVisible (true);
    okButton.setVisible (true);
    // A change of visibility does not lay out the form again; without this call the code field and
    // Ok would still have empty bounds.
    resized();
    token->openAuthorizationPage();
}

void LoginForm::finish (int result)
{
    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (result);
    setVisible (false);
}

SoundcloudLoginForm::SoundcloudLoginForm (const ServiceInfos& serviceInfos, AuthInfo& authToken)
    : LoginForm (serviceInfos, authToken, { "soundcloudLogo", "SoundCloud", true })
{
}

GoogleLoginForm::GoogleLoginForm (const ServiceInfos& serviceInfos, AuthInfo& authToken)
    : LoginForm (serviceInfos, authToken, { "logo", "Google", false })
{
}

MixcloudLoginForm::MixcloudLoginForm (const ServiceInfos& serviceInfos, AuthInfo& authToken)
    : LoginForm (serviceInfos, authToken, { "mixcloudLogo", "Mixcloud", false })
{
}

DailymotionLoginForm::DailymotionLoginForm (const ServiceInfos& serviceInfos, AuthInfo& authToken)
    : LoginForm (serviceInfos, authToken, { "dailymotionLogo", "Dailymotion", false })
{
}
} // namespace remote_media
