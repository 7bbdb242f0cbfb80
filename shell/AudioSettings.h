#pragma once

#include "framework/settings/SettingsProvider.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace settings
{
class SettingsManager;
}

namespace quelbrane_engine
{
class VantorAudioIO;

/** The "Audio" preferences group of the standalone program (the plug-in takes its audio
    from its host and registers no such group). Its page chooses the device of the
    process-wide audio I/O object and keeps the choice in "soundcardConfiguration".

    Owned by the settings manager it is added to, which must be the one given here; lives
    from registration to the end of the program. Message thread. */
class AudioSettings : public settings::SettingsGroup
{
public:
    explicit AudioSettings (settings::SettingsManager& manager);

    /** A new AudioSettingsComponent over the process-wide audio I/O object (an empty page
        when the program has none), owned by the caller. */
    juce::Component* createComponent() override;

private:
    settings::SettingsManager& manager;
};

/** The "Audio" page: JUCE's device selector over the audio I/O object's device manager
    (0 to 2 inputs, exactly 2 outputs, channels in stereo pairs, no MIDI, the advanced
    options behind a button), 4 pixels inside the page.

    Each change of the device manager is stored as the device manager's state (its XML
    document text, or the empty text without a state) under "soundcardConfiguration",
    synchronously, so the audio I/O object hears it at once; while the audio I/O object
    keeps an error from its last device opening nothing is stored, so the set-up that
    worked survives. The audio I/O object and the settings manager must outlive the page.
    Message thread only, as are the device manager's change messages. */
class AudioSettingsComponent : public juce::Component, public juce::ChangeListener
{
public:
    /** `audioIO` may be null: the page is then empty. */
    AudioSettingsComponent (VantorAudioIO* audioIO, settings::SettingsManager& settings);
    ~AudioSettingsComponent() override;

    /** The selector, or null without an audio I/O object. */
    juce::AudioDeviceSelectorComponent* getSelector() const noexcept { return selector.get(); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    VantorAudioIO* audioIO;
    settings::SettingsManager& settings;
    std::unique_ptr<juce::AudioDeviceSelectorComponent> selector;

    JUCE_DECLARE_NON_COPYABLE (AudioSettingsComponent)
};
} // namespace quelbrane_engine
