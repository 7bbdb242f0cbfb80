// The program's notices: logged at once, queued until the page is loaded, handed to the
// page's notify() in order on the message thread (or to a message box on a page without a
// notice area), and the program's questions answered once through their tokens.

#include "engine/graph/device/AudioHostServices.h"
#include "shell/ProgramSessionParts.h"
#include "shell/SkinDialogs.h"
#include "shell/SkinNotices.h"
#include "skin/scripting/ScriptFunctions.h"
#include "testing/MessagePump.h"

#include "shell/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace skin_notices_test
{
using quelbrane_program::SkinDialogs;
using quelbrane_program::SkinNotices;

/** What a page was given: scripts run on it and boxes shown instead, each with the thread. */
struct Shown
{
    // Both doubles read the record at the moment of each call, so a test can build the object
    // under test first and load the page afterwards by setting this flag.
    bool pageLoaded = false;
    juce::StringArray elements;
    juce::StringArray scripts;
    juce::StringArray boxes;
    // Starts true and can only fall: one call from another thread keeps it false for the rest of
    // the test. It is also true when nothing was delivered, so a test must wait for a delivery
    // before checking it.
    bool allOnMessageThread = true;

    void noteThread() { allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread(); }
};

class OutletDouble final : public SkinNotices::Outlet
{
public:
    // Keeps a reference, because the outlet is handed over as a unique_ptr and the test reads the
    // results from the record. The record must therefore outlive the SkinNotices that owns this
    // outlet.
    explicit OutletDouble (Shown& record) : shown (record) {}

    bool isPageLoaded() override { return shown.pageLoaded; }
    // Answers from the element list alone, loaded page or not. PageDouble below also requires the
    // page to be loaded, so a question asked too early finds no dialog layer there.
    bool hasElement (const juce::String& id) override { return shown.elements.contains (id); }
    void runScript (const juce::String& code) override
    {
        shown.noteThread();
        shown.scripts.add (code);
    }
    void showMessageBox (SkinNotices::Kind kind, const juce::String& title, const juce::String& text) override
    {
        shown.noteThread();
        // Joined with bars so that one string comparison covers kind, title and text, as in
        // "error|Cannot load a.wav|Invalid File".
        shown.boxes.add (SkinNotices::getKindName (kind) + "|" + title + "|" + text);
    }

private:
    Shown& shown;
};

class PageDouble final : public SkinDialogs::Page
{
public:
    explicit PageDouble (Shown& record) : shown (record) {}

    bool hasElement (const juce::String& id) override { return shown.pageLoaded && shown.elements.contains (id); }
    // Goes into the same list as the notices' scripts, so a test that makes both objects sees
    // notify() and programQuestion() calls mixed in the order they ran.
    void runScript (const juce::String& code) override { shown.scripts.add (code); }

private:
    Shown& shown;
};

/** Keeps what JUCE's logger is given. */
class LogDouble final : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override
    {
        // Notices are logged on the thread that posts them, which in one test is not the message
        // thread. The lock covers the writing here and the copy that snapshot() returns.
        const juce::ScopedLock lock (linesLock);
        lines.add (message);
    }

    juce::StringArray snapshot()
    {
        const juce::ScopedLock lock (linesLock);
        return lines;
    }

private:
    juce::CriticalSection linesLock;
    juce::StringArray lines;
};

class SkinNoticesTest : public ::testing::Test
{
protected:
    // SkinNotices::post is static, so a notice can outlast the test that raised it. The temporary
    // SkinNotices sees a loaded page and takes what is waiting; it is destroyed before the flush,
    // which then runs the messages still posted. The logger goes in last, so nothing logged during
    // this clearing reaches the test's lines.
    void SetUp() override
    {
        // Notices other tests of the process raised are handed out here, not to this test.
        Shown drained;
        drained.pageLoaded = true;
        {
            const SkinNotices drain (std::make_unique<OutletDouble> (drained), nullptr);
        }
        quelbrane_testing::flushPostedMessages();
        juce::Logger::setCurrentLogger (&log);
    }

    // JUCE's logger setter does not take ownership. The pointer has to be cleared while the
    // fixture's log member still exists, and TearDown runs before the members are destroyed.
    void TearDown() override { juce::Logger::setCurrentLogger (nullptr); }

