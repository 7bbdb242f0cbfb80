/*
 * Tests the script functions that talk to the user or the program: logging, dialogs, temporary
 * files, feature switches, program hooks, modal components and timeouts. The fixture installs
 * services whose dialogs are fakes, so a script's call ends in a recorded request and a prepared
 * answer. Dialogs need the message thread, so tests that expect one run the script asynchronously
 * and pump messages; in a synchronous run the message thread waits for the script, and dialogs are
 * refused. Timeout tests end with a later sentinel timeout, whose arrival shows that earlier ones
 * had their chance to fire.
 */
#include "skin/scripting/ScriptFunctions.h"

#include "ScriptFunctionsTestSupport.h"
#include "framework/program/FeatureSwitches.h"
#include "skin/core/LayoutManager.h"

#include <sys/stat.h>

#include <set>
#include <tuple>

namespace script_functions_test
{
using sorvane::ScriptDialogPresenter;

/** Dialogs that answer what the test sets and note how they were asked, and on which thread. */
struct FakeDialogs
{
    // One request: which dialog, its arguments as texts in call order, and whether it was made on
    // the message thread.
    struct Shown
    {
        juce::String kind;
        juce::StringArray arguments;
        bool onMessageThread = false;
    };

    // Runs on whichever thread calls the dialog, which is why the thread is noted here and the
    // list is guarded by the lock.
    void note (const juce::String& kind, const juce::StringArray& arguments)
    {
        const std::lock_guard<std::mutex> guard (lock);
        shown.push_back ({ kind, arguments, juce::MessageManager::existsAndIsCurrentThread() });
    }

    std::vector<Shown> snapshot()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return shown;
    }

    // The functions capture this object by address, so it must live as long as the services that
    // hold them. They read the answers when they are called, so a test may change an answer
    // between two scripts.
    ScriptDialogPresenter presenter()
    {
        ScriptDialogPresenter p;
        p.alert = [this] (const juce::String& message) { note ("alert", { message }); };
        p.yesNo = [this] (const juce::String& title, const juce::String& message, ScriptDialogPresenter::Icon icon) {
            // The icon is kept as its number, which the icon cases below compare with 0 to 3.
            note ("yesNo", { title, message, juce::String ((int) icon) });
            return yesNoAnswer;
        };
        p.prompt = [this] (const juce::String& title, const juce::String& message, const juce::String& defaultText) {
            note ("prompt", { title, message, defaultText });
            return promptAnswer;
        };
        p.chooseFile = [this] (const juce::String& title, const juce::File& start, const juce::String& patterns) {
            note ("chooseFile", { title, start.getFullPathName(), patterns });
            return chosenFile;
        };
        p.showAssertion = [this] (const juce::String& title, const juce::String& message) {
            note ("assertion", { title, message });
        };
        return p;
    }

    std::mutex lock;
    std::vector<Shown> shown;
    bool yesNoAnswer = true;
    // An empty optional, here and in chosenFile, means that the user cancelled.
    std::optional<juce::String> promptAnswer;
    std::optional<juce::String> chosenFile;
};

class ScriptFunctionsTest : public ScriptFunctionsFixture
{
protected:
    // The fake dialogs are in place before the page loads and before any script can ask for one.
    void SetUp() override
    {
        ScriptFunctionsFixture::SetUp();
        useServices();
        loadPage();
    }

    // Replaces the whole set of services. With no argument hasFeature stays empty, and the
    // program's own switches then answer. A test that needs another hook builds its own set and
    // has to add the fake dialogs again.
    void useServices (std::function<bool (const juce::String&)> features = {})
    {
        sorvane::ScriptFunctionServices services;
        services.dialogs = dialogs.presenter();
        services.hasFeature = std::move (features);
        sorvane::setScriptFunctionServices (services);
    }

    /** Runs `expression` asynchronously and answers what the script recorded of it. */
    juce::String evaluateAsync (const juce::String& expression)
    {
        // Records are appended, so the count taken before the run is also the index of this run's
        // answer. With two records present, the answer is waited for as the third and read at
        // index 2.
        const auto before = (int) records.snapshot().size();
        if (! runAsyncUntilRecorded ("record(" + expression + ")", before + 1))
            return "(no answer)";
        // Taken by position, so the expression must not call record() itself.
        return records.texts()[before];
    }

    FakeDialogs dialogs;
};

//==============================================================================
// log, dbg, logStack, assert

struct LogCase
{
    // Names the case in the test's name; the script is an expression and the line is its whole
    // output, both in UTF-8.
    const char* name;
    const char* script;
    const char* line;
};

class ScriptLog : public ScriptFunctionsTest, public ::testing::WithParamInterface<LogCase>
{
};

