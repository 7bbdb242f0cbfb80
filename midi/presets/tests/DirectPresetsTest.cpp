/*
 * Presses pads and turns a controller on the circuits of the ten direct button and trigger presets
 * and compares the commands they send, with their times, to tables. Further tables pin down how
 * the presets describe themselves, which mode they are in and what their option editors write and
 * read. The same parameter fragments serve both sides: the circuits are played with entries that
 * the editor tests show being stored. A preset's fixed "dispatch" entry has no editor, yet it has
 * to appear in what is stored, so the expected lists join it to the editors' own entries.
 */
#include "mapping/editors/LogicOptionEditors.h"
#include "mapping/editors/ValueOptionEditors.h"
#include "midi/presets/DirectPresets.h"
#include "midi/presets/tests/MidiPresetTestSupport.h"

using namespace midi_preset_testing;
using midi::MidiMappingPreset;

namespace direct_presets_test
{
// The pad and its release share note number 48, so the second event ends the press that the first
// one starts. The knob is named here with value 0, while the steps send controller 21 with other
// values as well.
const auto pad = noteOn (48);
const auto release = noteOff (48);
const auto knob = controller (21, 0);

// Appends the parts in the order given without merging them, so an object or key that occurs in
// two parts would stay in the list twice. Joining { "action-0", "integer", "8" } with noteDispatch
// gives two entries, the value first and the dispatch entry second.
ParameterList join (std::initializer_list<ParameterList> parts)
{
    ParameterList all;
    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());
    return all;
}

// The entry that the plain presets store beside their option values. A preset of the "(as Note)"
// kind stores "on" under the same key, so these two fragments are what tells a stored pair of
// variants apart.
const ParameterList plainDispatch { { "dispatch", "interpretCCasNote", "off" } };
const ParameterList noteDispatch { { "dispatch", "interpretCCasNote", "on" } };
// The two states of the invert option. Only the holder and toggler presets have that option, so
// only their rows use these fragments.
const ParameterList inverted { { "invert", "on", "on" } };
const ParameterList straight { { "invert", "on", "off" } };

// These four helpers build one expected command. The first argument is a time in milliseconds, the
// sum of the waits that come before the step causing the command: press, wait 10, release, wait
// 10, press puts the second press at 20. The value's type is part of the expectation, so an
// integer 3 and a modifier 3 are different commands.
Expected setNormal (double at, double value) { return { at, ControlAction::SetNormal, ControlValue::normal (value) }; }
Expected setInteger (double at, int value) { return { at, ControlAction::SetInteger, ControlValue::integer (value) }; }
Expected setModifier (double at, int value) { return { at, ControlAction::SetModifier, ControlValue::modifier (value) }; }
// Carries the same kind of value as setModifier, so the action is what separates a toggle from a
// set in the expected list.
Expected toggleModifier (double at, int value) { return { at, ControlAction::ToggleModifier, ControlValue::modifier (value) }; }

// Given to the rows with normal values, because fractions such as 0.01 have no exact binary form.
// The rows with integers and modifiers leave this member out.
constexpr double exactEnough = 1.0e-6;

// Adds nothing to its base, but the separate class is needed: gtest ties a parameterized test and
// its instantiation together by the fixture's name, so the table below runs for this test and for
// no other suite built on the same base.
class DirectPresetCircuit : public MidiPresetCircuitTest
{
};

// The row holds everything the run needs, from the preset and its parameters to the steps and the
// expected commands, so a new gesture needs a new row and no new code here.
TEST_P (DirectPresetCircuit, SendsTheCommandsOfTheGesture)
{
    playCase();
}

