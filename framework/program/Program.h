#pragma once

#include "framework/program/FeatureSwitches.h"
#include "framework/program/Version.h"
#include "framework/program/WindowRecord.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

namespace core
{
class WindowEventDrain;
}

namespace control
{
class AliasTranslator;
class ControlCenter;
} // namespace control

namespace kelt
{
class KioskModeController;
class Window;
} // namespace kelt

namespace settings
{
class SettingsFile;
class SettingsUpgrader;
} // namespace settings

namespace trelm
{
class Properties;
class Values;
} // namespace trelm

namespace program
{
class CommandLineParser;
class ProgramRegistry;
class TerminationRequests;
class UpdateNotifier;

/** The process-wide program object: what a product derives from to become an
    application.

    It holds the program's identity and window defaults, answers the command
    line, creates the JUCE application object and runs the start-up and shutdown
    sequences, calling its virtual hooks at fixed points. A product overrides the
    hooks it needs; every hook runs on the message thread.

        class Demo : public program::Program { ... int runWithOptions (...) override { return runApplication (0); } };
        int main (int argc, char* argv[]) { Demo demo; return demo.run (juce::StringArray (argv, argc)); }

    At most one program object exists at a time; the rest of the system reaches it
    through `getInstance`. Message thread only, except `run` before the loop.
*/
class Program
{
public:
    class Application;
    class MainWindowApplication;
    class InvisibleApplication;

    /** Exit status of a run whose services failed to start (the start-up stops
        and the program ends instead of idling without a window). */
    static constexpr int servicesFailedExitCode = 3;
    /** Exit status of a main-window run on a system without a display. */
    static constexpr int noDisplayExitCode = 4;
    /** The quit flag of a request to end from the system (SIGTERM and the like): nobody is
        asked, a question already on screen is closed, and the program ends whatever
        `confirmQuit` answers, so the shutdown always runs. */
    static constexpr uint8_t terminationQuitFlag = 0x80;

    Program (const juce::String& name, const juce::String& companyName, const juce::String& applicationIdentifier,
             const juce::String& analyticsTrackingId, const Version& version, const juce::URL& mainWebAddress,
             const juce::URL& secondWebAddress);
    virtual ~Program();

    static Program* getInstance() noexcept;

    /** Answers help, usage and a bad command line (status 2) on the standard
        output; otherwise returns `runWithOptions`. `arguments` start with the program file. */
    int run (const juce::StringArray& arguments);

    /** Mode 0: a main-window application, 1: an invisible one, any other value
        the application already set with `setApplication`. Runs JUCE's
        application main and returns its exit code. */
    int runApplication (int mode);

    const juce::String& getName() const noexcept { return name; }
    control::ControlCenter* getControlCenter() const noexcept { return controlCenter.get(); }
    settings::SettingsFile* getSettings() const noexcept { return settingsFile.get(); }
    const Version& getVersion() const noexcept { return version; }
    const juce::String& getApplicationIdentifier() const noexcept { return applicationIdentifier; }
    const juce::String& getAnalyticsTrackingId() const noexcept { return analyticsTrackingId; }
    control::AliasTranslator* getAliasTranslator() const noexcept { return aliasTranslator; }
    void setAliasTranslator (control::AliasTranslator* translator) noexcept { aliasTranslator = translator; }
    ProgramRegistry* getRegistry() const noexcept { return registry.get(); }
    WindowRecord& getWindowRecord() noexcept { return *windowRecord; }
    const juce::StringArray& getArguments() const noexcept { return arguments; }
    Application* getApplication() const noexcept { return application; }
    /** The application `runApplication` uses for a mode other than 0 and 1; not owned. */
    void setApplication (Application* newApplication) noexcept { application = newApplication; }

    /** The running executable: its folder is where the program's own files lie,
        whatever name or relative path the process was started with. */
    juce::File getProgramFile() const;
    juce::File getProgramFolder() const;
    /** The main or the second web address, through `juce::translate`. */
    juce::URL getWebAddress (bool second) const;
    juce::String getNameWithBuild() const;
    juce::String getNoticeLine();
    juce::String getUsageText();
    void saveSettings();
    void updateWindowTitle();

    /** The feature switches this program reads; the process-wide record unless
        a test gave another. */
    const FeatureSwitches& getFeatureSwitches() const noexcept { return switches; }
    void setFeatureSwitches (const FeatureSwitches& newSwitches) { switches = newSwitches; }