TEST_P (ScriptLog, WritesOneLineAtLevelOne)
{
    EXPECT_EQ ("undefined", runSync (juce::String ("String(") + juce::String::fromUTF8 (GetParam().script) + ")"));
    // Takes the lines of all levels, so a stray line at another level fails the count as well.
    const auto lines = console.snapshot();
    ASSERT_EQ (1u, lines.size());
    EXPECT_EQ (juce::String::fromUTF8 (GetParam().line), lines[0].first);
    EXPECT_EQ (1, lines[0].second);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ScriptLog,
    ::testing::Values (LogCase { "JoinsWithSingleBlanks", "log('a', 1, true)", "a 1 true" },
                       LogCase { "NoArgumentIsAnEmptyLine", "log()", "" },
                       LogCase { "KeepsUtf8AndNamesOddValues", "log('caf\xc3\xa9', null, undefined, [1,2])", "caf\xc3\xa9 null undefined 1,2" },
                       LogCase { "OneArgumentHasNoBlank", "log('alone')", "alone" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ScriptFunctionsTest, DbgWritesNothing)
{
    EXPECT_EQ ("undefined", runSync ("String(dbg('quiet'))"));
    EXPECT_TRUE (console.snapshot().empty());
}

struct StackCase
{
    const char* name;
    int nesting;
    const char* call;
    // How many frames must be printed; 0 stands for the banner alone.
    int frames;
};

class ScriptLogStack : public ScriptFunctionsTest, public ::testing::WithParamInterface<StackCase>
{
};

TEST_P (ScriptLogStack, PrintsTheBannerAndAtMostItsDepthInFrames)
{
    // depth(n) nests n calls, then calls logStack from the innermost: n + 1 frames with the
    // top-level script.
    runSync (juce::String ("function depth(n) { if (n > 0) return depth(n - 1); ") + GetParam().call + "; }\n"
             + "depth(" + juce::String (GetParam().nesting) + ");");
    const auto lines = console.atLevel (1);
    // The banner and the frames are one console entry with line breaks inside, not an entry for
    // each frame.
    ASSERT_EQ (1, lines.size());
    const auto& text = lines[0];
    ASSERT_TRUE (text.startsWith ("Sorvane Script CallStack:\n")) << text;
    if (GetParam().frames > 0)
    {
        // Everything after the banner's line, without the final line break, split into one text
        // for each frame.
        const auto frames = juce::StringArray::fromLines (text.fromFirstOccurrenceOf ("\n", false, false).trimEnd());
        EXPECT_EQ (GetParam().frames, frames.size()) << text;
        // The first 16 characters are the frame's index, the function's name and "native:"; line
        // and column follow and are not compared here.
        EXPECT_EQ (" 0 depth(native:", frames[0].substring (0, 16));
        EXPECT_TRUE (frames[0].endsWith (")"));
        EXPECT_TRUE (text.endsWith ("\n"));
        // Needs a second frame, so a case that expects just one frame would not fit this test.
        EXPECT_TRUE (frames[1].startsWith (" 1 depth(native:"));
    }
    else
    {
        EXPECT_EQ ("Sorvane Script CallStack:\n", text);
    }
}

// A nesting of 150 is deeper than the upper limit, which makes the limit of 100 visible. In the
// last case the stack holds depth(2), depth(1), depth(0) and the script itself, so a request for
// 50 prints 4. A depth of 3.9 is cut to 3.
INSTANTIATE_TEST_SUITE_P (
    Depths, ScriptLogStack,
    ::testing::Values (StackCase { "DefaultIsEight", 20, "logStack()", 8 },
                       StackCase { "ZeroPrintsTheBannerOnly", 20, "logStack(0)", 0 },
                       StackCase { "TruncatesTheDepth", 20, "logStack(3.9)", 3 },
                       StackCase { "AboveAHundredIsAHundred", 150, "logStack(500)", 100 },
                       StackCase { "NegativeIsAHundred", 150, "logStack(-1)", 100 },
                       StackCase { "NotANumberIsAHundred", 150, "logStack('many')", 100 },
                       StackCase { "ExplicitUndefinedIsNotANumber", 150, "logStack(undefined)", 100 },
                       StackCase { "ShallowStackGivesWhatThereIs", 2, "logStack(50)", 4 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ScriptFunctionsTest, LogStackFramesNameFunctionScriptLineAndColumn)
{
    runSync ("function inner() {\n  logStack(1);\n}\ninner();");
    const auto lines = console.atLevel (1);
    ASSERT_EQ (1, lines.size());
    // Line and column both count from 1: logStack stands on the second line after two blanks,
    // hence 2/3.
    EXPECT_EQ ("Sorvane Script CallStack:\n 0 inner(native:2/3)\n", lines[0]);
}

TEST_F (ScriptFunctionsTest, AssertWithATruthyValueDoesNothing)
{
    EXPECT_EQ ("undefined undefined", runSync ("String(assert(1)) + ' ' + String(assert('x'))"));
    // A failed assert shows its box through the message thread after the run. Without this flush
    // an unwanted box could still be waiting and the check below would miss it.
    quelbrane_testing::flushPostedMessages();
    EXPECT_TRUE (console.snapshot().empty());
    EXPECT_TRUE (dialogs.snapshot().empty());
}

TEST_F (ScriptFunctionsTest, AssertFailureWritesTheStackAtLevelFourAndShowsTheBoxWithoutWaiting)
{
    // The message thread waits for this run: a box that the script waited for could not
    // have been shown before the run ends.
    EXPECT_EQ ("after", runSync ("function check() { assert(0); return 'after'; }\ncheck()"));
    // Checked before any message is pumped, so an entry here would mean that the box was shown
    // during the run.
    EXPECT_TRUE (dialogs.snapshot().empty());

    const auto errors = console.atLevel (4);
    ASSERT_EQ (1, errors.size());
    EXPECT_EQ ("Assertion faillure:\n 0 check(native:1/20)\n 1 (native:2/1)\n", errors[0]);

    // The box appears only once the message thread handles messages again, which this pumping lets
    // it do.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return dialogs.snapshot().size() == 1; }));
    const auto box = dialogs.snapshot()[0];
    EXPECT_EQ ("assertion", box.kind);
    EXPECT_TRUE (box.onMessageThread);
    EXPECT_EQ ("Assertion faillure", box.arguments[0]);
    // The box carries the same frames as the console line, with the heading moved into its title.
    EXPECT_EQ (" 0 check(native:1/20)\n 1 (native:2/1)\n", box.arguments[1]);
}

//==============================================================================
// Dialogs, through the presenter

TEST_F (ScriptFunctionsTest, AlertShowsItsMessageOnTheMessageThreadAndAnswersUndefined)
{
    // Runs asynchronously, since an alert in a synchronous run would be refused. The escaped
    // apostrophe must arrive as a plain one.
    EXPECT_EQ ("undefined", evaluateAsync ("String(alert('it\\'s done'))"));
    const auto shown = dialogs.snapshot();
    ASSERT_EQ (1u, shown.size());
    EXPECT_EQ ("alert", shown[0].kind);
    EXPECT_EQ ("it's done", shown[0].arguments[0]);
    EXPECT_TRUE (shown[0].onMessageThread);
}

// The icon argument carries its own leading comma, so an empty text leaves the argument out of the
// call altogether.
struct IconCase
{
    const char* name;
    const char* iconArgument;
    int icon;
};

class ScriptYesNoIcons : public ScriptFunctionsTest, public ::testing::WithParamInterface<IconCase>
{
};

// The name must match exactly, case included; anything else, or nothing, falls back to the number
// of NoIcon.
TEST_P (ScriptYesNoIcons, NameTheIconExactly)
{
    evaluateAsync (juce::String ("yesNoAlert('Title', 'Sure?'") + GetParam().iconArgument + ")");
    const auto shown = dialogs.snapshot();
    ASSERT_EQ (1u, shown.size());
    EXPECT_EQ ("yesNo", shown[0].kind);
    EXPECT_EQ ("Title", shown[0].arguments[0]);
    EXPECT_EQ ("Sure?", shown[0].arguments[1]);
    EXPECT_EQ (juce::String (GetParam().icon), shown[0].arguments[2]);
    EXPECT_TRUE (shown[0].onMessageThread);
}

INSTANTIATE_TEST_SUITE_P (Icons, ScriptYesNoIcons,
                          ::testing::Values (IconCase { "NoIcon", ", 'NoIcon'", 0 },
                                             IconCase { "QuestionIcon", ", 'QuestionIcon'", 1 },
                                             IconCase { "WarningIcon", ", 'WarningIcon'", 2 },
                                             IconCase { "InfoIcon", ", 'InfoIcon'", 3 },
                                             IconCase { "LowerCaseIsNoIcon", ", 'questionicon'", 0 },
                                             IconCase { "UnknownIsNoIcon", ", 'StopIcon'", 0 },
                                             IconCase { "OmittedIsNoIcon", "", 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ScriptFunctionsTest, YesNoAlertAnswersWhetherTheFirstButtonWasChosen)
{
    dialogs.yesNoAnswer = true;
    // typeof is part of the answer so that a value which merely reads as true, such as 1 or a
    // text, would fail.
    EXPECT_EQ ("boolean true", evaluateAsync ("(function(a) { return typeof a + ' ' + a; })(yesNoAlert('t', 'm'))"));
    dialogs.yesNoAnswer = false;
    EXPECT_EQ ("boolean false", evaluateAsync ("(function(a) { return typeof a + ' ' + a; })(yesNoAlert('t', 'm'))"));
}

TEST_F (ScriptFunctionsTest, PromptAnswersTheTextOrEmptyWhenCancelled)
{
    dialogs.promptAnswer = juce::String::fromUTF8 ("Caf\xc3\xa9 'loop'");
    EXPECT_EQ (*dialogs.promptAnswer, evaluateAsync ("prompt('Name', 'Pack name:', 'untitled')"));
    dialogs.promptAnswer.reset();
    // The prefix tells an empty text from undefined, which would give "string:undefined".
    EXPECT_EQ ("string:", evaluateAsync ("'string:' + prompt('Name', 'Pack name:', 'untitled')"));

    const auto shown = dialogs.snapshot();
    ASSERT_EQ (2u, shown.size());
    EXPECT_EQ ("prompt", shown[0].kind);
    EXPECT_EQ ("Name|Pack name:|untitled", shown[0].arguments.joinIntoString ("|"));
    EXPECT_TRUE (shown[0].onMessageThread);
}

// A cancelled chooser answers undefined, unlike a cancelled prompt, which answers an empty text.
// Scripts have to test for each in its own way.
TEST_F (ScriptFunctionsTest, FileChooserAnswersThePathOrUndefinedWhenCancelled)
{
    dialogs.chosenFile = juce::String ("/home/someone/loops/kick.wav");
    EXPECT_EQ ("/home/someone/loops/kick.wav", evaluateAsync ("fileChooser('Open', '', '*.wav;*.aif')"));
    dialogs.chosenFile.reset();
    EXPECT_EQ ("undefined", evaluateAsync ("typeof fileChooser('Open', '', '*.wav')"));

    const auto shown = dialogs.snapshot();
    ASSERT_EQ (2u, shown.size());
    EXPECT_EQ ("chooseFile", shown[0].kind);
    EXPECT_EQ ("Open", shown[0].arguments[0]);
    EXPECT_EQ ("*.wav;*.aif", shown[0].arguments[2]);
    EXPECT_TRUE (shown[0].onMessageThread);
}

struct StartFolderCase
{
    const char* name;
    // A path relative to a fresh folder ("" for an empty argument, "-" for none at all).
    const char* path;
    // Where the chooser starts: "home" or a folder relative to the fresh folder.
    const char* start;
};

class ScriptFileChooserStart : public ScriptFunctionsTest, public ::testing::WithParamInterface<StartFolderCase>
{
};

// The chooser starts in the folder that holds the given path, whether the path names a file or a
// folder, and at home if that folder does not exist.
TEST_P (ScriptFileChooserStart, StartsInTheParentFolderWhenItExistsElseAtHome)
{
    // This only picks a free name. The folder itself comes into being on the next line, where
    // createDirectory makes the missing parents too.
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("chooser", {});
    ASSERT_TRUE (root.getChildFile ("loops").createDirectory());
    const juce::String path (GetParam().path);
    // "-" leaves the argument out, an empty path passes '', and any other path is made absolute
    // and quoted.
    const auto argument = path == "-" ? juce::String() : path.isEmpty() ? juce::String (", ''")
                                                                         : ", '" + root.getChildFile (path).getFullPathName() + "'";
    evaluateAsync ("typeof fileChooser('Open'" + argument + ")");
    // Removed before the checks, so a failed assertion leaves nothing behind. The checks compare
    // path texts only and do not need the folder.
    root.deleteRecursively();

    const auto shown = dialogs.snapshot();
    ASSERT_EQ (1u, shown.size());
    const juce::String start (GetParam().start);
    const auto expected = start == "home" ? juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                          : root.getChildFile (start);
    EXPECT_EQ (expected.getFullPathName(), shown[0].arguments[1]);
    EXPECT_EQ ("", shown[0].arguments[2]) << "an omitted pattern list shows every file";
}

// "loops" exists as a folder, yet the expected start is its parent, written as "."; "gone" is
// never created, so its case starts at home.
INSTANTIATE_TEST_SUITE_P (Paths, ScriptFileChooserStart,
                          ::testing::Values (StartFolderCase { "ExistingParent", "loops/kick.wav", "loops" },
                                             StartFolderCase { "FolderPathStartsInItsParent", "loops", "." },
                                             StartFolderCase { "MissingParentStartsAtHome", "gone/kick.wav", "home" },
                                             StartFolderCase { "EmptyPathStartsAtHome", "", "home" },
                                             StartFolderCase { "OmittedPathStartsAtHome", "-", "home" }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ScriptFunctionsTest, DialogsDuringASynchronousRunAreRefusedWithoutADeadlock)
{
    // The fake would answer true, "typed" and "/chosen". The answers expected from the refused
    // calls all differ from these, so they cannot have come from the fake.
    dialogs.yesNoAnswer = true;
    dialogs.promptAnswer = juce::String ("typed");
    dialogs.chosenFile = juce::String ("/chosen");
    // The message thread waits for this run; a dialog that waited for the message thread
    // would hold both threads until the bound.
    EXPECT_EQ ("undefined|false|\"\"|undefined",
               runSync ("[String(alert('x')), String(yesNoAlert('t', 'm')), JSON.stringify(prompt('t', 'm', 'd')),"
                        " String(fileChooser('t', '/tmp/x', '*'))].join('|')"));
    // A dialog that was posted instead of refused would be shown by this flush and be found by the
    // next check.
    quelbrane_testing::flushPostedMessages();
    EXPECT_TRUE (dialogs.snapshot().empty());
    EXPECT_EQ (4, console.countStartingWith (GuiActionManager::refusedDuringSyncRunText));

    // The same dialogs from an asynchronous run are shown.
    EXPECT_EQ ("undefined|true|\"typed\"|/chosen",
               evaluateAsync ("[String(alert('x')), String(yesNoAlert('t', 'm')), JSON.stringify(prompt('t', 'm', 'd')),"
                              " String(fileChooser('t', '/tmp/x', '*'))].join('|')"));
    // Four in all, so the refused calls before have added none.
    EXPECT_EQ (4u, dialogs.snapshot().size());
}

TEST_F (ScriptFunctionsTest, ADialogAtTheStartOfASynchronousRunIsRefusedAtOnceEveryTime)
{
    // The script may reach its dialog before the message thread has begun to wait: it must
    // be refused all the same, not left waiting for a message thread that waits for it.
    GuiActionManager::Limits limits;
    // The message thread's wait is the shortest of the three limits, so a run in which both
    // threads wait for each other ends there after 20 seconds and not at the run limit.
    limits.scriptRunMs = 60000;
    limits.messageThreadWaitMs = 20000;
    limits.scriptThreadWaitMs = 60000;
    manager->setLimits (limits);
    constexpr int runs = 50;
    int finished = 0;
    // Goes on only while every run so far has finished. The first failure ends the loop, which
    // avoids sitting through the wait up to 50 times.
    for (int i = 0; i < runs && finished == i; ++i)
    {
        juce::String result;
        // The condition covers both parts: a run counts as 1 only if executeScript answers 0 and
        // the alert gave undefined.
        finished += manager->executeScript ("String(alert('now'))", result, {}, 0, true) == 0 && result == "undefined" ? 1 : 0;
    }
    EXPECT_EQ (runs, finished);
    // Compared with the finished runs, so that each of them must have written exactly one refusal.
    EXPECT_EQ (finished, console.countStartingWith (GuiActionManager::refusedDuringSyncRunText));
    quelbrane_testing::flushPostedMessages();
    EXPECT_TRUE (dialogs.snapshot().empty());
}

TEST_F (ScriptFunctionsTest, ADialogHoldsBackOtherScriptsUntilItCloses)
{
    // The script thread waits in the dialog: a handler queued meanwhile runs after it.
    juce::String unused;
    // executeScript answers 1 here, where the script is only queued, and 0 for the synchronous
    // runs above.
    ASSERT_EQ (1, manager->executeScript ("record('before'); alert('wait'); record('after alert')", unused));
    // Queued before any message is pumped. The alert needs the message thread, so it cannot have
    // been answered yet when this script joins the queue.
    ASSERT_EQ (1, manager->executeScript ("record('next handler')", unused));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return records.snapshot().size() == 3; }, 30000));
    EXPECT_EQ ("before|after alert|next handler", records.texts().joinIntoString ("|"));
}

TEST_F (ScriptFunctionsTest, AUserReadingADialogLongerThanAScriptMayRunDoesNotStopTheScript)
{
    // Starts from the manager's current limits, so that only the run time changes and the waits
    // keep their values.
    auto limits = manager->getLimits();
    limits.scriptRunMs = 200;
    manager->setLimits (limits);

    // The user keeps the box open three times as long as a script may run.
    sorvane::ScriptFunctionServices services;
    services.dialogs = dialogs.presenter();
    // Takes the place of the fake answer for this one dialog; the other dialogs stay with the
    // fake.
    services.dialogs.yesNo = [] (const juce::String&, const juce::String&, ScriptDialogPresenter::Icon)
    {
        juce::Thread::sleep (600);
        return true;
    };
    // Put in place after the page has loaded, and used by the scripts below without a reload.
    sorvane::setScriptFunctionServices (services);

    // After the answer the script goes on running script code, where a stop would land.
    ASSERT_TRUE (runAsyncUntilRecorded ("record('before'); var answer = yesNoAlert('Sure?', 'Read me');"
                                        "function step (i) { return i + 1; } for (var i = 0; i < 1000; i = step (i)) {}"
                                        "record('answer ' + answer)",
                                        2));
    // Both records are needed: the second shows that the script got its answer and also lived
    // through the loop after it.
    EXPECT_EQ ("before|answer true", records.texts().joinIntoString ("|"));
    EXPECT_EQ (0, console.countStartingWith (GuiActionManager::scriptStoppedText));

    // The script's own running still counts.
    juce::String unused;
    // An endless loop without a dialog, to show that leaving out the dialog's time has not
    // switched the limit off.
    manager->executeScript ("while (true) {}", unused);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return console.countStartingWith (GuiActionManager::scriptStoppedText) == 1; }, 30000));
}

//==============================================================================
// Environment

TEST_F (ScriptFunctionsTest, TempFilePathsAreFreshNamesInAFolderOnlyThisUserMayEnter)
{
    // One call passes the extension without a dot and the next with one; both files must end up
    // with exactly one dot.
    const auto first = juce::File (runSync ("getTempFilePath('wav')"));
    const auto second = juce::File (runSync ("getTempFilePath('.aif')"));
    const auto folder = sorvane::getScriptTempFolder();

    EXPECT_EQ (folder, first.getParentDirectory());
    EXPECT_EQ (folder, second.getParentDirectory());
    EXPECT_TRUE (folder.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)));
    // The word struct is needed because stat is also the name of the function called below.
    struct stat info {};
    ASSERT_EQ (0, ::stat (folder.getFullPathName().toRawUTF8(), &info));
    // The mask keeps the permission bits alone: 0700 lets the owner read, write and enter, and
    // gives group and others nothing.
    EXPECT_EQ (0700, (int) (info.st_mode & 0777));
    EXPECT_EQ (::getuid(), info.st_uid);

    for (const auto& file : { first, second })
    {
        // The function hands out a name and creates no file, so the script has to write the file
        // itself.
        EXPECT_FALSE (file.exists());
        EXPECT_TRUE (file.getFileName().startsWith ("temp_"));
        // Five characters are skipped, the length of "temp_"; what follows may hold lower-case
        // hexadecimal digits only.
        EXPECT_TRUE (file.getFileNameWithoutExtension().substring (5).containsOnly ("0123456789abcdef"));
    }
    EXPECT_EQ (".wav", first.getFileExtension());
    EXPECT_EQ (".aif", second.getFileExtension());
    EXPECT_NE (first, second);
}

