/*
 * Tests the manager that runs a skin's scripts in V8 on a thread of its own, from return codes and
 * error reports to timers, reloads, time and memory limits and tear-down. Scripts report back
 * through native functions put into the global object, which write to a recorder, while the
 * manager's messages land in a console list. Most tests load a page, which makes an engine and
 * then a context, and use a synchronous run both to get a value and to wait for earlier jobs. What
 * matters throughout is which thread is blocked, because script and message thread can wait for
 * each other.
 */
#include "skin/scripting/GuiActionManager.h"
#include "skin/core/ComponentIndex.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/LayoutManager.h"
#include "skin/scripting/ScriptControlDispatch.h"
#include "skin/scripting/ScriptStateRoad.h"
#include "skin/widgets/StylableImageLinearSliderComponent.h"
#include "skin/scripting/tests/ScriptFunctionsTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <v8.h>

#include <mutex>
#include <utility>
#include <vector>

namespace gui_action_manager_test
{
using sorvane::GuiActionManager;

/** The console lines the manager writes, from whichever thread writes them. */
using Console = script_functions_test::ConsoleLines;

/** What scripts tell the test through the native function record(text): the text and the
    thread each call came on. */
struct Recorder : script_functions_test::Records
{
    // Atomic because it is written on the script thread and read by the test.
    std::atomic<juce::Thread::ThreadID> installerThread { nullptr };
    std::atomic<int> messageThreadCalls { 0 };
};

// Utf8Value holds null when the conversion throws, for instance in an object's toString, and that
// becomes an empty text. An argument left out is undefined in V8 and reads as "undefined".
juce::String textOf (const v8::FunctionCallbackInfo<v8::Value>& info, int index)
{
    const v8::String::Utf8Value utf8 (info.GetIsolate(), info[index]);
    return *utf8 != nullptr ? juce::String::fromUTF8 (*utf8) : juce::String();
}

// Unpacks the pointer that the fixture's installer attached to each native function, so these
// plain functions need no global state.
Recorder& recorderOf (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    return *static_cast<Recorder*> (info.Data().As<v8::External>()->Value());
}

void record (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    recorderOf (info).add (textOf (info, 0));
}

// Asks for the message thread from the script thread; answers whether the call ran.
void callMessageThread (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    // The pointer is taken out first because `info` is valid just during this callback, while the
    // lambda runs on another thread.
    auto* recorder = &recorderOf (info);
    const bool ran = GuiActionManager::getInstance().invokeOnMessageThread (
        [recorder] { ++recorder->messageThreadCalls; }, "callMessageThread");
    info.GetReturnValue().Set (ran);
}

// A synchronous run asked for from the script thread itself; answers its return code.
void runSyncFromScript (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    juce::String result;
    // The return code goes back to the script; the text in `result` is dropped.
    info.GetReturnValue().Set (GuiActionManager::getInstance().executeScript ("1", result, {}, 0, true));
}

// The call stack where it is called from, at most as many frames as asked.
void callStack (const v8::FunctionCallbackInfo<v8::Value>& info)
{
    const auto text = GuiActionManager::getInstance().getCallStackText (info[0]->Int32Value (info.GetIsolate()->GetCurrentContext()).FromMaybe (8));
    info.GetReturnValue().Set (v8::String::NewFromUtf8 (info.GetIsolate(), text.toRawUTF8()).ToLocalChecked());
}

// The manager holds callbacks that capture this fixture, so TearDown deletes it while the console
// and recorder members still exist. A test that deletes the manager itself must call SetUp again
// before using `manager`.
class ScriptHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = &GuiActionManager::getInstance();
        manager->setConsoleWriter ([this] (const juce::String& text, int level) { console.add (text, level); });
        GuiActionManager::Limits limits;
        // A minute for each bound keeps a slow machine from tripping a limit that the test is not
        // about. Tests about a limit lower that one through setLimits.
        limits.scriptRunMs = 60000;
        limits.messageThreadWaitMs = 60000;
        limits.scriptThreadWaitMs = 60000;
        manager->setLimits (limits);
        // Stored here and run later on the script thread, when the manager needs the global
        // template. The inner lambda captures by reference, which is fine because it is used up
        // within the call.
        manager->setGlobalFunctionInstaller ([this] (v8::Isolate& isolate, v8::Local<v8::ObjectTemplate>& global) {
            recorder.installerThread = juce::Thread::getCurrentThreadId();
            auto data = v8::External::New (&isolate, &recorder);
            const auto add = [&] (const char* name, v8::FunctionCallback callback) {
                global->Set (&isolate, name, v8::FunctionTemplate::New (&isolate, callback, data));
            };
            add ("record", &record);
            add ("callMessageThread", &callMessageThread);
            add ("runSyncFromScript", &runSyncFromScript);
            add ("callStack", &callStack);
        });
    }

    void TearDown() override { GuiActionManager::deleteInstance(); }

    void setLimits (int scriptRunMs, int messageThreadWaitMs, int scriptThreadWaitMs, size_t heapBytes)
    {
        // Filled in by position, so the parameter order here has to match the order of the fields
        // in Limits.
        manager->setLimits ({ scriptRunMs, messageThreadWaitMs, scriptThreadWaitMs, heapBytes });
    }

    /** A page as the skin engine loads it: a fresh engine, then the context with a prelude. */
    void loadPage()
    {
        // skinChanged comes first because it discards the context along with the engine. Neither
        // call hands back a result, so a test that needs the prelude's effects follows with a
        // synchronous run or a wait.
        manager->skinChanged();
        manager->createContextAndRun ("var operating_system = 'linux';", "env");
    }

    /** Runs synchronously and expects the run to finish. */
    juce::String runSync (const juce::String& code, const juce::String& keep = {})
    {
        // `result` starts as `keep`, so getting "kept" back shows that the run wrote nothing. The
        // code is 0 for a script that throws as well, since it means that the run ended.
        juce::String result = keep;
        EXPECT_EQ (0, manager->executeScript (code, result, {}, 0, true)) << code;
        return result;
    }

    Console console;
    Recorder recorder;
    GuiActionManager* manager = nullptr;
};

