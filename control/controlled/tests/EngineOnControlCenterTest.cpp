/*
 * Runs the control centre against a small engine of doubles and checks what comes back: routed
 * gains, catalogue names, posted states and take-over notices. A command given to the centre
 * reaches a pad through the mapper, which picks it by family and instance; the pad posts its new
 * gain back to the centre, which tells the listeners. Tests that need the chain register it first.
 * States and notices can arrive after the call that caused them, so the tests pump messages until
 * they show up.
 */
#include "EngineDoubles.h"

#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace control
{
using engine_doubles::AliasTableDouble;
using engine_doubles::DeviceMapperDouble;
using engine_doubles::FocusedPadDouble;
using engine_doubles::MainEditorDouble;
using engine_doubles::PadDouble;
using engine_doubles::RemoteServerDouble;
using engine_doubles::ScriptManagerDouble;
using engine_doubles::SessionDouble;

namespace
{
const ControlFamily padColumnFamily (3);
const ControlFamily fxFamily (4);

ControlCommand setNormal (const ControlAddress& address, double value)
{
    return ControlCommand (address, ControlAction (ControlAction::SetNormal, ControlValue::normal (value)));
}

ControlAddress padGain (int instance)
{
    return ControlAddress (padColumnFamily, ControlInstance ((uint8_t) instance), ControlSubIndex (0), engine_doubles::gainNumber);
}

/** A centre with the engine's chain built as the session builds it:
    session → device mapper (two pads and an effect) → main editor. */
class EngineOnControlCenterTest : public ::testing::Test
{
protected:
    // add() reads the identity a device has at that moment and makes the mapper its next
    // controllable. The order counts: it fixes the indices of the mapper's controls and makes pad1
    // the one that answers a value query for `Any`.
    void SetUp() override
    {
        mapper.add (pad1);
        mapper.add (pad2);
        mapper.add (fx);
        mapper.add (focusedPad);
    }

    // The script manager and the remote server take themselves off the centre's listener lists in
    // their destructors, so both must go while the centre still exists. The centre goes next,
    // before the session, mapper and editor whose pointers it was given.
    void TearDown() override
    {
        script.reset();
        remote.reset();
        centre.reset();
    }

    void startRegistration()
    {
        session.registerWithControlCenter (*centre, mapper, editor);
        centre->registerCommandTarget (&editor);
    }

    void registerEngine()
    {
        startRegistration();
        finishRegistration();
    }

    /** Ends registration and waits for the centre's end-of-registration turn
        on the message thread (family names built, waiting listeners told). */
    void finishRegistration()
    {
        struct Told : ControlCenter::RegisterControllableListener
        {
            void controllablesRegistered() override { told = true; }
            bool told = false;
        } ended;

        centre->addRegisterControllableListener (&ended);
        centre->finishRegistration();
        const bool told = quelbrane_testing::pumpUntil ([&] { return ended.told; });
        // Removed before the assertion, because a failing ASSERT_TRUE returns at once and would
        // leave the centre with a pointer to a local that is gone.
        centre->removeRegisterControllableListener (&ended);
        ASSERT_TRUE (told);
    }

    // Members are built in this order: the session's constructor defines the shift modifier on the
    // centre, so the centre has to come first.
    std::unique_ptr<ControlCenter> centre = std::make_unique<ControlCenter>();
    SessionDouble session { *centre };
    DeviceMapperDouble mapper;
    MainEditorDouble editor;
    PadDouble pad1 { padColumnFamily, ControlInstance (1), "PadColumn" };
    PadDouble pad2 { padColumnFamily, ControlInstance (2), "PadColumn" };
    PadDouble fx { fxFamily, ControlInstance (1), "Fx" };
    FocusedPadDouble focusedPad;
    AliasTableDouble aliases;
    std::unique_ptr<ScriptManagerDouble> script;
    std::unique_ptr<RemoteServerDouble> remote;
    const Modifiers noModifiers;
};

TEST_F (EngineOnControlCenterTest, TheSessionDefinesTheShiftModifier)
{
    // No controllable is registered in this test. The session's constructor alone defined the
    // modifier, and the centre itself takes the command and answers the query.
    ControlDescription shift;
    ASSERT_TRUE (centre->findControlDescription (ControlAddress (Channel<Mod> (1)), shift));
    EXPECT_EQ ("ShiftLogic", shift.name);
    EXPECT_EQ ("Shift Logic ", shift.description);
    EXPECT_EQ (ControlValue::Logic, shift.valueType);
    EXPECT_EQ (ModifierChannelType::Logic, getModifierChannelType (1));

    const auto modifiers = centre->getModifierAddresses();
    EXPECT_NE (modifiers.end(), std::find (modifiers.begin(), modifiers.end(), ControlAddress (Channel<Mod> (1))));

    const ControlCommand pressShift (ControlAddress (Channel<Mod> (1)), ControlAction (ControlAction::SetLogic, ControlValue::logic (true)));
    EXPECT_TRUE (centre->performAction (pressShift, noModifiers));
    ControlValue value;
    ASSERT_TRUE (centre->getControlValue (ControlAddress (Channel<Mod> (1)), value));
    EXPECT_EQ (ControlValue::logic (true), value);
}

TEST_F (EngineOnControlCenterTest, TheMapperRoutesCommandsByFamilyAndInstance)
{
    registerEngine();
    EXPECT_EQ (&mapper, pad1.getNextControllable());
    EXPECT_EQ (&mapper, fx.getNextControllable());

    EXPECT_TRUE (centre->performAction (setNormal (padGain (2), 0.9), noModifiers));
    EXPECT_EQ (0.5, pad1.gain.load());
    EXPECT_EQ (0.9, pad2.gain.load());
    EXPECT_EQ (0.5, fx.gain.load());

    // 0xFF is `Any`: the mapper copies the command for pad1 and pad2 with instance 1 and 2 filled
    // in. The effect belongs to family 4 and is passed over.
    EXPECT_TRUE (centre->performAction (setNormal (padGain (0xFF), 0.2), noModifiers));
    EXPECT_EQ (0.2, pad1.gain.load());
    EXPECT_EQ (0.2, pad2.gain.load());
    EXPECT_EQ (0.5, fx.gain.load());

    // No device has pad instance 7 or family 9. The mapper then hands the command on to the
    // editor, which does not take it either, so the result is false.
    EXPECT_FALSE (centre->performAction (setNormal (padGain (7), 0.3), noModifiers));
    EXPECT_FALSE (centre->performAction (setNormal (ControlAddress (ControlFamily (9), ControlInstance (1), engine_doubles::gainNumber), 0.3), noModifiers));

    ControlValue value;
    ASSERT_TRUE (centre->getControlValue (padGain (2), value));
    EXPECT_EQ (ControlValue::normal (0.2), value);
}

TEST_F (EngineOnControlCenterTest, TheCatalogueHoldsTheEnginesControlsThroughTheMapper)
{
    registerEngine();

    const auto families = centre->getFamilyNames();
    // Only the session, the mapper and the editor are registered with the centre. The names of the
    // pads, the effect and the focused alias get here because the mapper lists its devices'
    // controls as its own.
    for (const auto* name : { "Session", "PadColumn", "Fx", "FocusedPad", "Application" })
        EXPECT_TRUE (families.contains (name)) << name;

    EXPECT_EQ ("PadColumn", centre->getFamilyName (padGain (2)));
    EXPECT_EQ (ControlValue::Normal, centre->getControlValueType (padGain (1)));
    EXPECT_EQ ("Gain of the pad", centre->getControlText (padGain (1)));

    const std::vector<uint8_t> padInstances { 1, 2, 0xFE, 0xFF };
    EXPECT_EQ (padInstances, centre->getFamilyInstances (padColumnFamily));
    EXPECT_EQ ("PadColumn 2", centre->getFamilyInstanceName (padColumnFamily, ControlInstance (2)));
}

TEST_F (EngineOnControlCenterTest, TheFocusedAliasForwardsToTheFocusedPad)
{
    registerEngine();
    ControlValue value;
    EXPECT_FALSE (centre->performAction (setNormal (focusedPad.gainAddress, 0.7), noModifiers));
    EXPECT_FALSE (centre->getControlValue (focusedPad.gainAddress, value));

    focusedPad.setFocus (&pad1);
    EXPECT_TRUE (centre->performAction (setNormal (focusedPad.gainAddress, 0.7), noModifiers));
    EXPECT_EQ (0.7, pad1.gain.load());

    focusedPad.setFocus (&pad2);
    // The alias swaps family and instance and keeps the control number: family 0x20, instance 1,
    // control 1 becomes family 3, instance 2, control 1. pad1 therefore keeps its 0.7.
    EXPECT_TRUE (centre->performAction (setNormal (focusedPad.gainAddress, 0.3), noModifiers));
    EXPECT_EQ (0.7, pad1.gain.load());
    EXPECT_EQ (0.3, pad2.gain.load());
    ASSERT_TRUE (centre->getControlValue (focusedPad.gainAddress, value));
    EXPECT_EQ (ControlValue::normal (0.3), value);

    const ControlAddress launch (ControlFamily (0x20), ControlInstance (1), ControlSubIndex (0), engine_doubles::launchNumber);
    EXPECT_TRUE (centre->performAction (ControlCommand (launch, ControlAction::trigger()), noModifiers));
    EXPECT_EQ (1, pad2.launches.load());
}

TEST_F (EngineOnControlCenterTest, TheScriptManagerPostsItsControlsCurrentStatesOnceRegistrationHasEnded)
{
    aliases.addAlias ("fam(PadColumn)[0x2].Gain", padGain (2));
    startRegistration();
    ASSERT_TRUE (centre->isRegistrationThreadRunning());
    // The last name yields no address with a value and is skipped, so three names give two
    // resolved addresses, in the order of the list.
    script = std::make_unique<ScriptManagerDouble> (*centre, aliases,
                                                    juce::StringArray { "fam(PadColumn)[0x2].Gain", session.tempoAddress.toString(), "fam(Nowhere).Gain" });
    // Written straight to the member, as setGain would post a state of its own on top of the two
    // counted below. Doing it after the script manager is built also shows that values are read
    // when registration ends.
    pad2.gain = 0.4;
    EXPECT_EQ (0, script->registrationsSeen.load());

    finishRegistration();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return script->registrationsSeen.load() == 1; }));
    EXPECT_TRUE (script->toldOnMessageThread.load());
    EXPECT_EQ ((std::vector<ControlAddress> { padGain (2), session.tempoAddress }), script->resolved);

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return script->worker.handled().size() >= 2; }));
    const auto states = script->worker.handled();
    ASSERT_EQ (2u, states.size());
    EXPECT_EQ (padGain (2), states[0].getAddress());
    EXPECT_EQ (ControlValue::normal (0.4), states[0].getValue());
    EXPECT_EQ (session.tempoAddress, states[1].getAddress());
    EXPECT_EQ (ControlValue::real (120.0), states[1].getValue());
}

