/*
 * Tests a family of eleven MIDI presets that add to, subtract from or set a control value when a
 * note or controller arrives. The gesture cases play timed input and compare the commands that
 * come out with their times. Button presets act on the press and may repeat until the release,
 * while trigger presets act on press and release alike. The later tests check how the presets
 * describe themselves, that their graphs are complete, that a real mapping drives its control, and
 * that option editors store and load their parameters. Editors have to be created before
 * parameters are edited, loaded or stored, and the shared parameter lists spell out what each
 * preset should write.
 */
#include "mapping/editors/AutoRepeatOptionEditor.h"
#include "mapping/editors/ValueOptionEditors.h"
#include "midi/devices/MidiMapping.h"
#include "midi/presets/IncDecPresets.h"
#include "midi/presets/tests/MidiPresetTestSupport.h"

using namespace midi_preset_testing;
using midi::MidiMappingPreset;

namespace inc_dec_presets_test
{
// The press and the release below use the same note, 36, so the release ends the press that this
// event began.
const auto pad = noteOn (36);
// Ends the repeats of a button preset; for a trigger preset it is a second step, so a trigger case
// expects two commands for one pad stroke.
const auto release = noteOff (36);
// The event that the as-note cases are mapped to. They then send other values of controller 20 and
// still expect commands, so the 0 here does not restrict which values are taken. In the modifier
// case the very first value, 100, already counts as a press at 0 ms, the 0 at 10 ms releases, and
// 50 at 20 ms is the second press.
const auto knob = controller (20, 0);

// Appends the lists in the order given and keeps duplicates, so a list reads as option values
// first and fixed entries after them. An empty list adds nothing.
ParameterList join (std::initializer_list<ParameterList> parts)
{
    ParameterList all;
    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());
    return all;
}

// What an untouched AUTO-REPEAT editor stores: repeat off.
const ParameterList repeatOff { { "metronom", "Repeat Time", "0" },
                                { "metronom", "Start Time", "500" },
                                { "metronom", "Repeat Acceleration", "0.1" } };
// Fixed entry of the integer and modifier buttons that take notes. No option editor shows it, yet
// it is stored along with the editors' values.
const ParameterList plainDispatch { { "dispatch", "interpretCCasNote", "off" } };
// The as-note counterpart: the same entry switched on, so a controller leaving zero is a press and
// its return to zero a release.
const ParameterList noteDispatch { { "dispatch", "interpretCCasNote", "on" } };
// Fixed entries of the normal increment presets. The increment and decrement lists name the same
// two switches and differ only in the value of "sub-normal".
const ParameterList addNormalSwitches { { "sub-normal", "on", "off" }, { "use-polar", "on", "off" } };
const ParameterList subNormalSwitches { { "sub-normal", "on", "on" }, { "use-polar", "on", "off" } };
// The polar presets have a single switch, since direction comes from the sign of their value
// rather than from a choice between adding and subtracting.
const ParameterList polarSwitch { { "use-polar", "on", "on" } };

// The time is in milliseconds from the start of the gesture, so the waits before a step add up: a
// second press after waits of 2000 and 10 is expected at 2010. Each repeat carries the same amount
// again, not a running total.
Expected addInteger (double at, int amount) { return { at, ControlAction::AddInteger, ControlValue::integer (amount) }; }
Expected setModifier (double at, int value) { return { at, ControlAction::SetModifier, ControlValue::modifier (value) }; }
Expected addNormal (double at, double amount) { return { at, ControlAction::AddNormal, ControlValue::normal (amount) }; }
// The amount stays positive because the direction is in the action: a decrement by a quarter is
// SubNormal with 0.25, not AddNormal with -0.25.
Expected subNormal (double at, double amount) { return { at, ControlAction::SubNormal, ControlValue::normal (amount) }; }
// Here the amount carries the direction, so a step down is AddPolar with -1.
Expected addPolar (double at, double amount) { return { at, ControlAction::AddPolar, ControlValue::polar (amount) }; }

// Given to the cases with normal and polar amounts, which are fractional; the integer and modifier
// cases leave that last member out.
constexpr double hundredth = 1.0e-6;

// Adds nothing to its base, but gives these cases a suite name of their own, so the instantiation
// below binds to this suite alone.
class IncDecPresetCircuit : public MidiPresetCircuitTest
{
};