//==============================================================================
TEST_F (ScriptHost, RunsNothingWithoutAContext)
{
    // Runs are refused, not saved for later: after the context is made the recorder holds two
    // entries, the prelude's and the one that follows, and none from the refused calls.
    juce::String result = "kept";
    EXPECT_EQ (-1, manager->executeScript ("record('before engine')", result));
    EXPECT_EQ (-1, manager->executeScript ("record('before engine')", result, {}, 0, true));
    manager->skinChanged();
    EXPECT_EQ (-1, manager->executeScript ("record('before context')", result));
    EXPECT_EQ (-1, manager->executeScript ("record('before context')", result, {}, 250));
    EXPECT_EQ ("kept", result);

    manager->createContextAndRun ("record('prelude')", "env");
    // Runs behind the prelude on the same thread, so the snapshot after it is complete.
    EXPECT_EQ ("ran", runSync ("record('after'); 'ran'"));
    const auto calls = recorder.snapshot();
    ASSERT_EQ (2u, calls.size());
    EXPECT_EQ ("prelude", calls[0].second);
    EXPECT_EQ ("after", calls[1].second);
}

// The expected code depends on the kind of run: 1 for a queued asynchronous run, 0 for a finished
// synchronous one, and the timer's id for a delayed one. Zero in the delayed rows is therefore an
// id, not a success code.
struct ReturnCodeCase
{
    const char* name;
    const char* code;
    int delayMs;
    bool synchronous;
    int expected;
};

class ScriptHostReturnCodes : public ScriptHost, public ::testing::WithParamInterface<ReturnCodeCase>
{
};