TEST_F (ScriptFunctionsTest, HasFeatureAsksTheSwitchesByExactName)
{
    // Copied into the function below, which the services keep and which therefore must not point
    // at a local of this test.
    std::set<juce::String> on { "Sampler", "Drumming" };
    useServices ([on] (const juce::String& name) { return on.count (name) > 0; });
    // Case counts, so 'sampler' is off although 'Sampler' is on, and a call without a name is off
    // too.
    EXPECT_EQ ("true,true,false,false,false",
               runSync ("[hasFeature('Sampler'), hasFeature('Drumming'), hasFeature('sampler'), hasFeature('NoSuch'),"
                        " hasFeature()].join(',')"));
}

TEST_F (ScriptFunctionsTest, HasFeatureReadsTheProgramSwitchesByDefault)
{
    const auto& switches = program::FeatureSwitches::getInstance();
    // Expected values are asked from the same switches, so the test holds whatever the build turns
    // on. It includes a name that is expected to be no switch.
    for (const auto* name : { "Sampler", "PluginSupport", "Recording", "Stelloview", "NotASwitch" })
        EXPECT_EQ (switches.isEnabled (name) ? "true" : "false", runSync (juce::String ("String(hasFeature('") + name + "'))"))
            << name;
    // The record has both kinds, so the answers above are not all one value.
    EXPECT_NE (switches.isEnabled ("Sampler"), switches.isEnabled ("PluginSupport"));
}

