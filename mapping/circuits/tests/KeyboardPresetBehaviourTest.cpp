/*
 * Plays scripted key presses, releases and waits into circuits built from the keyboard presets and
 * compares the commands that come out with a table. Each case names a preset, the parameters
 * stored for it, the steps and the expected commands with their times. The steps change the test
 * keyboard or the manual clock and fire the key event into the circuit, while the recorder notes
 * each command with the clock's time. Repetitions run on that clock, so a case spanning seconds
 * needs no real waiting and its times are exact. Two further tests start from untouched option
 * editors and from the key event pool instead of the table.
 */
#include "mapping/circuits/tests/CircuitTestSupport.h"

#include "control/controllers/KeyboardEventPool.h"

#include <gtest/gtest.h>

using namespace circuit_testing;
using control::ControlAction;
using control::ControlValue;

namespace
{
/** What the performer does: presses or lets go of the mapped key, or waits. */
struct Step
{
    // Press and release fire the same event object; the circuit can tell them apart only by what
    // the keyboard reports as held at that moment.
    enum Kind
    {
        press,
        /** The key goes down while shift is held: the combination is not down. */
        pressWithShift,
        release,
        wait
    };

    Kind kind;
    // Read for wait steps only; the other makers leave it at 0.
    double milliseconds = 0.0;
};

Step press() { return { Step::press }; }
Step pressWithShift() { return { Step::pressWithShift }; }
Step release() { return { Step::release }; }
Step wait (double ms) { return { Step::wait, ms }; }

// The address is left out because every command has to go to the fixture's target.
struct Expected
{
    // Time on the manual clock since the run began: press, wait 100, release, wait 100, press puts
    // the second press at 200.
    double atMs;
    int32_t kind;
    ControlValue argument;
};

struct BehaviourCase
{
    // Becomes part of the test's name, so it may hold letters and digits only and must be unique
    // in the table.
    const char* label;
    const char* preset;
    // Triples of graph object, port and value. An empty list leaves the values written in the
    // preset's graph.
    ParameterList parameters;
    std::vector<Step> steps;
    // The complete output in order: one command too many fails the case just as a missing one
    // does.
    std::vector<Expected> commands;
};

// GoogleTest prints a failing parameter through this operator; without it the case would appear as
// a dump of its bytes.
std::ostream& operator<< (std::ostream& stream, const BehaviourCase& c) { return stream << c.label; }

// Spreads one command over several times, so { 0, 3000 } gives two entries that differ only in
// atMs.
std::vector<Expected> repeated (int32_t kind, ControlValue argument, std::initializer_list<double> times)
{
    std::vector<Expected> list;
    for (auto time : times)
        list.push_back ({ time, kind, argument });
    return list;
}

// The empty argument, shared by Trigger and ToggleLogic commands. It has to stand above
// behaviourCases, because globals of one file are initialised in the order of their definitions
// and the table copies it.
const auto trigger = ControlValue();

// Normal pins hold single precision: a normal comes out as the float nearest to it.
ControlValue normalOfPin (double value) { return ControlValue::normal ((double) (float) value); }

// The mapped key is the space bar; a run starts at time 0 on the manual clock.
const std::vector<BehaviourCase> behaviourCases = {
    { "TriggerRepeatsWithTheGraphsPace", "Trigger Button", {},
      { press(), wait (1020.5), release(), wait (2000.0) },
      // 1000 ms to the first repeat, then 10, 5, 2 (2.5 halves to even) and 1 ms on.
      repeated (ControlAction::Trigger, trigger, { 0, 1000, 1010, 1015, 1017, 1018, 1019, 1020 }) },
    { "TriggerWithAutoRepeatOffSendsOnce", "Trigger Button", { { "metronom", "Repeat Time", "0" } },
      { press(), wait (3000.0), release(), press(), release() },
      repeated (ControlAction::Trigger, trigger, { 0, 3000 }) },
    { "TriggerWithTheEditorsRepeatSettings", "Trigger Button",
      { { "metronom", "Repeat Time", "100" }, { "metronom", "Start Time", "500" }, { "metronom", "Repeat Acceleration", "0" } },
      { press(), wait (750.0), release(), wait (1000.0) },
      repeated (ControlAction::Trigger, trigger, { 0, 500, 600, 700 }) },
    { "HolderSetsOnThenOff", "Holder Button", {},
      { press(), wait (10.0), release() },
      { { 0, ControlAction::SetLogic, ControlValue::logic (true) }, { 10, ControlAction::SetLogic, ControlValue::logic (false) } } },
    { "HolderInvertedSetsOffThenOn", "Holder Button", { { "invert", "on", "on" } },
      { press(), wait (10.0), release() },
      { { 0, ControlAction::SetLogic, ControlValue::logic (false) }, { 10, ControlAction::SetLogic, ControlValue::logic (true) } } },
    { "HolderSendsOffForAPressThatIsNotTheCombination", "Holder Button", {},
      { pressWithShift(), wait (10.0), release() },
      { { 0, ControlAction::SetLogic, ControlValue::logic (false) }, { 10, ControlAction::SetLogic, ControlValue::logic (false) } } },
    { "TogglerTogglesOnEachPressOnly", "Toggler Button", {},
      { press(), wait (100.0), release(), wait (100.0), press(), release() },
      repeated (ControlAction::ToggleLogic, trigger, { 0, 200 }) },
    { "TogglerInvertedTogglesOnRelease", "Toggler Button", { { "invert", "on", "on" } },
      { press(), wait (100.0), release(), wait (100.0), press(), wait (5.0), release() },
      repeated (ControlAction::ToggleLogic, trigger, { 100, 205 }) },
    { "IncDecAddsPlusOneAndRepeats", "Inc.-Dec. Button", { { "action", "integer", "1" } },
      { press(), wait (1030.5), release(), wait (1000.0) },
      repeated (ControlAction::AddInteger, ControlValue::integer (1), { 0, 1000, 1012, 1024 }) },
    { "IncDecAddsMinusOneAndRepeats", "Inc.-Dec. Button", { { "action", "integer", "-1" } },
      { press(), wait (1012.5), release(), wait (1000.0) },
      repeated (ControlAction::AddInteger, ControlValue::integer (-1), { 0, 1000, 1012 }) },
    { "IncDecWithoutRepeatSendsOnePerPress", "Inc.-Dec. Button",
      { { "action", "integer", "1" }, { "metronom", "Repeat Time", "0" }, { "metronom", "Start Time", "500" } },
      { press(), wait (2000.0), release(), press(), wait (2000.0), release() },
      repeated (ControlAction::AddInteger, ControlValue::integer (1), { 0, 2000 }) },
    { "IncAddsItsNormalAndRepeats", "Inc. Button", { { "action", "normal", "0.05" } },
      { press(), wait (1012.5), release(), wait (1000.0) },
      repeated (ControlAction::AddNormal, normalOfPin (0.05), { 0, 1000, 1012 }) },
    { "DecSubtractsItsNormal", "Dec. Button", { { "action", "normal", "0.25" }, { "metronom", "Repeat Time", "0" } },
      { press(), wait (3000.0), release() },
      repeated (ControlAction::SubNormal, normalOfPin (0.25), { 0 }) },
    { "DirectSetsItsNormalOnPressOnly", "Direct Button", { { "action", "normal", "0.37" } },
      { press(), wait (50.0), release(), wait (50.0), press(), release() },
      repeated (ControlAction::SetNormal, normalOfPin (0.37), { 0, 100 }) },
    { "DirectSetsOneByDefault", "Direct Button", {},
      { press(), release() },
      repeated (ControlAction::SetNormal, ControlValue::normal (1.0), { 0 }) },
    { "DirectIntegerSetsOneByDefault", "Direct Integer Button", {},
      { press(), wait (40.0), release() },
      repeated (ControlAction::SetInteger, ControlValue::integer (1), { 0 }) },
    { "DirectIntegerSetsItsValue", "Direct Integer Button", { { "action", "integer", "-7" } },
      { press(), release(), press(), release() },
      repeated (ControlAction::SetInteger, ControlValue::integer (-7), { 0, 0 }) },
};

class KeyboardPresetBehaviour : public ::testing::TestWithParam<BehaviourCase>, public KeyboardPresetFixture
{
protected:
    // Only wait moves the clock, so neighbouring key steps share one time: wait 3000, release,
    // press sends the second trigger at 3000, the very time of the release.
    void run (control::KeyboardPresetCircuit& circuit, const std::vector<Step>& steps)
    {
        for (const auto& step : steps)
        {
            switch (step.kind)
            {
                case Step::press:
                    // The keyboard has to report the key as down before the event is fired, or the
                    // circuit would take the press for a release.
                    keyboard.hold (space.getKeyPress().getKeyCode());
                    circuit.fire (space);
                    break;
                case Step::pressWithShift:
                    keyboard.hold (space.getKeyPress().getKeyCode(), juce::ModifierKeys::shiftModifier);
                    // The event itself carries no shift; the mismatch lies solely in the modifiers
                    // the keyboard now reports.
                    circuit.fire (space);
                    break;
                case Step::release:
                    keyboard.let (space.getKeyPress().getKeyCode());
                    // Clears the shift a pressWithShift step left behind, so that a later plain
                    // press counts as the combination again.
                    keyboard.modifiers = {};
                    circuit.fire (space);
                    break;
                case Step::wait:
                    // Timers falling due run in here. Waits such as 1020.5 end between two repeats
                    // (1020 and 1021), so no repeat coincides with the release that follows.
                    clock.advance (step.milliseconds);
                    break;
            }
        }
    }

