/*
 * Checks what a program can do without a started application: its answers to the command line, its
 * help, usage and title texts, its own path, its identity and its defaults, and also the registry
 * of focus notifiers. Command lines go through runCommandLine(), which runs the program while
 * standard output is captured. Where a text has variable parts, a local subclass overrides the
 * functions that supply them and the test compares the composed string. The registry tests use no
 * program; they share notifiers with the registry through core::Ref and watch counting listeners,
 * lookups or reference counts.
 */
#include "framework/program/ProgramRegistry.h"
#include "framework/program/tests/ProgramFixtures.h"

#include <gtest/gtest.h>

using namespace program_testing;

namespace
{
struct CommandLineRun
{
    int exitCode = -1;
    std::string output;
};

// The capture applies to the whole process and has to be ended before another can begin, so run()
// stands strictly between the two calls.
CommandLineRun runCommandLine (RecordingProgram& program, const juce::StringArray& arguments)
{
    testing::internal::CaptureStdout();
    CommandLineRun run;
    run.exitCode = program.run (arguments);
    run.output = testing::internal::GetCapturedStdout();
    return run;
}

// Taken from the running binary, because usage texts name that file and not the first argument,
// such as "quelbrane-demo".
juce::String executableName()
{
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName();
}
} // namespace

TEST (Program, HelpUsageAndABadCommandLineAnswerWithoutAnApplication)
{
    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
        bool help;
        bool requiresArgument;
        const char* prefix;
        std::vector<std::string> hooks;
    };
    // The first declareOptions serves the parsing. The rest follows the help text from front to
    // back: company, name and version, then the notice with its years and company, then the usage,
    // which declares the options anew, and last the footer.
    const std::vector<std::string> helpHooks { "declareOptions", "getHelpText",    "getCompanyName", "getNameAndVersion",
                                               "getNoticeYears", "getCompanyName", "declareOptions", "getHelpFooter" };
    // Where two flags are given, as in "-u -h", the first decides: usage is printed and no help
    // hook is called. In the last case the grammar needs an argument that is missing, so the exit
    // code is 2 and the usage follows the error message.
    const Case cases[] = {
        { { "quelbrane-demo", "-h" }, 0, true, false, "", helpHooks },
        { { "quelbrane-demo", "--help" }, 0, true, false, "", helpHooks },
        { { "quelbrane-demo", "--usage" }, 0, false, false, "", { "declareOptions", "declareOptions" } },
        { { "quelbrane-demo", "-u", "-h" }, 0, false, false, "", { "declareOptions", "declareOptions" } },
        { { "quelbrane-demo" }, 2, false, true, "Error: Bad command line.\n\n", { "declareOptions", "declareOptions" } },
    };

    for (const auto& c : cases)
    {
        TempFolder temp;
        RecordingProgram program (temp.folder);
        program.requiresArgument = c.requiresArgument;
        const auto run = runCommandLine (program, c.arguments);
        const auto context = c.arguments.joinIntoString (" ");

        EXPECT_EQ (run.exitCode, c.exitCode) << context;
        // Compared before the expected text is built, because building it calls the same hooks
        // again and would lengthen the list.
        EXPECT_EQ (program.calls, c.hooks) << context;
        EXPECT_EQ (program.getApplication(), nullptr);

        program.calls.clear();
        const auto expected = juce::String (c.prefix) + (c.help ? program.getHelpText() : program.getUsageText()) + "\n";
        EXPECT_EQ (juce::String (run.output), expected) << context;
    }
}

TEST (Program, UsageIsTheProgramFileNameAndTheDeclaredOptions)
{
    TempFolder temp;
    RecordingProgram program (temp.folder);
    // A separate parser gets the options by hand, in the order the program is expected to declare
    // them, so an added, missing or reordered option shows up as a different usage text.
    program::CommandLineParser declared;
    declared.addTerminalFlag ("help", "help", 'h');
    declared.addTerminalFlag ("usage", "usage", 'u');
    declared.addArgumentList ("arguments", 0, 0);
    juce::String usage;
    declared.appendUsage (usage);
    EXPECT_EQ (program.getUsageText(), executableName() + " " + usage);
}

