#pragma once

#include "framework/settings/SettingsProvider.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

namespace settings
{
class SettingsManager;

/** The "Keyboard" group; the program derives its own keyboard page from it. */
class KeyboardSettings : public SettingsGroup
{
public:
    KeyboardSettings() : SettingsGroup ("Keyboard") {}
    juce::Component* createComponent() override { return nullptr; }
};

/** The "Midi" group; the program derives its own MIDI page from it. */
class MidiSettings : public SettingsGroup
{
public:
    MidiSettings() : SettingsGroup ("Midi") {}
    juce::Component* createComponent() override { return nullptr; }
};

/** The page of the keyboard group: JUCE's key-mapping editor (with its
    reset-to-defaults button) 15 pixels inside the page. Owns the editor. */
class KeyMappingContentComponent : public juce::Component
{
public:
    explicit KeyMappingContentComponent (juce::KeyPressMappingSet& mappings);
    ~KeyMappingContentComponent() override;

    juce::KeyMappingEditorComponent& getEditor() noexcept { return *editor; }
    void resized() override;

private:
    juce::KeyMappingEditorComponent* editor;
};

/** The "Keyboard" group over a key-mapping set (borrowed; it must outlive the
    group): stores the set's differences from its defaults under "keyMappings"
    and tells the manager whenever the user changes a mapping, so the settings
    file schedules a save. Message thread only. */
class DefaultKeyboardSettings : public KeyboardSettings, public juce::ChangeListener
{
public:
    static constexpr const char* key = "keyMappings";

    DefaultKeyboardSettings (juce::KeyPressMappingSet& mappings, SettingsManager& owner);
    ~DefaultKeyboardSettings() override;

    juce::Component* createComponent() override;
    void saveTo (juce::PropertySet& set) override;
    void writeDefaultsTo (juce::PropertySet& set) override;
    void loadFrom (juce::PropertySet& set) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    juce::KeyPressMappingSet& mappings;
    bool loading = false;
    SettingsManager& manager;
};

/** The "Soundcard" group over an audio device manager (borrowed; it must
    outlive the group): stores the device state under "audioDeviceManager" and
    tells the manager whenever the device set-up changes. It has no page of its
    own. Message thread only. */
class SoundcardSettings : public juce::ChangeListener, public SettingsGroup
{
public:
    static constexpr const char* key = "audioDeviceManager";

    SoundcardSettings (juce::AudioDeviceManager& deviceManager, SettingsManager& owner, int inputChannels,
                       int outputChannels);
    ~SoundcardSettings() override;

    juce::Component* createComponent() override { return nullptr; }
    void saveTo (juce::PropertySet& set) override;
    void writeDefaultsTo (juce::PropertySet& set) override;
    void loadFrom (juce::PropertySet& set) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    juce::AudioDeviceManager& deviceManager;
    int inputChannels, outputChannels;
    bool loading = false;
    SettingsManager& manager;
};
} // namespace settings