TEST_P (ScriptHostReturnCodes, AnswerAsTheRunWent)
{
    loadPage();
    juce::String result;
    const auto& c = GetParam();
    EXPECT_EQ (c.expected, manager->executeScript (c.code, result, {}, c.delayMs, c.synchronous));
}

// A fresh manager per case: its first delayed run gets the id 0.
INSTANTIATE_TEST_SUITE_P (Table, ScriptHostReturnCodes,
                          ::testing::Values (ReturnCodeCase { "Asynchronous", "1", 0, false, 1 },
                                             ReturnCodeCase { "Synchronous", "1", 0, true, 0 },
                                             ReturnCodeCase { "SynchronousThatThrows", "throw 'x'", 0, true, 0 },
                                             ReturnCodeCase { "SynchronousThatDoesNotCompile", "var = ;", 0, true, 0 },
                                             ReturnCodeCase { "Delayed", "1", 250, false, 0 },
                                             ReturnCodeCase { "NegativeDelay", "1", -5, true, 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ScriptHost, DelayedRunsNumberFromTheCounter)
{
    loadPage();
    juce::String result;
    EXPECT_EQ (0, manager->executeScript ("1", result, {}, 250));
    EXPECT_EQ (1, manager->executeScript ("1", result, {}, 250));
    // A negative delay takes the timer road too: it gets the next id, 2, where an immediate
    // asynchronous run would answer 1.
    EXPECT_EQ (2, manager->executeScript ("1", result, {}, -5));
}

TEST_F (ScriptHost, ScriptFromTheScriptThreadCannotWaitForItself)
{
    loadPage();
    // The inner run would queue behind the very job that waits for it. It is refused with -1,
    // which the outer run, itself successful, hands back as text.
    EXPECT_EQ ("-1", runSync ("runSyncFromScript()"));
}

//==============================================================================
TEST_F (ScriptHost, SynchronousRunGivesTheValueAsText)
{
    loadPage();
    EXPECT_EQ ("2", runSync ("1+1"));
    // A script whose value is undefined leaves the result alone. A var statement has no value of
    // its own, so it behaves the same, and so does a script that throws.
    EXPECT_EQ ("kept", runSync ("undefined", "kept"));
    EXPECT_EQ ("kept", runSync ("var declared = 3;", "kept"));
    EXPECT_EQ (juce::String::fromUTF8 ("Caf\xc3\xa9 \xf0\x9f\x8e\xb5"), runSync (juce::String::fromUTF8 ("'Caf\xc3\xa9 \xf0\x9f\x8e\xb5'")));
    EXPECT_EQ ("kept", runSync ("throw new Error('no')", "kept"));
}

TEST_F (ScriptHost, CompileErrorIsReportedInTwoMessages)
{
    loadPage();
    juce::String result = "kept";
    // The event name "clicked" shows up in the report as "native:clicked"; without a name it is
    // plain "native".
    EXPECT_EQ (0, manager->executeScript ("var = ;", result, "clicked", 0, true));
    EXPECT_EQ ("kept", result);

    const auto lines = console.snapshot();
    ASSERT_EQ (2u, lines.size());
    const auto& first = lines[0].first;
    ASSERT_TRUE (first.startsWith ("Script error:SyntaxError")) << first;
    ASSERT_TRUE (first.endsWith ("\n"));
    // Cuts off the prefix and the final newline, so the second message is checked against V8's own
    // wording without spelling that out here.
    const auto exception = first.fromFirstOccurrenceOf ("Script error:", false, false).dropLastCharacters (1);
    EXPECT_EQ ("Filename: native:clicked\n Line: 1\n Exception: " + exception + "\n Source:var = ;\n ", lines[1].first);
    EXPECT_EQ (GuiActionManager::errorLevel, lines[0].second);
    EXPECT_EQ (GuiActionManager::errorLevel, lines[1].second);
}

TEST_F (ScriptHost, RunErrorIsReportedWithItsLineAndCallStack)
{
    loadPage();
    runSync ("function broken()\n{\n  null.x;\n}\nbroken();");

    const auto lines = console.snapshot();
    ASSERT_EQ (3u, lines.size());
    const auto& exception = lines[0].first;
    EXPECT_TRUE (exception.startsWith ("TypeError")) << exception;
    EXPECT_EQ ("Filename: native\n Line: 3\n Exception: " + exception + "\n Source:  null.x;\n ", lines[1].first);
    EXPECT_TRUE (lines[2].first.startsWith (juce::String (GuiActionManager::callStackHeader) + " 0 broken(native:3/"))
        << lines[2].first;
    EXPECT_TRUE (lines[2].first.contains ("\n 1 (native:5/")) << lines[2].first;
    for (const auto& line : lines)
        EXPECT_EQ (GuiActionManager::errorLevel, line.second);
}

TEST_F (ScriptHost, CallStackTextListsFramesFromTheInnermost)
{
    loadPage();
    const auto stack = runSync ("function inner (depth)\n{\n  return callStack (depth);\n}\nfunction outer (depth) { return inner (depth); }\nouter (8)");
    EXPECT_EQ (" 0 inner(native:3/10)\n 1 outer(native:5/33)\n 2 (native:6/1)\n", stack);
    // `outer` is still defined from the run before, because runs share one context. The argument
    // caps the number of frames, and 0 gives an empty text.
    EXPECT_EQ (" 0 inner(native:3/10)\n", runSync ("outer (1)"));
    EXPECT_EQ ("", runSync ("outer (0)"));
}

TEST_F (ScriptHost, PageScriptsRunUnderTheirOwnName)
{
    manager->skinChanged();
    manager->createContextAndRun ("throw 'bad prelude'", "env");
    // The prelude runs without the caller waiting, so the test waits for its report. A page script
    // keeps its bare name, "env", without the "native:" in front.
    ASSERT_TRUE (console.waitFor ("Filename: env\n"));
    EXPECT_EQ ("bad prelude", console.snapshot()[0].first);
}

//==============================================================================
TEST_F (ScriptHost, JobsRunInOrderOnOneThreadThatIsNotTheMessageThread)
{
    loadPage();
    // Enough jobs to show up a reordering. The final synchronous run waits behind them, so 301
    // calls are recorded when the checks start.
    constexpr int runs = 300;
    juce::String unused;
    for (int i = 0; i < runs; ++i)
        ASSERT_EQ (1, manager->executeScript ("record('" + juce::String (i) + "')", unused));
    runSync ("record('last')");

    const auto calls = recorder.snapshot();
    ASSERT_EQ (size_t (runs + 1), calls.size());
    const auto scriptThread = calls.front().first;
    EXPECT_NE (juce::Thread::getCurrentThreadId(), scriptThread);
    // The global functions are installed on the same thread that later runs the scripts.
    EXPECT_EQ (scriptThread, recorder.installerThread.load());
    for (int i = 0; i < runs; ++i)
    {
        EXPECT_EQ (juce::String (i), calls[size_t (i)].second);
        EXPECT_EQ (scriptThread, calls[size_t (i)].first);
    }
    EXPECT_FALSE (manager->isScriptThread());
}

TEST_F (ScriptHost, DelayedRunFiresOnceOnTheScriptThread)
{
    loadPage();
    juce::String unused;
    const auto first = manager->executeScript ("record('first')", unused, {}, 20);
    const auto cleared = manager->executeScript ("record('cleared')", unused, {}, 30);
    manager->executeScript ("record('second')", unused, {}, 80);
    // Cleared before the message loop is pumped. The run at 80 ms is the marker: once it has
    // fired, the one due at 30 ms would have had its turn.
    manager->clearTimeout (cleared);

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return recorder.count ("second") == 1; }, 30000));
    // A synchronous run surely executes on the script thread, so its thread id is the yardstick
    // for the delayed runs.
    runSync ("record('sync')");
    EXPECT_GE (first, 0);
    EXPECT_EQ (1, recorder.count ("first"));
    EXPECT_EQ (0, recorder.count ("cleared"));
    const auto calls = recorder.snapshot();
    ASSERT_EQ (3u, calls.size());
    EXPECT_EQ ("first", calls[0].second);
    EXPECT_EQ ("second", calls[1].second);
    EXPECT_EQ (calls[2].first, calls[0].first);
}

