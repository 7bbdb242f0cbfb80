#pragma once

#include "foundation/core/RefCounted.h"
#include "online/auth/AuthInfo.h"
#include "online/services/SoundcloudUpload.h"
#include "online/services/UploadFormParts.h"
#include "online/ui/ImageURLComponent.h"
#include "online/ui/TraversableWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace remote_media
{
class SoundcloudServiceInfos;

/** The SoundCloud upload form: title, tags, description, artwork, privacy and the track
    list choice, with the logged-in user and a logout. Edits the details it was given in
    place; refers to the record, the details and the token, which outlive it. The
    artwork's hover timer lives in its `ArtworkControls`. Message thread. */
class SoundcloudUploadDetailsForm : public juce::Component,
                                    public juce::Button::Listener,
                                    public juce::TextEditor::Listener,
                                    public juce::ComboBox::Listener,
                                    public AuthInfo::Listener
{
public:
    static constexpr int formWidth = 300;
    static constexpr int formHeight = 600;

    SoundcloudUploadDetailsForm (const SoundcloudServiceInfos& infos, SoundcloudUploadDetails& details, AuthInfo& token);
    ~SoundcloudUploadDetailsForm() override;

    /** The form in a modal dialog titled with the service's name: 1 "Ok", -1 "Cancel",
        -2 "Logout", 0 closed otherwise. */
    int runModal();

    void refreshArtworkView();

    void resized() override;
    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void authInfoChanged (AuthInfo* token) override;

    /** The connection settings link, which opens its page through the program's browser. */
    class SettingsLink : public juce::HyperlinkButton
    {
    public:
        using juce::HyperlinkButton::HyperlinkButton;
        void clicked() override;
    };

    juce::ImageComponent soundcloudLogo { "soundcloudLogo" };
    core::Ref<ImageURLComponent> userImage { new ImageURLComponent ("userImage") };
    juce::TextButton logoutButton { "Logout" }, okButton { "Ok" }, cancelButton { "Cancel" };
    juce::Label username { "username" };
    juce::ToggleButton postTracklistToggle { "Post Tracklist as comments" };
    TraversableTextEditor title { "title" }, tags { "tags" }, description { "description" };
    juce::ComboBox privacy { "privacy" };
    SettingsLink link;
    ArtworkControls artwork;

private:
    const SoundcloudServiceInfos& infos;
    SoundcloudUploadDetails& details;
    AuthInfo& token;

    JUCE_DECLARE_NON_COPYABLE (SoundcloudUploadDetailsForm)
};
} // namespace remote_media
