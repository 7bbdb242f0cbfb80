#pragma once

#include "online/services/DailymotionUpload.h"
#include "online/services/UploadFormParts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace remote_media
{
class AuthInfo;
class DailymotionServiceInfos;

/** The Dailymotion upload form: the user, the title, the tags, the description and the
    privacy. Edits the details in place; refers to (does not own) them and the record. Its
    dialog answers 1 (upload), -1 (cancel) or -2 (log out and log in again). Message thread. */
class DailymotionUploadDetailsForm : public juce::Component,
                                     private juce::Button::Listener,
                                     private juce::TextEditor::Listener,
                                     private juce::ComboBox::Listener
{
public:
    DailymotionUploadDetailsForm (const DailymotionServiceInfos& infos, DailymotionUploadDetails& details, AuthInfo& token);
    ~DailymotionUploadDetailsForm() override;

    /** Shows the form in a modal dialog titled with the service's name; the dialog's result. */
    int runModal();

    void resized() override;

    juce::ImageComponent logo { "logo" };
    juce::TextButton logoutButton { "Logout" }, okButton { "Ok" }, cancelButton { "Cancel" };
    juce::Label username { "username" };
    juce::TextEditor title { "title" }, tags { "tags" }, description { "description" };
    juce::ComboBox privacy { "privacy" };

private:
    void buttonClicked (juce::Button* button) override;
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    const DailymotionServiceInfos& infos;
    DailymotionUploadDetails& details;
};
} // namespace remote_media
