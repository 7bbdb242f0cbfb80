/*
 * Drives a ScriptControlDispatch against fake controls and checks which commands reach them, in
 * what order, and what values come back to a script. A dispatch names its control by an alias; the
 * fixture's translator turns the alias into an address, and the command goes through the control
 * centre to the fake controls, which record it. Until a translator is set the dispatcher holds
 * dispatches back, so the tests turn on the moment setAliasTranslator is called. Some tests run
 * the dispatches on a second thread to race that call or to find out which thread the command runs
 * on.
 */
#include "skin/scripting/ScriptControlDispatch.h"
#include "skin/scripting/tests/EventRoadTestSupport.h"

#include <mutex>
#include <thread>

namespace script_control_dispatch_test
{
using namespace event_road_testing;

/** Controls of every type, with current values a test sets. */
class ValuedControls : public FakeControls
{
public:
    using FakeControls::FakeControls;

    // Returns false and leaves value untouched for an address no test has filled, which lets the
    // reading test see the defaults.
    bool getControlValue (const ControlAddress& address, ControlValue& value) override
    {
        const auto found = values.find (address);
        if (found == values.end())
            return false;
        value = found->second;
        return true;
    }

    // The script thread and the message thread both send in one test.
    bool handleAction (const ControlCommand& command, const control::Modifiers& modifiers) override
    {
        const std::lock_guard<std::mutex> hold (handling);
        return FakeControls::handleAction (command, modifiers);
    }

    // Takes the lock, so a test may count while another thread can still send. The fixture's
    // sent() reads the record without it and belongs after the sending thread is joined.
    size_t numHandled()
    {
        const std::lock_guard<std::mutex> hold (handling);
        return handled.size();
    }

    /** The value of the last integer action handled, -1 when none. */
    int lastIntegerValue()
    {
        const std::lock_guard<std::mutex> hold (handling);
        // Walks from the newest command back and skips those without an integer argument, such as
        // triggers.
        for (auto c = handled.rbegin(); c != handled.rend(); ++c)
            if (c->getAction().getArgument().isInteger())
                return c->getAction().getArgument().getInteger();
        return -1;
    }

    // Empty at the start of each test; filled by the test before it reads.
    std::map<ControlAddress, ControlValue> values;
    // Guards the record of handled commands, not the values above.
    std::mutex handling;
};

class ScriptControls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controls.addControl (appCommand(), ControlValue::Trigger, "Application");
        // Counts through the type enumeration, so it relies on Trigger coming first and String
        // last among the types wanted here.
        for (int type = ControlValue::Trigger; type <= ControlValue::String; ++type)
            controls.addControl (addressOf (type), type);
        centre = startCentreWith (controls);

        for (auto [name, type] : { std::pair { "logic", ControlValue::Logic }, std::pair { "integer", ControlValue::Integer },
                                   std::pair { "normal", ControlValue::Normal }, std::pair { "real", ControlValue::Real },
                                   std::pair { "string", ControlValue::String }, std::pair { "trigger", ControlValue::Trigger } })
            translator.aliases[name] = addressOf (type);
        // The whole text, brackets included, is the alias; the translator looks it up as one key.
        translator.aliases["app(Reload)"] = appCommand();
    }

    void TearDown() override
    {
        // The centre lets go of the controls before it is destroyed, while the controls
        // themselves, a fixture member, still exist.
        centre->setRootControllable (nullptr);
        centre.reset();
    }

    std::vector<juce::String> sent() const
    {
        std::vector<juce::String> texts;
        for (const auto& c : controls.handled)
            texts.push_back (c.toString());
        return texts;
    }

    // Builds the text with the same toString that sent() uses, so the comparison does not depend
    // on how a command is spelled, and a mismatch prints readable text.
    static juce::String expected (const ControlAddress& address, const control::ControlAction& action)
    {
        return ControlCommand (address, action).toString();
    }

    // Declared before the controls because they are constructed with it. The translator likewise
    // precedes the dispatcher that is given its address, so it is destroyed after it.
    Journal journal;
    ValuedControls controls { journal };
    std::unique_ptr<control::ControlCenter> centre;
    MapTranslator translator;
    sorvane::ScriptControlDispatch dispatch;
};

