#include "framework/services/CrashHandler.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
class CrashHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("crashes");
        other = juce::File::createTempFile ("other");
    }

    void TearDown() override
    {
        folder.deleteRecursively();
        other.deleteRecursively();
    }

    juce::Array<juce::File> reports (const juce::File& f) const { return f.findChildFiles (juce::File::findFiles, false, "*.txt"); }

    juce::File folder, other;
};

// The report is written in a forked child that dies of the signal; the parent
// then reads what the child left behind.
TEST_F (CrashHandlerTest, FatalSignalWritesAReportNamingTheSignalAndTheProcessDies)
{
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
        EXPECT_TRUE (text.contains ("Address: 0x")) << text;
        EXPECT_TRUE (text.contains ("Backtrace:\n")) << text;
        EXPECT_TRUE (written[0].getFileName().startsWith (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName() + "."));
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
    EXPECT_TRUE (written[0].loadFileAsString().contains ("Address: 0x10\n"));
}

TEST_F (CrashHandlerTest, ReportNameIsFolderProgramTimeAndExtension)
{
    crash::MiniDumper dumper;
    dumper.setDumpFolder (folder.getFullPathName().toRawUTF8());
    char name[4096];
    dumper.makeDumpPath (1700000000L, name, (int) sizeof (name));

    auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName();
    EXPECT_EQ (juce::String (name), folder.getChildFile (program + ".1700000000.txt").getFullPathName());
    EXPECT_TRUE (folder.isDirectory());
}

TEST_F (CrashHandlerTest, WithoutDumperTheSignalPassesOn)
{
    const crash::SignalInfo signal { SIGSEGV, nullptr, nullptr };
    EXPECT_TRUE (crash::topLevelExceptionFilter (signal));
}

TEST_F (CrashHandlerTest, EveryHandlerOfTheChainIsCalledAndTheLastDecides)
{
    struct Recorder final : crash::CrashHandler
    {
        explicit Recorder (bool a) : answer (a) {}
        bool handle (bool, const crash::SignalInfo&) override { ++calls; return answer; }
        bool answer;
        int calls = 0;
    };
    Recorder refusing (false), passing (true);
    crash::DefaultHandler::append (&refusing);
    crash::DefaultHandler::append (&passing);
    const crash::SignalInfo signal { SIGBUS, nullptr, nullptr };
    EXPECT_TRUE (crash::topLevelExceptionFilter (signal));
    crash::DefaultHandler::remove (&passing);
    EXPECT_FALSE (crash::topLevelExceptionFilter (signal));
    crash::DefaultHandler::remove (&refusing);
    EXPECT_EQ (refusing.calls, 2);
    EXPECT_EQ (passing.calls, 1);
}
} // namespace
