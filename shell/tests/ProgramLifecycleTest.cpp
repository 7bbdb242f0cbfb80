/*
 * Runs the whole program inside the test process and checks what its start creates, in which
 * order, and what its shutdown leaves behind. A test points a TestedProgram at a temporary folder,
 * sets any switches before InProcessApplication starts it, and then reads the step log, the
 * process-wide singletons, the thread count or the requests that reached a local server. Those
 * singletons are shared by the tests of the process, so each test stops the application it
 * started. The step lists near the top are joined into the expected logs.
 */
#include "shell/tests/ProgramTestSupport.h"

#include "audio_engine/buffers/CachedMemoryPool.h"
#include "audio_engine/recorder/Recorder.h"
#include "control/centre/ControlCenter.h"
#include "control/controllers/ControllerFactory.h"
#include "control/controllers/KeyboardControllerList.h"
#include "effects/zelp/Backend.h"
#include "engine/graph/device/VantorAudioIO.h"
#include "engine/graph/tempo/FourierMagnitudes.h"
#include "engine/session/Session.h"
#include "framework/program/ProgramSettingsProvider.h"
#include "framework/services/Tracker.h"
#include "framework/settings/SettingsFile.h"
#include "mapping/circuits/KeyboardPresetRegistry.h"
#include "shell/AliasRegistry.h"
#include "shell/KeyboardStartup.h"
#include "shell/QbxLookAndFeel.h"
#include "shell/ProgramEditor.h"
#include "skin/core/ColourIdRegistry.h"
#include "skin/core/LayoutManager.h"
#include "testing/LocalHttpServer.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>

using shell_testing::StepLog;

namespace
{
StepLog concat (std::initializer_list<StepLog> parts)
{
    StepLog all;
    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());
    return all;
}

// The lists from here down to shutdownSteps are compared as whole logs, so a step that is added,
// dropped, moved or given another argument in the program needs the same change here.
// settingsListener comes last in this list, and is the first entry after shutdownProgram at the
// end.
const StepLog servicesSteps { "initialiseServices", "dspBackEnd", "lookAndFeel", "audioIO", "seam createServiceManager true",
                              "analytics", "exceptionFilter", "crashFolder", "settingsListener" };

// A seam entry carries its argument in its text, so the comparison covers the value passed as well
// as the place of the call. The mapping limit is expected before the controller list is created
// and the set-up bound.
const StepLog settingsGroupSteps { "registerSettingsGroups",
                                   "engineSettings",
                                   "seam setMidiControllerMappingLimit 8",
                                   "seam addMidiSettings 0",
                                   "seam createOnlineServiceSettings" };

const StepLog mainComponentSteps { "createMainComponent", "cachedMemoryPool", "screenSaver", "defaultFonts", "createEditor" };

// Left out as a whole when another instance runs. The aliases come before the keyboard because the
// layouts are read with the readable control names already in place.
const StepLog engineStartSteps { "startEngine",
                                 "aliases",
                                 "seam createRemoteDeviceModule",
                                 "seam registerMidiPresets",
                                 "keyboard",
                                 "defaultControllerIcon",
                                 "seam setMidiAndLayoutTranslator",
                                 "seam createMidiControllerList 3",
                                 "seam bindMidiSetup",
                                 "seam restoreMidiControllerMappings",
                                 "seam setMidiRoutingMode 1",
                                 "seam setOscAddressTranslator",
                                 "seam createEngineOsc" };

const StepLog attachSteps { "attach", "startMessage" };

// Expected whether or not the engine was started. Other tests here lean on the order: recording
// comes before deleteEditor, so a running recording is closed while the session still exists, and
// tracker is the last entry, where the thread test does its counting.
const StepLog shutdownSteps { "shutdownProgram",
                              "settingsListener",
                              "recording",
                              "deleteEditor",
                              "controllerFactory",
                              "audioIO",
                              "recorder",
                              "seam deleteMidiSetupAndInputs",
                              "seam deleteMidiControllerList",
                              "seam deleteEngineOsc",
                              "seam deleteOscServer",
                              "seam deleteMidiPresetRegistry",
                              "seam deleteRemoteDeviceModule",
                              "engineSingletons",
                              "lookAndFeel",
                              "cachedMemoryPool",
                              "engineRegistries",
                              "seam deleteOnlineServices",
                              "machineId",
                              "backEndAndFileWatcher",
                              "analytics",
                              "tracker" };