TEST_F (EngineOnControlCenterTest, AScriptManagerBuiltAfterRegistrationIsToldAtOnce)
{
    registerEngine();
    script = std::make_unique<ScriptManagerDouble> (*centre, aliases, juce::StringArray { session.tempoAddress.toString() });
    // Nothing is pumped before this line, so the count of 1 shows that the notice came inside the
    // constructor. The manager adds itself as a state listener first, so the tempo state it posts
    // from there still reaches its worker.
    EXPECT_EQ (1, script->registrationsSeen.load());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return script->worker.handled().size() == 1; }));
}

TEST_F (EngineOnControlCenterTest, TheScriptManagerShowsTheControllerValueWhileATakeOverIsPending)
{
    registerEngine();
    script = std::make_unique<ScriptManagerDouble> (*centre, aliases, juce::StringArray());
    centre->enableTakeOver();

    // 0.05 is far from the pad's 0.5, so the take-over command is accepted but the gain does not
    // move; the value goes to the take-over listeners instead.
    ControlCommand far (padGain (1), ControlAction (ControlAction::SetNormalTakeOver, ControlValue::normal (0.05), 3));
    far.setSoftware (false);
    EXPECT_TRUE (centre->performAction (far, noModifiers));
    EXPECT_EQ (0.5, pad1.gain.load());

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return script->sliderShows.count (padGain (1)) == 1; }));
    EXPECT_EQ (ControlValue::normal (0.05), script->sliderShows[padGain (1)]);
}