    std::unique_ptr<SkinNotices> makeNotices() { return std::make_unique<SkinNotices> (std::make_unique<OutletDouble> (shown), nullptr); }

    Shown shown;
    LogDouble log;
};

// The first notice is posted before any SkinNotices exists and the other two after, which shows
// that the queue belongs to the class and not to one object. The flush with no page loaded must
// leave the three queued, neither run as scripts nor turned into boxes.
TEST_F (SkinNoticesTest, NoticesWaitForThePageAndReachItsNotifyInTheOrderPosted)
{
    shown.elements.add (SkinNotices::noticeAreaId);
    SkinNotices::post (SkinNotices::Kind::warning, "Audio", "Check your audio settings");
    auto notices = makeNotices();
    SkinNotices::post (SkinNotices::Kind::error, "Cannot load broken.wav", "Unknown Format");
    SkinNotices::post (SkinNotices::Kind::info, "Recording", "Saved");
    quelbrane_testing::flushPostedMessages();
    EXPECT_TRUE (shown.scripts.isEmpty()) << "no page yet";
    EXPECT_TRUE (shown.boxes.isEmpty());

    shown.pageLoaded = true;
    // Delivers before it returns: the scripts are compared straight afterwards with no message
    // loop in between.
    notices->deliverPending();
    const juce::StringArray expected { "notify('warning','Audio','Check your audio settings');",
                                       "notify('error','Cannot load broken.wav','Unknown Format');",
                                       "notify('info','Recording','Saved');" };
    EXPECT_EQ (expected, shown.scripts);
    EXPECT_TRUE (shown.boxes.isEmpty());

    notices->deliverPending();
    EXPECT_EQ (expected, shown.scripts) << "each notice is shown once";
}

TEST_F (SkinNoticesTest, APageWithoutANoticeAreaShowsAMessageBoxInstead)
{
    shown.pageLoaded = true;
    // The page does have an element, just not the notice area, so the choice of a box rests on
    // that one id and not on the page being empty.
    shown.elements.add ("dialogLayer");
    auto notices = makeNotices();
    SkinNotices::post (SkinNotices::Kind::error, "Cannot load a.wav", "Invalid File");
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! shown.boxes.isEmpty(); }));
    EXPECT_EQ (juce::StringArray ("error|Cannot load a.wav|Invalid File"), shown.boxes);
    EXPECT_TRUE (shown.scripts.isEmpty());
}

TEST_F (SkinNoticesTest, ANoticeFromAnotherThreadIsLoggedThereAndShownOnTheMessageThread)
{
    shown.pageLoaded = true;
    shown.elements.add (SkinNotices::noticeAreaId);
    auto notices = makeNotices();
    // Joining at once blocks the message thread until post() returns, so post() must not wait for
    // the message loop. The text holds a line break to show its two treatments: a space in the log
    // line, and a backslash followed by n in the script.
    std::thread recorder ([] { SkinNotices::post (SkinNotices::Kind::error, "Recording", "12 samples are missing\nfrom the take"); });
    recorder.join();
    EXPECT_TRUE (log.snapshot().contains ("Notice: Recording: 12 samples are missing from the take")) << "one line, before delivery";
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! shown.scripts.isEmpty(); }));
    EXPECT_EQ (juce::StringArray ("notify('error','Recording','12 samples are missing\\nfrom the take');"), shown.scripts);
    EXPECT_TRUE (shown.allOnMessageThread);
}

struct EscapeCase
{
    // Becomes the suffix of the test's name through the generator at the end of the instantiation,
    // so it may hold only letters and digits and must differ from the other cases.
    const char* name;
    juce::String text;
    juce::String escaped;
};

class ScriptTextEscape : public ::testing::TestWithParam<EscapeCase>
{
};

