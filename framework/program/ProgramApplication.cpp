#include "control/centre/ControlCenter.h"
#include "control/controllers/ControllerFactory.h"
#include "foundation/platform/WindowEventDrain.h"
#include "framework/program/MainWindow.h"
#include "framework/program/MainWindowMarker.h"
#include "framework/program/Program.h"
#include "framework/program/ProgramRegistry.h"
#include "framework/program/ProgramSettingsProvider.h"
#include "framework/program/TerminationRequests.h"
#include "framework/program/UpdateCheck.h"
#include "framework/settings/SettingsFile.h"
#include "ui_kit/editors/ValueTypeFacets.h"
#include "ui_kit/refresh/Blinker.h"
#include "ui_kit/windows/KioskModeController.h"

#include <csignal>
#include <iostream>

namespace program
{
Program::Application::Application (Program& p) : program (p) {}

Program::Application::~Application()
{
    cancelPendingUpdate();
}

const juce::String Program::Application::getApplicationName()
{
    return program.getName();
}

const juce::String Program::Application::getApplicationVersion()
{
    return program.getVersion().toString (false, false);
}

bool Program::Application::moreThanOneInstanceAllowed()
{
    return ! program.isSingleInstance();
}

void Program::Application::anotherInstanceStarted (const juce::String& commandLine)
{
    if (auto* window = getMainDocumentWindow())
    {
        if (window->isMinimised())
            window->setMinimised (false);
        window->setVisible (true);
        window->toFront (true);
    }
    program.anotherInstanceStarted (commandLine);
}

void Program::Application::systemRequestedQuit (uint8_t flag)
{
    const bool terminating = flag == terminationQuitFlag;
    // A question on screen would keep its modal loop, and the process, running.
    if (terminating)
        if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
            modal->cancelAllModalComponents();
    if (! program.confirmQuit (flag) && ! terminating)
        return;
    quitFlag = flag;
    triggerAsyncUpdate();
}

void Program::Application::setMainWindowTitle (const juce::String&) {}

void Program::Application::handleAsyncUpdate()
{
    quit();
    program.afterQuitRequested();
}

//==============================================================================
Program::MainWindowApplication::MainWindowApplication (Program& p) : Application (p) {}

Program::MainWindowApplication::~MainWindowApplication() = default;

void Program::MainWindowApplication::initialise (const juce::String&)
{
    // First: a request to end that comes while the program starts is then
    // answered by the message loop with the whole shutdown, instead of the
    // signal's default ending the process without saving.
    terminationRequests = std::make_unique<TerminationRequests> ([this] { systemRequestedQuit (terminationQuitFlag); });
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    // A peer that went away (a JACK server that ended, a closed connection) makes a write
    // fail with an error its caller handles, instead of a signal that ends the performance.
    ::signal (SIGPIPE, SIG_IGN);
#endif
    // Clicks, keys and close requests that X left in its library's queue would
    // otherwise wait there for the next X traffic.
    windowEvents = std::make_unique<core::WindowEventDrain>();

    createBlinkersAndValueEditors();

    // The framework does not own the splash; it only hides it when it still exists.
    const juce::Component::SafePointer<juce::Component> splash (program.createSplashComponent());

    bool existed = false;
    if (const int result = program.startSettingsAndServices (this, true, existed); result != 0)
    {
        stopAfterFailedServices (result);
        return;
    }

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        stopWithoutDisplay();
        return;
    }

    auto& record = program.getWindowRecord();
    if (record.resizable)
    {
        int width = 0, height = 0;
        kelt::getLargestDisplaySize (width, height);
        if (width > 0 && height > 0)
        {
            record.maximumWidth = width;
            record.maximumHeight = height;
        }
    }

    window = std::make_unique<Window> (program);
    // The main-component hook has registered the engine's controllables: the
    // registration thread makes its last pass and ends.
    program.controlCenter->finishRegistration();

    program.loadRemainingSettings();

    if (splash != nullptr)
        splash->setVisible (false);
    window->setVisible (true);

    program.completeStartup (existed);

    startUpdateCheck();
    startupCompleted = true;
}

void Program::createBlinkersAndValueEditors()
{
    kelt::SlowBlinker::getInstance();
    kelt::FastBlinker::getInstance();
    // Before any page or property editor asks a value type for its editor.
    kelt::registerValueEditors();
}

