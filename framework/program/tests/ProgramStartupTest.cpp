/*
 * Runs whole start-ups and shutdowns inside the test process and checks what exists along the way.
 * The usual test makes a temporary folder, a RecordingProgram on it and an InProcessApplication,
 * calls start(), and compares the recorded hook names or the program's objects with what it
 * expects. State in the middle of a sequence is seen through onHook, which runs inside the
 * program's own call and leaves its findings in local flags. Locals are destroyed in reverse
 * order, so the application goes before the program, and the program before its folder.
 */
#include "control/centre/ControlCenter.h"
#include "control/aliases/AliasTranslator.h"
#include "control/controlled/Controlled.h"
#include "control/controllers/ControllerFactory.h"
#include "mapping/circuits/KeyboardControllerMapping.h"
#include "framework/program/ProgramRegistry.h"
#include "framework/program/ProgramSettingsProvider.h"
#include "framework/program/UpdateCheck.h"
#include "framework/program/tests/ProgramFixtures.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <unistd.h>

using namespace program_testing;
using Keys = program::ProgramSettingsProvider::Keys;

namespace
{
juce::File settingsFileOf (RecordingProgram& program)
{
    return program.getSettingsFile();
}

// isSingleInstance is asked before the main-window hooks and is not part of their shared list, so
// it is put in front here.
std::vector<std::string> recordedStartup (bool firstLaunch)
{
    return concat ({ "isSingleInstance" }, mainWindowStartupHooks (firstLaunch));
}
} // namespace

