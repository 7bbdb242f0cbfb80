/*
 * Puts JUCE's device selector over the audio object's device manager and writes each working
 * set-up to the settings. The page adds itself as a change listener in its constructor and takes
 * itself off in its destructor. In between, a choice in the selector changes the device manager,
 * whose change message makes the page store the new state. Without an audio object there is no
 * selector, and the callback, the layout and the destructor each test for that.
 */
#include "shell/AudioSettings.h"

#include "engine/graph/device/VantorAudioIO.h"
#include "framework/settings/SettingsManager.h"
#include "shell/EngineSettingsKeys.h"

namespace quelbrane_engine
{
namespace
{
const juce::Colour audioPageColour (237, 237, 237);
constexpr int audioSelectorInset = 4;
} // namespace

AudioSettings::AudioSettings (settings::SettingsManager& owner) : settings::SettingsGroup ("Audio"), manager (owner) {}

juce::Component* AudioSettings::createComponent()
{
    // Opening the page does not bring an audio object into being: null is passed on instead.
    return new AudioSettingsComponent (VantorAudioIO::getInstanceWithoutCreating(), manager);
}

//==============================================================================
AudioSettingsComponent::AudioSettingsComponent (VantorAudioIO* audio, settings::SettingsManager& manager)
    : audioIO (audio), settings (manager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setOpaque (true);
    if (audioIO == nullptr)
        return;

    auto& deviceManager = audioIO->getDeviceManager();
    selector = std::make_unique<juce::AudioDeviceSelectorComponent> (deviceManager, 0, 2, 2, 2, false, false, true, true);
    addAndMakeVisible (*selector);
    deviceManager.addChangeListener (this);
}

AudioSettingsComponent::~AudioSettingsComponent()
{
    if (audioIO != nullptr)
        audioIO->getDeviceManager().removeChangeListener (this);
    // Destroyed while the page is still a whole component, since the selector is its child.
    selector.reset();
}

void AudioSettingsComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // A device that failed to open would otherwise overwrite the set-up that last worked.
    if (audioIO == nullptr || audioIO->getLastError().isNotEmpty())
        return;

    juce::String state;
    if (auto xml = audioIO->getDeviceManager().createStateXml())
        state = xml->toString();
    settings.setValue (engine_settings::soundcardConfiguration, settings::PropertyValue (state));
}

void AudioSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (audioPageColour);
}

void AudioSettingsComponent::resized()
{
    if (selector != nullptr)
        selector->setBounds (getLocalBounds().reduced (audioSelectorInset));
}
} // namespace quelbrane_engine