TEST (Program, HelpTextHasTheNoticeTheUsageAndTheFooter)
{
    TempFolder temp;
    struct Program : RecordingProgram
    {
        using RecordingProgram::RecordingProgram;
        juce::String getHelpFooter() override { return "See the manual."; }
    } program (temp.folder);

    // Company, name with version and notice share the first line; the usage and the footer each
    // follow a blank line, and a line end closes the text.
    EXPECT_EQ (program.getHelpText(), "Quelbrane Test Company Quelbrane 2.0.3 " + program.getNoticeLine() + "\n\n"
                                          + program.getUsageText() + "\n\nSee the manual.\n");
    EXPECT_TRUE (program.getNoticeLine().endsWith (" Quelbrane Test Company"));
}

TEST (Program, WindowTitleCombinesDocumentNameVersionAndDetail)
{
    struct Case
    {
        const char* document;
        const char* detail;
        bool verdigo;
        program::Version version;
        const char* title;
    };
    // A document title goes in front with a dash, and a detail goes behind in brackets.
    // VerdigoRequirements drops the document but keeps the detail. The build "Release" is not
    // shown, while "Beta2" puts "Beta" before 2.1.0, without its digit.
    const Case cases[] = {
        { "Set 1", "Video", false, program::Version (2, 0, 3, "Release"), "Set 1 - Quelbrane 2.0.3 (Video)" },
        { "Set 1", "Video", true, program::Version (2, 0, 3, "Release"), "Quelbrane 2.0.3 (Video)" },
        { "", "", false, program::Version (2, 0, 3, "Release"), "Quelbrane 2.0.3" },
        { "", "", false, program::Version (2, 1, 0, "Beta2"), "Quelbrane Beta 2.1.0" },
    };
    for (const auto& c : cases)
    {
        TempFolder temp;
        struct Program : RecordingProgram
        {
            using RecordingProgram::RecordingProgram;
            juce::String getDocumentTitle() override { return document; }
            juce::String getTitleDetail() override { return detail; }
            juce::String document, detail;
        } program (temp.folder, "Quelbrane", c.version);
        // Set after construction, as the inherited constructor has no parameters for them; they
        // must be in place before getWindowTitle() is called.
        program.document = c.document;
        program.detail = c.detail;
        auto switches = program.getFeatureSwitches();
        switches.VerdigoRequirements = c.verdigo;
        program.setFeatureSwitches (switches);
        EXPECT_EQ (program.getWindowTitle(), c.title);
    }
}

TEST (Program, TheProgramFolderIsThatOfTheRunningExecutableNotOfTheFirstArgument)
{
    TempFolder temp;
    RecordingProgram program (temp.folder);
    // The working folder belongs to the whole process, so it is remembered here and put back at
    // the end for later tests. The checks between are EXPECT and not ASSERT, so a failed one does
    // not skip that step.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    temp.folder.setAsCurrentWorkingDirectory();

    // A bare name as a shell finds it on the PATH: joined to the working folder it would name a file that does not exist.
    runCommandLine (program, { "quelbrane-demo", "-u" });
    // On Linux this link leads to the file of the running process, whatever the arguments and the
    // working folder are.
    const auto executable = juce::File ("/proc/self/exe").getLinkedTarget();
    EXPECT_EQ (program.getProgramFile(), executable);
    EXPECT_EQ (program.getProgramFolder(), executable.getParentDirectory());
    EXPECT_NE (program.getProgramFolder(), temp.folder);

    previous.setAsCurrentWorkingDirectory();
}

TEST (Program, OneProgramIsTheProcessWideProgramWhileItExists)
{
    TempFolder temp;
    {
        RecordingProgram program (temp.folder);
        EXPECT_EQ (program::Program::getInstance(), &program);
        // Nothing has been started yet, so these getters answer null and create nothing.
        EXPECT_EQ (program.getControlCenter(), nullptr);
        EXPECT_EQ (program.getSettings(), nullptr);
        EXPECT_EQ (program.getRegistry(), nullptr);
        EXPECT_EQ (program.getAliasTranslator(), nullptr);
        EXPECT_EQ (program.getApplicationIdentifier(), "quelbrane.test");
        EXPECT_EQ (program.getAnalyticsTrackingId(), "UA-0");
        // True selects the second of the two web addresses given to the constructor, false the
        // first.
        EXPECT_EQ (program.getWebAddress (true).toString (true), "https://example.org/midi");
        EXPECT_EQ (program.getWebAddress (false).toString (true), "https://example.org/");
    }
    EXPECT_EQ (program::Program::getInstance(), nullptr);
}