TEST_F (ScriptControls, EachDispatchSendsItsAction)
{
    dispatch.setAliasTranslator (&translator);
    dispatch.dispatchLogicControl ("logic", true);
    dispatch.dispatchIntegerControl ("integer", 7);
    dispatch.dispatchNormalControl ("normal", 0.25);
    dispatch.dispatchRealControl ("real", 120.5);
    dispatch.dispatchStringControl ("string", "it's");
    dispatch.dispatchTriggerControl ("trigger");
    // A toggle that could be sent returns 1. The next test gets 0 for the same call without a
    // translator.
    EXPECT_EQ (dispatch.toggleLogicControl ("logic"), 1);
    dispatch.dispatchAppControl ("app(Reload)");

    using A = control::ControlAction;
    // With the translator already set, commands arrive in the order of the calls, not sorted by
    // kind.
    EXPECT_EQ (sent(), std::vector<juce::String> ({
                           expected (addressOf (ControlValue::Logic), A (A::SetLogic, ControlValue::logic (true))),
                           expected (addressOf (ControlValue::Integer), A (A::SetInteger, ControlValue::integer (7))),
                           expected (addressOf (ControlValue::Normal), A (A::SetNormal, ControlValue::normal (0.25))),
                           expected (addressOf (ControlValue::Real), A (A::SetReal, ControlValue::real (120.5))),
                           expected (addressOf (ControlValue::String), A (A::SetString, ControlValue::string ("it's"))),
                           expected (addressOf (ControlValue::Trigger), A::trigger()),
                           expected (addressOf (ControlValue::Logic), A::toggle()),
                           expected (appCommand(), A::trigger()),
                       }));
}

// The calls are made in a deliberately mixed order. Once the translator comes they leave by kind:
// logic, string, integer, trigger, normal, application. Within a kind the order of the calls
// stays, so integer 1 goes before integer 2.
TEST_F (ScriptControls, DispatchesWaitForTheTranslatorAndGoInTheirKindsOrder)
{
    dispatch.dispatchNormalControl ("normal", 0.5);
    dispatch.dispatchIntegerControl ("integer", 1);
    dispatch.dispatchIntegerControl ("integer", 2);
    dispatch.dispatchAppControl ("app(Reload)");
    dispatch.dispatchTriggerControl ("trigger");
    dispatch.dispatchStringControl ("string", "s");
    dispatch.dispatchLogicControl ("logic", false);
    EXPECT_EQ (dispatch.toggleLogicControl ("logic"), 0) << "a toggle is not kept";
    EXPECT_TRUE (controls.handled.empty());
    // Two integers and one each of normal, application, trigger, string and logic make seven; the
    // toggle adds nothing.
    EXPECT_EQ (dispatch.getNumPendingDispatches(), 7);

    dispatch.setAliasTranslator (&translator);
    EXPECT_EQ (dispatch.getNumPendingDispatches(), 0);

    using A = control::ControlAction;
    EXPECT_EQ (sent(), std::vector<juce::String> ({
                           expected (addressOf (ControlValue::Logic), A (A::SetLogic, ControlValue::logic (false))),
                           expected (addressOf (ControlValue::String), A (A::SetString, ControlValue::string ("s"))),
                           expected (addressOf (ControlValue::Integer), A (A::SetInteger, ControlValue::integer (1))),
                           expected (addressOf (ControlValue::Integer), A (A::SetInteger, ControlValue::integer (2))),
                           expected (addressOf (ControlValue::Trigger), A::trigger()),
                           expected (addressOf (ControlValue::Normal), A (A::SetNormal, ControlValue::normal (0.5))),
                           expected (appCommand(), A::trigger()),
                       }));

    // The same translator again sends nothing twice.
    dispatch.setAliasTranslator (&translator);
    EXPECT_EQ (controls.handled.size(), 7u);
}

TEST_F (ScriptControls, ACanonicalApplicationTextIsReadAsItIs)
{
    dispatch.setAliasTranslator (&translator);
    // Passes the address's own text instead of the alias registered in SetUp.
    dispatch.dispatchAppControl (appCommand().toString());
    ASSERT_EQ (controls.handled.size(), 1u);
    EXPECT_EQ (controls.handled[0].toString(), expected (appCommand(), control::ControlAction::trigger()));
}