// One body serves all gestures: it runs once for each CircuitCase in the instantiation below, so a
// new gesture needs only a new entry there.
TEST_P (IncDecPresetCircuit, SendsTheCommandsOfTheGesture)
{
    playCase();
}

// A case lists its name, preset, parameters, mapped event, steps and expected commands. With a
// Start Time of 200 and a Repeat Time of 100, a press at 0 sends at once, then at 200, 300 and
// 400; the release at 450 comes before the repeat due at 500. The wait after a release is there so
// that a repeat that failed to stop would show up as an extra command. circuitCaseName supplies
// the test names, which GoogleTest requires to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (
    Gestures, IncDecPresetCircuit,
    ::testing::Values (
        CircuitCase { "IncDecButtonWithDefaultEditorsStepsByOneOncePerPress", makerOf<midi::IncDecPreset>(),
                      join ({ repeatOff, { { "action-0", "integer", "1" } }, plainDispatch }), pad,
                      { send (pad), wait (2000.0), send (release), wait (10.0), send (pad) },
                      { addInteger (0.0, 1), addInteger (2010.0, 1) } },
        // The graph's own values: amount 0, first repeat after 1000 ms, then every 12 ms.
        CircuitCase { "IncDecButtonWithoutParametersRepeatsZeroEveryTwelveMsAfterASecond", makerOf<midi::IncDecPreset>(), {},
                      pad, { send (pad), wait (1030.0), send (release), wait (500.0) },
                      { addInteger (0.0, 0), addInteger (1000.0, 0), addInteger (1012.0, 0), addInteger (1024.0, 0) } },
        CircuitCase { "IncDecButtonRepeatsItsValueAtTheRepeatTime", makerOf<midi::IncDecPreset>(),
                      { { "action-0", "integer", "-3" },
                        { "metronom", "Repeat Time", "100" },
                        { "metronom", "Start Time", "200" },
                        { "metronom", "Repeat Acceleration", "0" } },
                      pad, { send (pad), wait (450.0), send (release), wait (500.0) },
                      { addInteger (0.0, -3), addInteger (200.0, -3), addInteger (300.0, -3), addInteger (400.0, -3) } },
        // 0 → 127 is the press, 127 → 64 keeps it held, back to 0 releases.
        CircuitCase { "IncDecButtonAsNoteTakesAControllerMovingFromZeroAsOnePress", makerOf<midi::NormalAsLogicIncDecPreset>(),
                      join ({ repeatOff, { { "action-0", "integer", "1" } }, noteDispatch }), knob,
                      { send (controller (20, 0)), wait (10.0), send (controller (20, 127)), wait (10.0),
                        send (controller (20, 64)), wait (10.0), send (controller (20, 0)), wait (10.0),
                        send (controller (20, 1)) },
                      { addInteger (10.0, 1), addInteger (40.0, 1) } },
        CircuitCase { "IncDecModifierButtonSetsItsValueOncePerPress", makerOf<midi::IncDecModifierPreset>(),
                      join ({ repeatOff, { { "action-0", "modifier", "-7" } }, plainDispatch }), pad,
                      { send (pad), wait (1500.0), send (release), wait (5.0), send (pad) },
                      { setModifier (0.0, -7), setModifier (1505.0, -7) } },
        CircuitCase { "IncDecModifierButtonWithoutParametersRepeatsZero", makerOf<midi::IncDecModifierPreset>(), {}, pad,
                      { send (pad), wait (1013.0), send (release), wait (100.0) },
                      { setModifier (0.0, 0), setModifier (1000.0, 0), setModifier (1012.0, 0) } },
        CircuitCase { "IncDecModifierButtonAsNoteTakesAController", makerOf<midi::NormalAsLogicIncDecModifierPreset>(),
                      join ({ repeatOff, { { "action-0", "modifier", "7" } }, noteDispatch }), knob,
                      { send (controller (20, 100)), wait (10.0), send (controller (20, 0)), wait (10.0),
                        send (controller (20, 50)) },
                      { setModifier (0.0, 7), setModifier (20.0, 7) } },
        CircuitCase { "NormalIncButtonWithTheDefaultValueAddsAWholeNormal", makerOf<midi::IncButtonPreset>(),
                      join ({ { { "add-normal-action", "normal", "1" } }, repeatOff, addNormalSwitches }), pad,
                      { send (pad), wait (1000.0), send (release) }, { addNormal (0.0, 1.0) }, hundredth },
        // The graph's own metronome: no start time, so the first two repeats come 50 ms
        // apart and the intervals halve from there.
        CircuitCase { "NormalIncButtonWithoutParametersRepeatsAfterFiftyMsHalving", makerOf<midi::IncButtonPreset>(), {}, pad,
                      { send (pad), wait (130.0), send (release), wait (200.0) },
                      { addNormal (0.0, 0.0), addNormal (50.0, 0.0), addNormal (100.0, 0.0), addNormal (125.0, 0.0) },
                      hundredth },
        // "Start Time" 0: the first repeat after the repeat time.
        CircuitCase { "NormalDecButtonSubtractsItsValueAndRepeats", makerOf<midi::DecButtonPreset>(),
                      join ({ { { "sub-normal-action", "normal", "0.25" },
                                { "metronom", "Repeat Time", "40" },
                                { "metronom", "Start Time", "0" },
                                { "metronom", "Repeat Acceleration", "0" } },
                              subNormalSwitches }),
                      pad, { send (pad), wait (100.0), send (release), wait (100.0) },
                      { subNormal (0.0, 0.25), subNormal (40.0, 0.25), subNormal (80.0, 0.25) }, hundredth },
        CircuitCase { "PolarIncDecButtonWithMinusOneStepsDown", makerOf<midi::PolarIncDecButtonPreset>(),
                      join ({ { { "polar-action", "polar", "-1" } }, repeatOff, polarSwitch }), pad,
                      { send (pad), wait (10.0), send (release), wait (10.0), send (pad) },
                      { addPolar (0.0, -1.0), addPolar (20.0, -1.0) }, hundredth },
        CircuitCase { "NormalIncTriggerStepsOnPressAndRelease", makerOf<midi::IncNormalTriggerPreset>(),
                      join ({ { { "add-normal-action", "normal", "0.1" } }, addNormalSwitches }), pad,
                      { send (pad), wait (30.0), send (release) }, { addNormal (0.0, 0.1), addNormal (30.0, 0.1) }, hundredth },
        CircuitCase { "NormalDecTriggerSendsTwoSubtractionsForANoteOnAndOff", makerOf<midi::DecNormalTriggerPreset>(),
                      join ({ { { "sub-normal-action", "normal", "1" } }, subNormalSwitches }), pad,
                      { send (pad), wait (30.0), send (release), wait (2000.0) },
                      { subNormal (0.0, 1.0), subNormal (30.0, 1.0) }, hundredth },
        CircuitCase { "PolarIncDecTriggerStepsOnPressAndRelease", makerOf<midi::PolarIncDecTriggerPreset>(),
                      join ({ { { "polar-action", "polar", "0.5" } }, polarSwitch }), pad,
                      { send (pad), wait (5.0), send (release) }, { addPolar (0.0, 0.5), addPolar (5.0, 0.5) }, hundredth },
        CircuitCase { "IncDecIntegerTriggerStepsOnPressAndRelease", makerOf<midi::IncDecIntegerTriggerPreset>(),
                      { { "action-0", "integer", "5" } }, pad, { send (pad), wait (5.0), send (release), wait (2000.0) },
                      { addInteger (0.0, 5), addInteger (5.0, 5) } },
        CircuitCase { "IncDecIntegerTriggerWithoutParametersStepsByZero", makerOf<midi::IncDecIntegerTriggerPreset>(), {}, pad,
                      { send (pad), wait (5.0), send (release) }, { addInteger (0.0, 0), addInteger (5.0, 0) } }),
    circuitCaseName);