TEST_F (ScriptFunctionsTest, LoadFileOnPadHandsItsArgumentsToTheProgramAndAnswersItsReason)
{
    // Captured by address in the hook below, so no script may call the hook after this test body
    // has ended.
    std::vector<std::tuple<int, int, juce::String>> asked;
    sorvane::ScriptFunctionServices services;
    services.dialogs = dialogs.presenter();
    // An empty text means that the file was taken; any other text is the reason for refusing it,
    // and the script gets it as it is.
    services.loadFileOnPad = [&asked] (int column, int row, const juce::String& path) {
        asked.emplace_back (column, row, path);
        return path.endsWith (".wav") ? juce::String() : juce::String ("Unknown Format");
    };
    sorvane::setScriptFunctionServices (services);
    EXPECT_EQ ("[\"\",\"Unknown Format\"]",
               runSync ("JSON.stringify([loadFileOnPad(3, 7, '/music/a b.wav'), loadFileOnPad(10, 1, '/music/notes.txt')])"));
    const std::vector<std::tuple<int, int, juce::String>> expected { { 3, 7, "/music/a b.wav" }, { 10, 1, "/music/notes.txt" } };
    // Compares order and values at once: column before row, and a path with a blank in it kept
    // whole.
    EXPECT_EQ (asked, expected);
}