// Linux keeps one directory per thread of the process under /proc/self/task, so the number of
// directories is the number of threads, the calling one included.
int countThreads()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

/** The names of the process's threads, for a failure's message. */
juce::String threadNames()
{
    juce::StringArray names;
    // The kernel ends comm with a line break, which trim removes, and cuts a name at 15
    // characters, so long thread names show up shortened. A thread that ends between the listing
    // and the read adds an empty name.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        names.add (task.getChildFile ("comm").loadFileAsString().trim());
    names.sort (false);
    return names.joinIntoString (", ");
}

// Collects the first info property of each built-in controller in list order, which the QWERTY
// before AZERTY check relies on. The lookup does not create the list; without one, or with no
// built-in entries in it, the result is empty.
juce::StringArray builtinModels()
{
    juce::StringArray models;
    if (auto* list = control::KeyboardControllerList::getInstanceWithoutCreating())
        for (int i = 0; i < list->getCount (false); ++i)
            if (auto controller = list->getController (i); controller != nullptr && controller->isBuiltin())
                models.add (controller->getDocument().getInfo().getProperty (0));
    return models;
}
} // namespace

//==============================================================================
struct TraceCase
{
    // Becomes the last part of the test's name through the generator below, so it may hold only
    // letters, digits and underscores and must differ from the other cases' names.
    const char* name;
    bool anotherInstance;
};

class ProgramStepOrder : public ::testing::TestWithParam<TraceCase>
{
};

// Checks the log in two halves: the start is compared and the log then cleared, so what stop adds
// stands alone against shutdownSteps. Comparing whole logs also catches a step that runs twice.
TEST_P (ProgramStepOrder, StartUpAndShutdownRunTheirStepsInOrder)
{
    quelbrane_testing::TempFolder temp;
    shell_testing::TestedProgram program (temp.folder);
    program.anotherInstance = GetParam().anotherInstance;
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());

    // With another instance running the editor goes at once: no engine, no attach, no start.
    const auto startUp = GetParam().anotherInstance
                             ? concat ({ servicesSteps, settingsGroupSteps, { "afterSettingsLoaded" }, mainComponentSteps })
                             : concat ({ servicesSteps, settingsGroupSteps, { "afterSettingsLoaded" }, mainComponentSteps,
                                         engineStartSteps, attachSteps });
    EXPECT_EQ (program.steps, startUp);

    program.steps.clear();
    EXPECT_EQ (application.stop(), 0);
    EXPECT_EQ (program.steps, shutdownSteps);
}