TEST_F (ScriptHost, ReloadStopsDelayedRuns)
{
    loadPage();
    juce::String unused;
    manager->executeScript ("record('old page')", unused, {}, 30);
    manager->clearScriptState();
    loadPage();
    // The new page's timer is set later and runs longer than the old one, so the old text would
    // have been recorded first had its timer survived.
    manager->executeScript ("record('new page')", unused, {}, 60);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return recorder.count ("new page") == 1; }, 30000));
    EXPECT_EQ (0, recorder.count ("old page"));
}

//==============================================================================
TEST_F (ScriptHost, ReloadDisposesTheContext)
{
    loadPage();
    runSync ("var marker = 7;");
    EXPECT_EQ ("number", runSync ("typeof marker"));

    // Drops the context but not the engine: createContextAndRun alone is enough afterwards, with
    // no skinChanged in between. Until then even a synchronous run is refused.
    manager->clearScriptState();
    juce::String result;
    EXPECT_EQ (-1, manager->executeScript ("1", result, {}, 0, true));

    manager->createContextAndRun ("", "env");
    EXPECT_EQ ("undefined", runSync ("typeof marker"));
}

TEST_F (ScriptHost, SkinChangeDisposesTheEngine)
{
    loadPage();
    runSync ("var marker = 7;");
    // Here the old context goes with its engine, so a new context is needed before anything runs,
    // and globals such as `marker` are lost.
    manager->skinChanged();
    juce::String result;
    EXPECT_EQ (-1, manager->executeScript ("1", result, {}, 0, true));
    manager->createContextAndRun ("", "env");
    EXPECT_EQ ("undefined", runSync ("typeof marker"));
}