// An empty parameter list plays the graph with its own values, which can differ from what an
// untouched editor stores: the holder then sends 2, although its editor starts at 1. In the row
// where the controller leaves zero, 100 arrives at 0 ms and counts as a press, 50 at 10 ms and 0
// at 20 ms send nothing, and 1 at 30 ms is the next press. The name function at the end has to
// give distinct names made of letters, digits and underscores, as gtest demands.
INSTANTIATE_TEST_SUITE_P (
    Gestures, DirectPresetCircuit,
    ::testing::Values (
        CircuitCase { "DirectNormalButtonSetsItsValueOnEachPress", makerOf<midi::DirectNormalButtonPreset>(),
                      { { "action-0", "normal", "0.5" } }, pad,
                      { send (pad), wait (10.0), send (release), wait (10.0), send (pad) },
                      { setNormal (0.0, 0.5), setNormal (20.0, 0.5) }, exactEnough },
        CircuitCase { "DirectNormalButtonWithoutParametersSetsTheMaximum", makerOf<midi::DirectNormalButtonPreset>(), {}, pad,
                      { send (pad), wait (10.0), send (release) }, { setNormal (0.0, 1.0) }, exactEnough },
        // An untouched percent editor stores 1 percent.
        CircuitCase { "DirectNormalButtonWithAnUntouchedEditorSetsOnePercent", makerOf<midi::DirectNormalButtonPreset>(),
                      { { "action-0", "normal", "0.01" } }, pad, { send (pad) }, { setNormal (0.0, 0.01) }, exactEnough },
        CircuitCase { "DirectIntegerButtonSetsItsValueOnPressesOnly", makerOf<midi::DirectIntegerButtonPreset>(),
                      join ({ { { "action-0", "integer", "-42" } }, plainDispatch }), pad,
                      { send (pad), wait (10.0), send (release), wait (10.0), send (pad), wait (10.0), send (release) },
                      { setInteger (0.0, -42), setInteger (20.0, -42) } },
        CircuitCase { "DirectIntegerButtonWithoutParametersSetsOne", makerOf<midi::DirectIntegerButtonPreset>(), {}, pad,
                      { send (pad) }, { setInteger (0.0, 1) } },
        // From 0 to any other value is a press; between two others nothing happens.
        CircuitCase { "DirectIntegerButtonAsNoteSetsWhenTheControllerLeavesZero",
                      makerOf<midi::NormalAsLogicDirectIntegerButtonPreset>(),
                      join ({ { { "action-0", "integer", "8" } }, noteDispatch }), knob,
                      { send (controller (21, 100)), wait (10.0), send (controller (21, 50)), wait (10.0),
                        send (controller (21, 0)), wait (10.0), send (controller (21, 1)) },
                      { setInteger (0.0, 8), setInteger (30.0, 8) } },
        CircuitCase { "DirectModifierButtonSetsItsValueOnEachPress", makerOf<midi::DirectModifierButtonPreset>(),
                      join ({ { { "action-0", "modifier", "7" } }, plainDispatch }), pad,
                      { send (pad), wait (10.0), send (release), wait (10.0), send (pad) },
                      { setModifier (0.0, 7), setModifier (20.0, 7) } },
        CircuitCase { "DirectModifierButtonAsNoteTakesAController", makerOf<midi::NormalAsLogicDirectModifierButtonPreset>(),
                      join ({ { { "action-0", "modifier", "0" } }, noteDispatch }), knob,
                      { send (controller (21, 127)), wait (10.0), send (controller (21, 0)) }, { setModifier (0.0, 0) } },
        CircuitCase { "ModifierHolderButtonHoldsItsValueWhileHeld", makerOf<midi::ModifierHolderButtonPreset>(),
                      join ({ { { "modifier-value", "incoming", "3" } }, straight, plainDispatch }), pad,
                      { send (pad), wait (40.0), send (release), wait (10.0), send (pad) },
                      { setModifier (0.0, 3), setModifier (40.0, 0), setModifier (50.0, 3) } },
        // Inverted, the channel holds the value after a release and 0 while held. The
        // very first press only finds the channel where it rests: the edge chips have
        // seen no "on" to leave yet, so nothing is sent for it.
        CircuitCase { "ModifierHolderButtonInvertedHoldsItsValueWhileReleased", makerOf<midi::ModifierHolderButtonPreset>(),
                      join ({ { { "modifier-value", "incoming", "3" } }, inverted, plainDispatch }), pad,
                      { send (pad), wait (40.0), send (release), wait (10.0), send (pad), wait (10.0), send (release) },
                      { setModifier (40.0, 3), setModifier (50.0, 0), setModifier (60.0, 3) } },
        CircuitCase { "ModifierHolderButtonWithoutParametersHoldsTwo", makerOf<midi::ModifierHolderButtonPreset>(), {}, pad,
                      { send (pad), wait (5.0), send (release) }, { setModifier (0.0, 2), setModifier (5.0, 0) } },
        CircuitCase { "ModifierHolderButtonAsNoteTakesAController", makerOf<midi::NormalAsLogicModifierHolderButtonPreset>(),
                      join ({ { { "modifier-value", "incoming", "5" } }, straight, noteDispatch }), knob,
                      { send (controller (21, 90)), wait (5.0), send (controller (21, 30)), wait (5.0), send (controller (21, 0)) },
                      { setModifier (0.0, 5), setModifier (10.0, 0) } },
        CircuitCase { "ModifierTogglerButtonTogglesOnEachPress", makerOf<midi::ModifierTogglerButtonPreset>(),
                      join ({ { { "action-0", "modifier", "4" } }, straight, plainDispatch }), pad,
                      { send (pad), wait (10.0), send (release), wait (10.0), send (pad) },
                      { toggleModifier (0.0, 4), toggleModifier (20.0, 4) } },
        CircuitCase { "ModifierTogglerButtonInvertedTogglesOnTheRelease", makerOf<midi::ModifierTogglerButtonPreset>(),
                      join ({ { { "action-0", "modifier", "4" } }, inverted, plainDispatch }), pad,
                      { send (pad), wait (30.0), send (release) }, { toggleModifier (30.0, 4) } },
        CircuitCase { "ModifierTogglerButtonWithoutParametersTogglesZero", makerOf<midi::ModifierTogglerButtonPreset>(), {},
                      pad, { send (pad) }, { toggleModifier (0.0, 0) } },
        CircuitCase { "ModifierTogglerButtonAsNoteTakesAController",
                      makerOf<midi::NormalAsLogicModifierTogglerButtonPreset>(),
                      join ({ { { "action-0", "modifier", "6" } }, straight, noteDispatch }), knob,
                      { send (controller (21, 64)), wait (10.0), send (controller (21, 0)), wait (10.0), send (controller (21, 64)) },
                      { toggleModifier (0.0, 6), toggleModifier (20.0, 6) } },
        CircuitCase { "DirectIntegerTriggerSetsOnPressAndRelease", makerOf<midi::DirectIntegerTriggerPreset>(),
                      { { "action-0", "integer", "9" } }, pad, { send (pad), wait (15.0), send (release) },
                      { setInteger (0.0, 9), setInteger (15.0, 9) } },
        CircuitCase { "DirectIntegerTriggerWithoutParametersSetsOne", makerOf<midi::DirectIntegerTriggerPreset>(), {}, pad,
                      { send (pad), wait (15.0), send (release) }, { setInteger (0.0, 1), setInteger (15.0, 1) } }),
    circuitCaseName);

