#pragma once

#include "foundation/core/RefCounted.h"
#include "online/services/MixcloudUpload.h"
#include "online/services/UploadFormParts.h"
#include "online/ui/ImageURLComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace remote_media
{
class AuthInfo;
class MixcloudServiceInfos;

/** The Mixcloud upload form: the user, the title (required), the tags (at most the
    details' tag limit with the fixed tags), the description and the artwork. Edits the
    details in place; refers to (does not own) them, the record and the token. Its dialog
    answers 1 (upload), -1 (cancel) or -2 (log out and log in again). Message thread. */
class MixcloudUploadDetailsForm : public juce::Component, private juce::Button::Listener, private juce::TextEditor::Listener
{
public:
    MixcloudUploadDetailsForm (const MixcloudServiceInfos& infos, MixcloudUploadDetails& details, AuthInfo& token);
    ~MixcloudUploadDetailsForm() override;

    /** Shows the form in a modal dialog titled with the service's name; the dialog's result. */
    int runModal();

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::ImageComponent logo { "mixcloudLogo" };
    core::Ref<ImageURLComponent> userImage { new ImageURLComponent ("userImage") };
    juce::TextButton logoutButton { "Logout" }, okButton { "Ok" }, cancelButton { "Cancel" };
    juce::Label username { "username" };
    juce::TextEditor title { "title" }, tags { "tags" }, description { "description" };
    ArtworkControls artwork;

private:
    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;

    const MixcloudServiceInfos& infos;
    MixcloudUploadDetails& details;
};
} // namespace remote_media