INSTANTIATE_TEST_SUITE_P (Sessions, ProgramStepOrder,
                          ::testing::Values (TraceCase { "Alone", false }, TraceCase { "AnotherInstanceRunning", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Calls startEngine by hand when there is neither editor nor session. The call has to return
// before it makes a keyboard, a controller list, a preset registry or a mapping, and before it
// logs its own step.
TEST (ProgramEngineStart, WithoutASessionNothingAtAllIsCreated)
{
    quelbrane_testing::TempFolder temp;
    // An earlier test in the same process may have left the list, which would break the check
    // below that none exists.
    control::KeyboardControllerList::deleteInstance();
    shell_testing::TestedProgram program (temp.folder);
    // The editor and its session go at once.
    program.anotherInstance = true;
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());

    ASSERT_EQ (program.getEditor(), nullptr);
    ASSERT_EQ (quelbrane_engine::Session::getInstance(), nullptr);
    program.startEngine();
    EXPECT_EQ (program.getKeyboard(), nullptr);
    EXPECT_EQ (control::KeyboardControllerList::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (control::KeyboardPresetRegistry::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (program.getControlCenter()->getControllerMappingCount (control::ControllerMapping::keyboard), 0);
    // rfind at position 0 matches only the start of a step, so this counts startEngine and entries
    // such as "seam bindMidiSetup". The log was not cleared, so the zero covers the start-up too.
    EXPECT_EQ (std::count_if (program.steps.begin(), program.steps.end(),
                              [] (const std::string& step) { return step == "startEngine" || step.rfind ("seam bind", 0) == 0; }),
               0);
    EXPECT_EQ (application.stop(), 0);
}

TEST (ProgramEngineStart, TheQwertyLayoutComesBeforeTheAzertyOneAndTheEngineStartsOnce)
{
    quelbrane_testing::TempFolder temp;
    control::KeyboardControllerList::deleteInstance();
    shell_testing::TestedProgram program (temp.folder);
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());

    EXPECT_EQ (builtinModels(), (juce::StringArray { "PC QWERTY", "PC AZERTY" }));
    // The session's controls have their readable names before the layouts are read.
    control::ControlAddress anyAlias;
    // pickRandomAddress serves as a test for an empty registry: it succeeds while some control has
    // a name, and the same call has to fail after the shutdown.
    EXPECT_TRUE (program.getAliasRegistry().pickRandomAddress (anyAlias));
    EXPECT_EQ (program.getAliasTranslator(), &program.getAliasRegistry());
    auto* keyboard = program.getKeyboard();
    ASSERT_NE (keyboard, nullptr);

    // A second call (the plug-in's prepare-to-play after a restart) builds nothing again.
    program.steps.clear();
    program.startEngine();
    EXPECT_TRUE (program.steps.empty());
    EXPECT_EQ (program.getKeyboard(), keyboard);
    EXPECT_EQ (builtinModels().size(), 2);

    EXPECT_EQ (application.stop(), 0);
    EXPECT_TRUE (builtinModels().isEmpty());
    EXPECT_FALSE (program.getAliasRegistry().pickRandomAddress (anyAlias)) << "no name is left of controls that have gone";
    control::KeyboardControllerList::deleteInstance();
}

// Looks at several services while the program runs and again after stop, so a null at the end
// means that something real was removed. The lookups avoid creating what they ask for; a getter
// that creates on demand would bring the service back.
TEST (ProgramShutdown, EveryProcessWideServiceIsGoneAfterTheHook)
{
    quelbrane_testing::TempFolder temp;
    shell_testing::TestedProgram program (temp.folder);
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    EXPECT_NE (quelbrane_engine::VantorAudioIO::getInstanceWithoutCreating(), nullptr);
    EXPECT_NE (vorx::CachedMemoryPool::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (zelp::Backend::instance()->getMode(), 1);
    EXPECT_NE (quelbrane_engine::SquareRootTable::get(), nullptr);
    EXPECT_NE (google_analytics::getTracker(), nullptr);
    EXPECT_TRUE (temp.folder.getChildFile ("Crashes").isDirectory());
    // JUCE hands out a default look and feel at all times, so the check goes by type and not by
    // null: the program's own class while it runs, some other class after the shutdown.
    EXPECT_NE (dynamic_cast<quelbrane_program::QbxLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    EXPECT_EQ (application.stop(), 0);
    EXPECT_EQ (quelbrane_engine::VantorAudioIO::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (vorx::CachedMemoryPool::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (vorx::Recorder::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (control::ControllerFactory::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (control::KeyboardPresetRegistry::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (sorvane::ColorIdTable::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (dynamic_cast<quelbrane_program::QbxLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_EQ (zelp::Backend::instance()->getMode(), 0);
    EXPECT_EQ (google_analytics::getTracker(), nullptr);
    EXPECT_EQ (program.getEditor(), nullptr);
}

TEST (ProgramMenuBar, TheSkinShowsTheMenusFromTheStartUntilTheShutdown)
{
    quelbrane_testing::TempFolder temp;
    shell_testing::TestedProgram program (temp.folder);
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());

    auto* layout = sorvane::LayoutManager::getInstanceWithoutCreating();
    ASSERT_NE (layout, nullptr);
    // SafePointer turns null when JUCE deletes the component. A plain pointer would dangle after
    // stop and could not show whether the menu bar went.
    juce::Component::SafePointer<juce::MenuBarComponent> component (
        dynamic_cast<juce::MenuBarComponent*> (layout->getNamedComponent ("nonNativeMenu")));
    ASSERT_NE (component, nullptr);
    auto* model = component->getModel();
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (model->getMenuBarNames(), (juce::StringArray { "General", "File" }));

    EXPECT_EQ (application.stop(), 0);
    EXPECT_EQ (component, nullptr) << "the shutdown hook deletes the menu bar";
}

TEST (ProgramShutdown, NoThreadOutlivesTheShutdownHook)
{
    quelbrane_testing::TempFolder temp;
    // One run first: JUCE's own threads (timers, the message pump's helpers) stay for the process.
    {
        shell_testing::TestedProgram program (temp.folder);
        program_testing::InProcessApplication application (program);
        ASSERT_TRUE (application.start());
        EXPECT_EQ (application.stop(), 0);
    }
    // The baseline is taken with the first program gone, so it holds the threads that stay for the
    // process. Counting before any run would charge JUCE's helpers to the second run.
    const int before = countThreads();
    int during = 0, afterHook = 0;
    juce::String namesAfterHook;
    {
        shell_testing::TestedProgram program (temp.folder);
            // Runs inside the shutdown, at the last entry of shutdownSteps, before stop returns
            // and before the program object goes. The count therefore shows what the hook itself
            // left, not what later destructors tidy up. No start-up step is called tracker.
            program.onStep = [&] (const std::string& step) {
            if (step == "tracker")
            {
                // Detached workers (the file watcher's, the task pools') have said they end
                // when their owner's delete returns; the system takes a moment to reap them.
                for (int i = 0; i < 200 && countThreads() > before; ++i)
                    juce::Thread::sleep (10);
                // Reached after at most 200 waits of 10 ms, about two seconds, or at once when the
                // count is already back at the baseline. A thread still there by then is counted
                // and named.
                afterHook = countThreads();
                namesAfterHook = threadNames();
            }
        };
        program_testing::InProcessApplication application (program);
        ASSERT_TRUE (application.start());
        during = countThreads();
        EXPECT_EQ (application.stop(), 0);
    }
    EXPECT_GT (during, before) << "the running program has threads of its own";
    EXPECT_LE (afterHook, before) << namesAfterHook;
}

//==============================================================================
namespace
{
/** The stems the recorder reported finished, and whether it still recorded when asked. */
struct FinishedStems final : vorx::RecorderListener
{
    void recorderStateChanged (const vorx::RecorderState&) override {}
    void recordingFinished (const vorx::FinishedRecording& recording) override { paths.add (recording.paths[0]); }
    juce::StringArray paths;
};
} // namespace

// Quits with a recording running and looks from inside the shutdown, at the recording step,
// whether the file is already closed. The recorder and the session are gone when stop returns, so
// the step handler copies its findings into locals.
TEST (ProgramShutdown, ARecordingRunningAtQuitIsClosedBeforeTheEditorAndTheSessionGo)
{
    quelbrane_testing::TempFolder temp;
    shell_testing::TestedProgram program (temp.folder);
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    auto* session = quelbrane_engine::Session::getInstance();
    ASSERT_NE (session, nullptr);

    auto stems = std::make_unique<FinishedStems>();
    // The recorder gets a plain pointer while the test keeps ownership, so the listener has to be
    // removed before stems goes and while the recorder still exists. The step handler below does
    // that.
    vorx::Recorder::getInstance().addListener (stems.get());
    // No device runs the session here: the test renders its blocks.
    auto& processor = session->getAudioProcessor();
    processor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (session->startRecording());
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    // 40 blocks of 512 samples are 20480 samples, a little over 0.4 seconds at 48000 Hz, so the
    // file has silence to hold beyond its header.
    for (int i = 0; i < 40; ++i)
    {
        block.clear();
        processor.processBlock (block, midi);
    }
    ASSERT_TRUE (vorx::Recorder::getInstance().isRecording());

    bool stoppedAtItsStep = false;
    juce::StringArray closedAtItsStep;
    int64_t stemSize = 0;
    program.onStep = [&] (const std::string& step) {
        if (step != "recording")
            return;
        // Still before the editor: the session exists, its recording is over and written.
        EXPECT_NE (quelbrane_engine::Session::getInstance(), nullptr);
        stoppedAtItsStep = ! vorx::Recorder::getInstance().isRecording();
        closedAtItsStep = stems->paths;
        if (! stems->paths.isEmpty())
            stemSize = juce::File (stems->paths[0]).getSize();
        vorx::Recorder::getInstance().removeListener (stems.get());
    };
    EXPECT_EQ (application.stop(), 0);

    EXPECT_TRUE (stoppedAtItsStep);
    ASSERT_EQ (closedAtItsStep.size(), 1);
    EXPECT_GT (stemSize, 44) << "a WAV file with audio after its header";
    EXPECT_EQ (vorx::Recorder::getInstanceWithoutCreating(), nullptr);
}

//==============================================================================
struct AnalyticsCase
{
    const char* name;
    // An empty value leaves the setting untouched, so that case shows the program's default, with
    // which nothing is sent.
    std::optional<bool> sendAnonymousData;
    bool sessionStartAndEndSent;
};

class ProgramAnalytics : public ::testing::TestWithParam<AnalyticsCase>
{
};

/** A deployment whose analytics go to the test's own server. */
quelbrane_program::ProgramDeployment analyticsTo (const quelbrane_testing::LocalHttpServer& server)
{
    auto deployment = quelbrane_program::ProgramDeployment::placeholders (true);
    deployment.analyticsTrackingId = "UA-1-1";
    deployment.analyticsEndpoint = server.getAddress();
    return deployment;
}

// Runs one complete session against the local server, then reads the sc fields of the hits. The
// program's block ends before the requests are read, so hits sent during the shutdown are counted,
// and the server, declared outside the block, outlives the program.
TEST_P (ProgramAnalytics, HitsLeaveOnlyWhileTheUserAllowsThem)
{
    quelbrane_testing::TempFolder temp;
    quelbrane_testing::LocalHttpServer server;
    const auto deployment = analyticsTo (server);
    {
        shell_testing::TestedProgram program (temp.folder, deployment);
        program.sendAnonymousData = GetParam().sendAnonymousData;
        program_testing::InProcessApplication application (program);
        ASSERT_TRUE (application.start());
        // The start message is delivered.
        quelbrane_testing::pumpFor (100);
        EXPECT_EQ (application.stop(), 0);
    }

    // A request body can carry several hits, one per line, each with its fields joined by &. A
    // line with &sc=start& in it gives the token sc=start, and the part after the first = is
    // start.
    juce::StringArray sessionControls;
    for (const auto& request : server.getRequests())
        for (const auto& line : juce::StringArray::fromLines (request.body))
            for (const auto& field : juce::StringArray::fromTokens (line, "&", {}))
                if (field.startsWith ("sc="))
                    sessionControls.add (field.fromFirstOccurrenceOf ("=", false, false));

    if (GetParam().sessionStartAndEndSent)
    {
        EXPECT_EQ (sessionControls, (juce::StringArray { "start", "end" }));
    }
    else
    {
        // Stricter than an empty sessionControls, which would also result from hits that carry no
        // sc field.
        EXPECT_TRUE (server.getRequests().empty()) << "nothing at all is sent";
    }
}

INSTANTIATE_TEST_SUITE_P (Choices, ProgramAnalytics,
                          ::testing::Values (AnalyticsCase { "Allowed", true, true }, AnalyticsCase { "Refused", false, false },
                                             AnalyticsCase { "LeftAtItsDefault", std::nullopt, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ProgramAnalytics, TurningTheSettingOffAndOnOnlyRefusesAndAllowsSending)
{
    quelbrane_testing::TempFolder temp;
    quelbrane_testing::LocalHttpServer server;
    const auto deployment = analyticsTo (server);
    shell_testing::TestedProgram program (temp.folder, deployment);
    program.sendAnonymousData = false;
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    // The same tracker object is followed through the changes of the setting, and only its opt-out
    // flag moves. The cast gives access to that flag. The pointer must not be used after stop,
    // which takes the tracker away.
    auto* tracker = dynamic_cast<google_analytics::Tracker*> (google_analytics::getTracker());
    ASSERT_NE (tracker, nullptr);
    EXPECT_TRUE (tracker->isOptedOut());

    auto* settings = program.getSettings();
    settings->setValue (quelbrane_program::QuelbraneProgramer::sendAnonymousDataKey, settings::PropertyValue (true));
    EXPECT_FALSE (tracker->isOptedOut());
    settings->setValue (quelbrane_program::QuelbraneProgramer::sendAnonymousDataKey, settings::PropertyValue (false));
    EXPECT_TRUE (tracker->isOptedOut());
    // Another key leaves the tracker as it is.
    settings->setValue (quelbrane_shell::KeyboardStartup::keyboardControllerMappingKey,
                        settings::PropertyValue (settings::ControllerMappingPropertyValue ({}, {}, 7, false, false, false)));
    EXPECT_TRUE (tracker->isOptedOut());
    EXPECT_EQ (application.stop(), 0);
}

//==============================================================================
struct VariantCase
{
    const char* name;
    bool plugin;
    bool audioIO;
    bool audioGroup;
    // Text, because it is appended to "seam setMidiRoutingMode " to form the expected log entry:
    // "1" for the standalone program, "0" for the plug-in.
    const char* routing;
    bool pluginMidiInput;
};

class ProgramVariants : public ::testing::TestWithParam<VariantCase>
{
};

TEST_P (ProgramVariants, ThePluginHasNoAudioHostNoAudioGroupAndRoutesItsHostsMidi)
{
    const auto& variant = GetParam();
    quelbrane_testing::TempFolder temp;
    shell_testing::TestedProgram program (temp.folder);
    program.setFeatureSwitches (variant.plugin ? program::FeatureSwitches::plugin() : program::FeatureSwitches::standalone());
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    // The plug-in's audio processor starts the engine at its first prepare-to-play.
    if (variant.plugin)
        program.startEngine();

    auto has = [&] (const std::string& step) { return std::find (program.steps.begin(), program.steps.end(), step) != program.steps.end(); };
    EXPECT_EQ (program.createsAudioIO(), variant.audioIO);
    EXPECT_EQ (quelbrane_engine::VantorAudioIO::getInstanceWithoutCreating() != nullptr, variant.audioIO);
    EXPECT_EQ (has ("audioIO"), variant.audioIO);
    EXPECT_EQ (program.getSettings()->hasGroup ("Audio"), variant.audioGroup);
    EXPECT_TRUE (program.getSettings()->hasGroup ("Recording"));
    EXPECT_TRUE (has (std::string ("seam setMidiRoutingMode ") + variant.routing));
    EXPECT_EQ (has ("seam addPluginMidiInput"), variant.pluginMidiInput);
    EXPECT_NE (program.getKeyboard(), nullptr);
    EXPECT_EQ (application.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P (Builds, ProgramVariants,
                          ::testing::Values (VariantCase { "Standalone", false, true, true, "1", false },
                                             VariantCase { "Plugin", true, false, false, "0", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ProgramMessages, ThePluginsStartMessageSaysPluginAndOtherTypesDoNothing)
{
    quelbrane_testing::TempFolder temp;
    quelbrane_testing::LocalHttpServer server;
    const auto deployment = analyticsTo (server);
    shell_testing::TestedProgram program (temp.folder, deployment);
    program.setFeatureSwitches (program::FeatureSwitches::plugin());
    program.sendAnonymousData = true;
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    quelbrane_testing::pumpFor (50);
    // Any other type does nothing.
    program.handleProgramMessage (7);
    EXPECT_EQ (application.stop(), 0);

    // Takes the el field from lines with ec=PROGRAM, so hits of another category do not count.
    // stop has already run, so a hit that waited for the shutdown is included.
    juce::StringArray labels;
    for (const auto& request : server.getRequests())
        for (const auto& line : juce::StringArray::fromLines (request.body))
            if (line.contains ("ec=PROGRAM"))
                for (const auto& field : juce::StringArray::fromTokens (line, "&", {}))
                    if (field.startsWith ("el="))
                        labels.add (field.fromFirstOccurrenceOf ("=", false, false));
    EXPECT_EQ (labels, juce::StringArray { "Plugin" });
}

namespace
{
/** Counts the program version changes it hears. */
class VersionWatchingProgram final : public shell_testing::TestedProgram
{
public:
    using TestedProgram::TestedProgram;
    void onProgramVersionChanged() override { ++changes; }
    int changes = 0;
};
} // namespace

// Three runs share one settings folder. The first starts from nothing, counts no change and leaves
// 1.9.0 behind. The second finds 1.9.0, reports one change and has 2.0.3 in the file while still
// running. The third finds its own version and reports none.
TEST (ProgramVersion, ANewVersionIsHeardOnceAndStoredAtOnce)
{
    quelbrane_testing::TempFolder temp;
    constexpr int versionKey = program::ProgramSettingsProvider::programVersion;
    {
        VersionWatchingProgram program (temp.folder);
        program_testing::InProcessApplication application (program);
        ASSERT_TRUE (application.start());
        EXPECT_EQ (program.changes, 0) << "a first run stores its own version as it is";
        // The settings of an older version.
        program.getSettings()->setValue (versionKey, settings::PropertyValue (juce::String ("1.9.0")));
        EXPECT_EQ (application.stop(), 0);
    }
    {
        VersionWatchingProgram program (temp.folder);
        program_testing::InProcessApplication application (program);
        ASSERT_TRUE (application.start());
        EXPECT_EQ (program.changes, 1);
        // In the file while the program runs.
        auto stored = juce::parseXML (program.getSettingsFile());
        ASSERT_NE (stored, nullptr);
        // The quote marks make the match cover a whole quoted value, so 2.0.31 would not pass. A
        // change of the program's version has to be made here too.
        EXPECT_TRUE (stored->toString().contains ("\"2.0.3\"")) << stored->toString();
        EXPECT_FALSE (stored->toString().contains ("1.9.0"));
        EXPECT_EQ (application.stop(), 0);
    }
    VersionWatchingProgram program (temp.folder);
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    EXPECT_EQ (program.changes, 0);
    EXPECT_EQ (application.stop(), 0);
}

TEST (ProgramAnotherInstance, TheWindowShowsTheAlreadyRunningAlertInsteadOfTheEditor)
{
    quelbrane_testing::TempFolder temp;
    shell_testing::TestedProgram program (temp.folder);
    program.anotherInstance = true;
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());

    EXPECT_EQ (program.getEditor(), nullptr);
    ASSERT_NE (application.getWindow(), nullptr);
    // The window exists in this case as well, with the alert itself as its content. The test does
    // not own it, so the pointer is used only before stop.
    auto* alert = dynamic_cast<juce::AlertWindow*> (application.getWindow()->getContentComponent());
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Quelbrane already running");
    // JUCE keeps the message for drawing only; an alert with one has room for it.
    EXPECT_GT (alert->getHeight(), 0);
    EXPECT_EQ (alert->getNumButtons(), 0);
    EXPECT_EQ (program.getKeyboard(), nullptr) << "no engine start";
    EXPECT_EQ (application.stop(), 0);
}
