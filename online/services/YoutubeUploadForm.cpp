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
constexpr float youtubeEditorFontHeight = 15.0f;
constexpr float youtubeLinkFontHeight = 11.0f;
} // namespace

void AccountSharingLink::clicked()
{
    openInBrowser (getURL());
}

YoutubeUploadDetailsForm::YoutubeUploadDetailsForm (const YoutubeServiceInfos& serviceInfos, YoutubeUploadDetails& detailsToEdit,
                                                    AuthInfo& authToken)
    : infos (serviceInfos), details (detailsToEdit), token (authToken),
      sharingLink (juce::translate ("Enable Facebook and Twitter"), juce::URL (serviceInfos.webHost + "/account_sharing"))
{
    setLookAndFeel (infos.accentLookAndFeel.get());
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    logo.setImage (infos.logo, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    addAndMakeVisible (logo);
    addAndMakeVisible (*userImage);
    addAndMakeVisible (userName);

    for (auto* button : { &logoutButton, &okButton, &cancelButton })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }
    logoutButton.setLookAndFeel (infos.accentLookAndFeel.get());
    cancelButton.setLookAndFeel (infos.accentLookAndFeel.get());
    okButton.setLookAndFeel (infos.strongAccentLookAndFeel.get());

    setUpEditor (titleEditor, "Title", youtubeEditorFontHeight, false);
    setUpEditor (tagsEditor, "Tags (comma separated)", youtubeEditorFontHeight, false);
    setUpEditor (descriptionEditor, "Description", youtubeEditorFontHeight, true);
    for (auto* editor : { &titleEditor, &tagsEditor, &descriptionEditor })
    {
        editor->addListener (this);
        addAndMakeVisible (*editor);
    }

    privacyBox.addItem (juce::translate ("Public"), 1);
    privacyBox.addItem (juce::translate ("Unlisted"), 2);
    privacyBox.addItem (juce::translate ("Private"), 3);
    privacyBox.addListener (this);
    addAndMakeVisible (privacyBox);
    privacyBox.setSelectedId (1, juce::sendNotificationAsync);

    sharingLink.setFont (juce::Font (youtubeLinkFontHeight), false, juce::Justification::horizontallyCentred);
    addAndMakeVisible (sharingLink);

    titleEditor.setText (details.title, true);
    tagsEditor.setText (details.userTags.joinIntoString (","), true);
    descriptionEditor.setText (details.description, true);

    setSize (youtubeFormWidth, youtubeFormHeight);
    token.addListener (this);
}

YoutubeUploadDetailsForm::~YoutubeUploadDetailsForm()
{
    token.removeListener (this);
    for (auto* button : { &logoutButton, &okButton, &cancelButton })
        button->setLookAndFeel (nullptr);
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
    descriptionEditor.setBounds (20, 286, w - 40, h - 410);
    privacyBox.setBounds (20, h - 112, w - 40, 20);
    sharingLink.setBounds (20, h - 72, w - 40, 14);
    okButton.setBounds (20, h - 42, (w - 60) / 2, 30);
    cancelButton.setBounds ((w - 60) / 2 + 40, h - 42, (w - 60) / 2, 30);
}

void YoutubeUploadDetailsForm::buttonClicked (juce::Button* button)
{
    // Unlike SoundCloud's form, "Ok" asks for no title.
    if (button == &okButton)
        closeFormDialog (*this, 1);
    else if (button == &cancelButton)
        closeFormDialog (*this, -1);
    else if (button == &logoutButton)
        closeFormDialog (*this, -2);
}

void YoutubeUploadDetailsForm::textEditorTextChanged (juce::TextEditor& editor)
{
    const auto name = editor.getName();
    if (name == "title")
        details.title = editor.getText();
    else if (name == "description")
        details.description = editor.getText();
    else if (name == "tags")
        details.userTags = readTagsField (editor, details.tagLimit, details.fixedTags.size());
}

void YoutubeUploadDetailsForm::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &privacyBox)
        return;
    const auto chosen = privacyBox.getSelectedId();
    details.privacyStatus = chosen == 1 ? "public" : chosen == 2 ? "unlisted" : "private";
}

void YoutubeUploadDetailsForm::authInfoChanged (AuthInfo* changed)
{
    if (changed == nullptr)
    {
        userImage->setURL ({}, {});
        userName.setText ({}, juce::dontSendNotification);
        return;
    }
    userImage->setURL (juce::URL (changed->getAvatarURL()), {});
    userName.setText (changed->getUserName(), juce::dontSendNotification);
}
} // namespace remote_media