TEST_F (EngineOnControlCenterTest, TheRemoteServerPerformsCommandsOnItsOwnThreadAndHearsTheStates)
{
    registerEngine();
    remote = std::make_unique<RemoteServerDouble> (*centre);

    remote->receive ({ setNormal (padGain (1), 0.6).toString(), ControlCommand (editor.showMixer, ControlAction::trigger()).toString(),
                       "not a command", setNormal (ControlAddress (ControlFamily (9), ControlInstance (1), engine_doubles::gainNumber), 0.1).toString() });
    // Pumping does more than wait here: the editor's command is sent from the server's thread but
    // runs on the message thread.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return remote->isDone(); }));

    // The results are a plain vector, read only after isDone() because the thread sets that atomic
    // flag after its last push_back. The third text cannot be parsed and never reaches the centre;
    // the fourth parses, but no device has family 9.
    EXPECT_EQ ((std::vector<bool> { true, true, false, false }), remote->results);
    EXPECT_EQ (0.6, pad1.gain.load());
    EXPECT_NE (std::this_thread::get_id(), pad1.lastSetter.load());
    EXPECT_EQ (1, editor.mixerShown.load());
    EXPECT_TRUE (editor.ranOnMessageThread.load());

    const auto expected = ControlState (padGain (1), ControlValue::normal (0.6)).toString();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return remote->sentTexts().contains (expected); }));
}

TEST_F (EngineOnControlCenterTest, TheRemoteServerIgnoresTakeOverNotices)
{
    registerEngine();
    remote = std::make_unique<RemoteServerDouble> (*centre);
    // The notice is queued without a command. The counter proves that it arrived, so the unchanged
    // gain is not due to a lost notice.
    centre->queueTakeOverState (padGain (1), ControlValue::normal (0.9));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return remote->takeOverNoticesIgnored.load() == 1; }));
    EXPECT_EQ (0.5, pad1.gain.load());
}
} // namespace
} // namespace control