TEST_F (ScriptFunctionsTest, LoadFileOnPadRefusesEveryFileWithoutAProgramHook)
{
    // The services from the fixture leave this hook empty, and the fixed refusal text then answers
    // even for a .wav file.
    EXPECT_EQ (sorvane::ScriptFunctionServices::fileRefusedText, runSync ("loadFileOnPad(1, 1, '/music/a.wav')"));
}

TEST_F (ScriptFunctionsTest, AnswerProgramQuestionAndPostNoticeHandTheirArgumentsToTheProgram)
{
    std::vector<std::pair<juce::String, int>> answers;
    juce::StringArray notices;
    sorvane::ScriptFunctionServices services;
    services.dialogs = dialogs.presenter();
    // Both hooks only note what they are given; the locals they write to must outlive the script
    // run below.
    services.answerProgramQuestion = [&answers] (const juce::String& token, int button) { answers.emplace_back (token, button); };
    services.postNotice = [&notices] (const juce::String& kind, const juce::String& title, const juce::String& text) {
        notices.add (kind + "|" + title + "|" + text);
    };
    sorvane::setScriptFunctionServices (services);
    runSync ("answerProgramQuestion('q7', 2); postNotice('error', 'Cannot load', 'Unknown Format'); 0");
    const std::vector<std::pair<juce::String, int>> expected { { "q7", 2 } };
    EXPECT_EQ (answers, expected);
    EXPECT_EQ (juce::StringArray ("error|Cannot load|Unknown Format"), notices);
}