int Program::startSettingsAndServices (juce::ApplicationCommandTarget* commandTarget, bool countLaunch, bool& existed)
{
    control::ControllerFactory::getInstance().setRootFolder (getDataFolder());

    beforeSettingsFileCreated();
    settingsFile = createSettingsFile();
    auto& settings = *settingsFile;

    bool upgraded = false;
    if (auto* upgrader = getSettingsUpgrader())
        upgraded = upgrader->upgrade (settings.getPropertiesFile());

    existed = settings.fileExists();
    if (existed && upgraded)
        settings.save();

    if (const int result = initialiseServices(); result != 0)
        return result;

    registry = std::make_unique<ProgramRegistry>();
    controlCenter = std::make_unique<control::ControlCenter>();
    if (commandTarget != nullptr)
        controlCenter->registerCommandTarget (commandTarget);

    {
        // Only the keys stay registered; the provider itself is not needed afterwards.
        ProgramSettingsProvider provider (getWindowRecord(), getVersion());
        settings.addProvider (provider);
    }

    registerSettingsGroups();
    settings.load (false, false);
    afterSettingsLoaded();

    if (countLaunch)
    {
        const int launches = settings.getValue (ProgramSettingsProvider::launchCount).getInt();
        settings.setValue (ProgramSettingsProvider::launchCount, launches + 1, false);
    }
    return 0;
}

void Program::loadRemainingSettings()
{
    settingsFile->load (true, true);
    settingsFile->notifyAll();
}

void Program::completeStartup (bool existed)
{
    if (! existed)
        onFirstLaunch();
    afterMainWindowShown();

    if (existed || getFeatureSwitches().VerdigoRequirements)
        saveSettings();
}

void Program::MainWindowApplication::startUpdateCheck()
{
    const auto identifier = program.getUpdateApplicationId();
    if (identifier.isEmpty())
        return;

    updateNotifier = std::make_unique<UpdateNotifier> (program.getSettings(), program.getUpdateEndpointHost(),
                                                       createAlertWindowPresenter (&MainWindowMarker::isMovingOrSizing));
    updateNotifier->start (identifier, program.getVersion().toString (true, true));
}

void Program::MainWindowApplication::stopAfterFailedServices (int result)
{
    // Without its services the program cannot work, and an idle message loop
    // without a window would leave the user nothing to close.
    std::cerr << program.getName() << ": the program's services could not be started (error " << result
              << "); the program ends." << std::endl;
    setApplicationReturnValue (servicesFailedExitCode);
    quit();
}

void Program::MainWindowApplication::stopWithoutDisplay()
{
    std::cerr << program.getName() << ": no display to show the main window on; the program ends." << std::endl;
    setApplicationReturnValue (noDisplayExitCode);
    quit();
}

void Program::MainWindowApplication::shutdown()
{
    // A second instance handed its command line over and never initialised.
    if (isInitialising())
        return;

    terminationRequests.reset();
    windowEvents.reset();

    // Delivering a state reaches into the root and the main editor, which go with the window.
    if (program.controlCenter != nullptr)
        program.controlCenter->stopStateDelivery();

    if (window != nullptr)
    {
        window->deleteContent();
        window.reset();
    }

    if (updateNotifier != nullptr)
    {
        if (updateNotifier->isThreadRunning())
            updateNotifier->stop (1000);
        updateNotifier.reset();
    }

    // After failed services nothing was loaded: saving would write a file made
    // only of defaults, and the next launch would not count as the first.
    program.shutdownApplication (startupCompleted);
}

void Program::MainWindowApplication::setMainWindowTitle (const juce::String& title)
{
    if (window != nullptr)
        window->setName (title);
}

juce::DocumentWindow* Program::MainWindowApplication::getMainDocumentWindow()
{
    return window.get();
}

//==============================================================================
void Program::InvisibleApplication::initialise (const juce::String&)
{
    program.settingsFile = std::make_unique<settings::SettingsFile> (program.getSettingsFile(), settings::CmdLineOptions());
    program.initialiseServices();
}

void Program::InvisibleApplication::shutdown()
{
    if (isInitialising())
        return;
    program.shutdownProgram();
    program.settingsFile.reset();
}
} // namespace program