TEST (ProgramStartup, FirstLaunchCallsTheHooksInOrderAndShutsDownInOrder)
{
    TempFolder temp;
    RecordingProgram program (temp.folder);
    InProcessApplication application (program);

    ASSERT_TRUE (application.start());
    EXPECT_EQ (program.calls, recordedStartup (true));

    // Without "VerdigoRequirements" a first launch writes its settings only at the next save.
    EXPECT_FALSE (settingsFileOf (program).existsAsFile());
    // The launch is already counted in memory although no file exists yet.
    EXPECT_EQ (program.getSettings()->getValue (Keys::launchCount).getInt(), 1);

    // Cleared so that the comparison after stop() sees the shutdown hooks alone.
    program.calls.clear();
    // Starts false, so a shutdown hook that is never called fails the test too.
    bool windowGoneAndCentreAliveAtShutdownHook = false;
    // By shutdownProgram the window must be gone, but the hook can still use the control centre,
    // the settings and the registry. They are taken down after it, as the null checks below stop()
    // show.
    program.onHook = [&] (const std::string& hook) {
        if (hook == "shutdownProgram")
            windowGoneAndCentreAliveAtShutdownHook = application.getWindow() == nullptr
                                                     && program.getControlCenter() != nullptr
                                                     && control::ControlCenter::getInstanceWithoutCreating() != nullptr
                                                     && program.getSettings() != nullptr
                                                     && program.getRegistry() != nullptr;
    };
    EXPECT_EQ (application.stop(), 0);
    EXPECT_EQ (program.calls, mainWindowShutdownHooks());
    EXPECT_TRUE (windowGoneAndCentreAliveAtShutdownHook);

    EXPECT_EQ (program.getControlCenter(), nullptr);
    EXPECT_EQ (control::ControlCenter::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (program.getSettings(), nullptr);
    EXPECT_EQ (program.getRegistry(), nullptr);
    // The shutdown has saved the settings, which is how a second launch on the same folder can
    // find them.
    EXPECT_TRUE (settingsFileOf (program).existsAsFile());
}

// Writing to a pipe without a reader raises SIGPIPE, whose default action ends the process. The
// call returns -1 with EPIPE only where that default no longer applies, so the checks below could
// not even be reached otherwise.
TEST (ProgramStartup, AWriteToAPeerThatWentAwayFailsInsteadOfEndingTheProgram)
{
    TempFolder temp;
    RecordingProgram program (temp.folder);
    InProcessApplication application (program);
    ASSERT_TRUE (application.start());

    int ends[2] {};
    ASSERT_EQ (::pipe (ends), 0);
    ::close (ends[0]);
    const char byte = 0;
    // Cleared first, so that the value checked below comes from this write.
    errno = 0;
    EXPECT_EQ (::write (ends[1], &byte, 1), -1);
    EXPECT_EQ (errno, EPIPE);
    ::close (ends[1]);
    EXPECT_EQ (application.stop(), 0);
}

TEST (ProgramStartup, LaterLaunchSkipsTheFirstLaunchHookAndCountsLaunches)
{
    // The folder outlives both programs and carries the settings from the first to the second.
    TempFolder temp;
    {
        // This program and its application are gone at the end of the block, before the second
        // program becomes the process-wide one.
        RecordingProgram first (temp.folder);
        InProcessApplication application (first);
        ASSERT_TRUE (application.start());
        application.stop();
    }

    RecordingProgram program (temp.folder);
    InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    EXPECT_EQ (program.calls, recordedStartup (false));
    // The first launch stored 1 when it shut down; the second reads that and counts on to 2.
    EXPECT_EQ (program.getSettings()->getValue (Keys::launchCount).getInt(), 2);
    application.stop();
    EXPECT_EQ (program.calls, concat (recordedStartup (false), mainWindowShutdownHooks()));
}

TEST (ProgramStartup, VerdigoRequirementsSaveTheSettingsAtTheEndOfAFirstLaunch)
{
    TempFolder temp;
    RecordingProgram program (temp.folder);
    // The switches are changed in a local copy and handed back before start(), because the save
    // they ask for happens during start-up.
    auto switches = program.getFeatureSwitches();
    switches.VerdigoRequirements = true;
    program.setFeatureSwitches (switches);

    InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    // Checked without calling stop(), so the file cannot come from the save at shutdown.
    EXPECT_TRUE (settingsFileOf (program).existsAsFile());
}

TEST (ProgramStartup, TheControlCentreComesAfterTheSettingsAndServicesAndHoldsTheApplicationCommands)
{
    TempFolder temp;
    RecordingProgram program (temp.folder);
    // Both flags start false, so a hook that is never called counts as a failure.
    bool noCentreBeforeServicesEnd = false;
    bool centreAndRegistryBeforeGroups = false;
    // Two moments are sampled: at initialiseServices the settings exist but the control centre
    // does not, and at registerSettingsGroups the centre and registry exist and the launch count
    // is already in the settings.
    program.onHook = [&] (const std::string& hook) {
        if (hook == "initialiseServices")
            noCentreBeforeServicesEnd = program.getSettings() != nullptr && program.getControlCenter() == nullptr;
        if (hook == "registerSettingsGroups")
            centreAndRegistryBeforeGroups = program.getControlCenter() != nullptr && program.getRegistry() != nullptr
                                            && program.getSettings()->hasKey (Keys::launchCount);
    };

    InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    EXPECT_TRUE (noCentreBeforeServicesEnd);
    EXPECT_TRUE (centreAndRegistryBeforeGroups);
    EXPECT_NE (program.getControlCenter()->getCommandManager().getCommandForID (juce::StandardApplicationCommandIDs::quit),
               nullptr);
}

namespace
{
/** Stands in for the main editor: one control, registered by the main-component hook. */
class EditorControls : public control::Controlled
{
public:
    EditorControls()
    {
        setControlIdentity (control::ControlFamily (9), control::ControlInstance (1), "Editor");
        ping = registerControlWithoutTarget (control::ControlNumber (1), "Ping", "", false);
    }

    // The address given out at registration, by which the test later looks up the description.
    control::ControlAddress ping;
};

struct RegistrationEnd : control::ControlCenter::RegisterControllableListener
{
    // Counts the calls instead of setting a flag, so that a repeated end of registration can be
    // noticed.
    void controllablesRegistered() override { ++calls; }
    int calls = 0;
};
} // namespace

TEST (ProgramStartup, RegistrationEndsOnceTheMainComponentHookHasRegisteredItsControllables)
{
    TempFolder temp;
    RecordingProgram program (temp.folder);
    // Both objects are declared before the application and so are destroyed after it; the control
    // centre receives their addresses inside the hook.
    EditorControls editor;
    RegistrationEnd waiting;
    program.onHook = [&] (const std::string& hook) {
        // Other hooks are passed over, among them those that run before there is a control centre
        // to register with.
        if (hook != "createMainComponent")
            return;
        auto* centre = program.getControlCenter();
        centre->registerControllable (&editor);
        centre->addRegisterControllableListener (&waiting);
    };

    InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    auto* centre = program.getControlCenter();
    // Registration may end after start() has returned, so the test pumps messages until the
    // listener has been called. The comparison is with exactly 1: a second call before the check
    // would leave the condition false.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return waiting.calls == 1; }));
    EXPECT_FALSE (centre->isRegistrationThreadRunning());
    control::ControlDescription description;
    EXPECT_TRUE (centre->findControlDescription (editor.ping, description));
    EXPECT_EQ (description.name, "Ping");
}

namespace
{
/** A program whose main component notes, when it goes, whether the control
    centre still delivers states (which could reach into the component). */
class ProbingProgram : public RecordingProgram
{
public:
    using RecordingProgram::RecordingProgram;

    struct Content : juce::Component
    {
        explicit Content (ProbingProgram& p) : program (p) {}
        // The control centre is used without a null check, so it must still exist while the window
        // deletes its content.
        ~Content() override { program.deliveringWhenContentWent = program.getControlCenter()->isDeliveringStates(); }
        ProbingProgram& program;
    };

    juce::Component* createMainComponent (kelt::KioskModeController& kiosk, kelt::Window& window) override
    {
        // The base version is called for its record of the hook. Its component is given to no
        // window and is deleted at once; when withContent is false this deletes null, which does
        // nothing.
        delete RecordingProgram::createMainComponent (kiosk, window);
        return new Content (*this);
    }

    // Empty until a Content is destroyed, which keeps a destructor that never ran apart from the
    // answer false.
    std::optional<bool> deliveringWhenContentWent;
};
} // namespace

TEST (ProgramStartup, StateDeliveryStopsBeforeTheMainComponentGoes)
{
    TempFolder temp;
    ProbingProgram program (temp.folder);
    InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    // Delivery must be running at this point, or the false found after the shutdown would prove
    // nothing.
    EXPECT_TRUE (program.getControlCenter()->isDeliveringStates());
    application.stop();
    ASSERT_TRUE (program.deliveringWhenContentWent.has_value());
    EXPECT_FALSE (*program.deliveringWhenContentWent);
}

TEST (ProgramStartup, ControllerFoldersLieUnderTheDataFolder)
{
    TempFolder temp;
    RecordingProgram program (temp.folder);
    InProcessApplication application (program);
    ASSERT_TRUE (application.start());

    // Looked up without creating, so the factory must already have been made during start-up.
    auto* factory = control::ControllerFactory::getInstanceWithoutCreating();
    ASSERT_NE (factory, nullptr);
    // The keyboard folder is compared as a path only, while the Midi folder must really exist on
    // disk.
    EXPECT_EQ (factory->getFolder (control::ControllerMapping::keyboard),
               temp.folder.getChildFile ("Controllers").getChildFile ("Keyboard"));
    EXPECT_TRUE (temp.folder.getChildFile ("Controllers").getChildFile ("Midi").isDirectory());
}

TEST (ProgramStartup, TheWindowListensToTheKeyboardMappingOfTheControlCentre)
{
    TempFolder temp;
    RecordingProgram program (temp.folder);
    // An alias here is simply the address's own text, in both directions, so the mapping gets a
    // translator that adds no names.
    struct CanonicalTexts : control::AliasTranslator
    {
        bool textToAddress (const juce::String& text, control::ControlAddress& address) override { return address.fromString (text); }
        juce::String addressToText (const control::ControlAddress& address) override { return address.toString(); }
    } translator;
    struct KeyRecorder : mapping::ChipPinListener
    {
        void pinChanged (mapping::ChipPin* pin) override
        {
            // The cast is unchecked, so this recorder may be added only to a pin that is a
            // KeyboardEventPin.
            keys.push_back (static_cast<control::KeyboardEventPin*> (pin)->getEvent().getKeyPress().getKeyCode());
        }
        std::vector<int> keys;
    } recorder;
    // Keeps the mapping alive beyond the hook, so that the test can still reach its output pin
    // after start-up.
    core::Ref<control::KeyboardControllerMapping> keyboardMapping;
    program.onHook = [&] (const std::string& hook) {
        if (hook != "afterSettingsLoaded")
            return;
        // The keyboard mapping is made on the program's control centre, as start-up does.
        keyboardMapping = new control::KeyboardControllerMapping (*program.getControlCenter(), translator);
        keyboardMapping->getKeyEventPool().getOutputPin()->addListener (&recorder);
        program.getControlCenter()->addControllerMapping (keyboardMapping);
    };

    InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    auto* window = application.getWindow();
    ASSERT_NE (window, nullptr);
    ASSERT_NE (window->getPeer(), nullptr);

    ASSERT_NE (keyboardMapping, nullptr);
    // The key enters at the window's native peer, so it reaches the recorder only if the window
    // passes it on to the mapping.
    window->getPeer()->handleKeyPress (juce::KeyPress ('q'));
    // Letters are filed under upper case.
    EXPECT_EQ (recorder.keys, std::vector<int> { 'Q' });
    // The recorder is a local object, so it is taken off the pin while the mapping is still held.
    keyboardMapping->getKeyEventPool().getOutputPin()->removeListener (&recorder);
}

TEST (ProgramStartup, TheWindowIsShownWithTheProgramTitleAndTheLargestDisplayAsItsLimit)
{
    TempFolder temp;
    RecordingProgram program (temp.folder);
    InProcessApplication application (program);
    ASSERT_TRUE (application.start());

    auto* window = application.getWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getName(), "Quelbrane 2.0.3");

    int width = 0, height = 0;
    // The limits in the window record begin with defaults, such as a maximum height of 2048; after
    // start-up they must equal the size of the largest display.
    kelt::getLargestDisplaySize (width, height);
    EXPECT_EQ (program.getWindowRecord().maximumWidth, width);
    EXPECT_EQ (program.getWindowRecord().maximumHeight, height);

    program.updateWindowTitle();
    EXPECT_EQ (window->getName(), program.getWindowTitle());
}

