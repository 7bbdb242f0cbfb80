#pragma once

#include "engine/session/tests/SessionTestRig.h"
#include "framework/program/tests/ProgramFixtures.h"
#include "framework/settings/SettingsProvider.h"
#include "framework/settings/SettingsRegistrar.h"
#include "shell/ProgramSeams.h"
#include "shell/QuelbraneProgram.h"

#include <functional>
#include <memory>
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

    void createServiceManager() override { add ("createServiceManager"); }
    void addGeneralSettings (settings::SettingsManager&) override { add ("addGeneralSettings"); }
    void addAudioSettings (settings::SettingsManager&) override { add ("addAudioSettings"); }
    void addRecordSettings (settings::SettingsManager&) override { add ("addRecordSettings"); }
    void addKeyboardSettings (settings::SettingsManager&) override { add ("addKeyboardSettings"); }
    void setMidiControllerMappingLimit (int limit) override { add ("setMidiControllerMappingLimit " + std::to_string (limit)); }
    void addMidiSettings (settings::SettingsManager&, int variant) override { add ("addMidiSettings " + std::to_string (variant)); }
    void createOnlineServiceSettings() override { add ("createOnlineServiceSettings"); }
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
    void deleteOnlineServices() override { add ("deleteOnlineServices"); }

private:
    void add (const std::string& call) { log.push_back ("seam " + call); }
    StepLog& log;
};

/** Declares "Send anonymous data" with a default of the test's choosing. */
class SendAnonymousDataKey final : public settings::SettingsProvider
{
public:
    explicit SendAnonymousDataKey (bool on) : defaultValue (on) {}
    int getNumKeys() const override { return 1; }
    void getKeys (juce::Array<int>& keys) const override { keys.add (quelbrane_program::QuelbraneProgramer::sendAnonymousDataKey); }
    void declareKey (int, settings::SettingsRegistrar& registrar) const override
    {
        registrar.declare ("Send anonymous data", settings::PropertyValue (defaultValue));
    }

private:
    bool defaultValue;
};

/** The demo edition with its files in a folder of the test's own, an English interface, its
    steps and seams written into `steps`, and optionally a live session built before the main
    component (the way the main editor's session exists at that point) and deleted where the
    main editor goes at shutdown. */
class TestedProgram : public quelbrane_program::QuelbraneDemoProgram
{
public:
    explicit TestedProgram (const juce::File& f,
                            const quelbrane_program::ProgramDeployment& deployment = quelbrane_program::ProgramDeployment::placeholders (true))
        : QuelbraneDemoProgram (productVersion(), "Quelbrane Demo", deployment), folder (f)
    {
        setSeams (std::make_unique<RecordingSeams> (steps));
        setStepTrace ([this] (const char* step) {
            steps.emplace_back (step);
            if (onStep)
                onStep (step);
            if (std::string (step) == "deleteEditor")
                rig.reset();
        });
    }

    juce::File getDataFolder() override { return folder; }
    juce::File getUserFolder() override { return folder.getChildFile ("user"); }

    void registerSettingsGroups() override
    {
        QuelbraneDemoProgram::registerSettingsGroups();
        if (sendAnonymousData.has_value() && getSettings() != nullptr)
        {
            SendAnonymousDataKey key (*sendAnonymousData);
            getSettings()->addProvider (key);
        }
    }

    void afterSettingsLoaded() override
    {
        steps.emplace_back ("afterSettingsLoaded");
        if (withSession)
        {
            session_rig::SessionTestRig::Options options;
            options.withCentre = false;
            options.realRecorder = realRecorder;
            rig = std::make_unique<session_rig::SessionTestRig> (session_rig::standardSwitches(), options);
        }
    }

    bool withSession = false;
    bool realRecorder = false;
    /** Registers "Send anonymous data" with this default; none: the key stays unknown. */
    std::optional<bool> sendAnonymousData;
    StepLog steps;
    std::function<void (const std::string&)> onStep;
    std::unique_ptr<session_rig::SessionTestRig> rig;

protected:
    juce::String getInterfaceLanguageCode() override { return "en"; }

private:
    juce::File folder;
};
} // namespace shell_testing