TEST (IncDecPresets, EachDescribesItsEventsControlAndOptions)
{
    struct Case
    {
        PresetMaker make;
        const char* name;
        int eventKind;
        int controlKind;
        // Object names in option order. The length of this list is also the option count the
        // preset must report.
        std::vector<const char*> objects;
        // Which option holds the value editor; any other option must be the auto-repeat editor. It
        // is 1 where "metronom" comes first and 0 where the action comes first or stands alone.
        int valueIndex;
        ValueEditorShape value;
    };
    const auto note = MidiMappingPreset::noteEvents;
    // Expected only of the two as-note presets; the other nine take note events.
    const auto cc = MidiMappingPreset::controllerEvents;
    // Parameter type, lowest and highest value, step, and start value. The start of 1 is what the
    // untouched editors store in the option tests further down.
    const ValueEditorShape integer { "integer", -100, 100, 1, 1 };
    // The narrow range matters later: the option tests set 9 and -9 and expect 7 and -7 to be
    // stored.
    const ValueEditorShape modifier { "modifier", -7, 7, 1, 1 };
    const ValueEditorShape normal { "normal", 0, 1, 0.01, 1 };
    const ValueEditorShape polar { "polar", -1, 1, 0.01, 1 };
    const Case cases[] = {
        { makerOf<midi::IncDecPreset>(), "Inc.-Dec. Button", note, MidiMappingPreset::integerControl,
          { "metronom", "action-0" }, 1, integer },
        { makerOf<midi::NormalAsLogicIncDecPreset>(), "Inc.-Dec. Button (as Note)", cc, MidiMappingPreset::integerControl,
          { "metronom", "action-0" }, 1, integer },
        { makerOf<midi::IncDecModifierPreset>(), "Inc.-Dec. Modifier Button", note, MidiMappingPreset::modifierControl,
          { "metronom", "action-0" }, 1, modifier },
        { makerOf<midi::NormalAsLogicIncDecModifierPreset>(), "Inc.-Dec. Modifier Button (as Note)", cc,
          MidiMappingPreset::modifierControl, { "metronom", "action-0" }, 1, modifier },
        { makerOf<midi::IncButtonPreset>(), "Normal Inc. Button", note, MidiMappingPreset::normalControl,
          { "add-normal-action", "metronom" }, 0, normal },
        { makerOf<midi::DecButtonPreset>(), "Normal Dec. Button", note, MidiMappingPreset::normalControl,
          { "sub-normal-action", "metronom" }, 0, normal },
        { makerOf<midi::PolarIncDecButtonPreset>(), "Polar Inc.-Dec. Button", note, MidiMappingPreset::polarControl,
          { "polar-action", "metronom" }, 0, polar },
        { makerOf<midi::IncNormalTriggerPreset>(), "Normal Inc. Trigger", note, MidiMappingPreset::normalControl,
          { "add-normal-action" }, 0, normal },
        { makerOf<midi::DecNormalTriggerPreset>(), "Normal Dec. Trigger", note, MidiMappingPreset::normalControl,
          { "sub-normal-action" }, 0, normal },
        { makerOf<midi::PolarIncDecTriggerPreset>(), "Polar Inc.-Dec. Trigger", note, MidiMappingPreset::polarControl,
          { "polar-action" }, 0, polar },
        { makerOf<midi::IncDecIntegerTriggerPreset>(), "Inc.-Dec. Integer Trigger", note, MidiMappingPreset::integerControl,
          { "action-0" }, 0, integer },
    };
    for (const auto& c : cases)
    {
        auto preset = c.make();
        // Puts the preset's name into any failure message from this pass, as the assertions are
        // shared by all rows.
        SCOPED_TRACE (c.name);
        EXPECT_EQ (preset->getName(), c.name);
        EXPECT_EQ (preset->getInputEventKind(), c.eventKind);
        EXPECT_EQ (preset->getControlKind(), c.controlKind);
        // Must stop the test rather than just record a failure: the loop below indexes the
        // expected names by option number and would run past their end if the preset had more
        // options than the row.
        ASSERT_EQ (preset->getOptionCount(), (int) c.objects.size());
        for (int i = 0; i < preset->getOptionCount(); ++i)
        {
            EXPECT_EQ (preset->getOptionObjectName (i), c.objects[(size_t) i]);
            auto* editor = preset->getOrCreateOptionEditor (i);
            // Also fatal, because the editor is examined right after this. It ends the whole test,
            // so later rows go unchecked once an editor is missing.
            ASSERT_NE (editor, nullptr);
            if (i == c.valueIndex)
                expectValueEditor (editor, c.value);
            else
                EXPECT_NE (dynamic_cast<mapping::AutoRepeatOptionEditor*> (editor), nullptr);
        }
        // The index one past the last option must yield null instead of an editor.
        EXPECT_EQ (preset->getOrCreateOptionEditor (preset->getOptionCount()), nullptr);
        // Both flags are turned on first, so the check below shows that mirroring stays
        // unavailable whatever state was asked for, not merely by default.
        preset->setMirrorState (true, true);
        EXPECT_FALSE (preset->hasMirrorOption());
    }
}