TEST_F (ScriptFunctionsTest, PostNoticeWithoutAProgramHookWritesTheNoticeOnTheConsole)
{
    runSync ("postNotice('error', 'Cannot load', 'Unknown Format'); 0");
    // Title and text make the line, and the kind 'error' does not appear in it. contains()
    // compares whole lines, so a differing line would not match.
    EXPECT_TRUE (console.atLevel (sorvane::GuiActionManager::warningLevel).contains ("Notice: Cannot load: Unknown Format"));
}

TEST_F (ScriptFunctionsTest, GetMonitorCountIsTheManagersCount)
{
    EXPECT_EQ (juce::String (manager->getMonitorCount()), runSync ("String(getMonitorCount())"));
}

// Without a layout manager both functions answer undefined. With one the getter answers an empty
// text, even just after 'main' was set.
TEST_F (ScriptFunctionsTest, TouchBarsAreNoneWithALayoutManagerAndUndefinedWithout)
{
    EXPECT_EQ ("undefined undefined", runSync ("String(setActiveTouchbar('main')) + ' ' + typeof getActiveTouchbar()"));
    manager->setLayoutManager (&sorvane::LayoutManager::getInstance(), nullptr);
    EXPECT_EQ ("string ''", runSync ("setActiveTouchbar('main'); typeof getActiveTouchbar() + \" '\" + getActiveTouchbar() + \"'\""));
    // The manager was given the instance by address, so it has to let go before the instance is
    // deleted.
    manager->setLayoutManager (nullptr, nullptr);
    sorvane::LayoutManager::deleteInstance();
}