// Builds a new preset for each row and holds it against that row, first the plain facts and then
// the editors.
TEST (DirectPresets, EachDescribesItsEventsControlAndOptions)
{
    struct Case
    {
        PresetMaker make;
        const char* name;
        int eventKind;
        int controlKind;
        // Object names in option order. The length doubles as the expected option count, so a
        // preset that gains an option needs a longer list here.
        std::vector<const char*> objects;
        // Describes the editor of option 0, which is a value editor in every row. A second option,
        // where there is one, is the invert toggle and is checked by type.
        ValueEditorShape value;
    };
    const auto note = MidiMappingPreset::noteEvents;
    const auto cc = MidiMappingPreset::controllerEvents;
    const auto modifier = MidiMappingPreset::modifierControl;
    // The range is in percent although the stored key is "normal": a knob at 50 is stored as 0.5.
    const ValueEditorShape percent { "normal", 0, 100, 1, 1 };
    const ValueEditorShape integer { "integer", -100, 100, 1, 1 };
    const ValueEditorShape direct { "modifier", 0, 7, 1, 1 };
    // Starts at 1 because the holder sends 0 itself when it lets go. A held value of 0 could not
    // be told from the released state.
    const ValueEditorShape held { "incoming", 1, 7, 1, 1 };
    const ValueEditorShape toggled { "modifier", 1, 7, 1, 1 };
    // Rows of a plain preset and its "(as Note)" partner differ in name and event kind, notes
    // against controllers, and agree in control kind, objects and editor range.
    const Case cases[] = {
        { makerOf<midi::DirectNormalButtonPreset>(), "Direct Normal Button", note, MidiMappingPreset::normalControl,
          { "action-0" }, percent },
        { makerOf<midi::DirectIntegerButtonPreset>(), "Direct Integer Button", note, MidiMappingPreset::integerControl,
          { "action-0" }, integer },
        { makerOf<midi::NormalAsLogicDirectIntegerButtonPreset>(), "Direct Integer Button (as Note)", cc,
          MidiMappingPreset::integerControl, { "action-0" }, integer },
        { makerOf<midi::DirectModifierButtonPreset>(), "Direct Modifier Button", note, modifier, { "action-0" }, direct },
        { makerOf<midi::NormalAsLogicDirectModifierButtonPreset>(), "Direct Modifier Button (as Note)", cc, modifier,
          { "action-0" }, direct },
        { makerOf<midi::ModifierHolderButtonPreset>(), "Modifier Holder Button", note, modifier,
          { "modifier-value", "invert" }, held },
        { makerOf<midi::NormalAsLogicModifierHolderButtonPreset>(), "Modifier Holder Button (as Note)", cc, modifier,
          { "modifier-value", "invert" }, held },
        { makerOf<midi::ModifierTogglerButtonPreset>(), "Modifier Toggler Button", note, modifier, { "action-0", "invert" },
          toggled },
        { makerOf<midi::NormalAsLogicModifierTogglerButtonPreset>(), "Modifier Toggler Button (as Note)", cc, modifier,
          { "action-0", "invert" }, toggled },
        { makerOf<midi::DirectIntegerTriggerPreset>(), "Direct Integer Trigger", note, MidiMappingPreset::integerControl,
          { "action-0" }, integer },
    };
    for (const auto& c : cases)
    {
        auto preset = c.make();
        // The rows share the same assertion lines, so the trace is what names the failing preset
        // in the output.
        SCOPED_TRACE (c.name);
        EXPECT_EQ (preset->getName(), c.name);
        EXPECT_EQ (preset->getInputEventKind(), c.eventKind);
        EXPECT_EQ (preset->getControlKind(), c.controlKind);
        // Stops the test on a mismatch, because the loop below uses the option index on the row's
        // list and would read past its end if the preset had more options than the row.
        ASSERT_EQ (preset->getOptionCount(), (int) c.objects.size());
        for (int i = 0; i < preset->getOptionCount(); ++i)
            EXPECT_EQ (preset->getOptionObjectName (i), c.objects[(size_t) i]);
        expectValueEditor (preset->getOrCreateOptionEditor (0), c.value);
        if (preset->getOptionCount() == 2)
        {
            // A null editor fails here too, since dynamic_cast of a null pointer gives null.
            EXPECT_NE (dynamic_cast<mapping::InvertOptionEditor*> (preset->getOrCreateOptionEditor (1)), nullptr);
        }
        // The index one past the last option has to answer with null and must not create an
        // editor.
        EXPECT_EQ (preset->getOrCreateOptionEditor (preset->getOptionCount()), nullptr);
        // Even with both flags set, these presets have to go on reporting that there is no mirror
        // option.
        preset->setMirrorState (true, true);
        EXPECT_FALSE (preset->hasMirrorOption());
    }
}

