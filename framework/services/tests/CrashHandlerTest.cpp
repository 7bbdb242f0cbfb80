/*
 * Checks that a fatal signal leaves a readable report in the chosen folder and still ends the
 * process, and that the handler chain and the report names follow their rules. Tests that need a
 * real crash install the handlers and die inside EXPECT_EXIT, in a child process, and the parent
 * then inspects the folder. The others call the filter or a MiniDumper directly in the test
 * process. This split matters: handlers installed in a child do not stay behind in the parent,
 * where some tests rely on a chain without them.
 */
#include "framework/services/CrashHandler.h"
#include "framework/services/FileWatcher.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <thread>

namespace
{
// Volatile, so the compiler must read it on each call and cannot reason about where the recursion
// ends. At 1 KiB a frame, the limit would need about 2 TiB of stack, so the overflow comes first.
volatile int recursionLimit = INT_MAX;

// Each frame holds a buffer the compiler cannot drop, and the call is not a tail
// call, so this runs the thread out of stack.
[[gnu::noinline]] int overflowTheStack (int depth)
{
    // Sets the least size of a frame: a stack of 8 MiB is used up after at most 8192 calls.
    volatile char frame[1024];
    frame[0] = (char) depth;
    if (depth < recursionLimit)
        return overflowTheStack (depth + 1) + frame[0];
    return frame[0];
}

class CrashHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only chooses an unused name and creates nothing, so both folders are
        // missing when a test starts. Tests can therefore tell whether the dumper made its folder.
        folder = juce::File::createTempFile ("crashes");
        other = juce::File::createTempFile ("other");
    }

    void TearDown() override
    {
        folder.deleteRecursively();
        other.deleteRecursively();
    }

    // A missing folder gives an empty list, so this also works for a folder that was never made.
    juce::Array<juce::File> reports (const juce::File& f) const { return f.findChildFiles (juce::File::findFiles, false, "*.txt"); }

    juce::File folder, other;
};

// The report is written in a forked child that dies of the signal; the parent
// then reads what the child left behind.
TEST_F (CrashHandlerTest, FatalSignalWritesAReportNamingTheSignalAndTheProcessDies)
{
    // The fast style forks and goes on from here, so the child shares the paths already chosen.
    // The threadsafe style would run the test again from its start, where SetUp picks new names,
    // and the parent would look in the wrong folder.
    GTEST_FLAG_SET (death_test_style, "fast");
    const auto path = folder.getFullPathName().toStdString();
    const auto otherPath = other.getFullPathName().toStdString();

    struct Case
    {
        int signalNumber;
        const char* name;
    };
    for (auto c : { Case { SIGSEGV, "SIGSEGV" }, Case { SIGABRT, "SIGABRT" }, Case { SIGFPE, "SIGFPE" } })
    {
        // Removes the report of the previous signal, so that exactly one is expected in each
        // round.
        folder.deleteRecursively();
        EXPECT_EXIT (
            {
                crash::installUnhandledExceptionFilter();
                crash::Dumper::install (path.c_str());
                crash::Dumper::install (otherPath.c_str()); // the first folder stays
                ::raise (c.signalNumber);
            },
            ::testing::KilledBySignal (c.signalNumber), "");

        auto written = reports (folder);
        ASSERT_EQ (written.size(), 1) << c.name;
        auto text = written[0].loadFileAsString();
        EXPECT_TRUE (text.contains (juce::String ("Signal: ") + c.name)) << text;
        // Only the prefix is checked, because a raised signal has no faulting address the test
        // could predict.
        EXPECT_TRUE (text.contains ("Address: 0x")) << text;
        EXPECT_TRUE (text.contains ("Backtrace:\n")) << text;
        EXPECT_TRUE (written[0].getFileName().startsWith (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName() + "."));
        // Shows that the second install call did not redirect the report.
        EXPECT_TRUE (reports (other).isEmpty());
    }
}

TEST_F (CrashHandlerTest, RealFaultIsReportedWithItsAddress)
{
    GTEST_FLAG_SET (death_test_style, "fast");
    const auto path = folder.getFullPathName().toStdString();
    EXPECT_EXIT (
        {
            crash::installUnhandledExceptionFilter();
            crash::Dumper::install (path.c_str());
            volatile uintptr_t address = 0x10; // read at run time, so the compiler sees no fixed address
            *reinterpret_cast<volatile int*> (address) = 1;
        },
        ::testing::KilledBySignal (SIGSEGV), "");

    auto written = reports (folder);
    ASSERT_EQ (written.size(), 1);
    // The line end is part of the match, so a longer address such as 0x100 would not pass.
    EXPECT_TRUE (written[0].loadFileAsString().contains ("Address: 0x10\n"));
}

