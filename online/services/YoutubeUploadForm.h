#pragma once

#include "foundation/core/RefCounted.h"
#include "online/auth/AuthInfo.h"
#include "online/services/YoutubeUpload.h"
#include "online/ui/ImageURLComponent.h"
#include "online/ui/TraversableWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace remote_media
{
class YoutubeServiceInfos;

/** The link to the account-sharing page, opened through the program's browser opener. */
class AccountSharingLink : public juce::HyperlinkButton
{
public:
    using juce::HyperlinkButton::HyperlinkButton;

protected:
    void clicked() override;
};

/** The YouTube upload form: title, tags, description and privacy of the video, the
    logged-in channel with its logout button, and the link to the account-sharing page.
    It edits the details in place; the service copies them when the form closes with 1.
    Refers to (does not own) the endpoint record, the details and the token, which
    outlive it. Message thread. */
class YoutubeUploadDetailsForm : public juce::Component,
                                 public juce::Button::Listener,
                                 public juce::TextEditor::Listener,
                                 public juce::ComboBox::Listener,
                                 public AuthInfo::Listener
{
public:
    YoutubeUploadDetailsForm (const YoutubeServiceInfos& infos, YoutubeUploadDetails& details, AuthInfo& token);
    ~YoutubeUploadDetailsForm() override;

    /** Modal, titled "Youtube": 1 "Ok", -1 "Cancel", -2 "Logout", 0 closed otherwise. */
    int runModal();

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void authInfoChanged (AuthInfo* token) override;

    juce::ImageComponent& getLogo() noexcept { return logo; }
    ImageURLComponent& getUserImage() noexcept { return *userImage; }
    juce::TextButton& getLogoutButton() noexcept { return logoutButton; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::Label& getUserName() noexcept { return userName; }
    juce::TextEditor& getTitleEditor() noexcept { return titleEditor; }
    juce::TextEditor& getTagsEditor() noexcept { return tagsEditor; }
    juce::TextEditor& getDescriptionEditor() noexcept { return descriptionEditor; }
    juce::ComboBox& getPrivacyBox() noexcept { return privacyBox; }
    AccountSharingLink& getSharingLink() noexcept { return sharingLink; }

private:
    const YoutubeServiceInfos& infos;
    YoutubeUploadDetails& details;
    AuthInfo& token;

    juce::ImageComponent logo { "youtubeLogo" };
    core::Ref<ImageURLComponent> userImage { new ImageURLComponent ("userImage") };
    juce::TextButton logoutButton { "Logout", juce::translate ("Logout") };
    juce::TextButton okButton { "Ok", juce::translate ("Ok") };
    juce::TextButton cancelButton { "Cancel", juce::translate ("Cancel") };
    juce::Label userName { "username" };
    TraversableTextEditor titleEditor { "title" };
    TraversableTextEditor tagsEditor { "tags" };
    TraversableTextEditor descriptionEditor { "description" };
    juce::ComboBox privacyBox { "privacy" };
    AccountSharingLink sharingLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YoutubeUploadDetailsForm)
};
} // namespace remote_media