TEST (IncDecPresets, TheBasesKeepTheirModes)
{
    // Each preset is a temporary that lives for its own line, so reusing Id 1 never puts two of
    // them side by side.
    EXPECT_EQ (midi::IncDecPreset (trelm::Id (1)).getMode(), midi::plainMode);
    EXPECT_EQ (midi::NormalAsLogicIncDecPreset (trelm::Id (1)).getMode(), midi::asNoteMode);
    EXPECT_EQ (midi::IncDecModifierPreset (trelm::Id (1)).getMode(), midi::plainMode);
    EXPECT_EQ (midi::NormalAsLogicIncDecModifierPreset (trelm::Id (1)).getMode(), midi::asNoteMode);
    // The increment and decrement modes are shared between buttons and triggers: the mode tells
    // the direction, not whether the preset repeats or reacts to the release.
    EXPECT_EQ (midi::IncButtonPreset (trelm::Id (1)).getMode(), midi::incrementMode);
    EXPECT_EQ (midi::DecButtonPreset (trelm::Id (1)).getMode(), midi::decrementMode);
    EXPECT_EQ (midi::IncNormalTriggerPreset (trelm::Id (1)).getMode(), midi::incrementMode);
    EXPECT_EQ (midi::DecNormalTriggerPreset (trelm::Id (1)).getMode(), midi::decrementMode);
}