TEST_F (CrashHandlerTest, ReportNameIsFolderProgramTimeAndExtension)
{
    crash::MiniDumper dumper;
    dumper.setDumpFolder (folder.getFullPathName().toRawUTF8());
    char name[4096];
    // The time is passed in instead of read from a clock, which makes the whole file name
    // predictable.
    dumper.makeDumpPath (1700000000L, name, (int) sizeof (name));

    auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();
    EXPECT_EQ (juce::String (name), folder.getChildFile (program + ".1700000000.txt").getFullPathName());
    EXPECT_TRUE (folder.isDirectory());
}

TEST_F (CrashHandlerTest, WithoutDumperTheSignalPassesOn)
{
    const crash::SignalInfo signal { SIGSEGV, nullptr, nullptr };
    // The filter is called as a plain function and no signal is raised. True is the answer for an
    // empty chain, so no handler may be left over in this process when the test runs.
    EXPECT_TRUE (crash::topLevelExceptionFilter (signal));
}

TEST_F (CrashHandlerTest, EveryHandlerOfTheChainIsCalledAndTheLastDecides)
{
    // Counts its calls and gives a fixed answer, so the test can tell being called apart from
    // deciding the result.
    struct Recorder final : crash::CrashHandler
    {
        explicit Recorder (bool a) : answer (a) {}
        bool handle (bool, const crash::SignalInfo&) override { ++calls; return answer; }
        bool answer;
        int calls = 0;
    };
    Recorder refusing (false), passing (true);
    // The chain gets pointers to objects on this stack, so both must be removed before the test
    // returns.
    crash::DefaultHandler::append (&refusing);
    crash::DefaultHandler::append (&passing);
    const crash::SignalInfo signal { SIGBUS, nullptr, nullptr };
    // Both handlers are called, and the last, passing, gives true. Once it is removed, refusing is
    // last and gives false. That makes two calls for refusing and one for passing.
    EXPECT_TRUE (crash::topLevelExceptionFilter (signal));
    crash::DefaultHandler::remove (&passing);
    EXPECT_FALSE (crash::topLevelExceptionFilter (signal));
    crash::DefaultHandler::remove (&refusing);
    EXPECT_EQ (refusing.calls, 2);
    EXPECT_EQ (passing.calls, 1);
}

TEST_F (CrashHandlerTest, AnotherDumperMadeAndGoneDoesNotTakeOverTheReports)
{
    GTEST_FLAG_SET (death_test_style, "fast");
    const auto path = folder.getFullPathName().toStdString();
    const auto otherPath = other.getFullPathName().toStdString();
    // The inner dumper is given its own folder and destroyed before the signal is raised. The
    // report must still go to the folder of the installed one, and the inner one's folder must
    // stay empty.
    EXPECT_EXIT (
        {
            crash::installUnhandledExceptionFilter();
            crash::Dumper::install (path.c_str());
            {
                crash::MiniDumper passing;
                passing.setDumpFolder (otherPath.c_str());
            }
            ::raise (SIGSEGV);
        },
        ::testing::KilledBySignal (SIGSEGV), "");

    EXPECT_EQ (reports (folder).size(), 1);
    EXPECT_TRUE (reports (other).isEmpty());
}

TEST_F (CrashHandlerTest, SecondReportInTheSameSecondKeepsTheFirst)
{
    crash::MiniDumper dumper;
    dumper.setDumpFolder (folder.getFullPathName().toRawUTF8());
    const crash::SignalInfo first { SIGSEGV, nullptr, nullptr }, second { SIGABRT, nullptr, nullptr };
    // Both reports get the same second, which forces a name clash. The second must move to a name
    // with ".2" before the extension instead of overwriting the first.
    dumper.writeDump (first, 1700000000L);
    dumper.writeDump (second, 1700000000L);

    auto written = reports (folder);
    ASSERT_EQ (written.size(), 2);
    juce::StringArray texts;
    // Reduces each report to the text between "Signal: " and the "Code" line, for example "SIGSEGV
    // (11)".
    for (auto& f : written)
        texts.add (f.loadFileAsString().upToFirstOccurrenceOf ("\nCode", false, false).fromFirstOccurrenceOf ("Signal: ", false, false));
    // The order in which a folder lists its files is not fixed, so the texts are sorted before
    // comparing.
    texts.sort (false);
    EXPECT_EQ (texts, juce::StringArray ({ "SIGABRT (6)", "SIGSEGV (11)" }));

    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();
    EXPECT_TRUE (folder.getChildFile (program + ".1700000000.txt").existsAsFile());
    EXPECT_TRUE (folder.getChildFile (program + ".1700000000.2.txt").existsAsFile());
}