// The mode goes with the dispatch entry: in the store table below, presets in plainMode write
// "off" and those in asNoteMode write "on". The normal button and the integer trigger are absent
// because they store no such entry.
TEST (DirectPresets, TheBasesKeepTheirModes)
{
    EXPECT_EQ (midi::DirectIntegerButtonPreset (trelm::Id (1)).getMode(), midi::plainMode);
    EXPECT_EQ (midi::NormalAsLogicDirectIntegerButtonPreset (trelm::Id (1)).getMode(), midi::asNoteMode);
    EXPECT_EQ (midi::DirectModifierButtonPreset (trelm::Id (1)).getMode(), midi::plainMode);
    EXPECT_EQ (midi::NormalAsLogicDirectModifierButtonPreset (trelm::Id (1)).getMode(), midi::asNoteMode);
    EXPECT_EQ (midi::ModifierHolderButtonPreset (trelm::Id (1)).getMode(), midi::plainMode);
    EXPECT_EQ (midi::NormalAsLogicModifierHolderButtonPreset (trelm::Id (1)).getMode(), midi::asNoteMode);
    EXPECT_EQ (midi::ModifierTogglerButtonPreset (trelm::Id (1)).getMode(), midi::plainMode);
    EXPECT_EQ (midi::NormalAsLogicModifierTogglerButtonPreset (trelm::Id (1)).getMode(), midi::asNoteMode);
}