TEST_F (ScriptFunctionsTest, CopyModifierIsTheCtrlKey)
{
    // The modifiers are one static value for the whole process, so they are put back at the end.
    // The checks in between are EXPECTs, which do not leave the test early.
    const auto saved = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ ("true", evaluateAsync ("String(isCopyModifierKeyDown())"));
    // Asked in both kinds of run, because the answer must not depend on whether the message thread
    // is free or waiting.
    EXPECT_EQ ("true", runSync ("String(isCopyModifierKeyDown())"));
    // Two other modifiers at once, to show that the answer is about Ctrl and not about any
    // modifier being held.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier);
    EXPECT_EQ ("false", evaluateAsync ("String(isCopyModifierKeyDown())"));
    EXPECT_EQ ("false", runSync ("String(isCopyModifierKeyDown())"));
    juce::ModifierKeys::currentModifiers = saved;
}

TEST_F (ScriptFunctionsTest, ExitModalStateEndsTheFrontModalComponentWithMinusOne)
{
    EXPECT_EQ ("false", evaluateAsync ("String(isModalComponentPresent())"));
    EXPECT_EQ ("undefined", evaluateAsync ("String(exitModalState())"));

    // Both components and both results are locals the callbacks write to, so the test pumps until
    // each callback has run.
    juce::Component back, front;
    int backResult = 0, frontResult = 0;
    back.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { backResult = r; }));
    // Made modal last, so it is in front and the first exitModalState() must end this one and
    // leave the other modal.
    front.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { frontResult = r; }));

    EXPECT_EQ ("true", evaluateAsync ("String(isModalComponentPresent())"));
    EXPECT_EQ ("true", runSync ("String(isModalComponentPresent())"));
    // Still true after the exit, because the back component remains modal.
    EXPECT_EQ ("undefined true", evaluateAsync ("String(exitModalState()) + ' ' + isModalComponentPresent()"));
    EXPECT_FALSE (front.isCurrentlyModal (false));
    EXPECT_TRUE (back.isCurrentlyModal (false));
    // The callback comes in a later message, after isCurrentlyModal has already changed, so its
    // result has to be waited for.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return frontResult == -1; }));
    EXPECT_EQ (0, backResult);

    // From a synchronous run the change waits for the message thread to be free again.
    runSync ("exitModalState()");
    // Looked at before any pumping: the synchronous run has returned, but the change it asked for
    // is still to come.
    EXPECT_TRUE (back.isCurrentlyModal (false));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return backResult == -1; }));
    EXPECT_EQ ("false", evaluateAsync ("String(isModalComponentPresent())"));
}

//==============================================================================
// Timers

