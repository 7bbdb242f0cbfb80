/*
 * Builds a fixed-size form whose editors, toggle, privacy box and artwork controls write straight
 * into the caller's details while the user works. The constructor fills the widgets from those
 * details through the shared form helpers, then runs the edit handler by hand so that limits and
 * the required title's outline hold from the start. Later changes arrive through the listener
 * callbacks. The dialog's result only tells which button closed it; the edits are in the details
 * by then, whichever it was.
 */
#include "online/services/SoundcloudUploadForm.h"

#include "online/auth/ServiceSettings.h"
#include "online/auth/SoundcloudAuth.h"

namespace remote_media
{
namespace
{
constexpr float linkFontHeight = 11.0f;
constexpr int addDrawingSize = 60;
} // namespace

void SoundcloudUploadDetailsForm::SettingsLink::clicked()
{
    openInBrowser (getURL());
}

// The initialisers read the parameters, not the members: link and artwork are declared before
// infos, details and token, so those references are not bound yet when the first two are built.
SoundcloudUploadDetailsForm::SoundcloudUploadDetailsForm (const SoundcloudServiceInfos& infosToUse, SoundcloudUploadDetails& detailsToEdit,
                                                          AuthInfo& tokenToUse)
    : link (juce::translate ("Enable Facebook and Twitter"), juce::URL (infosToUse.webHost + "/settings/connections")),
      artwork (*this, detailsToEdit, infosToUse, addDrawingSize),
      infos (infosToUse),
      details (detailsToEdit),
      token (tokenToUse)
{
    setLookAndFeel (infos.accentLookAndFeel.get());
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    setUpLogo (*this, soundcloudLogo, infos.logo);
    addAndMakeVisible (*userImage);

    setUpFormButtons (*this, *this, infos, logoutButton, okButton, cancelButton);
    // This form shows its buttons' names as they are, translated only in their tooltips.
    for (auto* button : { &logoutButton, &okButton, &cancelButton })
    {
        // Has to come after setUpFormButtons(), which writes the translated names as the buttons'
        // texts.
        button->setButtonText (button->getName());
        button->setTooltip (juce::translate (button->getName()));
    }

    addAndMakeVisible (username);

    postTracklistToggle.setButtonText (juce::translate ("Post Tracklist as comments"));
    postTracklistToggle.setToggleState (details.postTracklist, juce::dontSendNotification);
    postTracklistToggle.addListener (this);
    addAndMakeVisible (postTracklistToggle);

    setUpTextEditors (title, tags, description);
    addFormEditors (*this, *this, { &title, &tags, &description });

    setUpPrivacyBox (*this, privacy, *this, { "Public", "Private" });

    link.setFont (juce::Font (linkFontHeight), false, juce::Justification::centred);
    addAndMakeVisible (link);

    // The rules for edited texts apply to the initial texts as well, once and at once
    // (an editor's own notification would come later, from the message loop).
    showFormTexts (title, &tags, description, details, details.soundcloudTags, false);
    // The editors must already hold the details' texts here, because the handler copies editor
    // text back into the details and an unfilled editor would blank its field.
    for (auto* editor : { &title, &tags, &description })
        textEditorTextChanged (*editor);

    refreshArtworkView();
    setSize (formWidth, formHeight);
    token.addListener (this);
}

SoundcloudUploadDetailsForm::~SoundcloudUploadDetailsForm()
{
    // The token outlives the form and would otherwise go on calling a destroyed listener.
    token.removeListener (this);
    clearFormButtonLooks (logoutButton, okButton, cancelButton);
    setLookAndFeel (nullptr);
}

int SoundcloudUploadDetailsForm::runModal()
{
    return runFormModal (*this, infos.name);
}

void SoundcloudUploadDetailsForm::refreshArtworkView()
{
    artwork.refresh();
}

void SoundcloudUploadDetailsForm::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // At the form's width of 300, d is 240 * 2 / 3 = 160 and half is 120. The toggle then spans x
    // 20 to 180 and the privacy box 200 to 280, while "Ok" spans 20 to 140 and "Cancel" 160 to
    // 280, so both rows keep margins and gaps of 20.
    const auto d = (w - 60) * 2 / 3;
    const auto half = (w - 60) / 2;

    soundcloudLogo.setBounds (60, 30, 180, 104);
    userImage->setBounds (20, 174, 30, 30);
    username.setBounds (55, 174, w - 140, 30);
    logoutButton.setBounds (w - 80, 174, 60, 20);
    // The preview ends at (80, 274), and so does the 18-pixel remove button, which puts it flush
    // in the lower right corner.
    artwork.setBounds ({ 20, 214, 60, 60 }, { 62, 256, 18, 18 });
    title.setBounds (90, 214, w - 110, 20);
    tags.setBounds (90, 240, w - 110, 34);
    description.setBounds (20, 286, w - 40, h - 400);
    postTracklistToggle.setBounds (20, h - 102, d, 14);
    privacy.setBounds (d + 40, h - 102, (w - 60) - d, 14);
    link.setBounds (20, h - 68, w - 40, 10);
    okButton.setBounds (20, h - 38, half, 30);
    cancelButton.setBounds (half + 40, h - 38, half, 30);
}

void SoundcloudUploadDetailsForm::paint (juce::Graphics& g)
{
    // Asking the label gives the look-and-feel's outline colour; the title editor would answer
    // with its own, which is red while the title is empty.
    artwork.paintFrame (g, username.findColour (juce::TextEditor::outlineColourId));
}

void SoundcloudUploadDetailsForm::buttonClicked (juce::Button* button)
{
    // details.title follows the editor through textEditorTextChanged(), so it stands in for the
    // editor's text when "Ok" is judged.
    if (closeForFormButton (*this, button, logoutButton, okButton, cancelButton, details.title.isNotEmpty()))
        return;
    if (button == &postTracklistToggle)
        details.postTracklist = postTracklistToggle.getToggleState();
}

void SoundcloudUploadDetailsForm::textEditorTextChanged (juce::TextEditor& editor)
{
    readFormEdit (editor, title, &tags, description, details, details.soundcloudTags, true);
}

void SoundcloudUploadDetailsForm::comboBoxChanged (juce::ComboBox* box)
{
    // Ids follow the order of the choices given to setUpPrivacyBox(): 1 is "Public", 2 is
    // "Private". Reordering that list would swap the meaning here.
    if (box == &privacy)
        details.sharing = privacy.getSelectedId() == 1 ? "public" : "private";
}

void SoundcloudUploadDetailsForm::authInfoChanged (AuthInfo* changed)
{
    showFormUser (*userImage, username, changed);
}
} // namespace remote_media