    //==============================================================================
    virtual juce::String getNameAndVersion();
    virtual juce::String getUpdateApplicationId();
    virtual juce::String getCompanyName();
    virtual juce::File getDataFolder();
    virtual juce::File getSettingsFile();
    virtual juce::String getTitleDetail();
    virtual juce::String getWindowTitle();
    virtual juce::String getHelpFooter();
    virtual juce::String getHelpText();
    virtual juce::String getDocumentTitle();
    virtual bool isSingleInstance();
    virtual void anotherInstanceStarted (const juce::String& commandLine);
    virtual bool hasOwnContentSetup();
    virtual juce::File getUserFolder();
    virtual void declareOptions (CommandLineParser& parser);
    virtual int runWithOptions (trelm::Properties& options, trelm::Values& arguments) = 0;
    /** The window's content, owned by the window; none leaves it empty. */
    virtual juce::Component* createMainComponent (kelt::KioskModeController& kiosk, kelt::Window& window);
    virtual std::unique_ptr<settings::SettingsFile> createSettingsFile();
    virtual bool beforeSettingsFileCreated();
    virtual bool displayScaleChanged();
    virtual juce::MenuBarModel* createMenuBarModel();
    virtual juce::Component* createTitleBarComponent();
    /** Not owned by the framework; the start-up only hides it when it still exists. */
    virtual juce::Component* createSplashComponent();
    virtual void afterMainContentSet();
    virtual juce::String getNoticeYears();
    virtual void onFirstLaunch();
    virtual void afterMainWindowShown();
    virtual void registerSettingsGroups();
    virtual void afterSettingsLoaded();
    virtual void beforeMainContentSet();
    virtual bool savesOnWindowSettingChange (int key);
    /** Owned by the program; none by default. */
    virtual settings::SettingsUpgrader* getSettingsUpgrader();
    virtual bool confirmQuit (uint8_t flag);
    virtual void afterQuitRequested();
    virtual juce::KeyListener* getKeyListener();
    virtual void userIdentified (const juce::String& userName, const juce::String& emailAddress);
    virtual void requestPreferences (bool flag);
    /** Nonzero stops the main-window start-up and ends the program. */
    virtual int initialiseServices();
    virtual void shutdownProgram();

    /** The end of a main-window run: with `save`, the upgrader's last word and the settings
        save; then the shutdown hook, and the registry, settings file and control centre go. */
    void shutdownApplication (bool save);

protected:
    /** The endpoint host of the update check (host, optionally ":port"), a
        deployment choice of the product; empty, the default, means no check. */
    virtual juce::String getUpdateEndpointHost();

    //==============================================================================
    // The start-up steps the main-window application and a start without a window
    // (the plug-in) share, in the order they run.

    /** The two blinkers, once per process, and the value types' editors. */
    static void createBlinkersAndValueEditors();
    /** The controller factory on the data folder, the settings file with its upgrade and
        the services hook; when that succeeds, the registry, the control centre (with
        `commandTarget`'s commands when there is one), the program's settings keys and
        groups, the first settings load and, with `countLaunch`, the raised launch count.
        Returns the services hook's result: nonzero stopped the steps after it.
        `settingsExisted` tells whether the settings file was there before. */
    int startSettingsAndServices (juce::ApplicationCommandTarget* commandTarget, bool countLaunch, bool& settingsExisted);
    /** The second settings load, with the window's keys, and every group told. */
    void loadRemainingSettings();
    /** The first-launch hook for a new settings file, the shown hook and the closing save. */
    void completeStartup (bool settingsExisted);

private:
    friend class MainWindowApplication;
    friend class InvisibleApplication;

    std::unique_ptr<WindowRecord> windowRecord;
    Application* application = nullptr;
    juce::String name, companyName, applicationIdentifier, analyticsTrackingId;
    juce::URL mainWebAddress, secondWebAddress;
    Version version;
    juce::StringArray arguments;
    std::unique_ptr<control::ControlCenter> controlCenter;
    control::AliasTranslator* aliasTranslator = nullptr;
    std::unique_ptr<ProgramRegistry> registry;
    std::unique_ptr<settings::SettingsFile> settingsFile;
    FeatureSwitches switches;

    JUCE_DECLARE_NON_COPYABLE (Program)
};

/** The JUCE application of a program. A quit asked for by the system, the close
    button or the quit command goes through `Program::confirmQuit` and then ends
    the message loop from a fresh message. Message thread only. */
class Program::Application : public juce::JUCEApplication, private juce::AsyncUpdater
{
public:
    explicit Application (Program& program);
    ~Application() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override { systemRequestedQuit (0); }
    /** A quit request carrying a flag for `Program::confirmQuit`. */
    virtual void systemRequestedQuit (uint8_t flag);
    virtual void setMainWindowTitle (const juce::String& title);

    Program& getProgram() const noexcept { return program; }
    uint8_t getQuitFlag() const noexcept { return quitFlag; }

protected:
    /** The main window, or null; the base application has none. */
    virtual juce::DocumentWindow* getMainDocumentWindow() { return nullptr; }

    Program& program;

private:
    void handleAsyncUpdate() override;

    uint8_t quitFlag = 0;
};

/** The standalone application: settings, control centre, main window and update check. */
class Program::MainWindowApplication : public Program::Application
{
public:
    class Window;

    explicit MainWindowApplication (Program& program);
    ~MainWindowApplication() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void setMainWindowTitle (const juce::String& title) override;

    Window* getMainWindow() const noexcept { return window.get(); }
    UpdateNotifier* getUpdateNotifier() const noexcept { return updateNotifier.get(); }

protected:
    juce::DocumentWindow* getMainDocumentWindow() override;

private:
    void stopAfterFailedServices (int result);
    void stopWithoutDisplay();
    void startUpdateCheck();

    std::unique_ptr<Window> window;
    std::unique_ptr<UpdateNotifier> updateNotifier;
    std::unique_ptr<TerminationRequests> terminationRequests;
    std::unique_ptr<core::WindowEventDrain> windowEvents;
    bool startupCompleted = false;
};

/** An application without a window: only the settings file and the services. */
class Program::InvisibleApplication : public Program::Application
{
public:
    using Application::Application;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
};
} // namespace program
