// Start-ups that end their message loop or meet a second process run the
// recording program in a process of its own (program_runner, built beside
// this test binary), through the program's real entry and JUCE's real main.

#include "framework/program/Program.h"
#include "framework/program/tests/ProgramFixtures.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace program_testing;

namespace
{
// The exit code starts at -1 so that a runner that never started cannot pass for one that ended
// with status zero.
struct Run
{
    int exitCode = -1;
    juce::String output;
    std::vector<std::string> hooks;
    juce::String workingFolder;
};

// The runner is looked up beside the test executable, so the working folder of the test run does
// not matter.
juce::File runnerFile()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("program_runner");
}

// Picks the marked lines out of the mixed output. "hooks: declareOptions runWithOptions" gives two
// names; the space after the colon yields an empty token, which is removed. Several hook lines add
// up in order, while a later "cwd " line replaces an earlier one.
void parse (Run& run)
{
    for (const auto& line : juce::StringArray::fromLines (run.output))
    {
        if (line.startsWith ("hooks:"))
        {
            juce::StringArray names;
            names.addTokens (line.fromFirstOccurrenceOf ("hooks:", false, false), " ", "");
            names.removeEmptyStrings();
            for (const auto& name : names)
                run.hooks.push_back (name.toStdString());
        }
        if (line.startsWith ("cwd "))
            run.workingFolder = line.substring (4);
    }
}

/** Starts the runner; `whileRunning` gets the process id once the window is shown. */
Run runProgram (const juce::String& scenario, const juce::File& folder, const juce::String& name,
                const std::function<void (int pid)>& whileRunning = {})
{
    Run run;
    juce::ChildProcess child;
    if (! child.start (juce::StringArray { runnerFile().getFullPathName(), scenario, folder.getFullPathName(), name },
                       juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        // ADD_FAILURE records the failure without leaving the function, which has to return a
        // `Run`; a fatal assertion works only in functions returning void.
        ADD_FAILURE() << "runner did not start";
        return run;
    }

    if (whileRunning)
    {
        // One byte at a time: a larger read would wait for more than the line.
        juce::String line;
        char byte = 0;
        // Ends at the "pid " line, or when the output ends without one, in which case
        // `whileRunning` is not called. The bytes read here are also added to the output, so
        // `parse` later sees the whole text.
        while (child.readProcessOutput (&byte, 1) == 1)
        {
            run.output += juce::String::charToString (byte);
            if (byte != '\n')
            {
                line += juce::String::charToString (byte);
                continue;
            }
            if (line.startsWith ("pid "))
            {
                whileRunning (line.substring (4).getIntValue());
                break;
            }
            line.clear();
        }
    }

    // The output is drained before waiting: a child blocked on a full pipe would otherwise never
    // end. The wait itself is limited to 60 seconds.
    run.output += child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    run.exitCode = (int) child.getExitCode();
    parse (run);
    return run;
}

// Twelve digits of a random id keep the lock of one test run apart from that of another run or a
// program already open on the machine.
juce::String uniqueName()
{
    return "QuelbraneRun" + juce::Uuid().toString().substring (0, 12);
}

// The expected hooks of a complete life: command line and instance check, start-up, the quit
// question, shutdown. Only the start-up part depends on whether this is the first launch.
std::vector<std::string> fullRun (bool firstLaunch)
{
    return concat (concat ({ "declareOptions", "runWithOptions", "isSingleInstance" }, mainWindowStartupHooks (firstLaunch)),
                   concat ({ "confirmQuit", "afterQuitRequested" }, mainWindowShutdownHooks()));
}
} // namespace

TEST (ProgramProcess, ClosingTheWindowShutsDownInOrderAndEndsWithStatusZero)
{
    TempFolder temp;
    const auto first = runProgram ("close", temp.folder, "Quelbrane");
    EXPECT_EQ (first.exitCode, 0) << first.output;
    EXPECT_EQ (first.hooks, fullRun (true));
    EXPECT_TRUE (temp.folder.getChildFile ("Quelbrane.settings").existsAsFile());

    // The same folder again: the settings file left by the first run makes this one a later
    // launch, with its own list of start-up hooks.
    const auto later = runProgram ("close", temp.folder, "Quelbrane");
    EXPECT_EQ (later.exitCode, 0) << later.output;
    EXPECT_EQ (later.hooks, fullRun (false));
}

TEST (ProgramProcess, TheApplicationRunsInTheFolderOfItsExecutable)
{
    TempFolder temp;
    const auto run = runProgram ("close", temp.folder, "Quelbrane");
    EXPECT_EQ (run.workingFolder, runnerFile().getParentDirectory().getFullPathName());
}

