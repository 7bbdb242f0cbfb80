/*
 * Checks how control states, settings, data source selections and key presses become script calls
 * such as "f('rec', true);". A table of fake controls is registered with a control centre, Aliases
 * translates names to addresses, and Runner records the scripts the road asks to run instead of
 * running them. Tests register handlers, post states through the centre or hand them straight to
 * the road, and compare the recorded texts. Posted states arrive later, so collect sends a marker
 * state behind them and waits for its call. Calls with awkward texts are also run in a fresh
 * script engine, to see which arguments a handler gets.
 */
#include "skin/scripting/tests/OneShotScriptEngine.h"
#include "control/centre/tests/CentreTestSupport.h"
#include "framework/settings/SettingsManager.h"
#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/DataSourceRegistry.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutManager.h"
#include "skin/scripting/ScriptStateRoad.h"
#include "skin/core/ScriptText.h"
#include "testing/CommaDecimalLocale.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace script_state_road_test
{
using namespace control;
using quelbrane_testing::pumpUntil;
using quelbrane_testing::waitUntil;
using sorvane::ScriptStateRoad;

// Family and instance are fixed, so the number alone tells these addresses apart. A control
// outside the table needs another family or an unused number.
ControlAddress ctl (int number)
{
    return ControlAddress (ControlFamily ((uint8_t) 3), ControlInstance ((uint8_t) 1), ControlNumber ((uint16_t) number));
}

/** A table of controls with values, reached through the centre's chain; a closed gate keeps
    the centre's registration thread registering. */
class ControlTable : public centre_testing::FakeControllable
{
public:
    void add (const ControlAddress& address, int32_t valueType, const ControlValue& value, ControlDirection direction = InOut)
    {
        addControl (centre_testing::describe (address, "Road", {}, direction, valueType), value);
    }

    // With the gate closed the caller is held here until a test opens it or the wait reaches its
    // limit. That keeps a registration unfinished for as long as a test needs it.
    int getNumControls() override
    {
        // The registration thread asks this first.
        waitUntil ([this] { return gateOpen.load(); }, 10000);
        return FakeControllable::getNumControls();
    }

    // Atomic because the test writes it on its own thread while the registration thread polls it.
    std::atomic<bool> gateOpen { true };
};

/** Aliases by name; canonical address texts are read too. */
class Aliases : public AliasTranslator
{
public:
    // Two aliases may name one address. Both can then be read, but the text given back is the
    // later one: after "name" and "x!" for the same address, addressToText answers "x!".
    void add (const juce::String& alias, const ControlAddress& address)
    {
        table[alias] = address;
        texts[address] = alias;
    }

    bool textToAddress (const juce::String& text, ControlAddress& address) override
    {
        // The alias table goes first; a text that is no alias is parsed as a canonical address,
        // and the result of that parse tells whether it was one.
        const auto found = table.find (text);
        if (found != table.end())
        {
            address = found->second;
            return true;
        }
        return address.fromString (text);
    }

    /** The alias last added for the address. */
    juce::String addressToText (const ControlAddress& address) override
    {
        const auto found = texts.find (address);
        // An address without an alias gives an empty text, which the road passes on as the
        // handler's first argument.
        return found != texts.end() ? found->second : juce::String();
    }

private:
    std::map<juce::String, ControlAddress> table;
    std::map<ControlAddress, juce::String> texts;
};

/** Keeps every script the road asks to run, with its event name and thread. */
class Runner
{
public:
    struct Run
    {
        juce::String code, event;
        bool onMessageThread;
    };

    // The returned function keeps a pointer to this Runner, so the Runner must outlive the road
    // that holds the function.
    ScriptStateRoad::ScriptRunner function()
    {
        return [this] (const juce::String& code, const juce::String& event) {
            {
                const std::lock_guard<std::mutex> lock (runsLock);
                runs.push_back ({ code, event, juce::MessageManager::existsAndIsCurrentThread() });
            }
            // Called after the lock is released: a callback may block for long or lead to further
            // runs, and runsLock is not recursive, so holding it here could deadlock.
            if (onRun)
                onRun (code);
        };
    }

    // Hands out a copy made under the lock, so callers can loop over the runs without holding it.
    std::vector<Run> copy()
    {
        const std::lock_guard<std::mutex> lock (runsLock);
        return runs;
    }

    juce::StringArray codes()
    {
        juce::StringArray texts;
        for (const auto& run : copy())
            texts.add (run.code);
        return texts;
    }

    int count()
    {
        const std::lock_guard<std::mutex> lock (runsLock);
        return (int) runs.size();
    }

    void clear()
    {
        const std::lock_guard<std::mutex> lock (runsLock);
        runs.clear();
    }

    // Optional, and not guarded by runsLock: change it while no script is being delivered. It sees
    // a run after that run has been recorded.
    std::function<void (const juce::String&)> onRun;

private:
    std::mutex runsLock;
    std::vector<Run> runs;
};

/** Runs the handler call in a fresh script context whose handler keeps its arguments, and
    answers "ran " when anything else was called, then the number of arguments and each
    argument's type and text, all after a "|". */
std::string argumentsSeenByHandler (const juce::String& call)
{
    script_testing::OneShotEngine engine;
    // The call has to name the handler h. For example "h('a', 1);" answers "2|string:a|number:1".
    // If the call does not reach h, got stays null and reading its length fails, so no argument
    // list can come back by mistake.
    return engine.run ("var ran = false; function alert() { ran = true; }"
                       "var got = null; function h() { got = Array.prototype.slice.call (arguments); }"
                       + call
                       + "\n(ran ? 'ran ' : '') + got.length + got.map (function (a) { return '|' + typeof a + ':' + a; }).join ('');");
}

/** What argumentsSeenByHandler answers for a handler given these texts. */
std::string textArguments (std::initializer_list<juce::String> texts)
{
    // The texts "a" and "b" give "2|string:a|string:b". There is no "ran " in front, so an equal
    // answer also shows that alert was not called.
    juce::String seen (juce::String ((int) texts.size()));
    for (const auto& text : texts)
        seen << "|string:" << text;
    return seen.toStdString();
}

/** Scripts as lines, for readable comparisons. */
std::string lines (const juce::StringArray& codes)
{
    return codes.joinIntoString ("\n").toStdString();
}

// Controls of every value type, and where they are.
const ControlAddress recAddress = ctl (1);
const ControlAddress levelAddress = ctl (2);
const ControlAddress stepAddress = ctl (3);
const ControlAddress nameAddress = ctl (4);
const ControlAddress tempoAddress = ctl (5);
const ControlAddress tapAddress = ctl (6);
const ControlAddress panAddress = ctl (7);
const ControlAddress jogAddress = ctl (8);
const ControlAddress modAddress = ctl (9);
const ControlAddress markerAddress = ctl (10);
const ControlAddress unnamedAddress = ctl (11);
const ControlAddress knobAddress = ctl (12); // input only: never republished

class StateRoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The starting values matter to the tests: a republished state carries them, so a waiting
        // handler of rec is first called with true, and one of knob with 42.
        table.add (recAddress, ControlValue::Logic, ControlValue::logic (true));
        table.add (levelAddress, ControlValue::Normal, ControlValue::normal (0.25));
        table.add (stepAddress, ControlValue::Integer, ControlValue::integer (0));
        table.add (nameAddress, ControlValue::String, ControlValue::string ("x"));
        table.add (tempoAddress, ControlValue::Real, ControlValue::real (120.0));
        table.add (tapAddress, ControlValue::Trigger, ControlValue::trigger());
        table.add (panAddress, ControlValue::Polar, ControlValue::polar (0.0));
        table.add (jogAddress, ControlValue::ScratchValue, ControlValue::scratch ({}));
        table.add (modAddress, ControlValue::Modifier, ControlValue::modifier (0));
        table.add (markerAddress, ControlValue::String, ControlValue::string ("none"));
        table.add (unnamedAddress, ControlValue::Logic, ControlValue::logic (false));
        table.add (knobAddress, ControlValue::Integer, ControlValue::integer (42), In);
        // The control at unnamedAddress is left out here on purpose: one test needs an address
        // that has no alias.
        aliases.add ("rec", recAddress);
        aliases.add ("level", levelAddress);
        aliases.add ("step", stepAddress);
        aliases.add ("name", nameAddress);
        aliases.add ("tempo", tempoAddress);
        aliases.add ("tap", tapAddress);
        aliases.add ("pan", panAddress);
        aliases.add ("jog", jogAddress);
        aliases.add ("mod", modAddress);
        aliases.add ("marker", markerAddress);
        aliases.add ("knob", knobAddress);

        // Registration runs on a thread of the centre. It must have ended before a test starts,
        // because a handler registered in the meantime would wait as pending; the flush then
        // delivers what the registration posted.
        centre->setRootControllable (&table);
        centre->registerControllable (&table);
        centre->finishRegistration();
        ASSERT_TRUE (pumpUntil ([this] { return ! centre->isRegistrationThreadRunning(); }));
        quelbrane_testing::flushPostedMessages();
    }

    void TearDown() override
    {
        // The road was given a plain pointer to the centre, so it goes before the centre does, and
        // the table is taken out while the centre still exists. Deleting the registry keeps data
        // sources of one test from showing up in the next.
        road.reset();
        centre->setRootControllable (nullptr);
        centre->unregisterControllable (&table);
        centre.reset();
        sorvane::DataSourceRegistry::deleteInstance();
    }

    /** A road listening to the centre, with the aliases. */
    void makeRoad (bool withTranslator = true)
    {
        road = std::make_unique<ScriptStateRoad> (runner.function(), [this] (const juce::String& text, int) { console.add (text); });
        road->setControlCenter (centre.get());
        // Without the translator aliases cannot be resolved, so handlers registered by alias stay
        // pending until a test sets it itself.
        if (withTranslator)
        {
            road->setAliasTranslator (&aliases);
            // The translator republishes every state; those go before the test starts.
            settle();
        }
    }

    void post (const ControlAddress& address, const ControlValue& value)
    {
        centre->postControlState (ControlState (address, value));
    }

    /** Posts a marker state through the centre and waits until it has reached its handler:
        what was posted from this thread before it has been delivered then. Answers the
        scripts run before the marker's and forgets them. */
    juce::StringArray collect()
    {
        // The counter makes the value unique: the first marker is "mark1" and its call
        // "marker('marker', 'mark1');". An older marker value that is republished therefore cannot
        // be taken for this one.
        const juce::String mark = "mark" + juce::String (++marks);
        road->registerCommandHandler ("marker", "marker");
        post (markerAddress, ControlValue::string (mark));
        const juce::String markerCall = "marker('marker', '" + mark + "');";
        const bool arrived = pumpUntil ([&] { return runner.codes().contains (markerCall); }, 20000);
        // The marker's handler must not stay behind, or it would be counted in the registry sizes
        // that tests compare.
        road->unregisterCommandHandler ("marker", "marker");
        // An ASSERT needs a function without a result, so a lost marker is recorded as a failure
        // here and the codes found so far are still answered.
        EXPECT_TRUE (arrived);
        juce::StringArray codes;
        // Codes are kept up to this marker's own call. Calls for other marker values are skipped,
        // and what ran after the marker is dropped by the clear below.
        for (const auto& code : runner.codes())
            if (! code.startsWith ("marker(")) // republished marker states too
                codes.add (code);
            else if (code == markerCall)
                break;
        runner.clear();
        return codes;
    }

    void settle() { collect(); }

    // Order matters: members are destroyed in reverse, so the road goes first, then the centre,
    // and last the runner, the aliases and the table that they were given pointers to.
    ControlTable table;
    Aliases aliases;
    Runner runner;
    juce::StringArray console;
    int marks = 0;
    std::unique_ptr<ControlCenter> centre = std::make_unique<ControlCenter>();
    std::unique_ptr<ScriptStateRoad> road;
};

