#pragma once

#include "control/controlled/Controlled.h"
#include "framework/program/FeatureSwitches.h"
#include "framework/settings/SettingsManager.h"
#include "shell/EngineSettingsKeys.h"
#include "shell/EditorServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kelt
{
class Window;
}

namespace control
{
class ControlCenter;
}

namespace sorvane
{
class LayoutManager;
}

namespace quelbrane_engine
{
class Session;
class SessionAudioProcessor;
class VantorAudioIO;
class CollectionDialogs;
class SessionPartsFactory;
} // namespace quelbrane_engine

namespace quelbrane_program
{
class QuelbraneProgramer;

/** What lies behind the main window's content: the live session, the sample database
    and its collection, the skin on the window, the program's application commands,
    the default packs and the imports named on the command line.

    Made by the program's main-component hook and deleted by its shutdown hook (after
    `prepareToClose`); without a window the plug-in build still sets the skin up (its editor shows the root), other builds set none up. When another instance of the
    program runs, only the session is made (and the control centre released): the program
    then deletes the editor at once.

    Everything it asks of the pack library, the dialogs and the preferences window goes
    through its `Services`, which the program fills with its own answers and tests with
    doubles.

    Message thread only, except `perform`, which may come from the control bus (MIDI,
    remote control): off the message thread it posts the command to itself and performs it
    when the message arrives (the message holds a weak reference, so an editor deleted in
    between receives nothing). */
class ProgramEditor : public juce::MessageListener,
                      public juce::ChangeListener,
                      public control::Controlled,
                      public settings::SettingsListener
{
public:
    /** The program's application commands, registered as "app" controls. */
    enum CommandIds : int
    {
        preferencesCommand = 0x20001,
        videoPreferencesCommand = 0x20002,
        recordingPreferencesCommand = 0x20003,
        aboutCommand = 0x20004,
        faqCommand = 0x20005,
        installVstCommand = 0x20006,
        locateVstCommand = 0x20007,
        installDefaultPacksCommand = 0x20009,
        importCommand = 0x2000A,
        watchTutorialsCommand = 0x2000B,
        firstCommand = preferencesCommand,
        lastCommand = watchTutorialsCommand
    };

    /** The messages the editor posts to itself. */
    enum MessageType : int
    {
        commandMessage = 0,
        attachOpenGLMessage = 1
    };

    /** Engine settings the editor reads and writes. */
    struct SettingKeys
    {
        static constexpr int securityMode = quelbrane_engine::engine_settings::securityMode;
        static constexpr int lastInstalledPackVersion = quelbrane_engine::engine_settings::lastInstalledPackVersion;
        static constexpr int showTooltips = quelbrane_engine::engine_settings::showTooltips;
        static constexpr int preferencesAreOpened = quelbrane_engine::engine_settings::preferencesAreOpened;
        static constexpr int skinInternalSettings = quelbrane_engine::engine_settings::sorvaneInternalSettings;
        static constexpr int skinDataSourceSettings = quelbrane_engine::engine_settings::sorvaneDataSourcesSettings;
        static constexpr int lastStandaloneBinary = quelbrane_engine::engine_settings::lastStandaloneBinary;
    };

    /** The stored pack version once the default packs are installed (or declined). */
    static constexpr int installedPackVersion = 2;
    static constexpr int tooltipDelayMs = 700;
    /** How long the splash stays once the main window is on screen. */
    static constexpr int splashHideDelayMs = 2000;

    /** What the editor works with besides the program object. `forProgram` fills it from
        the running program; tests set what they need. */
    struct Services
    {
        settings::SettingsManager* settings = nullptr;
        /** Writes the settings to disk at once; empty: the settings file's save. */
        std::function<void()> saveSettings;
        control::ControlCenter* controlCenter = nullptr;
        program::FeatureSwitches switches;
        /** The standalone program (not the plug-in): a JUCE application runs. */
        bool standalone = false;
        /** The program's user folder; the default packs lie below it. */
        juce::File userFolder;
        /** major.minor.patch */
        juce::String versionText;
        /** The process arguments after the program path. */
        juce::StringArray arguments;
        juce::File executable;
        juce::String pluginFileName;
        /** The standalone program's audio host, which the session's processor is connected
            to; null: none (the plug-in, tests). */
        quelbrane_engine::VantorAudioIO* audioIO = nullptr;
        juce::URL faqAddress, tutorialsAddress;
        /** Whether another instance of the program runs; empty: the session's answer (the
            sample library is held by another process). */
        std::function<bool()> isAnotherInstanceRunning;
        /** Null: no import starts (the pack library is not there). */
        std::unique_ptr<PackImports> imports;
        /** Null: the standard dialogs. */
        std::unique_ptr<EditorDialogs> dialogs;
        /** Null: there is no preferences window. */
        std::unique_ptr<PreferencesWindows> preferences;

        static Services forProgram (QuelbraneProgramer& program);
    };

    /** `window` is null in the plug-in; `commands` is only kept. */
    ProgramEditor (QuelbraneProgramer& program, kelt::Window* window, juce::ApplicationCommandManager* commands);
    ProgramEditor (QuelbraneProgramer& program, kelt::Window* window, juce::ApplicationCommandManager* commands,
                   Services services);
    ~ProgramEditor() override;

    /** The skin's root component: what the program puts into the main window. */
    juce::Component* getContentComponent() const noexcept;
    bool isAnotherInstanceRunning() const noexcept { return anotherInstanceRunning; }
    /** Called once the main window exists; true when the command line named any argument. */
    bool attachToWindow();
    /** Called once the main window is on screen: the splash comes over it and goes by
        itself `splashHideDelayMs` later, unless a press or the "About" command came first. */
    void mainWindowShown();
    /** The splash's component; null when the program has no about window. */
    juce::Component* getSplash() const noexcept { return splash.get(); }
    /** Sets the skin up on a window, or with none (the plug-in's editor). */
    void setUpSkin (kelt::Window* window);
    void handleAnotherInstance (const juce::String& commandLine);
    /** False while a quit question is on screen and after a quit was accepted. A request
        from the system to end (`terminating`) asks nothing and is accepted even then: the
        question on screen has been closed by the application. */
    bool confirmQuit (bool force, bool terminating = false);
    /** Brings the preferences window to the state asked for, by the toggle's steps: a
        window that already is so is only brought to front when shown. */
    void togglePreferences (bool show);
    bool isPreferencesVisible() const;
    /** Whether the tooltip window exists ("Show Tooltips" on). */
    bool isShowingTooltips() const noexcept { return tooltipWindow != nullptr; }
    void prepareToClose();
    quelbrane_engine::SessionAudioProcessor* getSessionProcessor() const;

    /** The default packs: the start-up rule (stored 0: install, 1: ask, 2 or more:
        nothing), or the question whatever is stored (the menu command). */
    void checkDefaultPacks (bool alwaysAsk);
    /** The folder the default packs are installed from. */
    juce::File getDefaultPacksFolder() const;
    /** Whether a command-line argument is a file offered for import: an existing file
        ending exactly (case-sensitive) in ".qbxl", ".qbxv" or ".zip". */
    static bool isImportableFile (const juce::File& file);
    /** The short name, description and category of a command; false for ids without a
        name (0x20008, and "Watch tutorials" outside the video edition). */
    static bool fillCommandInfo (int commandId, bool videoEdition, juce::ApplicationCommandInfo& info);
    /** Where "Locate VST plugin" looks: the user's LV2 plug-in folder. */
    static juce::File getPluginFolder();

    bool perform (const juce::ApplicationCommandTarget::InvocationInfo& invocation) override;
    void handleMessage (const juce::Message& message) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void settingChanged (settings::SettingsManager* manager, int key) override;

private:
    class EditorMessage;
    class SplashTimer;

    void showSplash();
    void hideSplash();
    void parkSplash();
    void registerCommands();
    void performOnMessageThread (int commandId);
    void togglePreferencesWindow();
    void forgetPreferencesWindow();
    void showPreferencesPage (const juce::String& pageName);
    void showAbout();
    void locatePlugin();
    void showImportDialog();
    void offerForImport (const juce::Array<juce::File>& files, bool loadWhenDone);
    void askForDefaultPacks();
    void installDefaultPacks();
    void storeSetting (int key, const settings::PropertyValue& value, bool saveNow);
    settings::PropertyValue readSetting (int key) const;
    void updateTooltips();

    QuelbraneProgramer& program;
    juce::ApplicationCommandManager* commandManager = nullptr;
    Services services;
    std::unique_ptr<EditorDialogs> standardDialogs;
    EditorDialogs& dialogs;
    /** The pack library's questions; outlives the session, whose collection asks them. */
    std::unique_ptr<quelbrane_engine::CollectionDialogs> collectionDialogs;
    std::unique_ptr<quelbrane_engine::SessionPartsFactory> sessionParts;
    class SessionAlerts;
    /** What the session shows the performer (its alerts, the preferences) goes through the
        editor's dialogs; made before the session, which keeps a pointer to it. */
    std::unique_ptr<SessionAlerts> sessionAlerts;
    class MissingFiles;
    /** Where the session's missing media files are shown; made before the session too. */
    std::unique_ptr<MissingFiles> missingFiles;
    /** The process-wide session while this editor lives (Session::getInstance finds it). */
    std::unique_ptr<quelbrane_engine::Session> session;

    bool quitInProgress = false;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    bool anotherInstanceRunning = false;
    bool listeningToSettings = false;
    bool collectionCreated = false;
    sorvane::LayoutManager* layoutManager = nullptr;
    juce::Component* rootComponent = nullptr;
    std::unique_ptr<juce::TopLevelWindow> preferencesWindow;
    juce::ChangeBroadcaster* preferencesBroadcaster = nullptr;
    std::unique_ptr<juce::Component> splash;
    std::unique_ptr<SplashTimer> splashTimer;
    juce::File defaultPacksFolder;

    JUCE_DECLARE_NON_COPYABLE (ProgramEditor)
};
} // namespace quelbrane_program