TEST_F (ScriptHost, AReloadKeepsTheDispatchesWaitingForTheTranslatorButDropsTimers)
{
    loadPage();
    // Without a translator the alias text cannot become an address, so the dispatch stays pending
    // and can be counted after the reload.
    manager->setAliasTranslator (nullptr);
    manager->getControlDispatch().dispatchIntegerControl ("fam(Nowhere)", 3);
    juce::String unused;
    EXPECT_EQ (0, manager->executeScript ("record('late')", unused, {}, 50));
    manager->clearScriptState();
    EXPECT_EQ (1, manager->getControlDispatch().getNumPendingDispatches()) << "a dispatch outlives the page";

    manager->createContextAndRun ("", "env");
    // Three times the timer's 50 ms, with the message loop running, so a surviving timer would
    // have had ample time to fire.
    quelbrane_testing::pumpFor (150);
    EXPECT_EQ (0, recorder.count ("late")) << "the old page's timer is gone";
}

TEST_F (ScriptHost, ReloadThenSkinChangeGivesAWorkingEngine)
{
    loadPage();
    // The context is already gone when the engine is replaced, so skinChanged has to cope with
    // that order.
    manager->clearScriptState();
    manager->skinChanged();
    manager->createContextAndRun ("var again = 1;", "env");
    EXPECT_EQ ("1", runSync ("again"));
}