// The escaped text is placed between single quotes in a script call. An unescaped quote, backslash
// or line break would end or alter that string, and a closing script tag would end the script
// element around it.
TEST_P (ScriptTextEscape, LeavesNothingThatEndsTheStringOrTheScript)
{
    EXPECT_EQ (GetParam().escaped, SkinNotices::escapeScriptText (GetParam().text));
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ScriptTextEscape,
    ::testing::Values (EscapeCase { "Plain", "Unknown Format", "Unknown Format" },
                       EscapeCase { "Quotes", "it's \"Warm\"", "it\\'s \\\"Warm\\\"" },
                       EscapeCase { "Backslash", "C:\\samples\\n", "C:\\\\samples\\\\n" },
                       EscapeCase { "LineBreaks", "one\ntwo\r\nthree\tfour", "one\\ntwo\\r\\nthree\\tfour" },
                       EscapeCase { "ClosingTag", "</script><b>a/b</b>", "<\\/script><b>a/b<\\/b>" },
                       EscapeCase { "LineSeparators", juce::String::charToString (0x2028) + "x" + juce::String::charToString (0x2029),
                                    "\\u2028x\\u2029" },
                       EscapeCase { "ControlCharacter", juce::String::charToString (0x1b) + "[0m", "\\u001b[0m" },
                       EscapeCase { "NonAscii", juce::CharPointer_UTF8 ("Gr\xc3\xb6\xc3\x9f" "e \xe2\x99\xaa"),
                                    juce::CharPointer_UTF8 ("Gr\xc3\xb6\xc3\x9f" "e \xe2\x99\xaa") }),
    [] (const auto& info) { return std::string (info.param.name); });

// Three notices take two routes into the same queue: the function the page's scripts call and the
// notifier given to the audio host. The host's showWarning arrives as an error, with the advice
// about the settings added on a line of its own.
TEST_F (SkinNoticesTest, ThePagesOwnNoticesAndTheAudioHostsWarningBecomeNotices)
{
    shown.pageLoaded = true;
    shown.elements.add (SkinNotices::noticeAreaId);
    auto notices = makeNotices();
    sorvane::ScriptFunctionServices services;
    SkinNotices::addScriptHook (services);
    ASSERT_TRUE (services.postNotice);
    services.postNotice ("warning", "Cannot load broken.wav", "Unknown Format");
    services.postNotice ("shout", "Odd", "kind");
    SkinNotices::createAudioHostNotifier()->showWarning ("Quelbrane", "Couldn't open an output device!\n\nNo JACK server");
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return shown.scripts.size() == 3; }));
    EXPECT_EQ (shown.scripts[0], "notify('warning','Cannot load broken.wav','Unknown Format');");
    EXPECT_EQ (shown.scripts[1], "notify('error','Odd','kind');") << "an unknown kind is shown as an error";
    EXPECT_EQ (shown.scripts[2], "notify('error','Quelbrane','Couldn\\'t open an output device!\\n\\nNo JACK server\\nCheck your audio settings');");
    // A line break becomes one space in the log, so the two breaks after "device!" leave two
    // spaces and the one before "Check" leaves one.
    EXPECT_TRUE (log.snapshot().contains ("Notice: Quelbrane: Couldn't open an output device!  No JACK server Check your audio settings"));
}

//==============================================================================
class SkinDialogsTest : public SkinNoticesTest
{
protected:
    /** A dialog whose fallback is a recording double; the boxes it would open are kept. */
    std::unique_ptr<SkinDialogs> makeDialogs()
    {
        auto fallback = std::make_unique<editor_testing::ScriptedDialogs>();
        // Taken before the move, since the SkinDialogs then owns the double. The pointer is good
        // only as long as that object lives, and a second makeDialogs() points it at the new
        // double.
        fallbackDialogs = fallback.get();
        return std::make_unique<SkinDialogs> (std::make_unique<PageDouble> (shown), std::move (fallback),
                                              [this] (const juce::String& title, const juce::String& text,
                                                      const juce::StringArray& buttons, std::function<void (int)> answered) {
                                                  boxes.add (title + "|" + text + "|" + buttons.joinIntoString ("/"));
                                                  // Keeping the callback instead of calling it leaves
                                                  // the box open until the test presses a button by
                                                  // calling boxAnswer with an index.
                                                  boxAnswer = std::move (answered);
                                              });
    }

    /** The token of the last question the page was given. */
    juce::String lastToken() const
    {
        // The text between the call's opening quote and the next quote is the token:
        // "programQuestion('T','Delete pack',..." gives "T". With no script recorded, JUCE's
        // out-of-range access yields an empty string, and so the token is empty too.
        const auto script = shown.scripts[shown.scripts.size() - 1];
        return script.fromFirstOccurrenceOf ("programQuestion('", false, false).upToFirstOccurrenceOf ("'", false, false);
    }

