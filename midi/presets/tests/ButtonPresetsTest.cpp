/*
 * Tests the button presets on two levels. The circuit cases load a preset's graph with given
 * parameters, play a timed gesture of MIDI messages and waits, and compare the commands that come
 * out with expected times and actions. The other tests work on the preset objects: how they
 * describe themselves, what their option editors store and load, and the mirror option. The
 * parameter lists near the top tie the levels together, since the same list is circuit input in
 * one test and the editors' expected output in another.
 */
#include "mapping/editors/AutoRepeatOptionEditor.h"
#include "mapping/editors/LogicOptionEditors.h"
#include "midi/presets/ButtonPresets.h"
#include "midi/presets/tests/MidiPresetTestSupport.h"

using namespace midi_preset_testing;
using midi::MidiMappingPreset;

namespace button_presets_test
{
// The note the circuit cases are mapped to. The releases in the gestures carry the same number,
// 60, so that they belong to this press.
const auto pad = noteOn (60);
// For the actions that carry no value, Trigger and ToggleLogic; SetLogic is compared with `on` or
// `off`.
const ControlValue none;
const ControlValue on = ControlValue::logic (true);
const ControlValue off = ControlValue::logic (false);

// What the AUTO-REPEAT editor stores untouched: repeat off.
const ParameterList repeatOff { { "metronom", "Repeat Time", "0" },
                                { "metronom", "Start Time", "500" },
                                { "metronom", "Repeat Acceleration", "0.1" } };
// Its toggle on with the sliders untouched.
const ParameterList repeatOn { { "metronom", "Repeat Time", "100" },
                               { "metronom", "Start Time", "500" },
                               { "metronom", "Repeat Acceleration", "0.1" } };
const ParameterList inverted { { "invert", "on", "on" } };
// Also what an untouched INVERT editor stores, as the option tests check, so the circuit cases
// that use it run with the default setting.
const ParameterList straight { { "invert", "on", "off" } };

// Times are milliseconds from the start of the gesture: the sum of the waits played before the
// command is due.
std::vector<Expected> triggersAt (std::initializer_list<double> times)
{
    std::vector<Expected> expected;
    for (auto time : times)
        expected.push_back ({ time, ControlAction::Trigger, none });
    return expected;
}

// Adds nothing to its base. The separate type gives these cases a suite name of their own, which
// the TEST_P and the instantiation must both use.
class ButtonPresetCircuit : public MidiPresetCircuitTest
{
};

TEST_P (ButtonPresetCircuit, SendsTheCommandsOfTheGesture)
{
    playCase();
}

// With auto-repeat on, 100 / 1.1 is about 91 and the next interval about 83, giving 691 and 774;
// another would fall near 849, after the release at 800. Without parameters the intervals 10 and 5
// give 1010 and 1015, and the release at 1016 comes before the next. In the zero-velocity case the
// note-on at 10 is ignored, the one at 20 releases, and so the press at 30 triggers again. The
// ignored controller shares the number 60 with the pad, so it is the message type that rules it
// out. Googletest needs unique names of letters, digits and underscores here.
INSTANTIATE_TEST_SUITE_P (
    Gestures, ButtonPresetCircuit,
    ::testing::Values (
        // The graph's own metronome: first repeat at 1000 ms, then 10 ms, halving.
        CircuitCase { "TriggerButtonWithoutParametersRepeatsAfterASecondThenHalving", makerOf<midi::TriggerButtonPreset>(),
                      {}, pad, { send (pad), wait (1016.0), send (noteOff (60)), wait (500.0) },
                      triggersAt ({ 0.0, 1000.0, 1010.0, 1015.0 }) },
        CircuitCase { "TriggerButtonWithDefaultEditorsNeverRepeats", makerOf<midi::TriggerButtonPreset>(), repeatOff, pad,
                      { send (pad), wait (3000.0), send (noteOff (60)), wait (20.0), send (pad) },
                      triggersAt ({ 0.0, 3020.0 }) },
        // First after 500 ms, then 100 ms, then each interval divided by 1.1 (to whole ms).
        CircuitCase { "TriggerButtonWithAutoRepeatOnAccelerates", makerOf<midi::TriggerButtonPreset>(), repeatOn, pad,
                      { send (pad), wait (800.0), send (noteOff (60)), wait (1000.0) },
                      triggersAt ({ 0.0, 500.0, 600.0, 691.0, 774.0 }) },
        CircuitCase { "TriggerButtonTakesAZeroVelocityAsTheReleaseAndASecondNoteOnAsNothing",
                      makerOf<midi::TriggerButtonPreset>(), repeatOff, pad,
                      { send (pad), wait (10.0), send (pad), wait (10.0), send (noteOn (60, 0)), wait (10.0), send (pad) },
                      triggersAt ({ 0.0, 30.0 }) },
        CircuitCase { "TriggerButtonIgnoresControllersAndProgramChanges", makerOf<midi::TriggerButtonPreset>(), repeatOff, pad,
                      { send (controller (60, 127)), send (programChange (3)), wait (5.0), send (pad) }, triggersAt ({ 5.0 }) },
        CircuitCase { "TogglerButtonTogglesOnEachPress", makerOf<midi::TogglerButtonPreset>(), straight, pad,
                      { send (pad), wait (10.0), send (noteOff (60)), wait (10.0), send (pad), wait (10.0), send (noteOff (60)) },
                      { { 0.0, ControlAction::ToggleLogic, none }, { 20.0, ControlAction::ToggleLogic, none } } },
        CircuitCase { "TogglerButtonWithoutParametersTogglesOnThePress", makerOf<midi::TogglerButtonPreset>(), {}, pad,
                      { send (pad), wait (10.0), send (noteOff (60)) }, { { 0.0, ControlAction::ToggleLogic, none } } },
        CircuitCase { "TogglerButtonInvertedWaitsForTheRelease", makerOf<midi::TogglerButtonPreset>(), inverted, pad,
                      { send (pad), wait (50.0), send (noteOff (60)), wait (10.0), send (pad), wait (10.0), send (noteOff (60)) },
                      { { 50.0, ControlAction::ToggleLogic, none }, { 70.0, ControlAction::ToggleLogic, none } } },
        CircuitCase { "HolderButtonIsOnWhileHeld", makerOf<midi::HolderButtonPreset>(), straight, pad,
                      { send (pad), wait (40.0), send (noteOff (60)), wait (10.0), send (pad) },
                      { { 0.0, ControlAction::SetLogic, on }, { 40.0, ControlAction::SetLogic, off },
                        { 50.0, ControlAction::SetLogic, on } } },
        CircuitCase { "HolderButtonInvertedIsOffWhileHeldAndOnWhenReleased", makerOf<midi::HolderButtonPreset>(), inverted,
                      pad, { send (pad), wait (40.0), send (noteOff (60)) },
                      { { 0.0, ControlAction::SetLogic, off }, { 40.0, ControlAction::SetLogic, on } } }),
    circuitCaseName);

// Checks the fixed description of each preset against a table, then that the mirror option appears
// only for presets that support it.
TEST (ButtonPresets, EachDescribesItsEventsControlOptionsAndMirror)
{
    struct Case
    {
        PresetMaker make;
        const char* name;
        int eventKind;
        int controlKind;
        // `objects` and `titles` run in parallel, one entry per option in option order; the loop
        // indexes both by the option number.
        std::vector<const char*> objects;
        std::vector<const char*> titles;
        // True for the two presets with a logic control, false for the two that fire a trigger.
        bool mirror;
    };
    const Case cases[] = {
        { makerOf<midi::TriggerPreset>(), "Trigger", MidiMappingPreset::programChangeEvents, MidiMappingPreset::triggerControl,
          {}, {}, false },
        { makerOf<midi::TriggerButtonPreset>(), "Trigger Button", MidiMappingPreset::noteEvents,
          MidiMappingPreset::triggerControl, { "metronom" }, { "AUTO-REPEAT" }, false },
        { makerOf<midi::TogglerButtonPreset>(), "Toggler Button", MidiMappingPreset::noteEvents, MidiMappingPreset::logicControl,
          { "invert" }, { "INVERT" }, true },
        { makerOf<midi::HolderButtonPreset>(), "Holder Button", MidiMappingPreset::noteEvents, MidiMappingPreset::logicControl,
          { "invert" }, { "INVERT" }, true },
    };
    for (const auto& c : cases)
    {
        auto preset = c.make();
        SCOPED_TRACE (c.name);
        EXPECT_EQ (preset->getName(), c.name);
        // The id the test makers hand to the presets they build.
        EXPECT_EQ (preset->getId(), trelm::Id (1));
        EXPECT_EQ (preset->getInputEventKind(), c.eventKind);
        EXPECT_EQ (preset->getControlKind(), c.controlKind);
        EXPECT_FALSE (preset->isComplex());
        // An ASSERT, because the loop below uses the preset's own count to index the table; a
        // larger count would read past the vectors.
        ASSERT_EQ (preset->getOptionCount(), (int) c.objects.size());
        for (int i = 0; i < preset->getOptionCount(); ++i)
        {
            EXPECT_EQ (preset->getOptionObjectName (i), c.objects[(size_t) i]);
            auto* editor = preset->getOrCreateOptionEditor (i);
            // Stops the test before the title is read through a null pointer.
            ASSERT_NE (editor, nullptr);
            EXPECT_EQ (editor->getTitle(), c.titles[(size_t) i]);
        }
        // One past the last option: an index out of range gives null, not an error. For "Trigger",
        // which has no options, this is index 0.
        EXPECT_EQ (preset->getOrCreateOptionEditor (preset->getOptionCount()), nullptr);

        EXPECT_FALSE (preset->hasMirrorOption()) << "not until a list makes it available";
        // The first argument makes the option available, the second is its state. Availability
        // alone is not enough: "Trigger" and "Trigger Button" still report no mirror option.
        preset->setMirrorState (true, false);
        EXPECT_EQ (preset->hasMirrorOption(), c.mirror);
    }
}

TEST (ButtonPresets, EveryGraphReadsWhole)
{
    // "Trigger" is not in this list. The makers share one type, which lets the braces form a list
    // to loop over, and each temporary preset lives until its check returns.
    for (const auto& make : { makerOf<midi::TriggerButtonPreset>(), makerOf<midi::TogglerButtonPreset>(),
                              makerOf<midi::HolderButtonPreset>() })
        expectWholeGraph (*make());
}

// Follows the way from editor to stored parameters: make the editors, change them as a user would,
// and compare everything the preset stores.
TEST (ButtonPresetOptions, EditorsStoreUnderTheirObject)
{
    struct Case
    {
        const char* name;
        PresetMaker make;
        // Runs after the editors exist and changes them through their own controls, so the text
        // stored comes from the editor and not from the test.
        std::function<void (MidiMappingPreset&)> edit;
        ParameterList expected;
    };
    const auto untouched = [] (MidiMappingPreset&) {};
    // Serves both the toggler and the holder, as each has its INVERT editor at option 0.
    const auto invertOn = [] (MidiMappingPreset& preset)
    { optionEditor<mapping::InvertOptionEditor> (preset, 0).getToggle().setToggleState (true); };
    // With the toggle off, the stored "Repeat Time" is "0" whatever the slider shows: a slider at
    // 250 still gives `repeatOff`. Whole numbers are stored without decimals, so 250.0 becomes
    // "250" and 2.0 becomes "2".
    const Case cases[] = {
        { "trigger stores nothing", makerOf<midi::TriggerPreset>(), untouched, {} },
        { "trigger button untouched", makerOf<midi::TriggerButtonPreset>(), untouched, repeatOff },
        { "trigger button repeating", makerOf<midi::TriggerButtonPreset>(),
          [] (MidiMappingPreset& preset)
          {
              // Each of the values set here differs from the untouched one (off, 100, 500 and
              // 0.1), so a control that stored its default would fail the comparison.
              auto& editor = optionEditor<mapping::AutoRepeatOptionEditor> (preset, 0);
              editor.getToggle().setToggleState (true);
              editor.getRepeatTimeSlider().setValue (250.0);
              editor.getFirstRepeatTimeSlider().setValue (40.0);
              editor.getAccelerationSlider().setValue (2.0);
          },
          { { "metronom", "Repeat Time", "250" }, { "metronom", "Start Time", "40" }, { "metronom", "Repeat Acceleration", "2" } } },
        { "trigger button off keeps the repeat time out",
          makerOf<midi::TriggerButtonPreset>(),
          [] (MidiMappingPreset& preset)
          { optionEditor<mapping::AutoRepeatOptionEditor> (preset, 0).getRepeatTimeSlider().setValue (250.0); },
          repeatOff },
        { "toggler untouched", makerOf<midi::TogglerButtonPreset>(), untouched, straight },
        { "toggler inverted", makerOf<midi::TogglerButtonPreset>(), invertOn, inverted },
        { "holder untouched", makerOf<midi::HolderButtonPreset>(), untouched, straight },
        { "holder inverted", makerOf<midi::HolderButtonPreset>(), invertOn, inverted },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto preset = c.make();
        // The untouched cases never ask for an editor themselves, so without this call there would
        // be none whose defaults could be stored.
        makeEveryOptionEditor (*preset);
        c.edit (*preset);
        EXPECT_EQ (storedParameters (*preset), parametersOf (c.expected));
    }
}

// Loads twice and stores once. The first load puts the editors in a known state, the second is the
// one under test, and the stored result shows whether it replaced that state or left it alone.
TEST (ButtonPresetOptions, EditorsLoadFromTheirObject)
{
    struct Case
    {
        const char* name;
        PresetMaker make;
        // Chosen to differ from `expected` where the second load must change something, and equal
        // to it where that load must change nothing.
        ParameterList shown;
        ParameterList loaded;
        ParameterList expected;
    };
    // None of these values is a default, so an editor that fell back to its defaults on an empty
    // load could not pass for one that kept its values.
    const ParameterList fastRepeat { { "metronom", "Repeat Time", "20" },
                                     { "metronom", "Start Time", "300" },
                                     { "metronom", "Repeat Acceleration", "1.5" } };
    // Loading `repeatOff` over `repeatOn` changes only "Repeat Time", from "100" to "0", and that
    // alone turns the repeat off. The {} cases start from non-default values, `fastRepeat` or
    // `inverted`, to tell keeping from resetting.
    const Case cases[] = {
        { "trigger button repeating", makerOf<midi::TriggerButtonPreset>(), repeatOff, fastRepeat, fastRepeat },
        { "trigger button turned off", makerOf<midi::TriggerButtonPreset>(), repeatOn, repeatOff, repeatOff },
        // No object at all: the editor keeps what it shows.
        { "trigger button from nothing", makerOf<midi::TriggerButtonPreset>(), fastRepeat, {}, fastRepeat },
        // Parameters of other objects only: the editor loads an empty map, which
        // leaves its values.
        { "trigger button from another object", makerOf<midi::TriggerButtonPreset>(), fastRepeat,
          { { "dispatch", "interpretCCasNote", "on" } }, fastRepeat },
        { "toggler inverted", makerOf<midi::TogglerButtonPreset>(), straight, inverted, inverted },
        { "toggler straight", makerOf<midi::TogglerButtonPreset>(), inverted, straight, straight },
        { "toggler from nothing", makerOf<midi::TogglerButtonPreset>(), inverted, {}, inverted },
        { "holder inverted", makerOf<midi::HolderButtonPreset>(), straight, inverted, inverted },
        { "holder straight", makerOf<midi::HolderButtonPreset>(), inverted, straight, straight },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto preset = c.make();
        // The editors must exist before the loads, since it is their reaction to a load that is
        // tested.
        makeEveryOptionEditor (*preset);
        preset->loadParameters (instanceOf (preset.get(), c.shown));
        preset->loadParameters (instanceOf (preset.get(), c.loaded));
        EXPECT_EQ (storedParameters (*preset), parametersOf (c.expected));
    }
}

// Looks at the controls themselves, where the test above sees only the stored text.
TEST (ButtonPresetOptions, TheAutoRepeatEditorShowsWhatItLoads)
{
    midi::TriggerButtonPreset preset (trelm::Id (2));
    // Taken before the load, so the checks below also show that loading updates the existing
    // editor in place.
    auto& editor = optionEditor<mapping::AutoRepeatOptionEditor> (preset, 0);
    EXPECT_FALSE (editor.getToggle().getToggleState());
    // Leaves out "Repeat Acceleration" on purpose: its slider must stay at 0.1. There is no
    // parameter for the toggle either; a "Repeat Time" of 20, not 0, is what switches it on.
    preset.loadParameters (instanceOf (&preset, { { "metronom", "Repeat Time", "20" }, { "metronom", "Start Time", "300" } }));
    EXPECT_TRUE (editor.getToggle().getToggleState());
    EXPECT_DOUBLE_EQ (editor.getRepeatTimeSlider().getValue(), 20.0);
    EXPECT_DOUBLE_EQ (editor.getFirstRepeatTimeSlider().getValue(), 300.0);
    EXPECT_DOUBLE_EQ (editor.getAccelerationSlider().getValue(), 0.1);
}

// Follows the mirror setting from the preset to its editor and on into a preset instance.
TEST (ButtonPresetOptions, TheMirrorOptionOfTheTogglerAndHolderReachesTheInstance)
{
    for (const auto& make : { makerOf<midi::TogglerButtonPreset>(), makerOf<midi::HolderButtonPreset>() })
    {
        auto preset = make();
        SCOPED_TRACE (preset->getName());
        // Available and on. The second argument is what the editor's toggle and the instance must
        // show in the end.
        preset->setMirrorState (true, true);
        // The cast gives null both when there is no editor and when it is of another type, so the
        // one ASSERT covers both; it ends the whole test, skipping a preset still to come.
        auto* editor = dynamic_cast<mapping::LogicOptionEditor*> (preset->getMirrorOptionEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getTitle(), "Auto MIDI OUT");
        EXPECT_TRUE (editor->getToggle().getToggleState());
        mapping::PresetInstance instance;
        preset->readMirrorOption (instance);
        // Two separate facts: that the instance holds a mirror setting at all, and that the
        // setting is on.
        EXPECT_TRUE (instance.hasMirror());
        EXPECT_TRUE (instance.getMirror());
    }
}
} // namespace button_presets_test
