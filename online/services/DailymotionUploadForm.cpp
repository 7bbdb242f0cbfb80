/*
 * Builds and lays out the Dailymotion upload form, which edits the caller's details in place. The
 * constructor fills the controls from the details and the token and registers the form as their
 * listener; text edits and the privacy choice then come back through the listener methods, while
 * the buttons close the dialog. The service record and the details are held by reference and must
 * outlive the form.
 */
#include "online/services/DailymotionUploadForm.h"

#include "online/auth/AuthInfo.h"
#include "online/auth/DailymotionAuth.h"

namespace remote_media
{
DailymotionUploadDetailsForm::DailymotionUploadDetailsForm (const DailymotionServiceInfos& serviceInfos,
                                                            DailymotionUploadDetails& detailsToEdit, AuthInfo& token)
    : infos (serviceInfos), details (detailsToEdit)
{
    setLookAndFeel (infos.accentLookAndFeel.get());

    setUpLogo (*this, logo, infos.logo);

    username.setText (token.getUserName(), juce::dontSendNotification);
    addAndMakeVisible (username);

    setUpFormButtons (*this, *this, infos, logoutButton, okButton, cancelButton);

    setUpTextEditors (title, tags, description);
    showFormTexts (title, &tags, description, details, details.userTags, false);
    addFormEditors (*this, *this, { &title, &tags, &description });

    setUpPrivacyBox (*this, privacy, *this, { "Public", "Private" });

    setSize (300, 600);
}

DailymotionUploadDetailsForm::~DailymotionUploadDetailsForm()
{
    privacy.removeListener (this);
    clearFormButtonLooks (logoutButton, okButton, cancelButton);
    // The look belongs to the service record, so the form lets go of it before its own component
    // base is destroyed.
    setLookAndFeel (nullptr);
}

int DailymotionUploadDetailsForm::runModal()
{
    return runFormModal (*this, infos.name);
}

void DailymotionUploadDetailsForm::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Half the width left after two 20-pixel margins and a 20-pixel gap: at 300 wide each button
    // gets 120, spanning 20 to 140 and 160 to 280.
    const int b = (w - 60) / 2;
    logo.setBounds (60, 30, 180, 104);
    username.setBounds (20, 174, w - 100, 30);
    logoutButton.setBounds (w - 80, 174, 60, 20);
    title.setBounds (20, 214, w - 50, 20);
    tags.setBounds (20, 240, w - 50, 34);
    description.setBounds (20, 286, w - 40, h - 390);
    privacy.setBounds (20, h - 92, w - 40, 14);
    okButton.setBounds (20, h - 58, b, 30);
    cancelButton.setBounds (b + 40, h - 58, b, 30);
}

void DailymotionUploadDetailsForm::buttonClicked (juce::Button* button)
{
    closeForFormButton (*this, button, logoutButton, okButton, cancelButton, true);
}

void DailymotionUploadDetailsForm::textEditorTextChanged (juce::TextEditor& editor)
{
    readFormEdit (editor, title, &tags, description, details, details.userTags, false);
}

void DailymotionUploadDetailsForm::comboBoxChanged (juce::ComboBox* box)
{
    // Id 1 is public; any other id, including the 0 JUCE gives when nothing is selected, is stored
    // as private.
    if (box == &privacy)
        details.privacy = privacy.getSelectedId() == 1 ? "public" : "private";
}
} // namespace remote_media
