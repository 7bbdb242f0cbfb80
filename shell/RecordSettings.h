#pragma once

#include "audio_engine/recorder/Recorder.h"
#include "framework/localisation/Localisation.h"
#include "framework/settings/PropertyEditors.h"
#include "framework/settings/PropertyPage.h"
#include "framework/settings/SettingsManager.h"
#include "framework/settings/SettingsProvider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace vorx
{
class QualityPropertySlider;
}

namespace quelbrane_engine
{
/** The "Recording" preferences group: its page edits where recorded stems go, their audio
    format and their quality ("recBasePath", "recAudioFormat", "recQuality").

    Owned by the settings manager it is added to, which must be the one given here; lives
    from registration to the end of the program. Message thread. */
class RecordSettings : public settings::SettingsGroup
{
public:
    explicit RecordSettings (settings::SettingsManager& manager);

    /** A new RecSettingsComponent on the manager's three values, owned by the caller; null
        while those keys are not registered. */
    juce::Component* createComponent() override;

protected:
    settings::SettingsManager& manager;
};

/** The video edition's "Recording" group: the same group, whose page is the one the
    session's video object makes for recording with video (an empty page without a session
    or without a video object of its own). Message thread. */
class RecordAndVideoSettings : public RecordSettings
{
public:
    using RecordSettings::RecordSettings;
    juce::Component* createComponent() override;
};

/** The video edition's "Video" group, whose page the session's video object makes (empty
    as above). Message thread. */
class VideoSettings : public settings::SettingsGroup
{
public:
    VideoSettings();
    juce::Component* createComponent() override;
};

/** The page of the "Recording" group: a folder row, an audio format row and a quality row,
    each a label beside an editor bound to the settings manager's own value, so an edit is
    stored at once and a change made elsewhere shows at once.

    It follows three settings: while "recAudioFormatIsEnabledToUser" is false a feedback
    label covers the format and quality rows (and a format forced through
    "recAudioFormatIsForcedTo" is stored as "recAudioFormat"); each "recAudioFormat" goes to
    the process-wide recorder, and the quality row shows only for a format with quality
    options, its range 1 to their number. While the recorder records, the rows are
    disabled.

    Threads: made, changed and deleted on the message thread, where settings and language
    changes arrive. The recorder may tell its state from another thread: that call only
    keeps the recording flag (an atomic) and triggers the asynchronous update, which greys
    or restores the rows on the message thread, as components belong to it. The values and
    the settings manager must outlive the page. */
class RecSettingsComponent : public juce::Component,
                             public settings::SettingsListener,
                             public pelmora::LocalisationListener,
                             public vorx::RecorderListener,
                             public juce::AsyncUpdater
{
public:
    RecSettingsComponent (settings::SettingsManager& manager, settings::PropertyValue& folder,
                          settings::PropertyValue& format, settings::PropertyValue& quality);
    ~RecSettingsComponent() override;

    void settingChanged (settings::SettingsManager* manager, int key) override;
    void languageChanged (pelmora::Localisation&) override;
    void recorderStateChanged (const vorx::RecorderState& state) override;
    void handleAsyncUpdate() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void updateTexts();
    void applyRecordingRule (bool recording);
    void formatChanged();
    void formatEnabledChanged();

    settings::SettingsManager& manager;
    settings::PropertyValue& folderValue;
    settings::PropertyValue& formatValue;
    settings::PropertyValue& qualityValue;
    vorx::Recorder& recorder;

    std::unique_ptr<settings::FilePropertyEditor> folderEditor;
    settings::ListPropertyEditor formatEditor;
    settings::IntPropertyEditor qualityEditor;

    settings::SettingsLabel folderLabel { "recBasePath" };
    settings::SettingsLabel formatLabel { "recAudioFormat" };
    settings::SettingsLabel qualityLabel { "recQuality" };

    std::unique_ptr<juce::Component> folderComponent;
    std::unique_ptr<juce::Component> formatComponent;
    std::unique_ptr<vorx::QualityPropertySlider> qualitySlider;
    juce::Label feedbackLabel;

    // Recorder's thread -> message thread: the last state told, applied by handleAsyncUpdate.
    std::atomic<bool> notifiedRecording { false };

    JUCE_DECLARE_NON_COPYABLE (RecSettingsComponent)
};
} // namespace quelbrane_engine
