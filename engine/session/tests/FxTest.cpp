/*
 * Checks what effect slots and the focused effect offer to controllers: their identity and control
 * list in each build, the roll, the lock and on states, and the calls to listeners. Most tests
 * send a ControlAction to a control address through the rig, then compare the slot's getters with
 * the value read back from the same address. The roll tests also look at the audio processor's
 * parameters, to see that the change arrived there. Posted values are examined after settle(),
 * since they are delivered on the message thread, and each test builds a rig of its own so that no
 * state carries over.
 */
#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/processors/SessionParameters.h"
#include "engine/session/tests/FxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace fx_slot_test
{
using namespace fx_testing;
using quelbrane_engine::GroupAudioProcessor;
using quelbrane_engine::SessionParameters;

//==============================================================================
// Identity and controls

struct FxBuildCase
{
    const char* name;
    // Handed to the rig's constructor, since the number of slots is settled when the session is
    // built.
    program::FeatureSwitches switches;
    int slots; // the build's effect slot count
};

// GoogleTest finds this by argument type and uses it in failure messages; without it the struct
// would be printed as raw bytes.
void PrintTo (const FxBuildCase& c, std::ostream* os)
{
    *os << c.name;
}

// What one control must report about itself. The strings are compared exactly, including their
// uneven capitals and spacing.
struct FxControlRow
{
    int number;
    const char* name;
    const char* description;
    std::int32_t type;
};

const std::vector<FxControlRow>& fxControlTable()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // Focus is last because slots are checked against the first 13 rows and the focused effect
    // against all 14.
    static const std::vector<FxControlRow> rows {
        { 1, "SelectFxControl", "selectFxControl", ControlValue::Integer },
        { 2, "OnOffControl", "onOffControl", ControlValue::Logic },
        { 3, "LockControl", "lockControl", ControlValue::Logic },
        { 4, "ParamX", "Param X", ControlValue::Normal },
        { 5, "ParamY", "param Y", ControlValue::Normal },
        { 6, "RollOnOff", "Roll On/Off", ControlValue::Logic },
        { 7, "RollLength", "Roll Length", ControlValue::Real },
        { 8, "ToggleRollOnesixteenth", "Toggle Roll Onesixteenth", ControlValue::Logic },
        { 9, "ToggleRollOneeighth", "Toggle Roll Oneeighth", ControlValue::Logic },
        { 10, "ToggleRollOnequarter", "Toggle Roll Onequarter", ControlValue::Logic },
        { 11, "ToggleRollOnehalf", "Toggle Roll Onehalf", ControlValue::Logic },
        { 12, "ToggleRollOne", "Toggle Roll One", ControlValue::Logic },
        { 13, "ToggleRollTwo", "Toggle Roll Two", ControlValue::Logic },
        { 14, "Focus", "Focused Fx", ControlValue::Integer },
    };
    return rows;
}

/** The controls of one controllable against the table (the first `count` rows). */
void expectControls (control::Controlled& controlled, int family, int instance, std::size_t count)
{
    // Stops the helper before the loop asks for controls that are not there. An ASSERT in a helper
    // leaves only the helper, so the calling test still continues.
    ASSERT_EQ (controlled.getNumControls(), static_cast<int> (count));
    for (std::size_t i = 0; i < count; ++i)
    {
        // Positions count from 0 and control numbers from 1: position 0 is SelectFxControl, number
        // 1.
        const auto& row = fxControlTable()[i];
        control::ControlDescription d;
        ASSERT_TRUE (controlled.getControlDescription (static_cast<int> (i), d));
        EXPECT_EQ (d.address, FxRig::address (family, instance, row.number)) << row.name;
        EXPECT_EQ (d.name, row.name);
        EXPECT_EQ (d.description, row.description) << row.name;
        EXPECT_EQ (d.valueType, row.type) << row.name;
        EXPECT_EQ (d.direction, control::InOut) << row.name;
        EXPECT_FALSE (d.hidden) << row.name;
        // The roll length is in beats: its range is part of its description.
        EXPECT_EQ (d.hasRange(), row.number == Fx::rollLengthControl) << row.name;
        if (d.hasRange())
        {
            // This range decides where a normal value from a knob lands, so changing it changes
            // the lengths in the knob test below.
            EXPECT_EQ (d.minimum, 0.0);
            EXPECT_EQ (d.maximum, Fx::maxRollLength);
        }
    }
}