// Reads the graph of each listed preset. The list is written out by hand, so a new preset has to
// be added here as well as to the tables.
TEST (DirectPresets, EveryGraphReadsWhole)
{
    for (const auto& make :
         { makerOf<midi::DirectNormalButtonPreset>(), makerOf<midi::DirectIntegerButtonPreset>(),
           makerOf<midi::NormalAsLogicDirectIntegerButtonPreset>(), makerOf<midi::DirectModifierButtonPreset>(),
           makerOf<midi::NormalAsLogicDirectModifierButtonPreset>(), makerOf<midi::ModifierHolderButtonPreset>(),
           makerOf<midi::NormalAsLogicModifierHolderButtonPreset>(), makerOf<midi::ModifierTogglerButtonPreset>(),
           makerOf<midi::NormalAsLogicModifierTogglerButtonPreset>(), makerOf<midi::DirectIntegerTriggerPreset>() })
        expectWholeGraph (*make());
}

// Takes the value in the editor's own unit, so 50 means 50 percent for the normal button. It goes
// through the slider on purpose: the slider's range applies, and the rows below rely on 9 being
// held to 7 and -1 to 0.
void setValue (MidiMappingPreset& preset, double value)
{
    optionEditor<mapping::ValueOptionEditor> (preset, 0).getSlider().setValue (value);
}

// Works on option 1, so it suits the holder and toggler presets alone; the others have a single
// option. It switches the toggle on and cannot switch it off.
void invert (MidiMappingPreset& preset) { optionEditor<mapping::InvertOptionEditor> (preset, 1).getToggle().setToggleState (true); }

