/*
 * Provides the program on which the tests run and the hook lists they compare it with. An
 * overridden hook passes its name to record(), which adds it to the list and then calls the test's
 * onHook, and after that returns a value chosen by the test, a fixed neutral one or the base
 * class's answer. The free functions return the expected names for a start-up and a shutdown with
 * a main window, and concat() joins such lists. A change in the order or number of recorded hooks
 * in Program therefore has to be followed in these lists.
 */
#pragma once

#include "framework/program/CommandLineParser.h"
#include "framework/program/Program.h"
#include "framework/settings/SettingsFile.h"

#include <functional>
#include <string>
#include <vector>

namespace program_testing
{
/** A program that records every hook of the start-up, shutdown and command-line
    sequences in the order they are called, keeps its settings in a folder of
    the test's own, and lets a test act inside any hook. */
class RecordingProgram : public program::Program
{
public:
    // The identity is fixed so that tests can compare whole texts; only the name and version can
    // be chosen, for the title tests.
    RecordingProgram (const juce::File& folder, const juce::String& name = "Quelbrane",
                      const program::Version& version = program::Version (2, 0, 3, "Release"))
        : Program (name, "Quelbrane Test Company", "quelbrane.test", "UA-0", version, juce::URL ("https://example.org/"),
                   juce::URL ("https://example.org/midi")),
          folder (folder)
    {
    }

    std::vector<std::string> calls;
    juce::File folder;
    // Returned by initialiseServices(); with the default 0 a start-up goes on to the settings
    // hooks.
    int servicesResult = 0;
    bool singleInstance = false;
    // When false, createMainComponent() returns null and the window opens without content.
    bool withContent = true;
    bool confirmQuitAnswer = true;
    bool requiresArgument = false; // a grammar that a command line without arguments does not fit
    int runMode = 0;
    juce::String updateApplicationId;
    // Runs in the middle of the program's own sequence, so whatever it captures by reference must
    // live until the last hook has been called.
    std::function<void (const std::string&)> onHook;

    void record (const std::string& hook)
    {
        // The name is added before the callback runs, so the callback already finds it at the end
        // of the list. An empty std::function would throw when called, hence the check.
        calls.push_back (hook);
        if (onHook)
            onHook (hook);
    }

    // Answered without a record, so the expected lists do not depend on how often the folder is
    // asked for.
    juce::File getDataFolder() override { return folder; }
    juce::String getCompanyName() override { record ("getCompanyName"); return Program::getCompanyName(); }
    juce::String getNameAndVersion() override { record ("getNameAndVersion"); return Program::getNameAndVersion(); }
    juce::String getNoticeYears() override { record ("getNoticeYears"); return Program::getNoticeYears(); }
    juce::String getHelpFooter() override { record ("getHelpFooter"); return Program::getHelpFooter(); }
    // Recording before the base call puts this name ahead of the hooks that the base version calls
    // while it composes the text.
    juce::String getHelpText() override { record ("getHelpText"); return Program::getHelpText(); }
    juce::String getUpdateApplicationId() override { record ("getUpdateApplicationId"); return updateApplicationId; }
    bool isSingleInstance() override { record ("isSingleInstance"); return singleInstance; }
    void declareOptions (program::CommandLineParser& parser) override
    {
        record ("declareOptions");
        // The base declaration is replaced, not extended, when an argument is required. The help
        // and usage flags are therefore declared again below, before the argument "set" that makes
        // an empty command line fail.
        if (! requiresArgument)
            return Program::declareOptions (parser);
        parser.addTerminalFlag ("help", "help", 'h');
        parser.addTerminalFlag ("usage", "usage", 'u');
        parser.addArgument ("set");
    }
    int runWithOptions (trelm::Properties&, trelm::Values&) override
    {
        record ("runWithOptions");
        return runApplication (runMode);
    }
    juce::Component* createSplashComponent() override { record ("createSplashComponent"); return nullptr; }
    bool beforeSettingsFileCreated() override { record ("beforeSettingsFileCreated"); return false; }
    std::unique_ptr<settings::SettingsFile> createSettingsFile() override
    {
        record ("createSettingsFile");
        return Program::createSettingsFile();
    }
    settings::SettingsUpgrader* getSettingsUpgrader() override { record ("getSettingsUpgrader"); return nullptr; }
    int initialiseServices() override { record ("initialiseServices"); return servicesResult; }
    void registerSettingsGroups() override { record ("registerSettingsGroups"); }
    void afterSettingsLoaded() override { record ("afterSettingsLoaded"); }
    juce::MenuBarModel* createMenuBarModel() override { record ("createMenuBarModel"); return nullptr; }
    juce::Component* createTitleBarComponent() override { record ("createTitleBarComponent"); return nullptr; }
    juce::Component* createMainComponent (kelt::KioskModeController&, kelt::Window&) override
    {
        record ("createMainComponent");
        // The caller receives a plain pointer and takes over the component; with a main window,
        // the window deletes it.
        return withContent ? new juce::Component ("content") : nullptr;
    }
    void beforeMainContentSet() override { record ("beforeMainContentSet"); }
    void afterMainContentSet() override { record ("afterMainContentSet"); }
    juce::KeyListener* getKeyListener() override { record ("getKeyListener"); return nullptr; }
    void onFirstLaunch() override { record ("onFirstLaunch"); }
    void afterMainWindowShown() override { record ("afterMainWindowShown"); }
    // The answer is read after the record, so a callback can still change it for this very call.
    bool confirmQuit (uint8_t) override { record ("confirmQuit"); return confirmQuitAnswer; }
    void afterQuitRequested() override { record ("afterQuitRequested"); }
    void shutdownProgram() override { record ("shutdownProgram"); }
};

/** The hooks of a main-window start-up, in their order; `firstLaunch` adds the
    first-launch hook. */
inline std::vector<std::string> mainWindowStartupHooks (bool firstLaunch)
{
    // These 14 names come with either kind of launch. A first launch makes 17 in all and a later
    // one 16. isSingleInstance comes earlier and is left for the caller to add.
    std::vector<std::string> hooks { "createSplashComponent", "beforeSettingsFileCreated", "createSettingsFile",
                                     "getSettingsUpgrader", "initialiseServices", "registerSettingsGroups",
                                     "afterSettingsLoaded", "getNameAndVersion", "createMenuBarModel",
                                     "createTitleBarComponent", "createMainComponent", "beforeMainContentSet",
                                     "afterMainContentSet", "getKeyListener" };
    if (firstLaunch)
        hooks.push_back ("onFirstLaunch");
    hooks.push_back ("afterMainWindowShown");
    hooks.push_back ("getUpdateApplicationId");
    return hooks;
}

/** The hooks of the main-window shutdown after a completed start-up. */
inline std::vector<std::string> mainWindowShutdownHooks()
{
    // The settings upgrader is asked for once more on the way down, before the shutdown hook. A
    // quit request is not part of this list, so confirmQuit does not appear.
    return { "getSettingsUpgrader", "shutdownProgram" };
}

// The first list is taken by value, so the caller's own list stays as it was. Joining {
// "isSingleInstance" } with the 17 names of a first launch gives 18, in that order.
inline std::vector<std::string> concat (std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace program_testing
