#pragma once

#include "online/UploadDetails.h"
#include "online/record/MuxerWindow.h"
#include "online/record/RecordArtworkComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace samples
{
class SessionRecording;
}

namespace sorvane
{
class FakeLayoutComponent;
}

namespace quelbrane_engine
{
class Pad;

/** The content of the collection's "Record" dialog for one recorded performance: its
    facts (name, bpm, duration, date, size), its description and artwork, the preview of
    its file on the engine's preview pad (skin widgets following the preview pad's
    controls), a button that shows its file, and the buttons that share it to an online
    service ("SoundCloud", or "Dailymotion" in the video edition, and "Youtube").

    Built with the recording's row id as decimal text; without such a row in the
    collection's database the facts, description and artwork stay empty and sharing and
    replacing do nothing. The name label is edited by a single click and saved when
    changed; the description is saved when its editor loses the focus; both through the
    row's delayed save. The video edition is the database's.

    The preview pad loads the recording's file when the panel is built and is unloaded
    (not removed from its pack) when the panel goes.

    Sharing builds the service's upload details and hands them to the service's upload,
    which shows its own forms and uploads in the background; the panel waits for nothing.
    In the video edition a hidden button ("Replace Audio With...", which nothing shows yet:
    the layout and the handler are ready for it) replaces a recorded video's sound in a
    MuxerWindow.

    Threads: message thread only (the mux runs on the MuxerWindow's thread).
        auto panel = std::make_unique<RecordDetails> (juce::String (recordingId));
*/
class RecordDetails : public juce::Component,
                      public juce::Label::Listener,
                      public juce::Button::Listener,
                      public juce::TextEditor::Listener
{
public:
    explicit RecordDetails (const juce::String& recordingIdText);
    ~RecordDetails() override;

    /** The native choosers and the muxer; tests replace them. A chooser answers an empty
        file when nothing was chosen. */
    std::function<juce::File()> chooseArtworkFile;
    std::function<juce::File()> chooseAudioFile;
    MuxerWindow::MuxerMaker makeMuxer;

    /** Asks for a picture and makes it the recording's artwork. */
    void chooseArtwork();
    /** Shows the row's artwork thumbnail again. */
    void refreshArtwork();
    /** Shares the recording to the service of that name ("SoundCloud", "Dailymotion",
        "Youtube"); nothing without the service, the row or its file. */
    void share (const juce::String& serviceName);
    /** Replaces the sound of the video file by the audio file in a MuxerWindow, the
        preview pad unloaded meanwhile; nothing without the row. */
    void replaceAudio (const juce::File& audioFile, const juce::File& videoFile);

    samples::SessionRecording* getRecording() const noexcept { return recording.get(); }
    bool isVideoEdition() const noexcept { return videoEdition; }

    // Children, for tests.
    RecordArtworkComponent& getArtwork() { return artwork; }
    juce::Label& getNameLabel() { return nameLabel; }
    juce::Label& getBpmLabel() { return bpmLabel; }
    juce::Label& getDurationLabel() { return durationLabel; }
    juce::Label& getDateLabel() { return dateLabel; }
    juce::Label& getSizeLabel() { return sizeLabel; }
    juce::TextEditor& getDescription() { return description; }
    juce::TextButton& getReplaceAudioButton() { return replaceAudioButton; }
    juce::TextButton& getOpenFileButton() { return openFileButton; }
    juce::TextButton& getSoundCloudButton() { return soundCloudButton; }
    juce::TextButton& getDailymotionButton() { return dailymotionButton; }
    juce::TextButton& getYoutubeButton() { return youtubeButton; }
    sorvane::FakeLayoutComponent& getProgressSlider() { return *progressSlider; }
    sorvane::FakeLayoutComponent& getPlayPauseButton() { return *playPauseButton; }
    sorvane::FakeLayoutComponent& getPositionText() { return *positionText; }
    sorvane::FakeLayoutComponent& getDurationText() { return *durationText; }

    /** The preview pad's control addresses the skin widgets follow. */
    static constexpr const char* mediaProgressAddress = "fam(PreviewPad)[0x1].MediaProgress";
    static constexpr const char* freePlayPauseAddress = "fam(PreviewPad)[0x1].FreePlayPause";
    static constexpr const char* playPositionAddress = "fam(PreviewPad)[0x1].PlayPosition";
    static constexpr const char* mediaDurationAddress = "fam(PreviewPad)[0x1].MediaDuration";

    void resized() override;
    void parentHierarchyChanged() override;

    void labelTextChanged (juce::Label* label) override;
    void buttonClicked (juce::Button* button) override;
    void textEditorFocusLost (juce::TextEditor& editor) override;

private:
    void buildControls();
    void buildSkinWidgets();
    void fillFromRecording();
    void chooseAudioToReplace();
    remote_media::UploadDetails makeUploadDetails (const juce::String& serviceName, const juce::String& wildcardPattern) const;
    static juce::String chooseUploadExtension (const juce::String& extension, const juce::String& wildcardPattern);
    bool hasExistingFile() const;
    static Pad* findPreviewPad();
    void loadPreview();

    std::unique_ptr<samples::SessionRecording> recording;
    bool videoEdition = false;

    RecordArtworkComponent artwork { *this };
    juce::Label nameLabel, bpmLabel, durationLabel, dateLabel, sizeLabel;
    juce::TextEditor description;
    juce::TextButton replaceAudioButton, openFileButton, soundCloudButton, dailymotionButton, youtubeButton;
    std::unique_ptr<sorvane::FakeLayoutComponent> progressSlider, playPauseButton, positionText, durationText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordDetails)
};
} // namespace quelbrane_engine