//==============================================================================
TEST_F (ScriptHost, EndlessLoopIsStoppedAndLaterScriptsRun)
{
    // Scripts get 200 ms, while the synchronous wait stays at a minute, so the caller behind the
    // loop outlasts the stop. The heap limit, 256 << 20 bytes or 256 MiB, stays out of the way.
    setLimits (200, 60000, 60000, size_t (256) << 20);
    loadPage();
    juce::String unused;
    EXPECT_EQ (1, manager->executeScript ("while (true) {}", unused, "spin"));
    EXPECT_EQ ("5", runSync ("record('next'); 5"));
    // The report comes before the next job runs, so it can be counted without waiting.
    EXPECT_EQ (1, console.countStartingWith (GuiActionManager::scriptStoppedText));
    EXPECT_EQ (1, recorder.count ("next"));

    // A loop that catches everything is stopped all the same.
    EXPECT_EQ ("kept", runSync ("for (;;) { try { while (true) {} } catch (e) {} }", "kept"));
    // The count runs on from the first loop, so 2 means one more stop. The `catch` in the script
    // does not see it.
    EXPECT_EQ (2, console.countStartingWith (GuiActionManager::scriptStoppedText));
    EXPECT_EQ ("6", runSync ("6"));
}

TEST_F (ScriptHost, AnEndlessToStringOfTheResultOrOfAThrownObjectIsStoppedToo)
{
    setLimits (200, 60000, 60000, size_t (256) << 20);
    loadPage();
    // Turning the value or the exception into text runs the object's own toString.
    EXPECT_EQ ("unchanged", runSync ("({ toString: function () { for (;;) {} } })", "unchanged"));
    EXPECT_EQ ("unchanged", runSync ("throw { toString: function () { for (;;) {} } }", "unchanged"));
    // One stop per script: the first while its value is turned into text, the second while its
    // exception is. The time limit therefore has to cover these conversions and not just the run
    // itself.
    EXPECT_EQ (2, console.countStartingWith (GuiActionManager::scriptStoppedText));
    EXPECT_EQ ("7", runSync ("7"));
}

TEST_F (ScriptHost, ArrayBuffersHaveABoundOfTheirOwn)
{
    // 24 << 20 bytes is 24 MiB, while the script asks for up to 100 buffers of 1 MiB each. The
    // failure is an ordinary exception that the script can catch, unlike the stop for a full heap.
    setLimits (60000, 60000, 60000, size_t (24) << 20);
    loadPage();
    // Array buffers are outside the heap: past the bound an allocation fails as a RangeError.
    EXPECT_EQ ("RangeError", runSync ("var kept = [], name = 'none';"
                                      "try { for (var i = 0; i < 100; ++i) kept.push (new Uint8Array (1 << 20)); }"
                                      "catch (e) { name = e.name; } name"));
    // Letting go of `kept` lets the buffers be collected, so the bound counts what is alive and
    // not everything ever allocated.
    EXPECT_EQ ("small", runSync ("kept = null; var small = new Uint8Array (1024); 'small'"));
}

TEST_F (ScriptHost, RunawayAllocationIsStoppedAndLaterScriptsRun)
{
    setLimits (60000, 60000, 60000, size_t (24) << 20);
    loadPage();
    // Each array holds 10000 doubles, about 80000 bytes, so 24 MiB has room for roughly 314 of
    // them. `a` is local, so its memory can be reclaimed once the function is stopped.
    runSync ("(function () { var a = []; while (true) a.push (new Array (10000).fill (1.5)); })()");
    EXPECT_EQ (1, console.countStartingWith (GuiActionManager::heapStoppedText));
    EXPECT_EQ ("3", runSync ("1+2"));
}

TEST_F (ScriptHost, RunawayAllocationHeldByTheGlobalsResetsTheContext)
{
    setLimits (60000, 60000, 60000, size_t (24) << 20);
    loadPage();
    // `kept` is a global, so stopping the script frees nothing. The context itself has to be
    // replaced, which is why `kept` is undefined afterwards.
    runSync ("var kept = []; while (true) kept.push (new Array (10000).fill (1.5));");
    EXPECT_EQ (1, console.countStartingWith (GuiActionManager::heapStoppedText));
    EXPECT_EQ (1, console.countStartingWith (GuiActionManager::contextResetText));
    EXPECT_EQ ("undefined", runSync ("typeof kept"));
    EXPECT_EQ ("3", runSync ("1+2"));
    // A stop request left over from the heap limit would hit the following scripts and be reported
    // as a time-out.
    EXPECT_EQ (0, console.countStartingWith (GuiActionManager::scriptStoppedText)) << "the stop for the heap ends with its script";
}

