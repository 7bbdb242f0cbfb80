/*
 * Shows the Facebook share form in its own colours and edits the caller's title and description in
 * place. It listens to the login token, so the user's picture and share line are filled in on
 * registration and again when the token reports a change. Painting and layout work from the same
 * margins without sharing constants, so a change to one has to be matched in the other.
 */
#include "online/services/FacebookUploadForm.h"

#include "framework/program/Program.h"
#include "online/auth/FacebookAuth.h"
#include "online/auth/ServiceImages.h"

namespace remote_media
{
namespace
{
juce::String facebookProgramName()
{
    // Without a running program the name is empty, and the share line simply ends after "on".
    if (auto* program = program::Program::getInstance())
        return program->getName();
    return {};
}
} // namespace

FacebookUploadDetailsForm::FacebookUploadDetailsForm (const FacebookServiceInfos& serviceInfos, FacebookUploadDetails& detailsToEdit,
                                                      AuthInfo& tokenToWatch)
    : artwork (*this, detailsToEdit, serviceInfos, 80), infos (serviceInfos), details (detailsToEdit), token (tokenToWatch)
{
    setLookAndFeel (infos.accentLookAndFeel.get());

    logo.setImage (serviceImage ("f", juce::Colour (0xff3b5998).brighter (0.3f), headerLogoSize, headerLogoSize));
    addAndMakeVisible (logo);
    addAndMakeVisible (*userImage);
    username.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (username);

    setUpFormButtons (*this, *this, infos, logoutButton, okButton, cancelButton);

    setUpEditor (title, "Title", 25.0f, false);
    setUpEditor (description, "Description", 15.0f, true);
    showFormTexts (title, nullptr, description, details, {}, false);
    addFormEditors (*this, *this, { &title, &description });
    markRequiredTitle (title);

    trackCount.setFont (juce::Font (15.0f));
    // Reads the same as the description sent with the share, for example "(12 tracks)". It is set
    // once, as the form offers no way to change the track list.
    trackCount.setText ("(" + juce::String (details.trackList.size()) + " tracks)", juce::dontSendNotification);
    addAndMakeVisible (trackCount);

    artwork.refresh();
    // Sizing runs the layout, so the controls have their places before the token's first call
    // fills in the user.
    setSize (500, 600);
    // Tells the form at once: the share line and the picture are filled in.
    token.addListener (this);
}

FacebookUploadDetailsForm::~FacebookUploadDetailsForm()
{
    // Done first, so the token cannot call into a form whose parts are already being taken down.
    token.removeListener (this);
    removeChildComponent (userImage.get());
    clearFormButtonLooks (logoutButton, okButton, cancelButton);
    setLookAndFeel (nullptr);
}

int FacebookUploadDetailsForm::runModal()
{
    return runFormModal (*this, infos.name);
}

void FacebookUploadDetailsForm::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.fillAll (juce::Colour (0xffe9eaed));
    g.setColour (juce::Colour (0xff3b5998));
    g.fillRect (0, 0, w, headerLogoSize + 6);
    g.setColour (juce::Colours::white);
    // The white panel under the controls: at 500 by 600 it is 460 wide and runs from 56 down to
    // 580.
    g.fillRect (20, 56, w - 40, h - 76);
    g.setColour (juce::Colour (0xffdfe0e4));
    g.drawRect (20, 56, w - 40, h - 76, 1);
    artwork.paintFrame (g, getLookAndFeel().findColour (juce::TextEditor::outlineColourId));
}

void FacebookUploadDetailsForm::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    logo.setBounds (20, 3, headerLogoSize, headerLogoSize);
    logoutButton.setBounds (w - 80, 8, 60, 20);
    userImage->setBounds (40, 76, 40, 40);
    username.setBounds (80, 76, w - 140, 36);
    // Takes the height the fixed rows leave over: at 600 it runs from 136 to 410, with the artwork
    // from 430 to 510 and the buttons from 530 to 560.
    description.setBounds (40, 136, w - 80, h - 326);
    // The second, small rectangle sits in the bottom right corner of the artwork: both end at x
    // 120 and at 90 above the form's bottom edge.
    artwork.setBounds ({ 40, h - 170, 80, 80 }, { 102, h - 108, 18, 18 });
    title.setBounds (140, h - 160, w - 180, 35);
    trackCount.setBounds (140, h - 120, w - 180, 20);
    okButton.setBounds (w - 260, h - 70, 100, 30);
    cancelButton.setBounds (w - 140, h - 70, 100, 30);
}

void FacebookUploadDetailsForm::buttonClicked (juce::Button* button)
{
    // The title is tested in the details, not in the editor, so this relies on each edit having
    // been written back as it was typed.
    closeForFormButton (*this, button, logoutButton, okButton, cancelButton, details.title.isNotEmpty());
}

void FacebookUploadDetailsForm::textEditorTextChanged (juce::TextEditor& editor)
{
    // The null stands for the tag editor, which this form does not have.
    readFormEdit (editor, title, nullptr, description, details, details.userTags, true);
}

void FacebookUploadDetailsForm::authInfoChanged (AuthInfo* changed)
{
    showFormUser (*userImage, username, changed, juce::translate (" mixed a playlist on ") + facebookProgramName());
}
} // namespace remote_media