TEST (IncDecPresets, EveryGraphReadsWhole)
{
    // Names the same eleven presets as the description table above. The two lists are separate, so
    // a new preset has to be entered in both.
    for (const auto& make :
         { makerOf<midi::IncDecPreset>(), makerOf<midi::NormalAsLogicIncDecPreset>(), makerOf<midi::IncDecModifierPreset>(),
           makerOf<midi::NormalAsLogicIncDecModifierPreset>(), makerOf<midi::IncButtonPreset>(),
           makerOf<midi::DecButtonPreset>(), makerOf<midi::PolarIncDecButtonPreset>(), makerOf<midi::IncNormalTriggerPreset>(),
           makerOf<midi::DecNormalTriggerPreset>(), makerOf<midi::PolarIncDecTriggerPreset>(),
           makerOf<midi::IncDecIntegerTriggerPreset>() })
        expectWholeGraph (*make());
}

// TEST_F needs a class derived from testing::Test, so the shared MIDI helpers are mixed in beside
// it as a second base.
class IncDecPresetMapping : public ::testing::Test, public MidiPresetFixture
{
};

// The normal and polar graphs hand the mapping's command on from a plain command
// source to their action triggers: a mapping still knows its control and sends to it.
TEST_F (IncDecPresetMapping, AMappingThroughACommandSourceKnowsAndDrivesItsControl)
{
    struct Case
    {
        PresetMaker make;
        // Every time is 0.0 because no time passes between press and release. The button expects
        // one command for the pair and the triggers two.
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        { makerOf<midi::IncButtonPreset>(), { addNormal (0.0, 1.0) } },
        { makerOf<midi::DecNormalTriggerPreset>(), { subNormal (0.0, 1.0), subNormal (0.0, 1.0) } },
        { makerOf<midi::PolarIncDecTriggerPreset>(), { addPolar (0.0, 1.0), addPolar (0.0, 1.0) } },
    };
    for (const auto& c : cases)
    {
        auto preset = c.make();
        SCOPED_TRACE (preset->getName());
        // The untouched editors supply the amount of 1.0 expected above. Without parameters the
        // increment button would send its graph's own amount, 0.0, as the gesture case without
        // parameters shows.
        makeEveryOptionEditor (*preset);
        mapping::PresetInstance instance;
        preset->fillInstance (instance);

        control::EventMapping events;
        // Only the note-on is registered, yet the trigger rows expect a command for the note-off
        // as well, so the mapping has to take both halves of the note.
        events.addEvent (std::make_unique<midi::MidiEvent> (pad));
        events.addCommand (control::ControlCommand (target));
        // Declared before the mapping, which receives its address. Locals are destroyed in reverse
        // order, so the recorder outlives the mapping that calls it.
        CommandRecorder recorder (clock);
        midi::MidiMapping mapping (events, instance, core::Ref<mapping::CircuitLock> (new mapping::CircuitLock()),
                                   &CommandRecorder::record, &recorder);
        // Checked before any event is processed, so the address must be known from construction
        // and not from a command already sent.
        EXPECT_EQ (mapping.getControlAddress(), target);
        mapping.process (pad);
        mapping.process (release);
        expectCommands (recorder, c.expected, hundredth);
    }
}