TEST_F (ScriptFunctionsTest, SetTimeoutAnswersOneForNoDelayAndAnIdOtherwise)
{
    // Four timeouts in one script, and their answers split at the blanks. Delays 0 and 0.9 both
    // count as none and answer 1; 250 and -5 each get an id.
    const auto answers = juce::StringArray::fromTokens (
        runSync ("[setTimeout('record(\"now\")', 0), setTimeout('record(\"later\")', 250), setTimeout('record(\"negative\")', -5),"
                 " setTimeout('record(\"fraction\")', 0.9)].join(' ')"),
        " ", {});
    ASSERT_EQ (4, answers.size());
    EXPECT_EQ ("1", answers[0]);
    EXPECT_EQ ("1", answers[3]) << "a delay under a millisecond truncates to none";
    EXPECT_GE (answers[1].getIntValue(), 0);
    // The timeout of -5 takes the id right after that of the 250 one, which shows that a negative
    // delay is timed and not treated as none.
    EXPECT_EQ (answers[1].getIntValue() + 1, answers[2].getIntValue());

    // Both timed ones are accepted by clearTimeout and never run; the queued ones did.
    runSync ("clearTimeout(" + answers[1] + "); clearTimeout(" + answers[2] + "); clearTimeout(999999); clearTimeout();");
    // At 400 ms this comes after both cleared delays, so once it is recorded neither of them is
    // still to be expected.
    runSync ("setTimeout('record(\"sentinel\")', 400)");
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return records.count ("sentinel") == 1; }, 30000));
    EXPECT_EQ (1, records.count ("now"));
    EXPECT_EQ (1, records.count ("fraction"));
    EXPECT_EQ (0, records.count ("later"));
    EXPECT_EQ (0, records.count ("negative"));
}

TEST_F (ScriptFunctionsTest, TimeoutsFireOnceInDelayOrderOnTheScriptThread)
{
    runSync ("record('thread')");
    // Each record is a pair of thread and text; this thread is the one every timeout must run on.
    const auto scriptThread = records.snapshot()[0].first;

    // The timer clock may count a fresh timer's first wait from its last tick (up to 100 ms
    // before): the delays are far enough apart, and each shorter one is started before the
    // next longer one, that this cannot swap them.
    EXPECT_EQ ("set", runSync ("setTimeout('record(\"third\")', 600); setTimeout(\"record('negative')\", -5);"
                               "setTimeout('record(\"first\")', 10); setTimeout('record(\"second\")', 300); 'set'"));
    // The longest delay is waited for before the sentinel is set, so the sentinel can only come
    // last.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return records.count ("third") == 1; }, 30000));
    runSync ("setTimeout('record(\"sentinel\")', 300)");
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return records.count ("sentinel") == 1; }, 30000));

    EXPECT_EQ ("thread|negative|first|second|third|sentinel", records.texts().joinIntoString ("|"));
    for (const auto& call : records.snapshot())
        EXPECT_EQ (scriptThread, call.first) << call.second;
}

// Six timeouts with the same delay are set in one loop, each with its number in its code, so the
// joined records show their order.
TEST_F (ScriptFunctionsTest, TimeoutsOfOneDelayFireInTheOrderTheyWereSet)
{
    runSync ("for (var i = 1; i <= 6; ++i) setTimeout('record(\"' + i + '\")', 40);");
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return records.snapshot().size() == 6; }, 30000));
    // Gives a timeout that fires twice the time to do so; its second record would show up in the
    // joined text.
    runSync ("setTimeout('record(\"sentinel\")', 300)");
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return records.count ("sentinel") == 1; }, 30000));
    EXPECT_EQ ("1|2|3|4|5|6|sentinel", records.texts().joinIntoString ("|"));
}

TEST_F (ScriptFunctionsTest, ClearTimeoutStopsAPendingTimeout)
{
    // All three calls are in one script, so the first timeout is cleared before its 50 ms have
    // passed. Its neighbour at 60 ms shows that only the given id was stopped.
    runSync ("var id = setTimeout('record(\"cleared\")', 50); setTimeout('record(\"kept\")', 60); clearTimeout(id);");
    runSync ("setTimeout('record(\"sentinel\")', 300)");
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return records.count ("sentinel") == 1; }, 30000));
    EXPECT_EQ ("kept|sentinel", records.texts().joinIntoString ("|"));
}

TEST_F (ScriptFunctionsTest, AReloadDisposesTheTimeoutsOfTheOldPage)
{
    runSync ("setTimeout('record(\"old page\")', 20); setTimeout('record(\"old page\")', 40)");
    // Drops the old page with both its timeouts pending. Should they fire all the same, their
    // record would stand before the sentinel of the new page.
    manager->clearScriptState();
    loadPage();
    runSync ("setTimeout('record(\"sentinel\")', 300)");
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return records.count ("sentinel") == 1; }, 30000));
    EXPECT_EQ ("sentinel", records.texts().joinIntoString ("|"));
}

// The code is a text that runs later, outside the script that set it, so it can reach only global
// variables. Here it raises counter from 41 to 42 and records the new value.
TEST_F (ScriptFunctionsTest, SetTimeoutRunsTheTextOfItsCode)
{
    runSync ("var counter = 41; setTimeout('counter++; record(String(counter))', 0)");
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return records.snapshot().size() == 1; }, 30000));
    EXPECT_EQ ("42", records.texts()[0]);
}

} // namespace script_functions_test
