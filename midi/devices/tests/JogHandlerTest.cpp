/*
 * Checks the tick, speed and position jog handlers, first their pins and then what they pass on
 * for wheel events, touches and releases. A rig feeds each handler through connected upstream pins
 * and records the output values in order, so many tests compare whole sequences ending in
 * "Commit". Two times are in play: the one stamped on an event or touch, and a manual clock that
 * starts at 5000 ms and moves only when a test advances it. The last test uses the real clock and
 * two threads instead, to check the handler's timer against the circuit's lock.
 */
#include "foundation/core/TimerSource.h"
#include "mapping/chips/tests/ChipCaseTables.h"
#include "midi/devices/JogHandlerPosition.h"
#include "midi/devices/JogHandlerSpeed.h"
#include "midi/devices/JogHandlerTick.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace jog_handler_tests
{
using chip_case_tables::PinSpec;
using chip_case_tables::PinTableCase;
using midi::MidiEvent;
using midi::MidiEventPin;

// Short names for the pin classes, to keep the tables below readable. They stand above
// `jogOutputs` because namespace-scope objects of one file are initialised from top to bottom, and
// that table reads them.
const std::type_info* const event = &typeid (MidiEventPin);
const std::type_info* const trigger = &typeid (mapping::TriggerPin);
const std::type_info* const logic = &typeid (mapping::LogicPin);
const std::type_info* const real = &typeid (mapping::DoublePin);
const std::type_info* const integer = &typeid (mapping::IntPin);
const std::type_info* const unsignedShort = &typeid (mapping::UnsignedShortPin);
const std::type_info* const int2 = &typeid (mapping::Int2Pin);
const std::type_info* const unsignedShort2 = &typeid (mapping::UnsignedShort2Pin);
const std::type_info* const real2 = &typeid (mapping::Double2Pin);

// The thirteen inputs shared by the handlers come first and a handler's own follow, in the order
// given.
std::vector<PinSpec> commonInputsAnd (std::vector<PinSpec> extra)
{
    std::vector<PinSpec> inputs { { "Midi", event, "" },
                                  { "Midi 2", event, "" },
                                  { "Midi Forward", event, "" },
                                  { "Midi Backward", event, "" },
                                  { "Touch On TimeStamp", real, "0" },
                                  { "Touch Off", trigger, "" },
                                  { "Stop", trigger, "" },
                                  { "Sensitivity", real, "1" },
                                  { "Move till Stop", logic, "off" },
                                  { "Null Value", unsignedShort, "64" },
                                  { "Has Null Value", logic, "off" },
                                  { "Should Use Position", logic, "on" },
                                  { "Pitch Bend when No Touch", logic, "off" } };
    inputs.insert (inputs.end(), extra.begin(), extra.end());
    return inputs;
}

// One table serves the three handlers: they differ in their inputs, not in their outputs.
const std::vector<PinSpec> jogOutputs { { "Velocity", real, "0" },   { "Position", real, "0" },  { "Use Position", logic, "off" }, { "Touch", logic, "off" },
                                        { "Move", logic, "off" },    { "TimeStamp", real, "0" }, { "Commit", trigger, "" },        { "Should PitchBend", logic, "off" } };

class JogHandlerPinTables : public ::testing::TestWithParam<PinTableCase> {};

TEST_P (JogHandlerPinTables, HaveTheStoredNamesClassesAndDefaults)
{
    chip_case_tables::checkPinTables (GetParam());
}

INSTANTIATE_TEST_SUITE_P (
    Handlers, JogHandlerPinTables,
    ::testing::Values (
        PinTableCase { "JogHandlerPosition", chip_case_tables::maker<midi::JogHandlerPosition>(),
                       commonInputsAnd ({ { "Ms Per Tick", real, "1" }, { "Built-in Period", real, "10" } }), jogOutputs },
        PinTableCase { "JogHandlerSpeed", chip_case_tables::maker<midi::JogHandlerSpeed>(),
                       commonInputsAnd ({ { "Backward Speed Range", real2, "-1 -0.1" },
                                          { "Backward Value Range", unsignedShort2, "0 63" },
                                          { "Forward Speed Range", real2, "0.1 1" },
                                          { "Forward Value Range", unsignedShort2, "65 127" } }),
                       jogOutputs },
        PinTableCase { "JogHandlerTick", chip_case_tables::maker<midi::JogHandlerTick>(),
                       commonInputsAnd ({ { "Backward Tick Increment Range", int2, "-64 -1" },
                                          { "Backward Value Range", unsignedShort2, "0 63" },
                                          { "Forward Tick Increment Range", int2, "1 63" },
                                          { "Forward Value Range", unsignedShort2, "65 127" },
                                          { "Ticks Per Turn", integer, "128" },
                                          { "Ms Per Turn", real, "10" },
                                          { "Built-in Period", real, "10" } }),
                       jogOutputs }));

//==============================================================================
MidiEvent controller (int value, double seconds = 0.0)
{
    // The event's time is given in seconds, while the handlers' time pins count milliseconds:
    // 1.0625 here shows up as 1062.5 on "TimeStamp".
    auto message = juce::MidiMessage::controllerEvent (1, 16, value);
    message.setTimeStamp (seconds);
    return MidiEvent (message);
}

// Splits a 14-bit value over controller 1 and its low-byte partner 33 (1 + 32): 16000 becomes 125
// and 0, since 125 * 128 = 16000. Only the low half gets the time stamp.
MidiEvent hiResController (int value14, double seconds = 0.0)
{
    const MidiEvent msb (juce::MidiMessage::controllerEvent (1, 1, value14 >> 7));
    auto lsb = juce::MidiMessage::controllerEvent (1, 33, value14 & 127);
    lsb.setTimeStamp (seconds);
    return MidiEvent (lsb, msb);
}

// The first half of a 14-bit value, marked as such and with no low half to complete it.
MidiEvent msbAlone (int value7)
{
    return MidiEvent (juce::MidiMessage::controllerEvent (1, 1, value7), MidiEvent::hiResMsb);
}

/** A jog handler driven as a circuit drives it: upstream pins on every input,
    every value its outputs pass recorded as "name=value". */
class JogRig
{
public:
    explicit JogRig (core::Ref<mapping::Chip> chip) : rig (chip)
    {
        // The MIDI inputs take events, not text, so each gets an upstream pin; the other inputs
        // are set through `rig`.
        for (auto* name : { "Midi", "Midi 2", "Midi Forward", "Midi Backward" })
        {
            core::Ref<MidiEventPin> pin (new MidiEventPin (nullptr));
            // The pin belongs to no chip and has to be made an output before it can feed the
            // handler's input.
            pin->setOutput();
            EXPECT_TRUE (pin->connect (chip->getInputPin (name))) << name;
            // The map's reference keeps the pin alive for as long as the rig.
            upstream[name] = pin;
        }
    }

    // An unknown input name throws here instead of being skipped silently.
    void send (const std::string& input, const MidiEvent& e) { upstream.at (input)->setEvent (e); }
    void set (const char* input, const char* text) { EXPECT_TRUE (rig.set (input, text)) << input << " " << text; }
    // Taking also empties the record, so tests call it just to discard what their preparation
    // passed.
    std::vector<std::string> take() { return rig.takePassed(); }

    double value (const char* output)
    {
        // For outputs holding a double only: on any other class the cast to a reference throws.
        return dynamic_cast<mapping::DoublePin&> (*rig.getChip().getOutputPin (output)).getValue();
    }

    mapping::Chip& chip() { return rig.getChip(); }

private:
    pin_drive_rig::ChipRig rig;
    std::map<std::string, core::Ref<MidiEventPin>> upstream;
};

struct JogTest : ::testing::Test
{
    // Declared before `installed`, which refers to it and so has to be destroyed first.
    core::ManualTimerSource source { 5000.0 };
    core::ScopedTimerSource installed { source };
};

//==============================================================================
struct StepCase
{
    const char* what;
    std::vector<std::pair<const char*, const char*>> settings;
    const char* input;
    int value;
    // The tick tests read this as the change of "Position", the speed tests as the "Velocity".
    double step;
};

// Found by GoogleTest to describe the parameter in a failure, in place of its raw bytes.
void PrintTo (const StepCase& c, std::ostream* os) { *os << c.what; }

// WithParamInterface adds the parameter to the JogTest fixture; TestWithParam would bring in a
// second ::testing::Test base.
struct TickAmounts : JogTest, ::testing::WithParamInterface<StepCase> {};

// Touched at 1000 ms, one event at 1062.5 ms: the velocity is the step per 62.5 ms.
TEST_P (TickAmounts, MoveThePositionByTheTicksOfOneEvent)
{
    const auto& c = GetParam();
    JogRig jog (new midi::JogHandlerTick());
    for (auto& [input, text] : c.settings)
        jog.set (input, text);
    // Comes after the settings and before the event: an untouched handler would ignore the event,
    // and the touch's time is what the event's time is measured from.
    jog.set ("Touch On TimeStamp", "1000");
    jog.send (c.input, controller (c.value, 1.0625));

    EXPECT_DOUBLE_EQ (jog.value ("Position"), c.step);
    // 1.0625 s and 62.5 ms are exact in binary, so no rounding enters from the times.
    EXPECT_DOUBLE_EQ (jog.value ("Velocity"), c.step / 62.5);
    EXPECT_DOUBLE_EQ (jog.value ("TimeStamp"), 1062.5);
}

// By default a tick is worth Ms Per Turn / Ticks Per Turn = 10 / 128 = 0.078125, so 127 gives 63 *
// 0.078125 = 4.921875 and 0 gives -64 * 0.078125 = -5. The values expected on the direction inputs
// fit their own range's line carried past its end: for "Midi Forward", 63 gives 1 + (63 - 65) = -1
// tick.
INSTANTIATE_TEST_SUITE_P (
    Defaults, TickAmounts,
    ::testing::Values (StepCase { "65 is one tick forward", {}, "Midi", 65, 0.078125 },
                       StepCase { "127 is 63 ticks forward", {}, "Midi", 127, 4.921875 },
                       StepCase { "63 is one tick back", {}, "Midi", 63, -0.078125 },
                       StepCase { "0 is 64 ticks back", {}, "Midi", 0, -5.0 },
                       StepCase { "64 is in neither range", {}, "Midi", 64, 0.0 },
                       StepCase { "Midi 2 reads the direction too", {}, "Midi 2", 0, -5.0 },
                       StepCase { "Midi Forward reads 63 as forward", {}, "Midi Forward", 63, -0.078125 },
                       StepCase { "Midi Backward reads 127 as backward", {}, "Midi Backward", 127, 4.921875 },
                       StepCase { "Midi Backward reads 0 as backward", {}, "Midi Backward", 0, -5.0 }));

// A value is placed linearly in its range and the tick count is then cut to a whole number. With
// increments 1 to 4, 96 lies halfway between 65 and 127, so 2.5 becomes 2 ticks, or 0.15625. With
// -1 to -4, 31 of 63 gives about -2.48, which becomes -2, where rounding down would give -3. In
// the descending range 96 is again halfway, 32 ticks, or 2.5.
INSTANTIATE_TEST_SUITE_P (
    Settings, TickAmounts,
    ::testing::Values (StepCase { "sensitivity scales", { { "Sensitivity", "2" } }, "Midi", 65, 0.15625 },
                       StepCase { "sensitivity 0 counts as 1", { { "Sensitivity", "0" } }, "Midi", 65, 0.078125 },
                       StepCase { "a negative sensitivity counts as 1", { { "Sensitivity", "-3" } }, "Midi", 127, 4.921875 },
                       StepCase { "the null value moves nothing", { { "Has Null Value", "on" }, { "Null Value", "65" } }, "Midi", 65, 0.0 },
                       StepCase { "the null value counts only when switched on", { { "Null Value", "65" } }, "Midi", 65, 0.078125 },
                       StepCase { "ms per turn scales", { { "Ms Per Turn", "20" } }, "Midi", 65, 0.15625 },
                       StepCase { "ticks per turn divides", { { "Ticks Per Turn", "64" } }, "Midi", 65, 0.15625 },
                       StepCase { "ticks per turn 0 counts as 128", { { "Ticks Per Turn", "0" } }, "Midi", 65, 0.078125 },
                       StepCase { "negative ticks per turn count as 128", { { "Ticks Per Turn", "-4" } }, "Midi", 127, 4.921875 },
                       StepCase { "ranges may run downwards", { { "Forward Value Range", "127 65" }, { "Forward Tick Increment Range", "63 1" } }, "Midi", 96, 2.5 },
                       StepCase { "the tick count truncates", { { "Forward Tick Increment Range", "1 4" } }, "Midi", 96, 0.15625 },
                       StepCase { "the tick count truncates toward zero", { { "Backward Tick Increment Range", "-1 -4" } }, "Midi", 31, -0.15625 },
                       StepCase { "an equal value range gives its first increment", { { "Forward Value Range", "70 70" }, { "Forward Tick Increment Range", "5 9" } }, "Midi", 70, 0.390625 }));

struct SpeedValues : JogTest, ::testing::WithParamInterface<StepCase> {};

// Touched at 1000 ms, one event at 1062.5 ms: the position grows by the speed times 62.5 ms.
TEST_P (SpeedValues, SetTheVelocityAndMoveThePositionByItOverTheTimeDelta)
{
    const auto& c = GetParam();
    JogRig jog (new midi::JogHandlerSpeed());
    for (auto& [input, text] : c.settings)
        jog.set (input, text);
    jog.set ("Touch On TimeStamp", "1000");
    // Discards what the settings and the touch passed, so that the records below come from the one
    // event.
    jog.take();
    jog.send (c.input, controller (c.value, 1.0625));

    EXPECT_DOUBLE_EQ (jog.value ("Velocity"), c.step);
    EXPECT_DOUBLE_EQ (jog.value ("Position"), c.step * 62.5);
    const auto records = jog.take();
    ASSERT_EQ (records.size(), 6u);
    // Off although "Should Use Position" keeps its default of on: this handler reports a speed.
    EXPECT_EQ (records[2], "Use Position=off");
    EXPECT_EQ (records[5], "Commit=fired");
}

// Speeds are interpolated without truncation: 96 is halfway from 65 to 127, so 0.1 + 0.5 * 0.9 =
// 0.55. 64 lies between the two ranges and gives 0, and so does 96 once it is the null value.
INSTANTIATE_TEST_SUITE_P (
    Defaults, SpeedValues,
    ::testing::Values (StepCase { "65", {}, "Midi", 65, 0.1 },
                       StepCase { "127", {}, "Midi", 127, 1.0 },
                       StepCase { "96", {}, "Midi", 96, 0.55 },
                       StepCase { "0", {}, "Midi", 0, -1.0 },
                       StepCase { "63", {}, "Midi", 63, -0.1 },
                       StepCase { "64 stands still", {}, "Midi", 64, 0.0 },
                       StepCase { "sensitivity scales", { { "Sensitivity", "3" } }, "Midi", 127, 3.0 },
                       StepCase { "the null value stands still", { { "Has Null Value", "on" }, { "Null Value", "96" } }, "Midi", 96, 0.0 },
                       StepCase { "an equal value range gives its first speed", { { "Forward Value Range", "90 90" }, { "Forward Speed Range", "0.25 1" } }, "Midi", 90, 0.25 }));

TEST_F (JogTest, TheSpeedHandlerReadsOnlyMidiAndOnlyWhileTouchedOrMoving)
{
    JogRig jog (new midi::JogHandlerSpeed());
    jog.send ("Midi", controller (127, 1.0));
    // Not even "Commit" fires for an untouched wheel.
    EXPECT_TRUE (jog.take().empty());

    jog.set ("Touch On TimeStamp", "1000");
    jog.take();
    for (auto* other : { "Midi 2", "Midi Forward", "Midi Backward" })
        jog.send (other, controller (127, 1.01));
    // Touched now, so the silence comes from the choice of input and not from a missing touch.
    EXPECT_TRUE (jog.take().empty());
}

//==============================================================================
struct PositionCase
{
    const char* what;
    std::vector<std::pair<const char*, const char*>> settings;
    // Sent before the touch, to give the handler a last value and a direction to judge the first
    // touched event by.
    std::vector<MidiEvent> remembered;
    std::vector<MidiEvent> touchedEvents;
    // One entry for each touched event, zeros included.
    std::vector<double> steps;
};

void PrintTo (const PositionCase& c, std::ostream* os) { *os << c.what; }

struct PositionSteps : JogTest, ::testing::WithParamInterface<PositionCase> {};

// Events before the touch are only remembered; each touched event's step is the
// change of "Position" it makes.
TEST_P (PositionSteps, FollowTheWheelAcrossItsEnd)
{
    const auto& c = GetParam();
    JogRig jog (new midi::JogHandlerPosition());
    for (auto& [input, text] : c.settings)
        jog.set (input, text);
    for (auto& e : c.remembered)
        jog.send ("Midi", e);
    // The remembered events must change the handler's memory without passing anything on.
    EXPECT_TRUE (jog.take().empty());

    jog.set ("Touch On TimeStamp", "1000");
    std::vector<double> steps;
    for (auto& e : c.touchedEvents)
    {
        // "Position" adds up over the touch, so a single step is the difference around one event.
        const auto before = jog.value ("Position");
        jog.send ("Midi", e);
        steps.push_back (jog.value ("Position") - before);
    }
    // Compared exactly: the expected steps are whole numbers, which a double holds without
    // rounding.
    EXPECT_EQ (steps, c.steps);
}

// A wrap adds or takes off a turn of 128. Rising from 110 to 120 and then reading 2 is 2 - 120 +
// 128 = 10; falling from 20 to 10 and then reading 125 is 125 - 10 - 128 = -13. From 110 to 20
// after a rise the step is -90 + 128 = 38, while 110 to 90 stays -20. After resting on the null
// value, 66 is measured from 62, hence 4; after the lone MSB, 45 is measured from 40, hence 5.
INSTANTIATE_TEST_SUITE_P (
    SevenBit, PositionSteps,
    ::testing::Values (
        PositionCase { "a reversal too large for a turn passes the top", {}, { controller (110), controller (120) }, { controller (2) }, { 10.0 } },
        PositionCase { "a reversal too large for a turn passes the bottom", {}, { controller (20), controller (10) }, { controller (125) }, { -13.0 } },
        PositionCase { "a large fall after a rise is a forward wrap", {}, { controller (100), controller (110) }, { controller (20) }, { 38.0 } },
        PositionCase { "a small reversal is taken as it is", {}, { controller (100), controller (110) }, { controller (90) }, { -20.0 } },
        PositionCase { "a drop while moving down is taken whatever its size", {}, { controller (120), controller (110) }, { controller (10) }, { -100.0 } },
        PositionCase { "no direction yet takes any change", {}, { controller (50), controller (50) }, { controller (120), controller (121) }, { 70.0, 1.0 } },
        PositionCase { "ms per tick and sensitivity scale the step", { { "Ms Per Tick", "0.5" }, { "Sensitivity", "3" } }, { controller (10) }, { controller (14) }, { 6.0 } },
        PositionCase { "a wheel resting on the null value moves nothing and keeps its memory",
                       { { "Has Null Value", "on" }, { "Null Value", "64" } },
                       { controller (60), controller (62) },
                       { controller (64), controller (64), controller (66) },
                       { 0.0, 0.0, 4.0 } },
        PositionCase { "an MSB received alone is ignored", {}, { controller (40) }, { msbAlone (100), controller (45) }, { 0.0, 5.0 } }));

// A turn is 16384 here: 100 - 16000 + 16384 = 484, halved by "Ms Per Tick" to 242. The drop from
// 9000 to 5000 also reverses the direction but is small enough to stand as -4000.
INSTANTIATE_TEST_SUITE_P (
    FourteenBit, PositionSteps,
    ::testing::Values (
        PositionCase { "a reversal across the top of 16384", { { "Ms Per Tick", "0.5" } }, { hiResController (15900), hiResController (16000) }, { hiResController (100) }, { 242.0 } },
        PositionCase { "a reversal below 4096 is taken as it is", {}, { hiResController (8000), hiResController (9000) }, { hiResController (5000) }, { -4000.0 } }));

TEST_F (JogTest, APositionEventOnTheDirectionInputsCommitsWithoutMoving)
{
    JogRig jog (new midi::JogHandlerPosition());
    jog.set ("Touch On TimeStamp", "1000");
    jog.take();
    jog.send ("Midi Forward", controller (90, 1.0625));
    // The event still counts as motion: "Move" goes on and "Commit" fires, with position and
    // velocity at 0.
    EXPECT_EQ (jog.take(), (std::vector<std::string> { "Touch=on", "Position=0", "Velocity=0", "Use Position=on", "TimeStamp=1062.5", "Move=on", "Commit=fired" }));
}

//==============================================================================
TEST_F (JogTest, TheFirstMotionUsesTheBuiltInPeriodAndLaterOnesTheTimeBetweenEvents)
{
    JogRig jog (new midi::JogHandlerTick());
    jog.set ("Built-in Period", "4");
    // The touch's time stamp is the last event time: an event at that very time
    // takes the built-in period.
    jog.set ("Touch On TimeStamp", "1000");
    // No time has passed since the touch, so dividing the step by the difference would divide by
    // zero; the 4 ms period stands in.
    jog.send ("Midi", controller (65, 1.0));
    EXPECT_DOUBLE_EQ (jog.value ("Velocity"), 0.078125 / 4.0);
    jog.send ("Midi", controller (65, 1.008));
    // Written out rather than as 8.0: 1.008 has no exact binary form, and the subtraction
    // magnifies its rounding error. The expectation has to carry the same error as the handler.
    EXPECT_DOUBLE_EQ (jog.value ("Velocity"), 0.078125 / (1.008 * 1000.0 - 1000.0));
    // A repeated time stamp falls back to the built-in period in the middle of a motion too.
    jog.send ("Midi", controller (65, 1.008));
    EXPECT_DOUBLE_EQ (jog.value ("Velocity"), 0.078125 / 4.0);
}

TEST_F (JogTest, AnUntouchedTickHandlerIgnoresEventsUntilTouched)
{
    JogRig jog (new midi::JogHandlerTick());
    jog.send ("Midi", controller (65, 1.0));
    EXPECT_TRUE (jog.take().empty());
    // Shows up below as "Use Position=off" in the event's records; the touch itself does not pass
    // that output.
    jog.set ("Should Use Position", "off");
    jog.set ("Touch On TimeStamp", "1000");
    EXPECT_EQ (jog.take(), (std::vector<std::string> { "Position=0", "Velocity=0", "Touch=on", "TimeStamp=1000", "Commit=fired" }));
    jog.send ("Midi", controller (65, 1.0625));
    // "Touch=on" is passed again although it was on already: the record holds passed values, not
    // changes. The velocity is 0.078125 / 62.5 = 0.00125.
    EXPECT_EQ (jog.take(), (std::vector<std::string> { "Touch=on", "Position=0.078125", "Velocity=0.00125", "Use Position=off", "TimeStamp=1062.5", "Move=on", "Commit=fired" }));
}

struct TouchStep
{
    // Either an input pin's name or "move", which is no pin and is handled by the test itself.
    const char* input;
    const char* text;
    // Compared in full for a pin; for "move" it only matters whether the list is empty.
    std::vector<std::string> passed;
};

struct TouchCase
{
    const char* what;
    std::vector<TouchStep> steps;
};

void PrintTo (const TouchCase& c, std::ostream* os) { *os << c.what; }

struct TouchInputs : JogTest, ::testing::WithParamInterface<TouchCase> {};

// "move" sends one forward tick on "Midi" at 1.5 s; the clock stands at 5000 ms.
TEST_P (TouchInputs, StartAndEndTouchAndMotion)
{
    for (auto make : { chip_case_tables::maker<midi::JogHandlerTick>(), chip_case_tables::maker<midi::JogHandlerPosition>(),
                       chip_case_tables::maker<midi::JogHandlerSpeed>() })
    {
        // A new chip for each handler and case, so no touch or motion carries over.
        JogRig jog (make());
        // The case is the same for the three handlers, so a failure has to say which one ran.
        SCOPED_TRACE (typeid (jog.chip()).name());
        for (const auto& step : GetParam().steps)
        {
            if (std::string (step.input) == "move")
            {
                jog.send ("Midi", controller (90, 1.5));
                const auto passed = jog.take();
                // The handlers pass different amounts for the same event, so only the closing
                // "Commit" is compared. The check for an empty list comes first because `back` on
                // one is undefined.
                EXPECT_EQ (passed.empty() ? "nothing" : passed.back(), step.passed.empty() ? "nothing" : "Commit=fired");
                continue;
            }
            jog.set (step.input, step.text);
            EXPECT_EQ (jog.take(), step.passed) << step.input << " " << step.text;
        }
    }
}

// What a touch passes when nothing is moving: position and velocity go back to 0 before "Touch"
// goes on.
const std::vector<std::string> touchOnAt1000 { "Position=0", "Velocity=0", "Touch=on", "TimeStamp=1000", "Commit=fired" };

// A touch carries its own time, but "Touch Off" and "Stop" do not, so their "TimeStamp" is the
// clock's 5000. With "Move till Stop" on, the release leaves out "Move=off" and the stop passes it
// later. A new touch in between leaves out "Position=0" and "Velocity=0", because the motion goes
// on.
INSTANTIATE_TEST_SUITE_P (
    AllHandlers, TouchInputs,
    ::testing::Values (
        TouchCase { "a touch at time 0 or before is ignored", { { "Touch On TimeStamp", "0", {} }, { "Touch On TimeStamp", "-3", {} } } },
        TouchCase { "a release without a touch is ignored", { { "Touch Off", "fire", {} }, { "Stop", "fire", {} } } },
        TouchCase { "a second touch while touched is ignored", { { "Touch On TimeStamp", "1000", touchOnAt1000 }, { "Touch On TimeStamp", "2000", {} } } },
        TouchCase { "a release ends touch and motion",
                    { { "Touch On TimeStamp", "1000", touchOnAt1000 },
                      { "move", "", { "Commit=fired" } },
                      { "Touch Off", "fire", { "Touch=off", "Move=off", "TimeStamp=5000", "Commit=fired" } },
                      { "Stop", "fire", {} } } },
        TouchCase { "with move till stop the motion ends at stop",
                    { { "Move till Stop", "on", {} },
                      { "Touch On TimeStamp", "1000", touchOnAt1000 },
                      { "move", "", { "Commit=fired" } },
                      { "Touch Off", "fire", { "Touch=off", "TimeStamp=5000", "Commit=fired" } },
                      { "Stop", "fire", { "Move=off", "TimeStamp=5000", "Commit=fired" } } } },
        TouchCase { "a touch while still moving keeps position and velocity",
                    { { "Move till Stop", "on", {} },
                      { "Touch On TimeStamp", "1000", touchOnAt1000 },
                      { "move", "", { "Commit=fired" } },
                      { "Touch Off", "fire", { "Touch=off", "TimeStamp=5000", "Commit=fired" } },
                      { "Touch On TimeStamp", "3000", { "Touch=on", "TimeStamp=3000", "Commit=fired" } } } }));

//==============================================================================
struct PitchBendTest : JogTest
{
    // The JogTest base is built before this member, so the manual clock is already installed when
    // the handler is made.
    JogRig jog { new midi::JogHandlerTick() };

    void SetUp() override
    {
        jog.set ("Pitch Bend when No Touch", "on");
        jog.take();
    }

    /** The records of an untouched one-tick event, starting from the bend. */
    std::vector<std::string> turnUntouched (double seconds)
    {
        jog.send ("Midi", controller (65, seconds));
        auto passed = jog.take();
        // Keeps the two records that tell whether the wheel bends. A shorter list stays short and
        // fails the comparison.
        passed.resize (std::min<size_t> (passed.size(), 2));
        return passed;
    }
};

TEST_F (PitchBendTest, AWheelTurnedUntouchedBendsUntil20MsAfterItsLastEvent)
{
    const std::vector<std::string> bending { "Should PitchBend=on", "Touch=on" };
    EXPECT_EQ (turnUntouched (1.0), bending);
    // The manual clock and the events' time stamps are independent, so the test moves both by 15
    // ms.
    source.advance (15);
    EXPECT_EQ (turnUntouched (1.015), bending);
    // The second event began the hold anew: it came at 15 ms, so the bend lasts until 35. This
    // step reaches 34, the next one 35.
    source.advance (19);
    EXPECT_TRUE (jog.take().empty());
    source.advance (1);
    EXPECT_EQ (jog.take(), (std::vector<std::string> { "Should PitchBend=off", "Touch=off", "Commit=fired" }));
    source.advance (1000);
    EXPECT_TRUE (jog.take().empty());
    // The hold is a single call and not a repeating timer: once the bend is over nothing stays
    // scheduled.
    EXPECT_EQ (source.getNumPendingCalls(), 0);
}

TEST_F (PitchBendTest, ATouchedMotionDoesNotBendAndStaysTouchedUntilTheWheelStops)
{
    jog.set ("Touch On TimeStamp", "1000");
    jog.take();
    jog.send ("Midi", controller (65, 1.01));
    EXPECT_EQ (jog.take().front(), "Should PitchBend=off");
    // Has to be on before the release, or the release would end the motion along with the touch.
    jog.set ("Move till Stop", "on");
    jog.set ("Touch Off", "fire");
    jog.take();

    // Released but still moving: the motion that began touched does not bend.
    jog.send ("Midi", controller (65, 1.02));
    EXPECT_EQ (jog.take().front(), "Should PitchBend=off");
    jog.set ("Stop", "fire");
    jog.take();

    // The first event after the wheel stopped only clears the memory; the next one bends.
    jog.send ("Midi", controller (65, 1.03));
    EXPECT_EQ (jog.take().front(), "Should PitchBend=off");
    EXPECT_EQ (turnUntouched (1.04), (std::vector<std::string> { "Should PitchBend=on", "Touch=on" }));
    // The clock has stood still up to here, so these 20 ms are the whole hold of the last event.
    source.advance (20);
    EXPECT_EQ (jog.take(), (std::vector<std::string> { "Should PitchBend=off", "Touch=off", "Commit=fired" }));
}

TEST_F (PitchBendTest, ATouchWhileBendingEndsTheBendAtTheHoldTimeWithTouchOn)
{
    turnUntouched (1.0);
    // 5 ms here and 15 ms below make the 20 ms since the event: the touch in between does not
    // lengthen the hold.
    source.advance (5);
    // "Touch" is already on from the bend, so the touch changes it only in name.
    jog.set ("Touch On TimeStamp", "1005");
    jog.take();
    source.advance (15);
    // The bend ends with "Touch=on" where an untouched wheel gives "Touch=off", because a real
    // touch now holds it.
    EXPECT_EQ (jog.take(), (std::vector<std::string> { "Should PitchBend=off", "Touch=on", "Commit=fired" }));
}

//==============================================================================
/** Watches "Should PitchBend" of a handler driven from another thread on the real
    clock: how often it fell while another thread was inside the circuit, and how
    often it fell less than 20 ms after the latest untouched event. */
class BendWatch : private mapping::ChipPinListener
{
public:
    // The watch is registered by address, so it must be destroyed before the chip that owns the
    // pin. The test declares it after the rig for that.
    explicit BendWatch (mapping::ChipPin& bendPin) : pin (dynamic_cast<mapping::LogicPin&> (bendPin)) { pin.addListener (this); }
    ~BendWatch() override { pin.removeListener (this); }

    // Marks a thread as inside the circuit for the length of a scope. A count that was not 0 on
    // entry means another mark was still in place, which is an overlap.
    struct Inside
    {
        explicit Inside (BendWatch& w) : watch (w)
        {
            if (watch.inside.fetch_add (1) != 0)
                ++watch.overlaps;
        }
        ~Inside() { watch.inside.fetch_sub (1); }
        BendWatch& watch;
    };

    // Called before the event is sent, so the noted time is not later than the event and a full 20
    // ms hold cannot be counted as early.
    void turning() { lastTurn = juce::Time::getMillisecondCounterHiRes(); }

    // Atomic because the listener may count on one thread while the driver and the test read on
    // others.
    std::atomic<int> drops { 0 }, overlaps { 0 }, early { 0 };

private:
    void pinChanged (mapping::ChipPin*) override
    {
        // Only the fall to off is of interest; each turn of the wheel passes on.
        if (pin.getValue())
            return;
        const Inside mark (*this);
        if (juce::Time::getMillisecondCounterHiRes() - lastTurn < 20.0)
            ++early;
        // Counted after `early`, so whoever sees the drop also sees whether it came too soon.
        ++drops;
    }

    mapping::LogicPin& pin;
    std::atomic<int> inside { 0 };
    std::atomic<double> lastTurn { 0.0 };
};

// The driving thread holds the circuit past the 20 ms hold, so the timer's call
// arrives while it is inside, then turns the wheel again, overtaking that call.
TEST (JogThreadTest, TheHoldTimerWaitsForTheDrivingThreadAndDropsWhatItOvertook)
{
    // Without the JogTest fixture no manual clock is installed, and the hold runs in real time.
    JogRig jog (new midi::JogHandlerTick());
    jog.set ("Pitch Bend when No Touch", "on");
    auto& chip = jog.chip();
    BendWatch watch (*chip.getOutputPin ("Should PitchBend"));

    std::atomic<bool> driverDone { false };
    // The wheel is turned on a thread of its own, which leaves the test's thread free to pump
    // messages below.
    std::thread driver ([&] {
        double seconds = 1.0;
        const auto turn = [&] {
            watch.turning();
            // Event times simply grow by 10 ms a turn; the hold is judged by the real clock.
            jog.send ("Midi", controller (65, seconds += 0.01));
        };
        for (int round = 0; round < 8; ++round)
        {
            const auto dropsBefore = watch.drops.load();
            {
                // Taken before the mark and released after it, so the mark stands only while the
                // lock is held.
                const mapping::CircuitLock::ScopedLockType lock (chip.getCircuitLock());
                const BendWatch::Inside mark (watch);
                turn();
                // Holds the lock for up to 25 ms, past the 20 ms hold. A drop in this time would
                // mean that the timer's call did not wait.
                quelbrane_testing::waitUntil ([&] { return watch.drops > dropsBefore; }, 25);
                // Begins a new hold while the first one's call is still waiting. If that call
                // dropped the bend after getting the lock, the drop would count as early.
                turn();
            }
            // With the lock released, the second turn's hold can run out. Waiting for it here
            // keeps the rounds apart and makes one drop a round.
            quelbrane_testing::waitUntil ([&] { return watch.drops > dropsBefore; }, 500);
        }
        driverDone = true;
    });

    // The driver's waits add up to at most 8 * (25 + 500) = 4200 ms, well within this limit.
    const auto finished = quelbrane_testing::pumpUntil ([&] { return driverDone.load(); }, 10000);
    // Joined before the assertion: a failed ASSERT returns at once, and destroying a thread that
    // is still joinable ends the program.
    driver.join();
    ASSERT_TRUE (finished);
    // One drop for each of the 8 rounds: more would mean that an overtaken call got through, fewer
    // that a bend did not end in time.
    EXPECT_EQ (watch.drops.load(), 8);
    EXPECT_EQ (watch.overlaps.load(), 0);
    EXPECT_EQ (watch.early.load(), 0);
}
} // namespace jog_handler_tests