class FxIdentity : public ::testing::TestWithParam<FxBuildCase>
{
};

TEST_P (FxIdentity, SlotsAndTheFocusedEffectRegisterTheirFamiliesAndControls)
{
    const auto& c = GetParam();
    FxRig setup (c.switches);
    auto& session = setup.session();
    // The loop below relies on this count, so a wrong one ends the test.
    ASSERT_EQ (session.getFxCount(), c.slots);

    for (int i = 0; i < c.slots; ++i)
    {
        auto* slot = session.getEffectSlot (i);
        ASSERT_NE (slot, nullptr) << i;
        EXPECT_EQ (slot, session.getFx (i));
        control::ControlFamily family;
        control::ControlInstance instance;
        juce::String familyName;
        slot->getControlIdentity (family, instance, familyName);
        EXPECT_EQ (family.getValue(), Fx::slotFamily);
        // Control instances count from 1, so the master, slot 0, answers as instance 1 and the
        // first column as instance 2.
        EXPECT_EQ (instance.getValue(), i + 1);
        EXPECT_EQ (familyName, "Fx");
        // The slot and the audio processor must share one mini effect object; with two, a control
        // would change an effect that is not the one being played.
        EXPECT_EQ (slot->getMiniFx(), session.getAudioProcessor().getMiniFx (i)) << i;
        EXPECT_NE (slot->getMiniFx(), nullptr) << i;
        expectControls (*slot, Fx::slotFamily, i + 1, 13);
    }
    // One past the last slot gives null. With no slots at all this asks for index 0, so even the
    // master is absent.
    EXPECT_EQ (session.getEffectSlot (c.slots), nullptr);

    // A build without effects has no focused effect either, and actions and reads on both families
    // are turned down instead of being accepted without result.
    if (c.slots == 0)
    {
        EXPECT_EQ (session.getFocusedEffectSlot(), nullptr);
        EXPECT_EQ (session.getFocusedFx(), nullptr);
        // Nothing answers families 31 and 32.
        EXPECT_FALSE (setup.perform (FxRig::slotAddress (0, Fx::onOffControl), ControlAction (ControlAction::SetLogic, ControlValue::logic (true))));
        EXPECT_FALSE (setup.perform (FxRig::focusedAddress (Fx::focusControl), ControlAction (ControlAction::SetInteger, ControlValue::integer (1))));
        ControlValue value;
        EXPECT_FALSE (setup.read (FxRig::slotAddress (0, Fx::paramXControl), value));
        return;
    }

    auto* focused = session.getFocusedEffectSlot();
    ASSERT_NE (focused, nullptr);
    EXPECT_EQ (static_cast<control::Controlled*> (focused), session.getFocusedFx());
    control::ControlFamily family;
    control::ControlInstance instance;
    juce::String familyName;
    focused->getControlIdentity (family, instance, familyName);
    EXPECT_EQ (family.getValue(), Fx::focusedFamily);
    EXPECT_EQ (instance.getValue(), 1);
    EXPECT_EQ (familyName, "FocusedFx");
    // The focused effect owns no mini effect; it works through its target slot, which is the
    // master at the start.
    EXPECT_EQ (focused->getMiniFx(), nullptr);
    expectControls (*focused, Fx::focusedFamily, 1, 14);
    // Built with the session, the focused effect follows the master.
    EXPECT_EQ (focused->getFocus(), 0);
    EXPECT_EQ (focused->getTarget(), session.getEffectSlot (0));

    // Reached through the control centre and the session's mapper.
    EXPECT_TRUE (setup.perform (FxRig::slotAddress (c.slots - 1, Fx::lockControl), ControlAction (ControlAction::SetLogic, ControlValue::logic (true))));
    // The last slot is used because it has the highest instance: in the standard build slot 10
    // answers as instance 11.
    EXPECT_TRUE (session.getEffectSlot (c.slots - 1)->isLocked());
}

