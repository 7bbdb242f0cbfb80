/*
 * Connects the key mappings and the audio device setup to the settings store, both as XML under a
 * key. Each group listens to its JUCE object and passes changes on to the manager as
 * modifications. A loading flag, set around a restore, stops the changes that the restore itself
 * causes from being reported. The key mapping group also creates the component in which the
 * mappings are edited.
 */
#include "framework/settings/SettingsGroups.h"

#include "framework/settings/SettingsManager.h"

namespace settings
{
KeyMappingContentComponent::KeyMappingContentComponent (juce::KeyPressMappingSet& mappings)
    : editor (new juce::KeyMappingEditorComponent (mappings, true))
{
    addAndMakeVisible (editor);
}

KeyMappingContentComponent::~KeyMappingContentComponent()
{
    // Adding a child by raw pointer gives the parent no ownership, so the editor is deleted here.
    deleteAllChildren();
}

void KeyMappingContentComponent::resized()
{
    // A margin of 15 on each side takes 30 from each dimension; at a width of 20 the result would
    // be -10, which is raised to 0.
    editor->setBounds (15, 15, juce::jmax (0, getWidth() - 30), juce::jmax (0, getHeight() - 30));
}

//==============================================================================
DefaultKeyboardSettings::DefaultKeyboardSettings (juce::KeyPressMappingSet& set, SettingsManager& owner)
    : mappings (set), manager (owner)
{
    mappings.addChangeListener (this);
}

DefaultKeyboardSettings::~DefaultKeyboardSettings()
{
    mappings.removeChangeListener (this);
}

juce::Component* DefaultKeyboardSettings::createComponent()
{
    return new KeyMappingContentComponent (mappings);
}

void DefaultKeyboardSettings::saveTo (juce::PropertySet& set)
{
    // Passing true stores only the differences from the default mappings.
    if (auto xml = mappings.createXml (true))
        set.setValue (key, xml.get());
}

void DefaultKeyboardSettings::writeDefaultsTo (juce::PropertySet& set)
{
    // The reset is done on a copy, so writing defaults leaves the mappings in use untouched.
    juce::KeyPressMappingSet defaults (mappings);
    defaults.resetToDefaultMappings();
    if (auto xml = defaults.createXml (true))
        set.setValue (key, xml.get());
}

void DefaultKeyboardSettings::loadFrom (juce::PropertySet& set)
{
    loading = true;
    if (auto xml = set.getXmlValue (key))
    {
        mappings.restoreFromXml (*xml);
        // The set announces changes asynchronously; delivering them now, while
        // loading, keeps a load from counting as a user change.
        mappings.dispatchPendingMessages();
    }
    loading = false;
}

void DefaultKeyboardSettings::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (! loading)
        manager.settingsModified();
}

//==============================================================================
SoundcardSettings::SoundcardSettings (juce::AudioDeviceManager& devices, SettingsManager& owner, int inputs,
                                      int outputs)
    : SettingsGroup ("Soundcard"), deviceManager (devices), inputChannels (inputs), outputChannels (outputs),
      manager (owner)
{
    deviceManager.addChangeListener (this);
}

SoundcardSettings::~SoundcardSettings()
{
    deviceManager.removeChangeListener (this);
}

void SoundcardSettings::saveTo (juce::PropertySet& set)
{
    // The device manager returns null until a setup has been chosen explicitly; an entry already
    // in the set then stays as it is.
    if (auto xml = deviceManager.createStateXml())
        set.setValue (key, xml.get());
}

void SoundcardSettings::writeDefaultsTo (juce::PropertySet& set)
{
    // The default is stored as no entry at all, and loadFrom leaves the device manager alone when
    // it finds none.
    set.removeValue (key);
}

void SoundcardSettings::loadFrom (juce::PropertySet& set)
{
    loading = true;
    if (auto xml = set.getXmlValue (key))
    {
        // The true argument lets JUCE fall back to a default device when the stored one cannot be
        // opened.
        deviceManager.initialise (inputChannels, outputChannels, xml.get(), true, {}, nullptr);
        // As for the key mappings: the device manager's own announcements of
        // this load are delivered while the loading flag is still set.
        deviceManager.dispatchPendingMessages();
    }
    loading = false;
}

void SoundcardSettings::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (! loading)
        manager.settingsModified();
}
} // namespace settings
