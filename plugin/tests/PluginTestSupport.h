#pragma once

#include "midi/devices/MidiDeviceProvider.h"
#include "midi/devices/tests/FakeMidiDevices.h"
#include "plugin/PluginCreation.h"
#include "plugin/QuelbraneAudioProcessor.h"
#include "plugin/QuelbraneShellProcessor.h"
#include "shell/ProgramMidi.h"
#include "testing/TempFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace plugin_testing
{
/** The plug-in's program with its files in the test's folder, an English interface and the
    real MIDI steps over the test's fake devices. */
class TestedPluginProgram final : public QuelbranePluginDemoProgram
{
public:
    explicit TestedPluginProgram (const juce::File& f)
        : QuelbranePluginDemoProgram (quelbrane_program::ProgramDeployment::placeholders (false)), folder (f)
    {
        setSeams (std::make_unique<quelbrane_program::ProgramMidi>());
    }

    juce::File getDataFolder() override { return folder; }
    juce::File getUserFolder() override { return folder.getChildFile ("user"); }

protected:
    juce::String getInterfaceLanguageCode() override { return "en"; }

private:
    juce::File folder;
};

/** What the host's play head answers; none: no position. */
struct HostPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;
};

/** A shell as the host made it (its own timer makes nothing: the tests make the inner
    processors) and inner processors made the way the plug-in makes them. */
class PluginFixture
{
public:

    std::unique_ptr<QuelbraneShellProcessor> makeShell()
    {
        auto made = std::make_unique<QuelbraneShellProcessor> ([] (QuelbraneShellProcessor&) { return std::unique_ptr<juce::AudioProcessor>(); });
        made->setPlayHead (&playHead);
        return made;
    }

    std::unique_ptr<QuelbraneAudioProcessor> makeInner (QuelbraneShellProcessor& forShell)
    {
        auto made = createPluginProgramWith (forShell, [this] { return std::make_unique<TestedPluginProgram> (temp.folder); });
        return std::unique_ptr<QuelbraneAudioProcessor> (dynamic_cast<QuelbraneAudioProcessor*> (made.release()));
    }

    midi::testing::FakeMidiDevices devices;
    midi::MidiDeviceProvider::ScopedProvider provider { devices };
    quelbrane_testing::TempFolder temp;
    HostPlayHead playHead;
};

/** The shell's parameter with that name; null when none has it. */
inline juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}
} // namespace plugin_testing