    const control::KeyboardEvent space { juce::KeyPress (juce::KeyPress::spaceKey) };
};
} // namespace

TEST_P (KeyboardPresetBehaviour, KeysBecomeTheCommandsOfThePreset)
{
    const auto& c = GetParam();
    // Declared before the circuit and therefore destroyed after it, so the circuit has its
    // listener for its whole life.
    CommandRecorder recorder (clock);
    auto circuit = buildCircuit (c.preset, c.parameters, recorder, space);
    ASSERT_TRUE (circuit->isUsable());
    ASSERT_TRUE (recorder.entries.empty()) << "building and targeting the circuit sends nothing";

    run (*circuit, c.steps);

    // Must stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ (recorder.entries.size(), c.commands.size());
    for (size_t i = 0; i < c.commands.size(); ++i)
    {
        SCOPED_TRACE ("command " + std::to_string (i));
        const auto& [time, command] = recorder.entries[i];
        EXPECT_DOUBLE_EQ (time, c.commands[i].atMs);
        EXPECT_EQ (command.getAddress(), target);
        EXPECT_EQ (command.getAction().getKind(), c.commands[i].kind);
        EXPECT_EQ (command.getAction().getArgument(), c.commands[i].argument);
    }
    // The circuit is still alive here and every script ends with the key up, so it is the release
    // that has to cancel the timer, not the destructor.
    EXPECT_EQ (clock.getNumPendingCalls(), 0) << "no repetition outlives the key";
}