// Changes a value through the editor's slider, as a user would, so the slider's range applies: 9
// on a modifier ends up as 7. The index must be that of a value option, which is 1 for the integer
// and modifier buttons and 0 for the other presets.
void setValue (MidiMappingPreset& preset, int index, double value)
{
    optionEditor<mapping::ValueOptionEditor> (preset, index).getSlider().setValue (value);
}

TEST (IncDecPresetOptions, EditorsStoreTheirObjectsThenTheFixedEntries)
{
    struct Case
    {
        const char* name;
        PresetMaker make;
        // Runs after the editors are made and before the parameters are read back.
        std::function<void (MidiMappingPreset&)> edit;
        ParameterList expected;
    };
    // A callable that does nothing, so the loop can call edit for every row; calling an empty
    // std::function would throw.
    const auto untouched = [] (MidiMappingPreset&) {};
    const Case cases[] = {
        { "inc-dec untouched", makerOf<midi::IncDecPreset>(), untouched,
          join ({ repeatOff, { { "action-0", "integer", "1" } }, plainDispatch }) },
        { "inc-dec as note, value and repeat", makerOf<midi::NormalAsLogicIncDecPreset>(),
          [] (MidiMappingPreset& preset)
          {
              auto& repeat = optionEditor<mapping::AutoRepeatOptionEditor> (preset, 0);
              // Off is stored as a Repeat Time of 0, so the repeat is switched on before its time
              // is set to 30. Start Time and acceleration are left alone and come out as 500 and
              // 0.1.
              repeat.getToggle().setToggleState (true);
              repeat.getRepeatTimeSlider().setValue (30.0);
              // The lowest value the integer editor allows. Option 0 of this preset is the repeat,
              // so the value is option 1.
              setValue (preset, 1, -100.0);
          },
          { { "metronom", "Repeat Time", "30" },
            { "metronom", "Start Time", "500" },
            { "metronom", "Repeat Acceleration", "0.1" },
            { "action-0", "integer", "-100" },
            { "dispatch", "interpretCCasNote", "on" } } },
        { "modifier value held to seven", makerOf<midi::IncDecModifierPreset>(),
          [] (MidiMappingPreset& preset) { setValue (preset, 1, 9.0); },
          join ({ repeatOff, { { "action-0", "modifier", "7" } }, plainDispatch }) },
        { "modifier as note held to minus seven", makerOf<midi::NormalAsLogicIncDecModifierPreset>(),
          [] (MidiMappingPreset& preset) { setValue (preset, 1, -9.0); },
          join ({ repeatOff, { { "action-0", "modifier", "-7" } }, noteDispatch }) },
        { "normal inc untouched", makerOf<midi::IncButtonPreset>(), untouched,
          join ({ { { "add-normal-action", "normal", "1" } }, repeatOff, addNormalSwitches }) },
        { "normal dec untouched", makerOf<midi::DecButtonPreset>(), untouched,
          join ({ { { "sub-normal-action", "normal", "1" } }, repeatOff, subNormalSwitches }) },
        { "normal dec at a quarter", makerOf<midi::DecButtonPreset>(), [] (MidiMappingPreset& preset) { setValue (preset, 0, 0.25); },
          join ({ { { "sub-normal-action", "normal", "0.25" } }, repeatOff, subNormalSwitches }) },
        { "polar button at minus one", makerOf<midi::PolarIncDecButtonPreset>(),
          [] (MidiMappingPreset& preset) { setValue (preset, 0, -1.0); },
          join ({ { { "polar-action", "polar", "-1" } }, repeatOff, polarSwitch }) },
        { "normal inc trigger untouched", makerOf<midi::IncNormalTriggerPreset>(), untouched,
          join ({ { { "add-normal-action", "normal", "1" } }, addNormalSwitches }) },
        { "normal dec trigger held to one", makerOf<midi::DecNormalTriggerPreset>(),
          [] (MidiMappingPreset& preset) { setValue (preset, 0, 3.0); },
          join ({ { { "sub-normal-action", "normal", "1" } }, subNormalSwitches }) },
        { "polar trigger untouched", makerOf<midi::PolarIncDecTriggerPreset>(), untouched,
          join ({ { { "polar-action", "polar", "1" } }, polarSwitch }) },
        { "integer trigger at a hundred", makerOf<midi::IncDecIntegerTriggerPreset>(),
          [] (MidiMappingPreset& preset) { setValue (preset, 0, 100.0); }, { { "action-0", "integer", "100" } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto preset = c.make();
        // The edits look up existing editors, and the untouched rows rely on them too, since the
        // expected values are the editors' start values.
        makeEveryOptionEditor (*preset);
        c.edit (*preset);
        // The expected list goes through parametersOf so that both sides have the same form for
        // the comparison.
        EXPECT_EQ (storedParameters (*preset), parametersOf (c.expected));
    }
}

TEST (IncDecPresetOptions, EditorsLoadTheirObjectsAndNeverTheFixedEntries)
{
    struct Case
    {
        const char* name;
        PresetMaker make;
        // May be incomplete or contradict the fixed entries; the expected list beside it holds
        // what must be stored afterwards.
        ParameterList loaded;
        ParameterList expected;
    };
    // Each value differs from the untouched 0, 500 and 0.1, so an entry that was not loaded would
    // show in the result.
    const ParameterList slowRepeat { { "metronom", "Repeat Time", "200" },
                                     { "metronom", "Start Time", "100" },
                                     { "metronom", "Repeat Acceleration", "0.5" } };
    // The fixed entries are tested both ways. The decrement row loads "sub-normal" off and
    // "use-polar" on and must store on and off; the as-note row loads its dispatch entry as off
    // and must store on. The modifier row loads no dispatch entry at all, yet off is stored.
    const Case cases[] = {
        // The switches are the preset's own: what the parameters say of them is not read.
        { "normal dec", makerOf<midi::DecButtonPreset>(),
          join ({ { { "sub-normal-action", "normal", "0.3" } }, slowRepeat, { { "sub-normal", "on", "off" }, { "use-polar", "on", "on" } } }),
          join ({ { { "sub-normal-action", "normal", "0.3" } }, slowRepeat, subNormalSwitches }) },
        { "inc-dec as note", makerOf<midi::NormalAsLogicIncDecPreset>(),
          join ({ slowRepeat, { { "action-0", "integer", "-12" } }, plainDispatch }),
          join ({ slowRepeat, { { "action-0", "integer", "-12" } }, noteDispatch }) },
        // Nothing to load: every editor keeps its start.
        { "inc-dec from nothing", makerOf<midi::IncDecPreset>(), {},
          join ({ repeatOff, { { "action-0", "integer", "1" } }, plainDispatch }) },
        { "modifier", makerOf<midi::IncDecModifierPreset>(), join ({ repeatOff, { { "action-0", "modifier", "-4" } } }),
          join ({ repeatOff, { { "action-0", "modifier", "-4" } }, plainDispatch }) },
        { "polar button", makerOf<midi::PolarIncDecButtonPreset>(), join ({ { { "polar-action", "polar", "-0.5" } }, slowRepeat }),
          join ({ { { "polar-action", "polar", "-0.5" } }, slowRepeat, polarSwitch }) },
        { "normal inc trigger", makerOf<midi::IncNormalTriggerPreset>(), { { "add-normal-action", "normal", "0.07" } },
          join ({ { { "add-normal-action", "normal", "0.07" } }, addNormalSwitches }) },
        { "integer trigger", makerOf<midi::IncDecIntegerTriggerPreset>(), { { "action-0", "integer", "42" } },
          { { "action-0", "integer", "42" } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto preset = c.make();
        makeEveryOptionEditor (*preset);
        // Loading comes after the editors exist, so it has to replace the start values they
        // already hold. Reading back what is then stored covers the whole round trip, for example
        // "0.3" to a number and back to the same text.
        preset->loadParameters (instanceOf (preset.get(), c.loaded));
        EXPECT_EQ (storedParameters (*preset), parametersOf (c.expected));
    }
}
} // namespace inc_dec_presets_test