    editor_testing::ScriptedDialogs* fallbackDialogs = nullptr;
    juce::StringArray boxes;
    std::function<void (int)> boxAnswer;
};

// The page counts buttons from 1 while the callback gets an index from 0, so answer 2 arrives as
// 1, which is "Keep".
TEST_F (SkinDialogsTest, AQuestionOnThePageIsAnsweredOnceOnTheMessageThreadByItsToken)
{
    shown.pageLoaded = true;
    shown.elements.add (SkinDialogs::dialogLayerId);
    auto dialogs = makeDialogs();
    juce::Array<int> answers;
    bool onMessageThread = true;
    dialogs->ask ("Delete pack", "Delete 'Warm'?", { "Delete", "Keep", "Cancel" }, [&] (int button) {
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        answers.add (button);
    });
    ASSERT_EQ (1, shown.scripts.size());
    const auto token = lastToken();
    EXPECT_EQ ("programQuestion('" + token + "','Delete pack','Delete \\'Warm\\'?','Delete','Keep','Cancel');", shown.scripts[0]);

    sorvane::ScriptFunctionServices services;
    SkinDialogs::addScriptHook (services);
    ASSERT_TRUE (services.answerProgramQuestion);
    // The page answers from the script thread.
    std::thread script ([&] {
        services.answerProgramQuestion ("q-unknown", 1);
        services.answerProgramQuestion (token, 2);
        services.answerProgramQuestion (token, 1);
    });
    script.join();
    EXPECT_TRUE (answers.isEmpty()) << "answered later, on the message thread";
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    // This JUCE constructor makes an array holding the single element 1, not an array of length 1,
    // so the comparison also fails if the callback ran twice.
    EXPECT_EQ (juce::Array<int> (1), answers) << "the second button, once";
    EXPECT_TRUE (onMessageThread);
    EXPECT_TRUE (boxes.isEmpty());
    EXPECT_TRUE (fallbackDialogs->asked.isEmpty());
}

TEST_F (SkinDialogsTest, ThePackLibrarysQuestionsAndProblemsGoToThePage)
{
    shown.pageLoaded = true;
    shown.elements.add (SkinDialogs::dialogLayerId);
    auto dialogs = makeDialogs();
    // Holds a reference to the dialogs, which therefore have to be declared before it and outlive
    // it.
    quelbrane_program::DesktopCollectionDialogs collection (*dialogs);
    juce::Array<int> answers;
    collection.ask ({ "Delete recording ?", "Take 3", { "Delete", "Cancel" } }, [&] (int button) { answers.add (button); });
    ASSERT_EQ (1, shown.scripts.size());
    EXPECT_TRUE (shown.scripts[0].startsWith ("programQuestion('")) << shown.scripts[0];
    // A question with two buttons still passes three button texts; the missing one is an empty
    // string.
    EXPECT_TRUE (shown.scripts[0].endsWith ("','Delete recording ?','Take 3','Delete','Cancel','');")) << shown.scripts[0];
    EXPECT_TRUE (boxes.isEmpty()) << "no desktop box beside the page's dialog";
    SkinDialogs::answer (lastToken(), 1);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (juce::Array<int> (0), answers);

    // There is no SkinNotices in this test, so the notice is logged and then stays queued. The log
    // line is the evidence here, and the next test's SetUp clears the queue.
    collection.tellProblem ("Delete recording", "The file could not be deleted");
    EXPECT_TRUE (fallbackDialogs->asked.isEmpty()) << "a notice, not a box";
    EXPECT_TRUE (log.snapshot().contains ("Notice: Delete recording: The file could not be deleted"));
}

