/*
 * Builds the modal form that edits a YouTube upload's details while the user types. The
 * constructor fills the editors from the details and registers for token changes; afterwards the
 * listener callbacks write each edit back at once, so closing the form needs no separate
 * collecting step. The destructor undoes the registration and the borrowed looks.
 */
#include "online/services/YoutubeUploadForm.h"

#include "online/auth/GoogleAuth.h"
#include "online/auth/ServiceSettings.h"
#include "online/services/UploadFormParts.h"
#include "online/ui/AccentLookAndFeel.h"

namespace remote_media
{
namespace
{
constexpr int youtubeFormWidth = 300;
constexpr int youtubeFormHeight = 600;
constexpr float youtubeLinkFontHeight = 11.0f;
} // namespace

void AccountSharingLink::clicked()
{
    // Replaces the base class's own launching of the address, so the link goes through the
    // program's opener.
    openInBrowser (getURL());
}

YoutubeUploadDetailsForm::YoutubeUploadDetailsForm (const YoutubeServiceInfos& serviceInfos, YoutubeUploadDetails& detailsToEdit,
                                                    AuthInfo& authToken)
    : infos (serviceInfos), details (detailsToEdit), token (authToken),
      sharingLink (juce::translate ("Enable Facebook and Twitter"), juce::URL (serviceInfos.webHost + "/account_sharing"))
{
    setLookAndFeel (infos.accentLookAndFeel.get());
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    setUpLogo (*this, logo, infos.logo);
    addAndMakeVisible (*userImage);
    addAndMakeVisible (userName);

    setUpFormButtons (*this, *this, infos, logoutButton, okButton, cancelButton);

    setUpTextEditors (titleEditor, tagsEditor, descriptionEditor);
    addFormEditors (*this, *this, { &titleEditor, &tagsEditor, &descriptionEditor });

    setUpPrivacyBox (*this, privacyBox, *this, { "Public", "Unlisted", "Private" });

    // The false keeps the font at 11 instead of scaling it to the 14 pixel high link.
    sharingLink.setFont (juce::Font (youtubeLinkFontHeight), false, juce::Justification::horizontallyCentred);
    addAndMakeVisible (sharingLink);

    showFormTexts (titleEditor, &tagsEditor, descriptionEditor, details, details.userTags, true);

    // Sizing triggers `resized`, so it comes after the children have been set up.
    setSize (youtubeFormWidth, youtubeFormHeight);
    token.addListener (this);
}

YoutubeUploadDetailsForm::~YoutubeUploadDetailsForm()
{
    // The token outlives the form and would otherwise call a destroyed listener.
    token.removeListener (this);
    clearFormButtonLooks (logoutButton, okButton, cancelButton);
    setLookAndFeel (nullptr);
}

int YoutubeUploadDetailsForm::runModal()
{
    return runFormModal (*this, "Youtube");
}

void YoutubeUploadDetailsForm::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    logo.setBounds (60, 30, 180, 104);
    userImage->setBounds (20, 174, 30, 30);
    userName.setBounds (55, 174, w - 140, 30);
    logoutButton.setBounds (w - 80, 174, 60, 20);
    titleEditor.setBounds (20, 214, w - 40, 20);
    tagsEditor.setBounds (20, 240, w - 40, 34);
    // At the height of 600 this is 190 high and ends at 476, 12 above the privacy box at 488.
    descriptionEditor.setBounds (20, 286, w - 40, h - 410);
    privacyBox.setBounds (20, h - 112, w - 40, 20);
    sharingLink.setBounds (20, h - 72, w - 40, 14);
    // At the width of 300 each button is 120 wide: this one spans 20 to 140, "Cancel" 160 to 280.
    okButton.setBounds (20, h - 42, (w - 60) / 2, 30);
    cancelButton.setBounds ((w - 60) / 2 + 40, h - 42, (w - 60) / 2, 30);
}

void YoutubeUploadDetailsForm::buttonClicked (juce::Button* button)
{
    // Unlike SoundCloud's form, "Ok" asks for no title.
    closeForFormButton (*this, button, logoutButton, okButton, cancelButton, true);
}

void YoutubeUploadDetailsForm::textEditorTextChanged (juce::TextEditor& editor)
{
    readFormEdit (editor, titleEditor, &tagsEditor, descriptionEditor, details, details.userTags, false);
}

void YoutubeUploadDetailsForm::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &privacyBox)
        return;
    const auto chosen = privacyBox.getSelectedId();
    // An id other than 1 or 2, including the 0 of an empty selection, gives the most closed
    // choice.
    details.privacyStatus = chosen == 1 ? "public" : chosen == 2 ? "unlisted" : "private";
}

void YoutubeUploadDetailsForm::authInfoChanged (AuthInfo* changed)
{
    showFormUser (*userImage, userName, changed);
}
} // namespace remote_media