TEST (ProgramProcess, FailingServicesEndTheProgramWithAMessageAndAFailureStatus)
{
    TempFolder temp;
    const auto run = runProgram ("services", temp.folder, "Quelbrane");
    EXPECT_EQ (run.exitCode, program::Program::servicesFailedExitCode);
    EXPECT_TRUE (run.output.contains ("Quelbrane: the program's services could not be started (error 7)")) << run.output;
    // The start-up breaks off at `initialiseServices`. `shutdownProgram` still runs, but there is
    // no quit question, since nobody asked to quit.
    EXPECT_EQ (run.hooks, (std::vector<std::string> { "declareOptions", "runWithOptions", "isSingleInstance",
                                                      "createSplashComponent", "beforeSettingsFileCreated",
                                                      "createSettingsFile", "getSettingsUpgrader", "initialiseServices",
                                                      "shutdownProgram" }));

    // Nothing was loaded, so nothing was written: the next launch is still the first.
    EXPECT_FALSE (temp.folder.getChildFile ("Quelbrane.settings").existsAsFile());
    const auto next = runProgram ("close", temp.folder, "Quelbrane");
    EXPECT_EQ (next.hooks, fullRun (true));
}

TEST (ProgramProcess, ASecondInstanceEndsWithoutStartingOrShuttingDown)
{
    TempFolder temp;
    const auto name = uniqueName();
    // The running instance holds JUCE's application lock of the name.
    juce::InterProcessLock running ("juceAppLock_" + name);
    // Zero means no waiting: the lock must be free at once. While this test holds it, the runner
    // finds the name taken, as if another instance were open.
    ASSERT_TRUE (running.enter (0));

    const auto run = runProgram ("single", temp.folder, name);
    EXPECT_EQ (run.exitCode, 0) << run.output;
    // The run ends right after the instance check, so neither start-up nor shutdown hooks appear,
    // and status 0 shows that this is no failure.
    EXPECT_EQ (run.hooks, (std::vector<std::string> { "declareOptions", "runWithOptions", "isSingleInstance" }));
    EXPECT_FALSE (temp.folder.getChildFile (name + ".settings").existsAsFile());

    running.exit();
    // The name is used only once, so a lock file left behind would never be used again. Both
    // folders are cleared because the file may be in either.
    juce::File ("/var/tmp").getChildFile ("juceAppLock_" + name).deleteFile();
    juce::File ("/tmp").getChildFile ("juceAppLock_" + name).deleteFile();
}

// A request to end from the system ends the program in order: while it idles, when its
// confirmation refuses, and while a question is on screen.
TEST (ProgramProcess, TerminationSignalShutsDownInOrder)
{
    for (const auto* scenario : { "wait", "wait-refusing", "wait-question" })
    {
        SCOPED_TRACE (scenario);
        TempFolder temp;
        bool signalled = false;
        const auto run = runProgram (scenario, temp.folder, "Quelbrane", [&] (int pid) {
            // The check for a positive id matters: unreadable text converts to 0, and `kill` with
            // 0 would signal the test's own process group.
            signalled = pid > 0 && ::kill (pid, SIGTERM) == 0;
        });
        ASSERT_TRUE (signalled) << run.output;
        EXPECT_EQ (run.exitCode, 0) << run.output;
        // The list includes `confirmQuit` in all three scenarios, and even "wait-refusing"
        // continues to the shutdown hooks: a refusal does not hold up a request from the system.
        EXPECT_EQ (run.hooks, fullRun (true));
        EXPECT_TRUE (temp.folder.getChildFile ("Quelbrane.settings").existsAsFile());
    }
}

TEST (ProgramProcess, ATerminationSignalAtTheStartOfTheStartUpStillShutsDownInOrder)
{
    TempFolder temp;
    // No callback is given, so this test sends no signal itself; the scenario takes care of it.
    // The full hook list shows that the start-up is completed before the shutdown.
    const auto run = runProgram ("early-term", temp.folder, "Quelbrane");
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.hooks, fullRun (true)) << run.output;
    EXPECT_TRUE (temp.folder.getChildFile ("Quelbrane.settings").existsAsFile());
}

// An empty fixture that only carries the scenario name as its parameter, so each way of quitting
// is reported as a test of its own.
class ProgramProcessQuitDuringOffer : public ::testing::TestWithParam<const char*>
{
};

TEST_P (ProgramProcessQuitDuringOffer, QuitsWithoutDownloading)
{
    TempFolder temp;
    const auto run = runProgram (GetParam(), temp.folder, "Quelbrane");
    EXPECT_EQ (run.exitCode, 0) << run.output;
    // The hooks must equal those of a plain window close; any further step taken because of the
    // offer would lengthen the list.
    EXPECT_EQ (run.hooks, fullRun (true)) << run.output;
}

INSTANTIATE_TEST_SUITE_P (CloseButtonTerminationSignalAndQuitCommand, ProgramProcessQuitDuringOffer,
                          ::testing::Values ("offer-close", "offer-term", "offer-quit"));