//==============================================================================
struct CallCase
{
    const char* name;
    const char* alias;
    ControlAddress address;
    ControlValue value;
    const char* expected; // empty: no call
};

// GoogleTest finds this by the argument's namespace and prints the case name in messages, where it
// would otherwise print the raw bytes of the struct.
void PrintTo (const CallCase& c, std::ostream* os)
{
    *os << c.name;
}

class StateRoadCallTexts : public StateRoadTest, public ::testing::WithParamInterface<CallCase>
{
};

TEST_P (StateRoadCallTexts, HandlerCallFollowsTheValueType)
{
    const auto& c = GetParam();
    makeRoad();
    road->registerCommandHandler (c.alias, "f");

    post (c.address, c.value);
    // With no call expected the condition holds at once. The proof then comes from collect: its
    // marker is posted after the state, so a call for that state would have been recorded before
    // the marker's.
    ASSERT_TRUE (pumpUntil ([&] { return runner.count() > 0 || juce::String (c.expected).isEmpty(); }, 20000));
    // Copied before collect, which clears the runner; the event names would be lost otherwise.
    const auto runs = runner.copy();
    const auto codes = collect();

    juce::StringArray expected;
    if (juce::String (c.expected).isNotEmpty())
        expected.add (c.expected);
    EXPECT_EQ (lines (codes), lines (expected));
    for (const auto& run : runs)
        EXPECT_EQ (run.event, "controlstateChanged");
}