// Each count is the master plus one slot per column, so 11 means ten columns and 21 means twenty.
// The last row covers the branch without slots.
INSTANTIATE_TEST_SUITE_P (Table, FxIdentity,
                          ::testing::Values (FxBuildCase { "standard", session_rig::withoutDrumming(), 11 },
                                             FxBuildCase { "drumming", session_rig::standardSwitches(), 21 },
                                             FxBuildCase { "video", session_rig::videoEdition (false), 9 },
                                             FxBuildCase { "videoDrumming", session_rig::videoEdition (true), 17 },
                                             FxBuildCase { "switchOff", session_rig::withoutEffects(), 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Roll

/** The roll the session processor plays for a slot: (on, value parameter). */
std::pair<float, float> processorRoll (FxRig& setup, int slotIndex)
{
    // The master's roll is held in the session processor's own parameters, a column's in its group
    // processor. Groups count from 0, so slot 3 reads group 2.
    auto& processor = setup.session().getAudioProcessor();
    if (slotIndex == 0)
        return { processor.getParameterValueById (SessionParameters::roll), processor.getParameterValueById (SessionParameters::rollValue) };
    auto* column = processor.getGroupProcessor (slotIndex - 1);
    return { column->getParameterValue (GroupAudioProcessor::rollParameter), column->getParameterValue (GroupAudioProcessor::rollValueParameter) };
}

/** The slot plays a roll of that many beats (0: none). */
void expectRoll (FxRig& setup, int slotIndex, double beats, const std::string& where)
{
    const auto [on, value] = processorRoll (setup, slotIndex);
    EXPECT_EQ (on, beats > 0.0 ? 1.0f : 0.0f) << where;
    // The value parameter is compared only while a roll plays; when it is off, its content is left
    // open.
    if (beats > 0.0)
    {
        // The processor keeps the length as a normal value, so the beats go through the same
        // conversion before the comparison.
        EXPECT_EQ (value, SessionParameters::rollNormalOfBeats (beats)) << where;
    }
}

// A toggle pressed and released on one slot, with the length it must set and what remains of that
// length afterwards.
struct RollToggleCase
{
    int slot;
    int toggle; // 0..5: controls 8..13
    double length; // beats
    bool keepsLength; // released, the length stays (only 1/8)
};

class FxRollToggles : public ::testing::TestWithParam<RollToggleCase>
{
};

// Follows one toggle through press and release, checking the slot, the control's readback and the
// processor at both points, since the three can differ after release.
TEST_P (FxRollToggles, HeldPlaysTheToggleLengthAndReleasedStopsIt)
{
    const auto c = GetParam();
    FxRig setup;
    auto& slot = setup.slot (c.slot);
    // Toggle 0 is control 8 and toggle 5 is control 13.
    const int number = Fx::firstRollToggleControl + c.toggle;
    const double length = c.length;
    const bool keepsLength = c.keepsLength;

    ASSERT_TRUE (setup.perform (FxRig::slotAddress (c.slot, number), ControlAction (ControlAction::SetLogic, ControlValue::logic (true))));
    EXPECT_TRUE (slot.isRollOn());
    EXPECT_EQ (slot.getRollLength(), length);
    ControlValue state;
    ASSERT_TRUE (setup.read (FxRig::slotAddress (c.slot, number), state));
    EXPECT_TRUE (state.getLogic());
    expectRoll (setup, c.slot, length, "held");
    // Every other toggle reads false.
    for (int other = 0; other < static_cast<int> (Fx::rollToggleLengths.size()); ++other)
    {
        // One length is held at a time, so pressing a toggle must leave the other five reading
        // false.
        if (other != c.toggle)
        {
            EXPECT_FALSE (slot.isRollToggleOn (other)) << other;
        }
    }

    ASSERT_TRUE (setup.perform (FxRig::slotAddress (c.slot, number), ControlAction (ControlAction::SetLogic, ControlValue::logic (false))));
    EXPECT_FALSE (slot.isRollOn());
    // Releasing the 1/8 toggle leaves 0.125 stored although the roll is off; the other toggles set
    // the length back to 0.
    EXPECT_EQ (slot.getRollLength(), keepsLength ? length : 0.0);
    ASSERT_TRUE (setup.read (FxRig::slotAddress (c.slot, number), state));
    // A toggle's state follows the stored length and not the on state. The 1/8 toggle therefore
    // still reads true after release, while the processor plays no roll.
    EXPECT_EQ (state.getLogic(), keepsLength);
    expectRoll (setup, c.slot, 0.0, "released");

    // The roll setters post no state of their own.
    setup.settle();
    EXPECT_TRUE (setup.posted (FxRig::slotAddress (c.slot, number)).empty());
}

std::vector<RollToggleCase> rollToggleCases()
{
    // The order must match controls 8 to 13, since the position in this list becomes the toggle
    // number. The second value marks the length that outlives the release.
    const std::pair<double, bool> toggles[] { { 0.0625, false }, { 0.125, true }, { 0.25, false },
                                              { 0.5, false },    { 1.0, false },  { 2.0, false } };
    std::vector<RollToggleCase> cases;
    // Slot 0 and slot 3 cover the two places a roll is held, the session processor and a group
    // processor. Two slots with six toggles give 12 cases.
    for (int slot : { 0, 3 })
        for (int toggle = 0; toggle < 6; ++toggle)
            cases.push_back ({ slot, toggle, toggles[toggle].first, toggles[toggle].second });
    return cases;
}

// GoogleTest needs a distinct name without spaces or punctuation for each case, which slot and
// toggle number give together.
INSTANTIATE_TEST_SUITE_P (Table, FxRollToggles, ::testing::ValuesIn (rollToggleCases()),
                          [] (const auto& info) { return "slot" + std::to_string (info.param.slot) + "toggle" + std::to_string (info.param.toggle); });

TEST (FxRoll, RollLengthKeepsItsWholeRangeThroughTheCentre)
{
    FxRig setup;
    auto& slot = setup.slot (2);
    const auto at = FxRig::slotAddress (2, Fx::rollLengthControl);
    // 0.75 and 1.5 match none of the toggles, which shows that the control is not snapped to their
    // lengths; 2.0 is the top of the range.
    for (double beats : { 0.75, 1.5, 2.0 })
    {
        ASSERT_TRUE (setup.perform (at, ControlAction (ControlAction::SetReal, ControlValue::real (beats))));
        EXPECT_EQ (slot.getRollLength(), beats);
        ControlValue value;
        ASSERT_TRUE (setup.read (at, value));
        EXPECT_EQ (value.getReal(), beats);
        // A length alone does not switch the roll on.
        EXPECT_FALSE (slot.isRollOn());
        expectRoll (setup, 2, 0.0, "length only");
    }
    for (double refused : { 0.0, -1.0, 2.5 })
    {
        // What perform answers is left unchecked; the rule is that a length of 0, below 0 or above
        // 2 leaves the last accepted one, 2.0, in place.
        setup.perform (at, ControlAction (ControlAction::SetReal, ControlValue::real (refused)));
        EXPECT_EQ (slot.getRollLength(), 2.0) << refused;
    }
}

// A knob position between 0 and 1, with the beats it stands for on the length range.
struct RollKnobCase
{
    const char* label;
    double normal;
    double mappedBeats;
};

class FxRollLengthKnob : public ::testing::TestWithParam<RollKnobCase>
{
};

TEST_P (FxRollLengthKnob, ANormalValueLandsOnTheLengthRange)
{
    const auto& c = GetParam();
    FxRig setup;
    // Two slots are compared: one receives the normal value, the other the matching number of
    // beats, and they must end up alike.
    auto& knob = setup.slot (1);
    auto& typed = setup.slot (2);
    control::ControlDescription range;
    ASSERT_TRUE (knob.findControlDescription (FxRig::slotAddress (1, Fx::rollLengthControl), range));
    ASSERT_TRUE (range.hasRange());
    // Ties the table to the range the control itself reports: with 0 to 2 beats, 0.5 gives 0 + 2 *
    // 0.5 = 1.0.
    EXPECT_DOUBLE_EQ (range.minimum + (range.maximum - range.minimum) * c.normal, c.mappedBeats);

    // Both hold a length away from where the knob sends it.
    const double away = 0.75;
    // 0.75 is none of the mapped lengths (0, 1 and 2), so an accepted value always moves the
    // length and a refused one visibly leaves it.
    for (const int index : { 1, 2 })
        ASSERT_TRUE (setup.perform (FxRig::slotAddress (index, Fx::rollLengthControl), ControlAction (ControlAction::SetReal, ControlValue::real (away))));
    ASSERT_EQ (knob.getRollLength(), away);

    ASSERT_TRUE (setup.perform (FxRig::slotAddress (1, Fx::rollLengthControl), ControlAction (ControlAction::SetNormal, ControlValue::normal (c.normal))));
    ASSERT_TRUE (setup.perform (FxRig::slotAddress (2, Fx::rollLengthControl), ControlAction (ControlAction::SetReal, ControlValue::real (c.mappedBeats))));

    // The knob's length is the one a typed length of the same place gives; no length (0)
    // is refused as a typed 0 is.
    EXPECT_EQ (knob.getRollLength(), typed.getRollLength());
    // For 1.0 the length becomes 2 beats. For 0.0 it maps to 0 beats, which is refused, so the
    // earlier 0.75 remains.
    EXPECT_EQ (knob.getRollLength(), c.mappedBeats > 0.0 ? c.mappedBeats : away);
    ControlValue value;
    ASSERT_TRUE (setup.read (FxRig::slotAddress (1, Fx::rollLengthControl), value));
    // Reading back gives beats, even though the value was sent as a normal.
    EXPECT_EQ (value.getReal(), knob.getRollLength());
}

INSTANTIATE_TEST_SUITE_P (Knob, FxRollLengthKnob,
                          ::testing::Values (RollKnobCase { "zeroIsNoLength", 0.0, 0.0 }, RollKnobCase { "halfIsOneBeat", 0.5, 1.0 },
                                             RollKnobCase { "oneIsTwoBeats", 1.0, 2.0 }),
                          [] (const auto& info) { return std::string (info.param.label); });

// Length and on state are separate, and the processor plays only when both are there. Switching
// off also clears the length, so the order in which they are set decides what is heard.
TEST (FxRoll, RollOnPlaysTheStoredLengthAndOffForgetsIt)
{
    FxRig setup;
    auto& slot = setup.slot (0);
    const auto on = [&] (bool value) {
        return setup.perform (FxRig::slotAddress (0, Fx::rollOnOffControl), ControlAction (ControlAction::SetLogic, ControlValue::logic (value)));
    };
    ASSERT_TRUE (setup.perform (FxRig::slotAddress (0, Fx::rollLengthControl), ControlAction (ControlAction::SetReal, ControlValue::real (0.75))));
    expectRoll (setup, 0, 0.0, "stored");
    ASSERT_TRUE (on (true));
    expectRoll (setup, 0, 0.75, "on");
    ASSERT_TRUE (on (false));
    // The length is gone, not just silent, which is why switching on again below plays nothing.
    EXPECT_EQ (slot.getRollLength(), 0.0);
    expectRoll (setup, 0, 0.0, "off");
    // Switched on again, it plays nothing until a length is set.
    ASSERT_TRUE (on (true));
    EXPECT_TRUE (slot.isRollOn());
    expectRoll (setup, 0, 0.0, "on without length");
    ASSERT_TRUE (setup.perform (FxRig::slotAddress (0, Fx::rollLengthControl), ControlAction (ControlAction::SetReal, ControlValue::real (0.5))));
    // Setting a length while the roll is on starts it at once, without another press of the on
    // control.
    expectRoll (setup, 0, 0.5, "length while on");
}

//==============================================================================
// Lock and on

TEST (FxLockAndOn, LockingSwitchesOnAndHoldsItUntilUnlocked)
{
    FxRig setup;
    auto& slot = setup.slot (1);
    const auto set = [&] (int number, bool value) {
        return setup.perform (FxRig::slotAddress (1, number), ControlAction (ControlAction::SetLogic, ControlValue::logic (value)));
    };
    // The effect must start off, so that the on state seen next comes from the lock.
    ASSERT_FALSE (slot.isOn());

    ASSERT_TRUE (set (Fx::lockControl, true));
    EXPECT_TRUE (slot.isLocked());
    EXPECT_TRUE (slot.isOn());
    // The mini effect has to follow too: the slot's own flag alone would not make it heard.
    EXPECT_TRUE (slot.getMiniFx()->isPowerOn());

    // The action is accepted, as the control exists, yet the lock outranks it and the effect stays
    // on.
    ASSERT_TRUE (set (Fx::onOffControl, false));
    EXPECT_TRUE (slot.isOn()) << "a locked effect stays on";

    // Unlocking is what switches the effect off here; no further off action is sent.
    ASSERT_TRUE (set (Fx::lockControl, false));
    EXPECT_FALSE (slot.isLocked());
    EXPECT_FALSE (slot.isOn());

    setup.settle();
    const auto onPosts = setup.posted (FxRig::slotAddress (1, Fx::onOffControl));
    // Two posts for three actions: on from locking and off from unlocking. The off sent while
    // locked changed nothing and so posts nothing.
    ASSERT_EQ (onPosts.size(), 2u);
    EXPECT_TRUE (onPosts[0].getLogic());
    EXPECT_FALSE (onPosts[1].getLogic());
    const auto lockPosts = setup.posted (FxRig::slotAddress (1, Fx::lockControl));
    ASSERT_EQ (lockPosts.size(), 2u);
    EXPECT_TRUE (lockPosts[0].getLogic());
    EXPECT_FALSE (lockPosts[1].getLogic());
    // The slot is not the focused one: nothing under family 32.
    EXPECT_TRUE (setup.posted (FxRig::focusedAddress (Fx::onOffControl)).empty());
}

TEST (FxLockAndOn, ASlotWithoutMiniEffectPostsNothingAndReadsZero)
{
    FxRig setup;
    auto& slot = setup.slot (2);
    // With the mini effect gone the controls remain registered: actions are still accepted and
    // reads still answer, but there is no state behind them.
    slot.setMiniFx (nullptr);
    ASSERT_TRUE (setup.perform (FxRig::slotAddress (2, Fx::onOffControl), ControlAction (ControlAction::SetLogic, ControlValue::logic (true))));
    EXPECT_FALSE (slot.isOn());
    setup.settle();
    EXPECT_TRUE (setup.posted (FxRig::slotAddress (2, Fx::onOffControl)).empty());

    // Each read must succeed with a zero of the control's own value type, so a controller can show
    // something without treating the slot as missing.
    const std::pair<int, ControlValue> zeros[] { { Fx::selectFxControl, ControlValue::integer (0) },
                                                 { Fx::onOffControl, ControlValue::logic (false) },
                                                 { Fx::paramXControl, ControlValue::normal (0.0) },
                                                 { Fx::paramYControl, ControlValue::normal (0.0) } };
    for (const auto& [number, expected] : zeros)
    {
        ControlValue value;
        ASSERT_TRUE (setup.read (FxRig::slotAddress (2, number), value)) << number;
        EXPECT_EQ (value, expected) << number;
    }
}

TEST (FxLockAndOn, ListenersHearEachChangeOnceLastAddedFirstOnTheMessageThread)
{
    FxRig setup;
    auto& slot = setup.slot (3);
    std::vector<std::string> log;
    // Both listeners write to one log, so the order between them shows as well as the calls
    // themselves.
    SlotCalls first (log, "A"), second (log, "B");
    slot.addListener (&first);
    slot.addListener (&second);
    // Adding a listener twice neither doubles its calls nor moves it: A is still heard once per
    // change, after B.
    slot.addListener (&first);

    slot.selectEffect (1);
    slot.setOn (true);
    slot.setX (0.25);
    slot.setY (0.75);
    // Each entry reads label, property, slot number and value: "B:x3=0.250" is listener B hearing
    // X of slot 3 at 0.25. The changes are made on the message thread, so all eight entries are
    // there without pumping.
    const std::vector<std::string> expected { "B:kind3=1.000", "A:kind3=1.000", "B:on3=1.000", "A:on3=1.000",
                                              "B:x3=0.250",    "A:x3=0.250",    "B:y3=0.750",  "A:y3=0.750" };
    EXPECT_EQ (log, expected);

    // From a control thread the listeners hear on the message thread.
    log.clear();
    std::thread controller ([&] { slot.setX (0.5); });
    controller.join();
    // The controller has finished, but the message thread has not pumped yet, so any entry here
    // would have come from the controller's own thread.
    EXPECT_TRUE (log.empty());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return log.size() == 2; }));
    EXPECT_EQ (log, (std::vector<std::string> { "B:x3=0.500", "A:x3=0.500" }));
    EXPECT_TRUE (first.onMessageThread && second.onMessageThread);

    // B is removed and A must go on hearing changes, again straight away, since this one is made
    // on the message thread.
    slot.removeListener (&second);
    log.clear();
    slot.setY (0.125);
    EXPECT_EQ (log, (std::vector<std::string> { "A:y3=0.125" }));
    // One removal is enough, as the second add did not register A again. It has to happen before
    // A, a local, is destroyed ahead of the rig.
    slot.removeListener (&first);
}
} // namespace fx_slot_test