TEST (ProgramStartup, WithoutContentTheWindowHasNoLimitsAndIgnoresTheSettings)
{
    TempFolder temp;
    RecordingProgram program (temp.folder);
    program.withContent = false;
    InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    // The shared list does not fit here. When createMainComponent returns null,
    // beforeMainContentSet, afterMainContentSet and getKeyListener are not called, and the
    // sequence goes straight on to onFirstLaunch.
    EXPECT_EQ (program.calls, concat ({ "isSingleInstance", "createSplashComponent", "beforeSettingsFileCreated",
                                        "createSettingsFile", "getSettingsUpgrader", "initialiseServices",
                                        "registerSettingsGroups", "afterSettingsLoaded", "getNameAndVersion",
                                        "createMenuBarModel", "createTitleBarComponent", "createMainComponent" },
                                      { "onFirstLaunch", "afterMainWindowShown", "getUpdateApplicationId" }));

    auto* window = application.getWindow();
    ASSERT_NE (window, nullptr);
    // Taken before the setting changes, because storing the position 300, 200 must not move a
    // window without content.
    const auto before = window->getBounds();
    program.getSettings()->setValue (Keys::mainWindowPosition, settings::IntPairPropertyValue (300, 200));
    EXPECT_EQ (window->getBounds(), before);
}