INSTANTIATE_TEST_SUITE_P (EightPresets, KeyboardPresetBehaviour, ::testing::ValuesIn (behaviourCases),
                          [] (const auto& info) { return std::string (info.param.label); });

// For routes into a circuit that a list of steps cannot describe.
class KeyboardPresetPaths : public ::testing::Test, public KeyboardPresetFixture
{
};

TEST_F (KeyboardPresetPaths, ANewDirectIntegerMappingMadeFromUntouchedOptionsSetsOne)
{
    // The local variable hides the fixture's method of the same name, hence the explicit this.
    auto& preset = this->preset ("Direct Integer Button");
    // Making the editor is what gives fillInstance something to store; an editor that was never
    // made contributes no parameters.
    ASSERT_NE (preset.getOrCreateOptionEditor (0), nullptr);
    mapping::PresetInstance instance;
    preset.fillInstance (instance);
    EXPECT_EQ (instance.getParameters().getObjectParameters ("action").at ("integer"), "1");

    control::KeyboardPresetCircuit circuit (instance);
    circuit.setEvent (control::KeyboardEvent (juce::KeyPress ('A')));
    circuit.setCommand (control::ControlCommand (target));
    CommandRecorder recorder (clock);
    recorder.listenTo (circuit);
    keyboard.hold ('A');
    circuit.fire (control::KeyboardEvent (juce::KeyPress ('A')));

    ASSERT_EQ (recorder.entries.size(), 1u);
    EXPECT_EQ (recorder.entries[0].command.getAction().getKind(), ControlAction::SetInteger);
    EXPECT_EQ (recorder.entries[0].command.getAction().getArgument(), ControlValue::integer (1));
    preset.deleteOptionEditors();
}

TEST_F (KeyboardPresetPaths, ATogglerFedByTheKeyEventPoolTogglesOnceWhileTheSystemRepeatsTheKey)
{
    // Like the recorder, the pool is declared before the circuit and so outlives it.
    control::KeyboardEventPool pool;
    CommandRecorder recorder (clock);
    const control::KeyboardEvent key { juce::KeyPress ('T') };
    auto circuit = buildCircuit ("Toggler Button", {}, recorder, key);
    // Puts the circuit on the pool's lock before their pins are joined, so one lock covers the
    // whole connected path.
    circuit->setCircuitLock (pool.getCircuitLockRef());
    ASSERT_TRUE (pool.getOutputPin()->connect (circuit->getEventSource()->getInputPin ("input")));

    keyboard.hold ('T');
    // Five key-down calls with no release between them are what a held key produces. They arrive
    // as 't' while the mapping says 'T', and both have to count as the same key.
    for (int repeat = 0; repeat < 5; ++repeat)
        pool.keyPressed (juce::KeyPress ('t'), nullptr);
    keyboard.let ('T');
    // Told after the keyboard already reports the key as up, so the pool finds it released and
    // drops it from its held keys.
    pool.keyStateChanged (false, nullptr);

    ASSERT_EQ (recorder.entries.size(), 1u);
    EXPECT_EQ (recorder.entries[0].command.getAction().getKind(), ControlAction::ToggleLogic);
    EXPECT_EQ (pool.getNumHeldKeys(), 0);
    // Cuts the connection while both pins still exist; the circuit is destroyed before the pool.
    pool.getOutputPin()->disconnect (circuit->getEventSource()->getInputPin ("input"));
}
