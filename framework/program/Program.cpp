/*
 * Carries the program from command line to shutdown: run parses the arguments, answers help, usage
 * and errors itself, and otherwise passes the typed values to runWithOptions, while runApplication
 * creates the JUCE application and stays in its main loop until it ends. Names, folders, window
 * title and help text are put together from small hooks, many of them empty by default, so a
 * derived program changes one piece and the texts built from it follow. shutdownApplication saves
 * the settings if asked and then releases the services in a fixed order.
 */
#include "framework/program/Program.h"

#include "control/centre/ControlCenter.h"
#include "foundation/core/StringArrays.h"
#include "foundation/trelm/Properties.h"
#include "foundation/trelm/Values.h"
#include "framework/program/CommandLineParser.h"
#include "framework/program/MainWindow.h"
#include "framework/program/ProgramRegistry.h"
#include "framework/program/UpdateCheck.h"
#include "framework/settings/SettingsFile.h"

#include <iostream>

namespace program
{
namespace
{
Program* instance = nullptr;

// JUCE's application main takes its application from a factory function; the
// program hands over the object it made just before calling it.
Program::Application* pendingApplication = nullptr;

juce::JUCEApplicationBase* createPendingApplication()
{
    // Gives the object away once and clears the pointer, so a second call returns null instead of
    // an application that already has an owner.
    return std::exchange (pendingApplication, nullptr);
}
} // namespace

Program::Program (const juce::String& programName, const juce::String& company, const juce::String& identifier,
                  const juce::String& trackingId, const Version& programVersion, const juce::URL& mainAddress,
                  const juce::URL& secondAddress)
    : windowRecord (std::make_unique<WindowRecord>()),
      name (programName),
      companyName (company),
      applicationIdentifier (identifier),
      analyticsTrackingId (trackingId),
      mainWebAddress (mainAddress),
      secondWebAddress (secondAddress),
      version (programVersion),
      switches (FeatureSwitches::getInstance())
{
    jassert (instance == nullptr);
    instance = this;
}

Program::~Program()
{
    if (instance == this)
        instance = nullptr;
}

Program* Program::getInstance() noexcept
{
    return instance;
}

int Program::run (const juce::StringArray& args)
{
    arguments = args;

    trelm::Properties options;
    trelm::Values values;
    CommandLineParser parser;
    declareOptions (parser);

    const auto outcome = answerCommandLine (
        parser, arguments, [this] { return getUsageText(); }, [this] { return getHelpText(); }, options, values);
    if (outcome.finished)
    {
        std::cout << outcome.output << std::flush;
        return outcome.exitCode;
    }
    return runWithOptions (options, values);
}

int Program::runApplication (int mode)
{
    if (mode == 0)
        application = new MainWindowApplication (*this);
    else if (mode == 1)
        application = new InvisibleApplication (*this);
    // Modes other than 0 and 1 create nothing, which this catches in debug builds; callers must
    // pass one of the two.
    jassert (application != nullptr);

    // JUCE's main deletes the application when it ends.
    pendingApplication = application;
    juce::JUCEApplicationBase::createInstance = &createPendingApplication;

    // Relative file names resolved from here on count from the program folder, no longer from the
    // folder the program was started in.
    getProgramFolder().setAsCurrentWorkingDirectory();

    // JUCE hands these to a running instance when this one is a second one.
    juce::Array<const char*> argv;
    // These pointers refer to text inside the arguments member, which therefore must not change
    // until main returns.
    for (const auto& argument : arguments)
        argv.add (argument.toRawUTF8());
    // JUCE takes element 0 as the program file, so an empty list is given one entry to keep the
    // count at least 1.
    if (argv.isEmpty())
        argv.add ("");

    core::beforeMainLoop();
    const int result = juce::JUCEApplicationBase::main (argv.size(), argv.getRawDataPointer());
    core::afterMainLoop();

    // JUCE has deleted the object by now; clearing the pointer keeps updateWindowTitle from using
    // it.
    application = nullptr;
    return result;
}

juce::File Program::getProgramFile() const
{
    // The executable itself: argv[0] may be a bare name found on the PATH, or a
    // path relative to a working folder that has changed since.
    const auto executable = juce::File::getSpecialLocation (juce::File::hostApplicationPath);
    if (executable.existsAsFile())
        return executable;
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

juce::File Program::getProgramFolder() const
{
    return getProgramFile().getParentDirectory();
}

juce::URL Program::getWebAddress (bool second) const
{
    const auto& address = second ? secondWebAddress : mainWebAddress;
    // The address goes through the translations, so a language file can point to another page;
    // without an entry the text comes back unchanged. The true keeps the query parameters.
    return juce::URL (juce::translate (address.toString (true)));
}

juce::String Program::getNameWithBuild() const
{
    const auto build = version.getBuildText (false);
    return build.isEmpty() ? name : name + " " + build;
}

juce::String Program::getNoticeLine()
{
    juce::String line ("Copyright (c) ");
    line << getNoticeYears();
    line << " " << getCompanyName();
    return line;
}

juce::String Program::getUsageText()
{
    // Declares the grammar afresh through the same hook that run uses, so the usage text matches
    // what is parsed and needs no earlier run.
    CommandLineParser parser;
    declareOptions (parser);
    juce::String usage;
    parser.appendUsage (usage);
    return getProgramFile().getFileName() + " " + usage;
}

void Program::saveSettings()
{
    if (settingsFile != nullptr)
        settingsFile->save();
}

void Program::updateWindowTitle()
{
    if (application != nullptr)
        application->setMainWindowTitle (getWindowTitle());
}

//==============================================================================
juce::String Program::getNameAndVersion()
{
    return getNameWithBuild() + " " + version.toString (false, false);
}

juce::String Program::getUpdateApplicationId() { return {}; }
juce::String Program::getCompanyName() { return companyName; }

juce::File Program::getDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (getCompanyName());
}

juce::File Program::getSettingsFile()
{
    return getDataFolder().getChildFile (name + ".settings");
}

juce::String Program::getTitleDetail() { return {}; }

juce::String Program::getWindowTitle()
{
    // With name and version "Deck 1.2", detail "trial" and document "Set A" the title is "Set A -
    // Deck 1.2 (trial)". Empty parts leave out their separators, and VerdigoRequirements drops the
    // document.
    auto title = getNameAndVersion();
    const auto detail = getTitleDetail();
    if (detail.isNotEmpty())
        title = title + " (" + detail + ")";
    const auto document = getDocumentTitle();
    if (! switches.VerdigoRequirements && document.isNotEmpty())
        title = document + " - " + title;
    return title;
}

juce::String Program::getHelpFooter() { return {}; }

juce::String Program::getHelpText()
{
    // One hook after the other, in the order of the text.
    juce::String text = getCompanyName();
    text << " " << getNameAndVersion();
    text << " " << getNoticeLine() << "\n\n";
    text << getUsageText() << "\n";
    const auto footer = getHelpFooter();
    if (footer.isNotEmpty())
        text << "\n" << footer << "\n";
    return text;
}

juce::String Program::getDocumentTitle() { return {}; }
bool Program::isSingleInstance() { return false; }
void Program::anotherInstanceStarted (const juce::String&) {}
bool Program::hasOwnContentSetup() { return false; }
juce::File Program::getUserFolder() { return {}; }

void Program::declareOptions (CommandLineParser& parser)
{
    // answerCommandLine answers to the value names "help" and "usage", so an override that
    // replaces this grammar loses those answers unless it declares them too. The 0, 0 accepts any
    // number of arguments, even none.
    parser.addTerminalFlag ("help", "help", 'h');
    parser.addTerminalFlag ("usage", "usage", 'u');
    parser.addArgumentList ("arguments", 0, 0);
}

juce::Component* Program::createMainComponent (kelt::KioskModeController&, kelt::Window&) { return nullptr; }

std::unique_ptr<settings::SettingsFile> Program::createSettingsFile()
{
    return std::make_unique<settings::SettingsFile> (getSettingsFile(), settings::CmdLineOptions());
}

bool Program::beforeSettingsFileCreated() { return false; }
bool Program::displayScaleChanged() { return false; }
// The window takes ownership of the returned model, so an override must give a new object on each
// call.
juce::MenuBarModel* Program::createMenuBarModel() { return nullptr; }
juce::Component* Program::createTitleBarComponent() { return nullptr; }
juce::Component* Program::createSplashComponent() { return nullptr; }
void Program::afterMainContentSet() {}
juce::String Program::getNoticeYears() { return "2009-2026"; }
void Program::onFirstLaunch() {}
void Program::afterMainWindowShown() {}
void Program::registerSettingsGroups() {}
void Program::afterSettingsLoaded() {}
void Program::beforeMainContentSet() {}
bool Program::savesOnWindowSettingChange (int) { return false; }
settings::SettingsUpgrader* Program::getSettingsUpgrader() { return nullptr; }
bool Program::confirmQuit (uint8_t) { return true; }
void Program::afterQuitRequested() {}
juce::KeyListener* Program::getKeyListener() { return nullptr; }
void Program::userIdentified (const juce::String&, const juce::String&) {}
void Program::requestPreferences (bool) {}
int Program::initialiseServices() { return 0; }
void Program::shutdownProgram() {}
juce::String Program::getUpdateEndpointHost() { return {}; }

void Program::shutdownApplication (bool save)
{
    if (save && settingsFile != nullptr)
    {
        // Called before the save so that what it changes in the properties still reaches the file.
        if (auto* upgrader = getSettingsUpgrader())
            upgrader->beforeFinalSave (settingsFile->getPropertiesFile());
        settingsFile->save();
    }

    // Runs while registry, settings and control centre have not yet been released, so an override
    // can still use them; after the resets below saveSettings does nothing.
    shutdownProgram();

    registry.reset();
    settingsFile.reset();
    controlCenter.reset();
}
} // namespace program