// Edits the option editors and compares everything the preset then stores, including the dispatch
// entry that no edit touched.
TEST (DirectPresetOptions, EditorsStoreTheirObjectsThenTheFixedEntry)
{
    struct Case
    {
        const char* name;
        PresetMaker make;
        std::function<void (MidiMappingPreset&)> edit;
        ParameterList expected;
    };
    // An empty lambda and not an empty std::function, because calling the latter throws.
    const auto untouched = [] (MidiMappingPreset&) {};
    // Several rows push a value out of range to fix where it stops: 9 becomes 7 and -1 becomes 0
    // for the direct modifier, while 0 becomes 1 for the holder and the toggler. The untouched
    // rows record the start value 1, which the percent editor stores as 0.01.
    const Case cases[] = {
        { "direct normal untouched", makerOf<midi::DirectNormalButtonPreset>(), untouched, { { "action-0", "normal", "0.01" } } },
        { "direct normal at half", makerOf<midi::DirectNormalButtonPreset>(), [] (MidiMappingPreset& p) { setValue (p, 50.0); },
          { { "action-0", "normal", "0.5" } } },
        { "direct integer untouched", makerOf<midi::DirectIntegerButtonPreset>(), untouched,
          join ({ { { "action-0", "integer", "1" } }, plainDispatch }) },
        { "direct integer as note", makerOf<midi::NormalAsLogicDirectIntegerButtonPreset>(),
          [] (MidiMappingPreset& p) { setValue (p, -100.0); }, join ({ { { "action-0", "integer", "-100" } }, noteDispatch }) },
        { "direct modifier held to seven", makerOf<midi::DirectModifierButtonPreset>(),
          [] (MidiMappingPreset& p) { setValue (p, 9.0); }, join ({ { { "action-0", "modifier", "7" } }, plainDispatch }) },
        { "direct modifier as note at zero", makerOf<midi::NormalAsLogicDirectModifierButtonPreset>(),
          [] (MidiMappingPreset& p) { setValue (p, -1.0); }, join ({ { { "action-0", "modifier", "0" } }, noteDispatch }) },
        { "holder untouched", makerOf<midi::ModifierHolderButtonPreset>(), untouched,
          join ({ { { "modifier-value", "incoming", "1" } }, straight, plainDispatch }) },
        { "holder as note at three, inverted", makerOf<midi::NormalAsLogicModifierHolderButtonPreset>(),
          [] (MidiMappingPreset& p)
          {
              setValue (p, 3.0);
              invert (p);
          },
          join ({ { { "modifier-value", "incoming", "3" } }, inverted, noteDispatch }) },
        { "holder held to one", makerOf<midi::ModifierHolderButtonPreset>(), [] (MidiMappingPreset& p) { setValue (p, 0.0); },
          join ({ { { "modifier-value", "incoming", "1" } }, straight, plainDispatch }) },
        { "toggler at five, inverted", makerOf<midi::ModifierTogglerButtonPreset>(),
          [] (MidiMappingPreset& p)
          {
              setValue (p, 5.0);
              invert (p);
          },
          join ({ { { "action-0", "modifier", "5" } }, inverted, plainDispatch }) },
        { "toggler as note held to one", makerOf<midi::NormalAsLogicModifierTogglerButtonPreset>(),
          [] (MidiMappingPreset& p) { setValue (p, 0.0); }, join ({ { { "action-0", "modifier", "1" } }, straight, noteDispatch }) },
        { "integer trigger untouched", makerOf<midi::DirectIntegerTriggerPreset>(), untouched, { { "action-0", "integer", "1" } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto preset = c.make();
        // The editors come first, since the values stored are theirs; the untouched rows expect
        // the start values of editors that exist.
        makeEveryOptionEditor (*preset);
        c.edit (*preset);
        EXPECT_EQ (storedParameters (*preset), parametersOf (c.expected));
    }
}

// Loads parameters, looks at the knob and then stores again. The second store shows that the
// dispatch entry comes from the preset and not from what was loaded.
TEST (DirectPresetOptions, EditorsLoadTheirObjectsAndNeverTheFixedEntry)
{
    struct Case
    {
        const char* name;
        PresetMaker make;
        ParameterList loaded;
        // In the knob's unit, so a stored normal of 0.5 is expected as 50.
        double shownValue;
        ParameterList expected;
    };
    // The "(as Note)" row loads "interpretCCasNote" as "off" and still expects "on" when stored.
    // The direct modifier row loads no dispatch entry and expects "off" to be written all the
    // same.
    const Case cases[] = {
        // The percent knob shows the stored normal times 100.
        { "direct normal", makerOf<midi::DirectNormalButtonPreset>(), { { "action-0", "normal", "0.5" } }, 50.0,
          { { "action-0", "normal", "0.5" } } },
        { "direct integer as note", makerOf<midi::NormalAsLogicDirectIntegerButtonPreset>(),
          join ({ { { "action-0", "integer", "-20" } }, plainDispatch }), -20.0,
          join ({ { { "action-0", "integer", "-20" } }, noteDispatch }) },
        { "direct modifier", makerOf<midi::DirectModifierButtonPreset>(), { { "action-0", "modifier", "6" } }, 6.0,
          join ({ { { "action-0", "modifier", "6" } }, plainDispatch }) },
        { "holder", makerOf<midi::ModifierHolderButtonPreset>(), join ({ { { "modifier-value", "incoming", "4" } }, inverted }),
          4.0, join ({ { { "modifier-value", "incoming", "4" } }, inverted, plainDispatch }) },
        // Nothing to load: the editors keep their start.
        { "toggler from nothing", makerOf<midi::ModifierTogglerButtonPreset>(), {}, 1.0,
          join ({ { { "action-0", "modifier", "1" } }, straight, plainDispatch }) },
        { "integer trigger", makerOf<midi::DirectIntegerTriggerPreset>(), { { "action-0", "integer", "77" } }, 77.0,
          { { "action-0", "integer", "77" } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto preset = c.make();
        // Loading is checked through the knob and the stored result, so the editors are in place
        // before the parameters arrive.
        makeEveryOptionEditor (*preset);
        preset->loadParameters (instanceOf (preset.get(), c.loaded));
        EXPECT_DOUBLE_EQ (optionEditor<mapping::ValueOptionEditor> (*preset, 0).getSlider().getValue(), c.shownValue);
        EXPECT_EQ (storedParameters (*preset), parametersOf (c.expected));
    }
}
} // namespace direct_presets_test
