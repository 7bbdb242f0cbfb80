#pragma once

#include "foundation/core/RefCounted.h"
#include "online/auth/AuthInfo.h"
#include "online/services/FacebookUpload.h"
#include "online/services/UploadFormParts.h"
#include "online/ui/ImageURLComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace remote_media
{
class FacebookServiceInfos;

/** The Facebook share form: the share line with the user's picture, the description, the
    artwork, the title (required) and the track count. Edits the details in place; refers
    to (does not own) them, the record and the token, whose listener it is for its whole
    life. Its dialog answers 1 (share), -1 (cancel) or -2 (log out and log in again).
    Message thread. */
class FacebookUploadDetailsForm : public juce::Component,
                                  private juce::Button::Listener,
                                  private juce::TextEditor::Listener,
                                  private AuthInfo::Listener
{
public:
    FacebookUploadDetailsForm (const FacebookServiceInfos& infos, FacebookUploadDetails& details, AuthInfo& token);
    ~FacebookUploadDetailsForm() override;

    /** Shows the form in a modal dialog titled "Facebook"; the dialog's result. */
    int runModal();

    const FacebookUploadDetails& getDetails() const noexcept { return details; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int headerLogoSize = 30;

    juce::ImageComponent logo { "facebookLogo" };
    core::Ref<ImageURLComponent> userImage { new ImageURLComponent ("userImage") };
    juce::TextButton logoutButton { "Logout" }, okButton { "Ok" }, cancelButton { "Cancel" };
    juce::Label username { "username" };
    juce::TextEditor title { "title" }, description { "description" };
    juce::Label trackCount { "trackCount" };
    ArtworkControls artwork;

private:
    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void authInfoChanged (AuthInfo* token) override;

    const FacebookServiceInfos& infos;
    FacebookUploadDetails& details;
    AuthInfo& token;
};
} // namespace remote_media