TEST_F (ScriptControls, ReadsGiveTheValueOrTheTypesDefault)
{
    controls.values[addressOf (ControlValue::Logic)] = ControlValue::logic (true);
    controls.values[addressOf (ControlValue::Integer)] = ControlValue::integer (42);
    controls.values[addressOf (ControlValue::Normal)] = ControlValue::normal (0.75);
    controls.values[addressOf (ControlValue::String)] = ControlValue::string ("Kick");

    // The control holds 42 by now, yet the read gives 0, the default of its type.
    EXPECT_EQ (dispatch.getIntegerControlState ("integer"), 0) << "nothing is read without a translator";
    EXPECT_EQ (dispatch.getStringControlState ("string"), "");

    dispatch.setAliasTranslator (&translator);
    EXPECT_TRUE (dispatch.getLogicControlState ("logic"));
    EXPECT_EQ (dispatch.getIntegerControlState ("integer"), 42);
    EXPECT_DOUBLE_EQ (dispatch.getNormalControlState ("normal"), 0.75);
    EXPECT_EQ (dispatch.getStringControlState ("string"), "Kick");

    EXPECT_EQ (dispatch.getStringControlState ("normal"), "") << "a Normal control has no text";
    // No alias of this name exists, so the default comes back.
    EXPECT_EQ (dispatch.getIntegerControlState ("nothing"), 0);
    // The alias resolves, but to a control of another type that was given no value, so the logic
    // default comes back.
    EXPECT_FALSE (dispatch.getLogicControlState ("real"));
}

TEST_F (ScriptControls, DispatchesWhileTheTranslatorArrivesReachTheControlInTheOrderTheyWereMade)
{
    // Whatever moment the translator comes, the control ends on the last value a script gave.
    for (int round = 0; round < 20; ++round)
    {
        // A new dispatcher for each round, because the race exists only until a translator has
        // been set.
        sorvane::ScriptControlDispatch fresh;
        std::thread script ([&fresh] {
            for (int i = 0; i <= 300; ++i)
                fresh.dispatchIntegerControl ("integer", i);
        });
        // The wait grows from 0 to 380 microseconds over the rounds, so the translator arrives at
        // different points among the 301 dispatches.
        std::this_thread::sleep_for (std::chrono::microseconds (round * 20));
        fresh.setAliasTranslator (&translator);
        script.join();
        // A dispatch kept just as the translator arrived must not stay behind in the queue.
        EXPECT_EQ (fresh.getNumPendingDispatches(), 0);
        // If a kept dispatch were sent after a later direct one, the last value would be below
        // 300.
        EXPECT_EQ (controls.lastIntegerValue(), 300) << "round " << round;
    }
}

// Counts instead of comparing order: a dispatch is either kept and sent by setAliasTranslator or
// sent directly. A lost one would give fewer than 500, one sent both ways more.
TEST_F (ScriptControls, DispatchesFromTheScriptThreadWhileTheTranslatorArrivesAreEachSentOnce)
{
    std::thread script ([this] {
        for (int i = 0; i < 500; ++i)
            dispatch.dispatchIntegerControl ("integer", i);
    });
    dispatch.setAliasTranslator (&translator);
    script.join();
    EXPECT_EQ (controls.numHandled(), 500u);
    EXPECT_EQ (dispatch.getNumPendingDispatches(), 0);
}
TEST_F (ScriptControls, AnApplicationControlFromTheScriptThreadRunsWhenTheBusyMessageThreadGetsToIt)
{
    // The centre gives up a command it waits for after its bound; this message thread stays
    // busy (joining the script thread) far longer than that.
    centre->setAppCommandStartTimeout (20);
    dispatch.setAliasTranslator (&translator);
    std::thread script ([this] { dispatch.dispatchAppControl ("app(Reload)"); });
    // Five times the centre's bound of 20 ms, and no message is pumped meanwhile, so the bound has
    // long passed when the pumping starts.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    script.join();
    EXPECT_EQ (controls.numHandled(), 0u) << "runs on the message thread only";

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return controls.numHandled() > 0; }));
    // Runs whatever is still posted, so that a second copy of the command would show in the
    // comparison below.
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (sent(), std::vector<juce::String> ({ expected (appCommand(), control::ControlAction::trigger()) }));
}
} // namespace script_control_dispatch_test