TEST_F (CrashHandlerTest, ReportFolderIsMadeWithAllItsMissingParents)
{
    // SetUp left the top folder missing too, so four levels have to be made.
    auto nested = folder.getChildFile ("data").getChildFile ("Company").getChildFile ("Crashes");
    crash::MiniDumper dumper;
    dumper.setDumpFolder (nested.getFullPathName().toRawUTF8());
    EXPECT_TRUE (nested.isDirectory());
}

TEST_F (CrashHandlerTest, ReportFolderRemovedAfterInstallingIsMadeAgainAtTheCrash)
{
    GTEST_FLAG_SET (death_test_style, "fast");
    auto nested = folder.getChildFile ("data").getChildFile ("Crashes");
    const auto path = nested.getFullPathName().toStdString();
    const auto top = folder.getFullPathName().toStdString();
    EXPECT_EXIT (
        {
            crash::installUnhandledExceptionFilter();
            crash::Dumper::install (path.c_str());
            juce::File (top).deleteRecursively();
            ::raise (SIGABRT);
        },
        ::testing::KilledBySignal (SIGABRT), "");

    // The child deleted the whole tree after installing, so a report found here proves that the
    // folders were made again while the signal was handled.
    EXPECT_EQ (reports (nested).size(), 1);
}

TEST_F (CrashHandlerTest, StackOverflowOnAThreadOfTheWatcherIsReported)
{
    // A thread with no stack left can run a signal handler only on an alternate stack, which is
    // set up per thread. Nothing in this test calls crash::prepareThread, so the watcher must have
    // prepared the thread that calls the listener.
    GTEST_FLAG_SET (death_test_style, "fast");
    const auto path = folder.getFullPathName().toStdString();
    const auto watched = other.getFullPathName().toStdString();
    EXPECT_EXIT (
        {
            crash::installUnhandledExceptionFilter();
            crash::Dumper::install (path.c_str());
            juce::File (watched).createDirectory();

            struct Overflowing : efsw::FileWatchListener
            {
                void handleFileAction (efsw::WatchID, const std::string&, const std::string&, efsw::Action, std::string) override
                {
                    // Runs on the first event, which creating the trigger file brings about.
                    overflowTheStack (0);
                }
            } listener;
            efsw::FileWatcher watcher;
            watcher.addWatch (watched, &listener);
            watcher.watch();
            std::ofstream (juce::File (watched).getChildFile ("trigger").getFullPathName().toStdString()) << "x";
            // The watcher's thread ends the process; this only bounds the wait for it.
            juce::Thread::sleep (20000);
            std::exit (0);
        },
        ::testing::KilledBySignal (SIGSEGV), "");

    auto written = reports (folder);
    ASSERT_EQ (written.size(), 1);
    EXPECT_TRUE (written[0].loadFileAsString().contains ("Signal: SIGSEGV"));
}

TEST_F (CrashHandlerTest, StackOverflowOnAPreparedThreadIsReported)
{
    GTEST_FLAG_SET (death_test_style, "fast");
    const auto path = folder.getFullPathName().toStdString();
    EXPECT_EXIT (
        {
            crash::installUnhandledExceptionFilter();
            crash::Dumper::install (path.c_str());
            std::thread worker ([] {
                // Must run on the worker itself and before the overflow, as the preparation holds
                // only for the calling thread. If the worker came back, the exit with 0 would fail
                // the test, because death by SIGSEGV is expected.
                crash::prepareThread();
                overflowTheStack (0);
            });
            worker.join();
            std::exit (0);
        },
        ::testing::KilledBySignal (SIGSEGV), "");

    auto written = reports (folder);
    ASSERT_EQ (written.size(), 1);
    EXPECT_TRUE (written[0].loadFileAsString().contains ("Signal: SIGSEGV"));
}
} // namespace