TEST (ProgramStartup, ARefusedQuitLeavesTheApplicationRunningAndCallsNoHook)
{
    TempFolder temp;
    RecordingProgram program (temp.folder);
    program.confirmQuitAnswer = false;
    InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    program.calls.clear();

    application.get().systemRequestedQuit (3);
    // Gives a quit that was posted to the message queue time to take effect before the checks.
    quelbrane_testing::pumpFor (50);
    // afterQuitRequested is missing from the list because a refused quit does not get that far.
    EXPECT_EQ (program.calls, std::vector<std::string> { "confirmQuit" });
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    EXPECT_NE (application.getWindow(), nullptr);
}

TEST (ProgramStartup, AnotherInstanceBringsTheWindowBackAndTellsTheProgram)
{
    TempFolder temp;
    struct Program : RecordingProgram
    {
        using RecordingProgram::RecordingProgram;
        void anotherInstanceStarted (const juce::String& commandLine) override { received = commandLine; }
        juce::String received;
    } program (temp.folder);

    InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    // Hidden first, so that being visible below is the effect of the call.
    application.getWindow()->setVisible (false);

    application.get().anotherInstanceStarted ("--open set.qlb");
    EXPECT_TRUE (application.getWindow()->isVisible());
    EXPECT_EQ (program.received, "--open set.qlb");
}

