#pragma once

#include "engine/graph/device/VantorAudioIO.h"
#include "engine/graph/device/tests/FakeAudioDeviceType.h"
#include "framework/program/tests/ProgramFixtures.h"
#include "shell/ProgramSeams.h"
#include "shell/QuelbraneProgram.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shell_testing
{
using quelbrane_program::BuiltInControllerDocument;
using quelbrane_program::ProgramSeams;

/** Every step the program traced and every seam it called, in one list. */
using StepLog = std::vector<std::string>;

/** The services the program does not contain, as calls written into the step log. */
class RecordingSeams final : public ProgramSeams
{
public:
    explicit RecordingSeams (StepLog& stepLog) : log (stepLog) {}

    void createServiceManager (const juce::StringPairArray& table) override
    {
        add ("createServiceManager " + std::string (table.getValue ("SOUNDCLOUD_ENABLED", "?").toRawUTF8()));
    }
    void offerAddressToServices (const juce::String& commandLine) override
    {
        add ("offerAddressToServices " + commandLine.toStdString());
    }
    void setMidiControllerMappingLimit (int limit) override { add ("setMidiControllerMappingLimit " + std::to_string (limit)); }
    void addMidiSettings (settings::SettingsManager&, int variant) override { add ("addMidiSettings " + std::to_string (variant)); }
    void createOnlineServiceSettings() override { add ("createOnlineServiceSettings"); }
    void createRemoteDeviceModule() override { add ("createRemoteDeviceModule"); }
    void registerMidiPresets() override { add ("registerMidiPresets"); }
    void setMidiAndLayoutTranslator (control::AliasTranslator*) override { add ("setMidiAndLayoutTranslator"); }
    void createMidiControllerList (const std::vector<BuiltInControllerDocument>& documents) override
    {
        add ("createMidiControllerList " + std::to_string (documents.size()));
    }
    void bindMidiSetup (control::ControlCenter&) override { add ("bindMidiSetup"); }
    void restoreMidiControllerMappings (settings::SettingsManager*) override { add ("restoreMidiControllerMappings"); }
    void addPluginMidiInput() override { add ("addPluginMidiInput"); }
    void setMidiRoutingMode (int mode) override { add ("setMidiRoutingMode " + std::to_string (mode)); }
    void setOscAddressTranslator (control::AliasTranslator*) override { add ("setOscAddressTranslator"); }
    void createEngineOsc() override { add ("createEngineOsc"); }
    void deleteMidiControllerList() override { add ("deleteMidiControllerList"); }
    void deleteMidiSetupAndInputs() override { add ("deleteMidiSetupAndInputs"); }
    void deleteEngineOsc() override { add ("deleteEngineOsc"); }
    void deleteOscServer() override { add ("deleteOscServer"); }
    void deleteMidiPresetRegistry() override { add ("deleteMidiPresetRegistry"); }
    void deleteRemoteDeviceModule() override { add ("deleteRemoteDeviceModule"); }
    void deleteOnlineServices() override { add ("deleteOnlineServices"); }

private:
    void add (const std::string& call) { log.push_back ("seam " + call); }
    StepLog& log;
};

/** Keeps the warnings the audio host would show. */
struct KeptWarnings final : quelbrane_engine::AudioHostNotifier
{
    void showWarning (const juce::String& title, const juce::String& text) override
    {
        titles.add (title);
        texts.add (text);
    }
    juce::StringArray titles, texts;
};

/** The demo edition with its files in a folder of the test's own, an English interface, its
    steps and seams written into `steps`, and an audio host that sees only the fake device
    type (refusing to open until the test allows it), so no test depends on this machine's
    sound system and no message box opens. */
class TestedProgram : public quelbrane_program::QuelbraneDemoProgram
{
public:
    explicit TestedProgram (const juce::File& f,
                            const quelbrane_program::ProgramDeployment& deployment = quelbrane_program::ProgramDeployment::placeholders (true))
        : QuelbraneDemoProgram (productVersion(), "Quelbrane Demo", deployment), folder (f)
    {
        rules->refuseAll = true;
        setSeams (std::make_unique<RecordingSeams> (steps));
        setStepTrace ([this] (const char* step) {
            steps.emplace_back (step);
            if (onStep)
                onStep (step);
        });
    }

    juce::File getDataFolder() override { return folder; }
    juce::File getUserFolder() override { return folder.getChildFile ("user"); }

    void afterSettingsLoaded() override
    {
        steps.emplace_back ("afterSettingsLoaded");
        // As if the user's choice had been loaded with the settings.
        if (sendAnonymousData.has_value() && getSettings() != nullptr)
            getSettings()->setValue (quelbrane_program::QuelbraneProgramer::sendAnonymousDataKey,
                                     settings::PropertyValue (*sendAnonymousData));
    }

    /** "Send anonymous data" as the user left it; none: its default.  */
    std::optional<bool> sendAnonymousData;
    /** The session finds another instance of the program running. */
    bool anotherInstance = false;
    StepLog steps;
    std::function<void (const std::string&)> onStep;
    std::shared_ptr<device_test::FakeDeviceRules> rules = std::make_shared<device_test::FakeDeviceRules>();
    std::shared_ptr<KeptWarnings> warnings = std::make_shared<KeptWarnings>();

protected:
    juce::String getInterfaceLanguageCode() override { return "en"; }

    quelbrane_program::ProgramEditor::Services createEditorServices() override
    {
        auto services = QuelbraneDemoProgram::createEditorServices();
        if (anotherInstance)
            services.isAnotherInstanceRunning = [] { return true; };
        return services;
    }

    void configureAudioHost (quelbrane_engine::AudioHostEnvironment& environment) override
    {
        environment.notifier = warnings;
        environment.deviceTypes = [deviceRules = rules] (juce::OwnedArray<juce::AudioIODeviceType>& types) {
            types.add (new device_test::FakeAudioDeviceType (deviceRules));
        };
    }

private:
    juce::File folder;
};
} // namespace shell_testing