TEST_F (ScriptHost, SynchronousRunThatNeverEndsReturnsAfterTheBound)
{
    // The wait of 300 ms is far below the script's own limit of ten minutes, so it is the caller
    // that gives up while the loop goes on. The answer is then -1 and the result stays untouched.
    setLimits (600000, 300, 60000, size_t (256) << 20);
    loadPage();
    juce::String result = "kept";
    EXPECT_EQ (-1, manager->executeScript ("while (true) {}", result, "console", 0, true));
    EXPECT_EQ ("kept", result);
    EXPECT_EQ (1, console.countStartingWith (GuiActionManager::waitGaveUpText));
    // Tear-down stops the script that still runs.
}

//==============================================================================
TEST_F (ScriptHost, ScriptReachesTheMessageThreadWhenItIsFree)
{
    loadPage();
    juce::String unused;
    // Asynchronous on purpose: the test thread is the message thread and must be free to pump, or
    // the call could not be delivered.
    manager->executeScript ("record (callMessageThread())", unused);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return recorder.count ("true") == 1; }, 30000));
    EXPECT_EQ (1, recorder.messageThreadCalls.load());
}

TEST_F (ScriptHost, ScriptIsRefusedTheMessageThreadDuringASynchronousRun)
{
    loadPage();
    // The message thread is blocked inside runSync, so a script waiting for it would never be
    // served. The request is refused at once and the script carries on with false.
    EXPECT_EQ ("false", runSync ("callMessageThread()"));
    EXPECT_EQ (1, console.countStartingWith (GuiActionManager::refusedDuringSyncRunText));
    // Delivers whatever is still posted, to show that a refused call does not run late, when the
    // script has already been told that it did not.
    quelbrane_testing::flushPostedMessages();
    EXPECT_EQ (0, recorder.messageThreadCalls.load());
}

TEST_F (ScriptHost, ScriptWaitForABusyMessageThreadIsBounded)
{
    // The third limit, the script's wait for the message thread, is 100 ms here.
    setLimits (60000, 60000, 100, size_t (256) << 20);
    loadPage();
    juce::String unused;
    manager->executeScript ("record (callMessageThread())", unused);
    // The message thread stays busy (it delivers nothing) until the script gave up.
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return recorder.count ("false") == 1; }, 30000));
    EXPECT_EQ (1, console.countStartingWith (GuiActionManager::messageThreadBusyText));
    // The call given up on may still sit in the message queue. Delivering the queue now must not
    // run it, since the script has received false.
    quelbrane_testing::flushPostedMessages();
    EXPECT_EQ (0, recorder.messageThreadCalls.load());
}

TEST_F (ScriptHost, AScriptWaitingForTheMessageThreadGivesWayWhenThatThreadWaitsForIt)
{
    // The script asks for the message thread while it is busy; then the message thread asks
    // for a synchronous run, which waits behind the script's job. The script gives up at
    // once instead of both threads waiting for each other until a bound.
    setLimits (60000, 2000, 60000, size_t (256) << 20);
    loadPage();
    juce::String unused;
    manager->executeScript ("record ('asking'); record (callMessageThread())", unused);
    // Waits without delivering messages, so the script's request stays unanswered. "asking" is
    // recorded just before the request; whether the script already waits or is about to ask when
    // runSync starts, it gets refused.
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return recorder.count ("asking") == 1; }, 30000));

    EXPECT_EQ ("2", runSync ("1+1"));
    EXPECT_EQ (1, recorder.count ("false"));
    EXPECT_EQ (1, console.countStartingWith (GuiActionManager::refusedDuringSyncRunText));
    // Had the script held on, the synchronous run would have given up after its 2000 ms and left
    // this message.
    EXPECT_EQ (0, console.countStartingWith (GuiActionManager::waitGaveUpText));
    quelbrane_testing::flushPostedMessages();
    EXPECT_EQ (0, recorder.messageThreadCalls.load());
}