// With two buttons the valid numbers are 1 and 2. Number 3 points at the empty third text and
// counts as no button, like 0, -1 and 99. All four fall to the last button, "No", so dismissing a
// question cannot install anything.
TEST_F (SkinDialogsTest, EscapeOrAnyNumberThatIsNoButtonIsTheLastButton)
{
    shown.pageLoaded = true;
    shown.elements.add (SkinDialogs::dialogLayerId);
    auto dialogs = makeDialogs();
    const int numbers[] = { 0, -1, 3, 99 };
    for (const auto number : numbers)
    {
        juce::Array<bool> answers;
        dialogs->askYesNoAsync ("Default packs", "Install them?", "Yes", "No", [&] (bool yes) { answers.add (yes); });
        SkinDialogs::answer (lastToken(), number);
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        EXPECT_EQ (juce::Array<bool> (false), answers) << number;
    }
    juce::Array<bool> answers;
    dialogs->askYesNoAsync ("Default packs", "Install them?", "Yes", "No", [&] (bool yes) { answers.add (yes); });
    EXPECT_TRUE (shown.scripts[shown.scripts.size() - 1].endsWith (",'Default packs','Install them?','Yes','No','');"));
    SkinDialogs::answer (lastToken(), 1);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (juce::Array<bool> (true), answers);
}

// Without a dialog layer the two kinds of question part ways: a yes/no question goes to the
// fallback object, while a question with a list of buttons goes to the box function given to the
// constructor.
TEST_F (SkinDialogsTest, APageWithoutADialogLayerGetsTheFallbackBoxes)
{
    shown.pageLoaded = true;
    shown.elements.add (SkinNotices::noticeAreaId);
    auto dialogs = makeDialogs();
    bool yes = false;
    dialogs->askYesNoAsync ("Default packs", "Install them?", "Yes", "No", [&] (bool answer) { yes = answer; });
    EXPECT_EQ (juce::StringArray ("yesNo|Default packs|Install them?|Yes/No"), fallbackDialogs->asked);
    ASSERT_TRUE (fallbackDialogs->answer (true));
    EXPECT_TRUE (yes);

    int chosen = -1;
    dialogs->ask ("Delete pack", "Delete?", { "Delete", "Keep", "Cancel", "Fourth" }, [&] (int button) { chosen = button; });
    EXPECT_EQ (juce::StringArray ("Delete pack|Delete?|Delete/Keep/Cancel"), boxes) << "three buttons at most";
    ASSERT_TRUE (boxAnswer);
    // The box reports an index from 0, unlike the page's numbers from 1, and it is passed on
    // unchanged: 2 is "Cancel".
    boxAnswer (2);
    EXPECT_EQ (2, chosen);
    EXPECT_TRUE (shown.scripts.isEmpty());
}

TEST_F (SkinDialogsTest, WarningsAndInformationAreNoticesAndTheQuitQuestionStaysABox)
{
    shown.pageLoaded = true;
    shown.elements.add (SkinNotices::noticeAreaId);
    shown.elements.add (SkinDialogs::dialogLayerId);
    auto notices = makeNotices();
    auto dialogs = makeDialogs();
    dialogs->showWarning ("Sample library", "It could not be opened");
    dialogs->showInformation ("Import", "Done");
    // askQuit returns its answer directly, whereas an answer from the page arrives later through
    // the message loop. It therefore goes to the fallback although the page has a dialog layer.
    EXPECT_TRUE (dialogs->askQuit ("Quit", "Really?", "Yes", "No"));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return shown.scripts.size() == 2; }));
    EXPECT_EQ (shown.scripts[0], "notify('warning','Sample library','It could not be opened');");
    EXPECT_EQ (shown.scripts[1], "notify('info','Import','Done');");
    EXPECT_EQ (juce::StringArray ("quit|Quit|Really?|Yes/No"), fallbackDialogs->asked);
}

TEST_F (SkinDialogsTest, NoAnswerReachesAQuestionWhoseDialogsAreGone)
{
    shown.pageLoaded = true;
    shown.elements.add (SkinDialogs::dialogLayerId);
    auto dialogs = makeDialogs();
    bool answered = false;
    dialogs->ask ("Delete pack", "Delete?", { "Delete", "Cancel" }, [&] (int) { answered = true; });
    const auto token = lastToken();
    dialogs.reset();
    // A second SkinDialogs is alive when the old token is answered, so the test also shows that
    // the answer is not handed to a newer object. The callback refers to locals of the test, as
    // real ones refer to their owners.
    auto later = makeDialogs();
    SkinDialogs::answer (token, 1);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_FALSE (answered);
}
} // namespace skin_notices_test