TEST (ProgramStartup, InvisibleApplicationOpensOnlyTheSettingsAndServices)
{
    TempFolder temp;
    RecordingProgram program (temp.folder);
    // Built by hand instead of through InProcessApplication, so the test itself connects it to the
    // program and calls JUCE's start and shutdown functions.
    auto application = std::make_unique<program::Program::InvisibleApplication> (program);
    program.setApplication (application.get());
    ASSERT_TRUE (static_cast<juce::JUCEApplicationBase&> (*application).initialiseApp());
    EXPECT_NE (program.getSettings(), nullptr);
    EXPECT_EQ (program.getControlCenter(), nullptr);
    static_cast<juce::JUCEApplicationBase&> (*application).shutdownApp();
    // The program was given a plain pointer. It is withdrawn here because the unique_ptr deletes
    // the application before the program is destroyed.
    program.setApplication (nullptr);
    // The extra parentheses keep the commas between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ (program.calls, (std::vector<std::string> { "isSingleInstance", "initialiseServices", "shutdownProgram" }));
    EXPECT_EQ (program.getSettings(), nullptr);
}

TEST (ProgramStartup, TheUpdateCheckStartsOnlyWithAnUpdateIdentifierAndStopsBeforeTheShutdownHook)
{
    struct Program : RecordingProgram
    {
        using RecordingProgram::RecordingProgram;
        // Nothing listens there: the check fails and waits to try again until it is stopped.
        juce::String getUpdateEndpointHost() override { return "127.0.0.1:9"; }
    };

    // Each round has its own folder and program, so the second does not find settings left by the
    // first.
    for (const bool withIdentifier : { false, true })
    {
        TempFolder temp;
        Program program (temp.folder);
        program.updateApplicationId = withIdentifier ? "quelbrane.test" : "";
        InProcessApplication application (program);
        bool notifierGoneAtShutdownHook = false;
        // In the round without an identifier there is no notifier at any time, so the flag then
        // shows only that the hook was called.
        program.onHook = [&] (const std::string& hook) {
            if (hook == "shutdownProgram")
                notifierGoneAtShutdownHook = application.get().getUpdateNotifier() == nullptr;
        };
        ASSERT_TRUE (application.start());

        // Used only before stop(), since the application has let go of the notifier by the time of
        // the shutdown hook.
        auto* notifier = application.get().getUpdateNotifier();
        EXPECT_EQ (notifier != nullptr, withIdentifier);
        if (notifier != nullptr)
        {
            EXPECT_TRUE (notifier->isThreadRunning());
        }
        application.stop();
        EXPECT_TRUE (notifierGoneAtShutdownHook);
    }
}