//==============================================================================
TEST_F (ScriptHost, TeardownWithJobsQueuedIsClean)
{
    // Ten minutes of run time means that the loop is ended by the deletion below and not by the
    // time limit.
    setLimits (600000, 60000, 60000, size_t (256) << 20);
    loadPage();
    juce::String unused;
    manager->executeScript ("record('started'); while (true) {}", unused);
    for (int i = 0; i < 200; ++i)
        manager->executeScript ("record('queued')", unused);
    // Makes sure the loop is really running, so the deletion meets a busy script thread with 200
    // jobs behind it.
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return recorder.count ("started") == 1; }));

    GuiActionManager::deleteInstance();
    EXPECT_EQ (nullptr, GuiActionManager::getInstanceWithoutCreating());
    // Checked after the deletion: the queued jobs were dropped, not worked off on the way out.
    EXPECT_EQ (0, recorder.count ("queued"));

    // A new manager starts from nothing and runs scripts.
    SetUp();
    // SetUp has just stored the new instance, as the old pointer died with deleteInstance; the
    // engine and context have to be made again too.
    loadPage();
    EXPECT_EQ ("2", runSync ("1+1"));
}

TEST_F (ScriptHost, CountsTheDisplayAreasForScripts)
{
    EXPECT_EQ (juce::Desktop::getInstance().getDisplays().displays.size(), manager->getMonitorCount());
}
//==============================================================================
TEST (ScriptHostTakeOver, ControllerValueShowsAsGhostOnTheBoundImageSliders)
{
    using control::ControlAddress;
    using control::ControlValue;
    const ControlAddress address (control::ControlFamily ((uint8_t) 3), control::ControlInstance ((uint8_t) 1),
                                  control::ControlNumber ((uint16_t) 2));
    auto& layout = sorvane::LayoutManager::getInstance();
    auto& indexes = layout.getComponentIndexes();
    const sorvane::LayoutComponentStyle style;

    // One plain slider, one inverted: the ghost sits where the controller's value would put the thumb.
    auto* plain = new sorvane::StylableImageLinearSliderComponentHorizontal();
    auto* inverted = new sorvane::StylableImageLinearSliderComponentVertical();
    juce::XmlElement element ("slider-vertical");
    auto* invert = element.createNewChildElement ("param");
    // The `invert` parameter reaches the vertical slider through its element; the horizontal one
    // is initialised without an element and stays plain.
    invert->setAttribute ("name", "invert");
    invert->setAttribute ("value", "true");
    plain->initialiseFromElement (style, {}, nullptr, nullptr, nullptr);
    inverted->initialiseFromElement (style, {}, nullptr, nullptr, &element);
    sorvane::LayoutComponent plainBound (plain, &style, nullptr, true), invertedBound (inverted, &style, nullptr, true);
    for (auto* bound : { &plainBound, &invertedBound })
        sorvane::addAddressText (bound, address.toString(), indexes.inputAddresses.canonical, indexes.inputAddresses.alias);

    auto& manager = GuiActionManager::getInstance();
    // Called directly on this thread with no page loaded, so the ghost does not depend on a script
    // engine.
    manager.getStateRoad().takeOverStateChanged (address, ControlValue::normal (0.25), ControlValue::normal (0.6));

    EXPECT_DOUBLE_EQ (plain->getGhostValue(), 0.25);
    // The inverted slider mirrors the value: 1 - 0.25 = 0.75. The 0.6 passed second does not move
    // either ghost.
    EXPECT_DOUBLE_EQ (inverted->getGhostValue(), 0.75);

    GuiActionManager::deleteInstance();
    sorvane::LayoutManager::deleteInstance();
}
} // namespace gui_action_manager_test
