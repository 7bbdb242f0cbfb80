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

    logo.setImage (infos.logo, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    addAndMakeVisible (logo);

    userImage->setURL (juce::URL (token.getAvatarURL()), {});
    addAndMakeVisible (*userImage);

    username.setText (token.getUserName(), juce::dontSendNotification);
    addAndMakeVisible (username);

    for (auto* button : { &logoutButton, &okButton, &cancelButton })
    {
        button->setButtonText (juce::translate (button->getName()));
        button->addListener (this);
        addAndMakeVisible (*button);
    }
    logoutButton.setLookAndFeel (infos.accentLookAndFeel.get());
    cancelButton.setLookAndFeel (infos.accentLookAndFeel.get());
    okButton.setLookAndFeel (infos.strongAccentLookAndFeel.get());

    setUpEditor (title, "Title", editorFontHeight, false);
    setUpEditor (tags, "Tags (comma separated)", editorFontHeight, false);
    setUpEditor (description, "Description", editorFontHeight, true);
    title.setText (details.title, false);
    tags.setText (details.userTags.joinIntoString (","), false);
    description.setText (details.description, false);
    for (auto* editor : { &title, &tags, &description })
    {
        editor->addListener (this);
        addAndMakeVisible (*editor);
    }
    markRequiredTitle (title);

    artwork.refresh();
    setSize (300, 600);
}

MixcloudUploadDetailsForm::~MixcloudUploadDetailsForm()
{
    removeChildComponent (userImage.get());
    for (auto* button : { &logoutButton, &okButton, &cancelButton })
        button->setLookAndFeel (nullptr);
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
    artwork.setBounds ({ 20, 214, 60, 60 }, { 62, 256, 18, 18 });
    title.setBounds (90, 214, w - 110, 20);
    tags.setBounds (90, 240, w - 110, 34);
    description.setBounds (20, 286, w - 40, h - 356);
    const int b = (w - 60) / 2;
    okButton.setBounds (20, h - 50, b, 30);
    cancelButton.setBounds (b + 40, h - 50, b, 30);
}

void MixcloudUploadDetailsForm::buttonClicked (juce::Button* button)
{
    if (button == &okButton)
    {
        if (details.title.isNotEmpty())
            closeFormDialog (*this, 1);
    }
    else if (button == &cancelButton)
    {
        closeFormDialog (*this, -1);
    }
    else if (button == &logoutButton)
    {
        closeFormDialog (*this, -2);
    }
}

void MixcloudUploadDetailsForm::textEditorTextChanged (juce::TextEditor& editor)
{
    if (&editor == &title)
    {
        details.title = title.getText();
        markRequiredTitle (title);
    }
    else if (&editor == &description)
    {
        details.description = description.getText();
    }
    else if (&editor == &tags)
    {
        details.userTags = readTagsField (tags, details.tagLimit, details.fixedTags.size());
    }
}
} // namespace remote_media
