/*
 * Lets the user edit the details of a Mixcloud upload in a modal dialog. The constructor fills the
 * controls from the token and the details, edits are carried back to the details as the user
 * types, and a button click closes the dialog with the result that runModal returns.
 */
#include "online/services/MixcloudUploadForm.h"

#include "online/auth/AuthInfo.h"
#include "online/auth/MixcloudAuth.h"

namespace remote_media
{
MixcloudUploadDetailsForm::MixcloudUploadDetailsForm (const MixcloudServiceInfos& serviceInfos, MixcloudUploadDetails& detailsToEdit,
                                                      AuthInfo& token)
    : artwork (*this, detailsToEdit, serviceInfos, 60), infos (serviceInfos), details (detailsToEdit)
{
    setLookAndFeel (infos.accentLookAndFeel.get());

    setUpLogo (*this, logo, infos.logo);

    userImage->setURL (juce::URL (token.getAvatarURL()), {});
    addAndMakeVisible (*userImage);

    username.setText (token.getUserName(), juce::dontSendNotification);
    addAndMakeVisible (username);

    setUpFormButtons (*this, *this, infos, logoutButton, okButton, cancelButton);

    setUpTextEditors (title, tags, description);
    showFormTexts (title, &tags, description, details, details.userTags, false);
    addFormEditors (*this, *this, { &title, &tags, &description });
    markRequiredTitle (title);

    artwork.refresh();
    // Setting the size calls resized(), which places the controls, so it comes last.
    setSize (300, 600);
}

MixcloudUploadDetailsForm::~MixcloudUploadDetailsForm()
{
    // The picture is reference counted and may have another holder, so it is taken out of the form
    // explicitly.
    removeChildComponent (userImage.get());
    clearFormButtonLooks (logoutButton, okButton, cancelButton);
    // The look belongs to the endpoint record, so the form lets go of it before it is destroyed.
    setLookAndFeel (nullptr);
}

int MixcloudUploadDetailsForm::runModal()
{
    return runFormModal (*this, infos.name);
}

void MixcloudUploadDetailsForm::paint (juce::Graphics& g)
{
    artwork.paintFrame (g, getLookAndFeel().findColour (juce::TextEditor::outlineColourId));
}

void MixcloudUploadDetailsForm::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    logo.setBounds (60, 30, 180, 104);
    userImage->setBounds (20, 174, 30, 30);
    username.setBounds (55, 174, w - 140, 30);
    logoutButton.setBounds (w - 80, 174, 60, 20);
    // The second rectangle ends at 80, 274, which is also the lower right corner of the 60 by 60
    // artwork.
    artwork.setBounds ({ 20, 214, 60, 60 }, { 62, 256, 18, 18 });
    title.setBounds (90, 214, w - 110, 20);
    tags.setBounds (90, 240, w - 110, 34);
    // At a height of 600 this is 244 high and ends at 530, leaving 20 above the buttons.
    description.setBounds (20, 286, w - 40, h - 356);
    // At a width of 300 each button is 120 wide: 20 to 140 and 160 to 280, with 20 between them
    // and at both sides.
    const int b = (w - 60) / 2;
    okButton.setBounds (20, h - 50, b, 30);
    cancelButton.setBounds (b + 40, h - 50, b, 30);
}

void MixcloudUploadDetailsForm::buttonClicked (juce::Button* button)
{
    // The title is tested in the details, not in the editor, so this relies on
    // textEditorTextChanged having carried the edits over.
    closeForFormButton (*this, button, logoutButton, okButton, cancelButton, details.title.isNotEmpty());
}

void MixcloudUploadDetailsForm::textEditorTextChanged (juce::TextEditor& editor)
{
    readFormEdit (editor, title, &tags, description, details, details.userTags, true);
}
} // namespace remote_media