// Normal, Logic and Integer values are written as bare script values, String and Real as quoted
// texts. Six significant digits turn 123.456789 into 123.457, and a'b\c becomes a\'b\\c inside its
// quotes. Polar, ScratchValue and Modifier states give no call, hence their empty texts.
INSTANTIATE_TEST_SUITE_P (
    Types, StateRoadCallTexts,
    ::testing::Values (CallCase { "NormalAsNumber", "level", levelAddress, ControlValue::normal (0.5), "f('level', 0.5);" },
                       CallCase { "LogicTrue", "rec", recAddress, ControlValue::logic (true), "f('rec', true);" },
                       CallCase { "LogicFalse", "rec", recAddress, ControlValue::logic (false), "f('rec', false);" },
                       CallCase { "Integer", "step", stepAddress, ControlValue::integer (-7), "f('step', -7);" },
                       CallCase { "StringEscaped", "name", nameAddress, ControlValue::string ("a'b\\c"), "f('name', 'a\\'b\\\\c');" },
                       CallCase { "RealQuoted", "tempo", tempoAddress, ControlValue::real (0.5), "f('tempo', '0.5');" },
                       CallCase { "RealSixDigits", "tempo", tempoAddress, ControlValue::real (123.456789), "f('tempo', '123.457');" },
                       CallCase { "Trigger", "tap", tapAddress, ControlValue::trigger(), "f('tap');" },
                       CallCase { "PolarNone", "pan", panAddress, ControlValue::polar (0.5), "" },
                       CallCase { "ScratchNone", "jog", jogAddress, ControlValue::scratch ({}), "" },
                       CallCase { "ModifierNone", "mod", modAddress, ControlValue::modifier (2), "" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (StateRoadTest, NumbersIgnoreTheProcessLocale)
{
    makeRoad();
    road->registerCommandHandler ("level", "f");
    road->registerCommandHandler ("tempo", "g");
    // Stays in force to the end of the test, so the calls are built under it. With a decimal
    // comma, 0.75 would read 0,75 and the handler would get two numbers instead of one.
    const quelbrane_testing::CommaDecimalLocale comma;
    // Handed over on the message thread, a state is delivered before the call returns, so nothing
    // has to be pumped before the codes are read.
    road->controlStateChanged (ControlState (levelAddress, ControlValue::normal (0.75)));
    road->controlStateChanged (ControlState (tempoAddress, ControlValue::real (2.5)));
    EXPECT_EQ (lines (runner.codes()), lines (juce::StringArray ({ "f('level', 0.75);", "g('tempo', '2.5');" })));
}

//==============================================================================
struct HostileText
{
    const char* name;
    juce::String text;
};

void PrintTo (const HostileText& c, std::ostream* os)
{
    *os << c.name;
}

class StateRoadHostileStrings : public StateRoadTest, public ::testing::WithParamInterface<HostileText>
{
};

// A String state and an alias arrive in the handler as their exact texts and run nothing.
TEST_P (StateRoadHostileStrings, StringStateArrivesAsItsExactText)
{
    const auto& text = GetParam().text;
    makeRoad();
    road->registerCommandHandler ("name", "h");
    // The handler was registered under "name" and is still found, because it hangs on the address
    // and not on the alias text. The added "!" makes the two arguments differ, so swapping them
    // would be noticed.
    aliases.add (text + "!", nameAddress);

    post (nameAddress, ControlValue::string (text));
    ASSERT_TRUE (pumpUntil ([&] { return runner.count() >= 1; }, 20000));
    const auto call = runner.codes()[0];
    // For the text Rock'n'Roll the answer must be "2|string:Rock'n'Roll!|string:Rock'n'Roll"; for
    // the empty text it is "2|string:!|string:".
    EXPECT_EQ (argumentsSeenByHandler (call), textArguments ({ text + "!", text })) << call;
}

// Put into the call without escaping, the BreakOut text would close the string and call alert, and
// the answer would begin with "ran ". In LineSeparator the literal is split before the b, because
// a hexadecimal escape would otherwise take that letter as one more digit.
INSTANTIATE_TEST_SUITE_P (
    Texts, StateRoadHostileStrings,
    ::testing::Values (HostileText { "Apostrophe", "Rock'n'Roll" }, HostileText { "Backslashes", "a'b\\c\\" },
                       HostileText { "Newline", "two\nlines" }, HostileText { "CarriageReturn", "a\r\nb" },
                       HostileText { "LineSeparator", juce::String::fromUTF8 ("a\xe2\x80\xa8" "b") },
                       HostileText { "ScriptEnd", "</script><script>alert(1)</script>" },
                       HostileText { "BreakOut", "');alert(1);('" }, HostileText { "Empty", "" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (StateRoadTest, AddressWithoutAliasGivesAnEmptyAliasText)
{
    makeRoad();
    // Having no alias, the control is named by its canonical text, which the translator reads
    // through its second way.
    road->registerCommandHandler (unnamedAddress.toString(), "f");
    post (unnamedAddress, ControlValue::logic (true));
    ASSERT_TRUE (pumpUntil ([&] { return runner.count() >= 1; }, 20000));
    EXPECT_EQ (runner.codes()[0], "f('', true);");
}

TEST_F (StateRoadTest, StatesOfAClientRefreshAreIgnored)
{
    makeRoad();
    road->registerCommandHandler ("rec", "f");

    centre->refreshStates (7); // every output again, tagged with the client's id
    // The marker is posted after the refresh from the same thread, so an empty answer means the
    // refresh came through without calling f.
    EXPECT_EQ (lines (collect()), "");
}

TEST_F (StateRoadTest, WithoutATranslatorStatesAreIgnored)
{
    makeRoad (false);
    road->controlStateChanged (ControlState (recAddress, ControlValue::logic (true)));
    // Both numbers are checked: the state must be neither delivered now nor kept in the queue for
    // a translator that comes later.
    EXPECT_EQ (runner.count(), 0);
    EXPECT_EQ (road->getNumQueuedStates(), 0);
}

//==============================================================================
// States posted by a worker reach the handlers on the message thread, all of them, in the
// order the worker posted them.
TEST_F (StateRoadTest, StatesFromAWorkerArriveOnTheMessageThreadInOrder)
{
    makeRoad();
    road->registerCommandHandler ("step", "f");
    constexpr int count = 3000;

    std::thread worker ([this] {
        for (int i = 0; i < count; ++i)
            post (stepAddress, ControlValue::integer (i));
    });
    // The test thread is the message thread, so it has to pump while the worker posts.
    const bool all = pumpUntil ([&] { return runner.count() >= count; }, 60000);
    worker.join();
    // Checked after the join: leaving the test with a thread still joinable would end the whole
    // process.
    ASSERT_TRUE (all) << runner.count();

    const auto runs = runner.copy();
    ASSERT_EQ ((int) runs.size(), count);
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ (runs[(size_t) i].code, "f('step', " + juce::String (i) + ");");
        EXPECT_TRUE (runs[(size_t) i].onMessageThread);
    }
}

// The same road fed directly by two threads at once: each thread's states keep its order.
TEST_F (StateRoadTest, EachProducerKeepsItsOrder)
{
    makeRoad();
    road->registerCommandHandler ("step", "f");
    road->registerCommandHandler ("level", "g");
    constexpr int count = 1000;

    // The value carries the position in its own sequence: i = 250 is posted as integer 250 or as
    // normal 0.25, so a lost or swapped state shows in the text.
    auto produce = [this] (const ControlAddress& address, bool integer) {
        for (int i = 0; i < count; ++i)
            road->controlStateChanged (ControlState (address, integer ? ControlValue::integer (i) : ControlValue::normal (i / 1000.0)));
    };
    std::thread first (produce, stepAddress, true);
    std::thread second (produce, levelAddress, false);
    const bool all = pumpUntil ([&] { return runner.count() >= 2 * count; }, 60000);
    first.join();
    second.join();
    ASSERT_TRUE (all) << runner.count();

    int nextStep = 0, nextLevel = 0;
    // How the two sequences interleave is left open. There is one counter for each, and it
    // advances with each call of its handler, so a gap, a repeat or a swap fails the comparison.
    for (const auto& run : runner.copy())
    {
        if (run.code.startsWith ("f("))
            EXPECT_EQ (run.code, "f('step', " + juce::String (nextStep++) + ");");
        else
            EXPECT_EQ (run.code, "g('level', " + juce::String (nextLevel++ / 1000.0) + ");");
    }
    EXPECT_EQ (nextStep, count);
    EXPECT_EQ (nextLevel, count);
}

// A producer never waits for handlers: while the message thread is inside one, another
// thread's states go into the queue at once.
TEST_F (StateRoadTest, ProducerDoesNotWaitForHandlers)
{
    makeRoad();
    road->registerCommandHandler ("rec", "f");
    std::atomic<bool> entered { false }, producerDone { false }, producedWhileBusy { false };
    // The first call holds the message thread until the producer reports that it is done; exchange
    // lets the later calls pass straight through. If handing over a state waited for the handler,
    // the producer could not finish, the wait would run out and producedWhileBusy would stay
    // false.
    runner.onRun = [&] (const juce::String&) {
        if (! entered.exchange (true))
            producedWhileBusy = waitUntil ([&] { return producerDone.load(); }, 10000);
    };

    std::thread producer ([&] {
        road->controlStateChanged (ControlState (recAddress, ControlValue::logic (true)));
        // The further states must start after the handler has been entered, or they might be
        // queued before the message thread is busy.
        waitUntil ([&] { return entered.load(); }, 10000);
        for (int i = 0; i < 100; ++i)
            road->controlStateChanged (ControlState (recAddress, ControlValue::logic (i % 2 == 0)));
        producerDone = true;
    });
    // One state to enter the handler and 100 sent while it is busy make 101.
    const bool delivered = pumpUntil ([&] { return runner.count() >= 101; }, 30000);
    producer.join();
    ASSERT_TRUE (delivered) << runner.count();
    EXPECT_TRUE (producedWhileBusy.load());
}

//==============================================================================
TEST_F (StateRoadTest, PendingHandlerIsCalledOnceWhenTheTranslatorArrives)
{
    makeRoad (false);
    road->registerCommandHandler ("rec", "f");
    EXPECT_EQ (road->getRegistrySizes().pendingCommandHandlers, 1);
    EXPECT_EQ (road->getRegistrySizes().commandHandlers, 0);

    // The current value could reach the handler in two ways, by the republishing that the
    // translator starts and by the resolution of the pending handler. The single expected line
    // shows that it is called once.
    road->setAliasTranslator (&aliases);
    EXPECT_EQ (road->getRegistrySizes().pendingCommandHandlers, 0);
    EXPECT_EQ (road->getRegistrySizes().commandHandlers, 1);

    // Everything the translator's arrival posted is delivered before the marker.
    EXPECT_EQ (lines (collect()), lines (juce::StringArray ("f('rec', true);")));
}

TEST_F (StateRoadTest, AHandlerRemovedWhileItWaitsForItsAddressIsNeverCalled)
{
    makeRoad (false);
    road->registerCommandHandler ("rec", "f");
    road->registerCommandHandler ("rec", "kept");
    road->unregisterCommandHandler ("rec", "f");
    // Both functions wait under the same alias. Removal compares the function name too, so one of
    // the two is left.
    EXPECT_EQ (road->getRegistrySizes().pendingCommandHandlers, 1);

    road->setAliasTranslator (&aliases);
    EXPECT_EQ (lines (collect()), lines (juce::StringArray ("kept('rec', true);")));
}

TEST_F (StateRoadTest, PendingInputHandlerGetsTheCurrentValueToo)
{
    // An input-only control is not republished: the resolution posts its value.
    makeRoad (false);
    road->registerCommandHandler ("knob", "f");
    road->setAliasTranslator (&aliases);
    EXPECT_EQ (lines (collect()), lines (juce::StringArray ("f('knob', 42);")));
}

TEST_F (StateRoadTest, HandlerRegisteredWhileControllablesRegisterWaitsForTheirEnd)
{
    makeRoad();
    ControlTable late;
    const auto lateAddress = ControlAddress (ControlFamily ((uint8_t) 5), ControlInstance ((uint8_t) 1), ControlNumber ((uint16_t) 1));
    late.add (lateAddress, ControlValue::Integer, ControlValue::integer (9), In);
    aliases.add ("late", lateAddress);
    // Closed before the registration starts, so that the centre's thread is held at its first
    // question and the running state can be asserted.
    late.gateOpen = false;
    table.next = &late;
    centre->registerControllable (&late);
    ASSERT_TRUE (centre->isRegistrationThreadRunning());

    road->registerCommandHandler ("late", "f");
    EXPECT_EQ (road->getRegistrySizes().pendingCommandHandlers, 1);
    late.gateOpen = true;
    // Nothing here asks the road to resolve its handlers: it has to do so by itself once the
    // registration has ended, while messages are pumped.
    ASSERT_TRUE (pumpUntil ([&] { return road->getRegistrySizes().pendingCommandHandlers == 0; }, 20000));
    EXPECT_EQ (lines (collect()), lines (juce::StringArray ("f('late', 9);")));

    // late is a local, while the table and the centre live on after this test, so both must let go
    // of it here.
    table.next = nullptr;
    centre->unregisterControllable (&late);
}

TEST_F (StateRoadTest, UnresolvableHandlerStaysPendingAndIsNeverCalled)
{
    makeRoad();
    road->registerCommandHandler ("no such control", "f");
    EXPECT_EQ (road->getRegistrySizes().pendingCommandHandlers, 1);
    // A further attempt neither drops the handler nor moves it to the resolved ones, so it can
    // still be resolved if the control appears later.
    road->resolvePendingCommandHandlers();
    EXPECT_EQ (road->getRegistrySizes().pendingCommandHandlers, 1);
    EXPECT_EQ (road->getRegistrySizes().commandHandlers, 0);
}

TEST_F (StateRoadTest, UnregisteringRemovesOnlyThatPair)
{
    makeRoad();
    road->registerCommandHandler ("rec", "f");
    // Alias and canonical text lead to the same address, so the removal by address text also
    // covers f, which was registered by alias. Although f was registered twice, one removal leaves
    // none of it, and g stays.
    road->registerCommandHandler (recAddress.toString(), "g");
    road->registerCommandHandler ("rec", "f");
    road->unregisterCommandHandler (recAddress.toString(), "f");

    post (recAddress, ControlValue::logic (false));
    ASSERT_TRUE (pumpUntil ([&] { return runner.count() >= 1; }, 20000));
    // Empties the runner, so that the final comparison sees the calls of the second state alone.
    settle();
    post (recAddress, ControlValue::logic (true));
    ASSERT_TRUE (pumpUntil ([&] { return runner.count() >= 1; }, 20000));
    EXPECT_EQ (lines (runner.codes()), lines (juce::StringArray ("g('rec', true);")));
}

// A handler that registers or unregisters synchronously while states are delivered: the
// handlers of the state being delivered stay as they were; the change follows it.
TEST_F (StateRoadTest, RegistrationDuringDeliveryIsDeferred)
{
    makeRoad();
    road->registerCommandHandler ("rec", "f");
    road->registerCommandHandler ("rec", "gone");
    // A value that no registry size can have, so the later comparison fails if the callback was
    // not reached.
    int sizeDuringDelivery = -1;
    runner.onRun = [&] (const juce::String& code) {
        if (code.startsWith ("f("))
        {
            road->registerCommandHandler ("rec", "g");
            road->unregisterCommandHandler ("rec", "gone");
            // Still 2, for f and gone: g is not in yet, and gone is not out yet, which is why gone
            // is also called for this state.
            sizeDuringDelivery = road->getRegistrySizes().commandHandlers;
        }
    };

    road->controlStateChanged (ControlState (recAddress, ControlValue::logic (true)));
    EXPECT_EQ (lines (runner.codes()), lines (juce::StringArray ({ "f('rec', true);", "gone('rec', true);" })));
    EXPECT_EQ (sizeDuringDelivery, 2);

    // Delivers the two postponed changes: 2 handlers, plus g, minus gone, leaves f and g.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    // Without this, f would register g and remove gone again during the second state.
    runner.onRun = nullptr;
    runner.clear();
    road->controlStateChanged (ControlState (recAddress, ControlValue::logic (false)));
    EXPECT_EQ (lines (runner.codes()), lines (juce::StringArray ({ "f('rec', false);", "g('rec', false);" })));
}

TEST_F (StateRoadTest, AChangeMadeAfterADeferredOneIsMadeAfterIt)
{
    makeRoad();
    road->registerCommandHandler ("rec", "f");
    runner.onRun = [&] (const juce::String& code) {
        if (code.startsWith ("f("))
            road->registerCommandHandler ("rec", "g");
    };
    road->controlStateChanged (ControlState (recAddress, ControlValue::logic (true)));
    runner.onRun = nullptr;
    // The delivery is over, the registration still on its way: the removal must follow it.
    road->unregisterCommandHandler ("rec", "g");
    // Had the removal been made at once, it would have found no g, and the registration arriving
    // after it would have left 2 handlers instead of 1.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (road->getRegistrySizes().commandHandlers, 1) << "g registered, then removed";
}

TEST_F (StateRoadTest, RegistrationDeferredBeforeAReloadIsDropped)
{
    makeRoad();
    road->registerCommandHandler ("rec", "f");
    runner.onRun = [&] (const juce::String& code) {
        if (code.startsWith ("f("))
        {
            road->registerCommandHandler ("rec", "g");
            // The reload comes from the same handler, after the registration was postponed. It has
            // to discard that waiting change as well as f, or g would appear in the registry of
            // the newly loaded page.
            road->clearScriptState();
        }
    };
    road->controlStateChanged (ControlState (recAddress, ControlValue::logic (true)));
    // Gives the postponed registration its chance to arrive; without the flush, a size of 0 would
    // prove nothing.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (road->getRegistrySizes().commandHandlers, 0);
}

//==============================================================================
TEST_F (StateRoadTest, DataSourceSelectionReachesEveryHandlerOfTheUri)
{
    makeRoad();
    // The apostrophe would end the script string early if the uri were put into the call without
    // escaping.
    const juce::String uri = "data://road'list";
    road->registerDatasourceSelectionHandler (uri, "a");
    road->registerDatasourceSelectionHandler (uri, "b");
    // The cast to a reference throws if the registry answers another type of source, so the test
    // cannot go on with a wrong one.
    auto& source = dynamic_cast<sorvane::DataSource&> (sorvane::DataSourceRegistry::getInstance().getDataSource (uri));
    for (auto text : { "one", "two", "three" })
    {
        juce::NamedValueSet entry;
        entry.set ("default", text);
        source.addEntry (entry);
    }
    EXPECT_TRUE (source.hasListener (*road));

    source.setSelected (1, true, true);
    ASSERT_TRUE (pumpUntil ([&] { return runner.count() >= 2; }));
    const auto quoted = sorvane::escapeScriptText (uri);
    // One selection gives one call for each function, in the order of registration, with the row
    // index as a bare number.
    EXPECT_EQ (lines (runner.codes()), lines (juce::StringArray ("a('" + quoted + "', 1);", "b('" + quoted + "', 1);")));
    EXPECT_EQ (runner.copy()[0].event, "datasourceSelectionChanged");
    EXPECT_EQ (argumentsSeenByHandler ("h('" + quoted + "', 1);"), textArguments ({ uri }).replace (0, 1, "2") + "|number:1");

    runner.clear();
    road->unregisterDatasourceSelectionHandler (uri, "a");
    // The road listens to the source once for all handlers of the uri, so it stays as a listener
    // while b is registered and leaves with the last handler.
    EXPECT_TRUE (source.hasListener (*road));
    source.setSelected (2, true, true);
    ASSERT_TRUE (pumpUntil ([&] { return runner.count() >= 1; }));
    EXPECT_EQ (lines (runner.codes()), lines (juce::StringArray ("b('" + quoted + "', 2);")));

    road->unregisterDatasourceSelectionHandler (uri, "b");
    EXPECT_FALSE (source.hasListener (*road));
}

TEST_F (StateRoadTest, DataSourceHandlerFollowsTheSourceThatReplacesThePlaceholder)
{
    makeRoad();
    // No such source has been registered yet, so the road starts on a placeholder. When the real
    // source takes its place, the road must move its listening there without a new registration.
    road->registerDatasourceSelectionHandler ("data://later", "a");
    sorvane::DataSource real ("data://later", 0, 0);
    juce::NamedValueSet entry;
    entry.set ("default", "x");
    real.addEntry (entry);
    ASSERT_TRUE (sorvane::DataSourceRegistry::getInstance().registerDataSource (real));
    EXPECT_TRUE (real.hasListener (*road));

    real.setSelected (0, true, true);
    ASSERT_TRUE (pumpUntil ([&] { return runner.count() >= 1; }));
    EXPECT_EQ (lines (runner.codes()), lines (juce::StringArray ("a('data://later', 0);")));

    road->unregisterDatasourceSelectionHandler ("data://later", "a");
    EXPECT_FALSE (real.hasListener (*road));
    // The source is a local and the registry outlives it, so it has to be taken out before the
    // test ends.
    sorvane::DataSourceRegistry::getInstance().unregisterSource (real);
}

//==============================================================================
TEST_F (StateRoadTest, KeyHandlersMatchByKeyCodeAndGetThePressedKey)
{
    makeRoad();
    road->registerKeyPressHandler ("ctrl + S", "k");
    // A description that names no key is refused, so one handler is counted.
    road->registerKeyPressHandler ("", "bad");
    EXPECT_EQ (road->getRegistrySizes().keyPressHandlers, 1);

    const juce::KeyPress plain ('S', juce::ModifierKeys(), 's');
    const juce::KeyPress withCtrl ('S', juce::ModifierKeys::ctrlModifier, 0);
    // The answer false leaves the key to other listeners even though a handler ran. Modifiers are
    // not compared at this point: the handler for ctrl + S is called for the plain S too, while T
    // calls none, which makes two runs for three keys.
    EXPECT_FALSE (road->keyPressed (plain, nullptr));
    EXPECT_FALSE (road->keyPressed (withCtrl, nullptr));
    EXPECT_FALSE (road->keyPressed (juce::KeyPress ('T'), nullptr));

    const auto runs = runner.copy();
    ASSERT_EQ (runs.size(), 2u);
    // The argument describes the key that was pressed, not the one that was registered, so the
    // handler can tell the two presses apart.
    EXPECT_EQ (runs[0].code, "k" + sorvane::buildScriptCall (plain.getTextDescription()));
    EXPECT_EQ (runs[1].code, "k" + sorvane::buildScriptCall (withCtrl.getTextDescription()));
    EXPECT_NE (runs[0].code, runs[1].code);
    EXPECT_EQ (runs[0].event, "keyPressed");
    EXPECT_EQ (argumentsSeenByHandler ("h" + sorvane::buildScriptCall (withCtrl.getTextDescription())),
               textArguments ({ withCtrl.getTextDescription() }));

    // Without a key press to report, the road answers with the flag it was given.
    EXPECT_TRUE (road->keyStateChanged (true, nullptr));
    EXPECT_FALSE (road->keyStateChanged (false, nullptr));
}

TEST_F (StateRoadTest, KeyDescriptionArrivesAsItsExactText)
{
    makeRoad();
    // Both characters have a meaning inside a quoted script text: the apostrophe ends it and the
    // backslash starts an escape. Their key codes differ, so each press reaches one of the two
    // registrations.
    road->registerKeyPressHandler ("'", "h");
    road->registerKeyPressHandler ("\\", "h");
    road->keyPressed (juce::KeyPress ('\''), nullptr);
    road->keyPressed (juce::KeyPress ('\\'), nullptr);

    const auto codes = runner.codes();
    ASSERT_EQ (codes.size(), 2);
    EXPECT_EQ (argumentsSeenByHandler (codes[0]), textArguments ({ juce::KeyPress ('\'').getTextDescription() })) << codes[0];
    EXPECT_EQ (argumentsSeenByHandler (codes[1]), textArguments ({ juce::KeyPress ('\\').getTextDescription() })) << codes[1];
}

TEST_F (StateRoadTest, KeyHandlerUnregistersOnlyOnTheFullKey)
{
    makeRoad();
    road->registerKeyPressHandler ("ctrl + S", "k");
    // Stricter than the matching of a pressed key: removal needs the same modifiers and the same
    // function name, so neither S with k nor ctrl + S with other takes the handler out.
    road->unregisterKeyPressHandler ("S", "k");
    EXPECT_EQ (road->getRegistrySizes().keyPressHandlers, 1);
    road->unregisterKeyPressHandler ("ctrl + S", "other");
    EXPECT_EQ (road->getRegistrySizes().keyPressHandlers, 1);
    road->unregisterKeyPressHandler ("ctrl + S", "k");
    EXPECT_EQ (road->getRegistrySizes().keyPressHandlers, 0);
}

//==============================================================================
/** Keys of every setting kind, declared as a provider does. */
class SettingTable : public settings::SettingsProvider
{
public:
    int getNumKeys() const override { return 5; }
    void getKeys (juce::Array<int>& keys) const override { keys.addArray ({ 1, 2, 3, 4, 5 }); }
    // Tests set values by key number and register handlers by name, so the pairing here links the
    // two: key 2 is "count", for example. Keys 1 to 4 have kinds that reach a script; the pair of
    // key 5 does not.
    void declareKey (int key, settings::SettingsRegistrar& registrar) const override
    {
        switch (key)
        {
            case 1: registrar.declare ("flag", settings::PropertyValue (false)); break;
            case 2: registrar.declare ("count", settings::PropertyValue (1)); break;
            case 3: registrar.declare ("ratio", settings::PropertyValue (0.5)); break;
            case 4: registrar.declare ("label", settings::PropertyValue (juce::String ("plain"))); break;
            case 5: registrar.declare ("pair", settings::PropertyValue (settings::IntPairPropertyValue (1, 2))); break;
            default: break;
        }
    }
};

class StateRoadSettings : public StateRoadTest
{
protected:
    void SetUp() override
    {
        StateRoadTest::SetUp();
        programSettings.addProvider (provider);
        makeRoad();
        road->setSettingsManager (&programSettings);
        for (auto name : { "flag", "count", "ratio", "label", "pair" })
            road->registerSettingHandler (name, "s");
        // Drops whatever the set-up caused to run, so a test counts from its own first change.
        runner.clear();
    }

    void TearDown() override
    {
        // programSettings belongs to this derived class and is destroyed before the members of the
        // base, while the road was given its address. The road therefore goes first.
        road.reset();
        StateRoadTest::TearDown();
    }

    SettingTable provider;
    settings::SettingsManager programSettings;
};

TEST_F (StateRoadSettings, EachKindReachesTheHandler)
{
    programSettings.setValue (1, settings::PropertyValue (true));
    programSettings.setValue (2, settings::PropertyValue (-3));
    programSettings.setValue (3, settings::PropertyValue (0.25));
    programSettings.setValue (4, settings::PropertyValue (juce::String ("text")));
    programSettings.setValue (5, settings::PropertyValue (settings::IntPairPropertyValue (3, 4)));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    // Five changes give four calls: the pair has a registered handler, but no call is made for its
    // kind.
    EXPECT_EQ (lines (runner.codes()), lines (juce::StringArray ({ "s('flag', true);", "s('count', -3);", "s('ratio', 0.25);", "s('label', 'text');" })));
    for (const auto& run : runner.copy())
        EXPECT_EQ (run.event, "settingChanged");
}

// A string setting is a text for the handler, never script: [1,2] stays a text, and a value
// made to break out of the call runs nothing.
TEST_F (StateRoadSettings, StringSettingArrivesAsTextAndNeverRuns)
{
    // Unquoted, the first text would arrive as an array and the last would close the call and
    // start another; the second tries to leave the quotes, and the third mixes a line break, a
    // backslash and an apostrophe.
    for (const juce::String text : { "[1,2]", "');alert(1);('", "a\nb\\'", "1); alert(2" })
    {
        runner.clear();
        programSettings.setValue (4, settings::PropertyValue (text));
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        ASSERT_EQ (runner.count(), 1) << text;
        // The engine's recording handler is named h. The replacement changes each "s(" it finds,
        // so a text added to the list must not contain that itself.
        const auto call = runner.codes()[0].replace ("s(", "h(");
        EXPECT_EQ (argumentsSeenByHandler (call), textArguments ({ "label", text })) << call;
    }
}

TEST_F (StateRoadSettings, RepublishingReportsEverySettingAgain)
{
    road->unregisterSettingHandler ("count", "s");
    // The reports are made before the call returns, with the declared starting values false, 0.5
    // and plain. count is missing because its handler was removed, pair because its kind gives no
    // call.
    road->republishAll();
    EXPECT_EQ (lines (runner.codes()), lines (juce::StringArray ({ "s('flag', false);", "s('ratio', 0.5);", "s('label', 'plain');" })));
}

//==============================================================================
TEST_F (StateRoadTest, ReloadEmptiesEveryRegistry)
{
    makeRoad (false);
    // This handler waits until the translator arrives and is then resolved, while p below cannot
    // be resolved. So both the resolved and the pending registry have something to lose in the
    // reload.
    road->registerCommandHandler ("rec", "pending");
    road->setAliasTranslator (&aliases);
    road->registerCommandHandler ("no such control", "p");
    road->registerCommandHandler ("rec", "f");
    road->registerSettingHandler ("flag", "s");
    road->registerDatasourceSelectionHandler ("data://reload", "d");
    road->registerKeyPressHandler ("S", "k");
    auto& source = sorvane::DataSourceRegistry::getInstance().getDataSource ("data://reload");
    ASSERT_TRUE (source.hasListener (*road));

    road->clearScriptState();

    const auto sizes = road->getRegistrySizes();
    EXPECT_EQ (sizes.commandHandlers, 0);
    EXPECT_EQ (sizes.pendingCommandHandlers, 0);
    EXPECT_EQ (sizes.settingHandlers, 0);
    EXPECT_EQ (sizes.dataSourceSelectionHandlers, 0);
    EXPECT_EQ (sizes.keyPressHandlers, 0);
    EXPECT_FALSE (source.hasListener (*road));

    // States posted before the reload may still be on their way. They are delivered and forgotten
    // first, so the final count belongs to the key press and the state below alone.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    runner.clear();
    road->keyPressed (juce::KeyPress ('S'), nullptr);
    road->controlStateChanged (ControlState (recAddress, ControlValue::logic (true)));
    EXPECT_EQ (runner.count(), 0);
}

TEST_F (StateRoadTest, DestroyingTheRoadLeavesItsSources)
{
    makeRoad();
    road->registerDatasourceSelectionHandler ("data://leave", "d");
    // The source belongs to the registry and outlives the road, so a listener entry left behind
    // would point to a destroyed object at the next selection.
    auto& source = sorvane::DataSourceRegistry::getInstance().getDataSource ("data://leave");
    ASSERT_TRUE (source.hasListener (*road));
    const auto* gone = road.get();
    road.reset();
    for (auto* listener : source.getListeners())
        EXPECT_NE (listener, static_cast<const sorvane::DataSourceListener*> (gone));
}
//==============================================================================
/** A slider widget that keeps the states it is given. */
class StateSlider : public juce::Slider, public sorvane::ComponentAdditionalBehaviour
{
public:
    juce::String getTypeName() const override { return "stateSlider"; }
    bool setControlState (const ControlAddress& address, const ControlValue& value) override
    {
        states.push_back ({ address, value });
        return true;
    }

    std::vector<ControlState> states;
};

/** A page component bound to the level control, in the layout manager's index. */
class StateRoadWidgets : public StateRoadTest
{
protected:
    void SetUp() override
    {
        StateRoadTest::SetUp();
        auto& indexes = sorvane::LayoutManager::getInstance().getComponentIndexes();
        bound = std::make_unique<sorvane::LayoutComponent> (slider, &style, nullptr, true);
        // The component is entered under the canonical address text, which is also what the lookup
        // below uses. Without the entry the road would find no widget for a level state.
        sorvane::addAddressText (bound.get(), levelAddress.toString(), indexes.inputAddresses.canonical, indexes.inputAddresses.alias);
        ASSERT_EQ (sorvane::LayoutManager::getInstance().getComponentsForAddress (levelAddress.toString()).size(), 1);
        makeRoad();
        // Setting the translator republished the states, so the slider may already have been given
        // some; tests count from zero.
        slider->states.clear();
    }

    void TearDown() override
    {
        // The manager's index was given a pointer to the bound component, so the manager is
        // deleted before the component, and the road before both.
        road.reset();
        sorvane::LayoutManager::deleteInstance();
        bound.reset();
        StateRoadTest::TearDown();
    }

    sorvane::LayoutComponentStyle style;
    StateSlider* slider = new StateSlider();
    std::unique_ptr<sorvane::LayoutComponent> bound;
};

TEST_F (StateRoadWidgets, StatesReachTheBoundWidgetsBeforeTheHandlers)
{
    int sliderCalls = 0;
    road->setSliderStateCallback ([&] (juce::Slider& moved) {
        EXPECT_EQ (&moved, slider);
        ++sliderCalls;
    });
    size_t statesWhenHandlerRan = 0;
    // The marker's call passes through here as well, hence the check for f. The number of states
    // is noted while the handler runs: 1 shows that the slider had its state by then.
    runner.onRun = [&] (const juce::String& code) {
        if (code.startsWith ("f("))
            statesWhenHandlerRan = slider->states.size();
    };
    road->registerCommandHandler ("level", "f");

    post (levelAddress, ControlValue::normal (0.75));
    // No widget is bound to this address, so the slider must still hold a single state at the end.
    post (stepAddress, ControlValue::integer (3));
    centre->refreshStates (5); // a client's refresh: not for the page
    EXPECT_EQ (lines (collect()), "f('level', 0.75);");

    ASSERT_EQ (slider->states.size(), 1u);
    EXPECT_EQ (slider->states[0].getAddress(), levelAddress);
    EXPECT_EQ (slider->states[0].getValue(), ControlValue::normal (0.75));
    EXPECT_EQ (sliderCalls, 1);
    EXPECT_EQ (statesWhenHandlerRan, 1u);
}

TEST_F (StateRoadWidgets, TakeOverShowsTheControllersValueAsGhost)
{
    road->takeOverStateChanged (levelAddress, ControlValue::normal (0.3), ControlValue::normal (0.6)); // no ghost display: nothing

    std::vector<std::pair<juce::Component*, double>> ghosts;
    road->setGhostValueCallback ([&] (juce::Component& widget, double normal) { ghosts.push_back ({ &widget, normal }); });
    road->takeOverStateChanged (levelAddress, ControlValue::normal (0.3), ControlValue::normal (0.6));
    // The step control has no widget, so a single ghost is expected from these calls.
    road->takeOverStateChanged (stepAddress, ControlValue::normal (0.4), ControlValue::normal (0.6));

    ASSERT_EQ (ghosts.size(), 1u);
    EXPECT_EQ (ghosts[0].first, static_cast<juce::Component*> (slider));
    // The value shown is the first of the two, 0.3, and not the 0.6 that follows it.
    EXPECT_EQ (ghosts[0].second, 0.3);
}
} // namespace script_state_road_test