TEST (Program, WindowRecordStartsWithItsDefaults)
{
    TempFolder temp;
    RecordingProgram program (temp.folder);
    // Read before any start-up, which would replace the maximum sizes with those of the largest
    // display.
    const auto& record = program.getWindowRecord();
    EXPECT_TRUE (record.resizable);
    EXPECT_FALSE (record.maximised);
    EXPECT_EQ (record.backgroundColour, 0xff000000u);
    EXPECT_EQ (record.minimumWidth, 1280);
    EXPECT_EQ (record.maximumHeight, 2048);
    EXPECT_EQ (record.defaultX, 100);
}

TEST (Program, NameWithBuildShowsOnlyANonReleaseBuild)
{
    TempFolder temp;
    // The default version of the fixture has the build "Release", so the name comes back without
    // an addition.
    RecordingProgram release (temp.folder);
    EXPECT_EQ (release.getNameWithBuild(), "Quelbrane");
}

namespace
{
// Counts the first of the two events and ignores the other.
struct CountingFocusListener : trelm::FocusListener
{
    void focusEvent1() override { ++calls; }
    void focusEvent2() override {}
    int calls = 0;
};
} // namespace

TEST (ProgramRegistry, ListenersWaitForTheirNameAndFollowItsNotifier)
{
    program::ProgramRegistry registry;
    CountingFocusListener early, late;
    // No notifier has this name yet; the registry keeps the listener and attaches it when one is
    // added.
    registry.addListener ("browser", &early);

    core::Ref<program::RegisteredFocusNotifier> notifier (new program::RegisteredFocusNotifier());
    registry.add ("browser", notifier);
    registry.addListener ("browser", &late);
    EXPECT_TRUE (registry.contains (notifier.get()));

    notifier->notifyFocusEvent1();
    EXPECT_EQ (early.calls, 1);
    EXPECT_EQ (late.calls, 1);

    registry.removeListener ("browser", &late);
    notifier->notifyFocusEvent1();
    EXPECT_EQ (early.calls, 2);
    EXPECT_EQ (late.calls, 1);

    // Removal also detaches the listeners. The notifier lives on through the local Ref, but its
    // next event no longer reaches the early listener, whose count stays at 2.
    registry.remove ("browser", notifier.get());
    EXPECT_FALSE (registry.contains (notifier.get()));
    notifier->notifyFocusEvent1();
    EXPECT_EQ (early.calls, 2);
}

TEST (ProgramRegistry, NotifiersAfterARemovedOneStayRegistered)
{
    program::ProgramRegistry registry;
    core::Ref<program::RegisteredFocusNotifier> a (new program::RegisteredFocusNotifier());
    core::Ref<program::RegisteredFocusNotifier> b (new program::RegisteredFocusNotifier());
    core::Ref<program::RegisteredFocusNotifier> c (new program::RegisteredFocusNotifier());
    registry.add ("a", a);
    registry.add ("b", b);
    registry.add ("c", c);
    // Adding the same notifier under the same name again does not count twice, so the size is 3
    // and not 4.
    registry.add ("b", b);
    EXPECT_EQ (registry.size(), 3);

    registry.remove ("a", a.get());
    EXPECT_TRUE (registry.contains (b.get()));
    EXPECT_TRUE (registry.contains (c.get()));
    registry.remove ("c", c.get());
    EXPECT_EQ (registry.size(), 1);
    EXPECT_EQ (registry.getNotifier ("b"), b.get());
    EXPECT_EQ (registry.getNotifier ("c"), nullptr);
}

TEST (ProgramRegistry, ALaterNotifierTakesTheNameAndTheEarlierStaysRegistered)
{
    program::ProgramRegistry registry;
    core::Ref<program::RegisteredFocusNotifier> first (new program::RegisteredFocusNotifier());
    core::Ref<program::RegisteredFocusNotifier> second (new program::RegisteredFocusNotifier());
    registry.add ("pads", first);
    registry.add ("pads", second);
    EXPECT_EQ (registry.getNotifier ("pads"), second.get());
    // The name now leads to the second notifier, but contains() asks for the notifier itself and
    // still finds the first.
    EXPECT_TRUE (registry.contains (first.get()));
}

TEST (ProgramRegistry, ReleasesItsNotifiersWhenDestroyed)
{
    core::Ref<program::RegisteredFocusNotifier> notifier (new program::RegisteredFocusNotifier());
    {
        program::ProgramRegistry registry;
        registry.add ("x", notifier);
        // One reference is the local Ref and the other the registry's, which is given back when
        // the registry is destroyed.
        EXPECT_EQ (notifier->getReferenceCount(), 2);
    }
    EXPECT_EQ (notifier->getReferenceCount(), 1);
}
