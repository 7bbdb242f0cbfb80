/*
 * Sends controller and pitch wheel values through the circuits of the fader and knob presets and
 * checks which commands come out and when. A preset's option editors write parameters into a
 * PresetInstance, a circuit is built from that instance, steps run on a test clock and a recorder
 * keeps the commands. Separate tables check the editors' half of that path, storing and loading. A
 * further fixture carries a direct fader through a mapping set and the control centre to a fake
 * engine, where the take-over rule decides whether a move counts. In these tests the editors are
 * made before anything is edited, loaded or stored.
 */
#include "control/centre/tests/CentreTestSupport.h"
#include "mapping/core/PinText.h"
#include "mapping/editors/ValueOptionEditors.h"
#include "midi/devices/MidiControllerTakeOverTriggers.h"
#include "midi/devices/MidiEventMappingSet.h"
#include "midi/presets/FaderKnobPresets.h"
#include "midi/presets/tests/MidiPresetTestSupport.h"
#include "testing/MessagePump.h"

#include <functional>

using namespace midi_preset_testing;
using midi::MidiMappingPreset;
using Objects = mapping::PresetParameters::Objects;

namespace fader_knob_tests
{
namespace
{
// Each call of a maker gives a new preset, so editor state does not pass from one row to the next.
// The identities table below copies these makers during static initialisation, so they have to
// stay above it: variables at namespace scope are initialised in the order of their definition
// within a file.
const PresetMaker direct = maker<midi::DirectFaderKnobPreset> (10);
const PresetMaker triggerFader = maker<midi::TriggerFaderKnobPreset> (11);
const PresetMaker logicFader = maker<midi::LogicFaderKnobPreset> (12);
const PresetMaker incDecNormal = maker<midi::IncDecFaderKnobPreset> (20);
const PresetMaker holderFader = maker<midi::HolderFaderKnobPreset> (21);
const PresetMaker togglerFader = maker<midi::TogglerFaderKnobPreset> (22);
const PresetMaker incDecInteger = maker<midi::IncDecIntegerFaderKnobPreset> (37);
const PresetMaker relativeInteger = maker<midi::RelativeIntegerFaderKnobPreset> (41);
const PresetMaker integerMap = maker<midi::IntegerMapFaderKnobPreset> (44);
// Takes part in the identity, graph and store tables but has no circuit row, because its options
// name objects that its graph does not contain.
const PresetMaker relativeNormal = maker<midi::RelativeFaderKnobPreset> (99);

// Formats expected fractions with the formatter from the pin text code, so a value such as 63/127
// is compared as text without its digits being typed by hand.
juce::String number (double value)
{
    return mapping::pintext::formatNumber (value);
}

/** Controller 7 with each value, one a millisecond: the k-th goes at k ms. */
std::vector<Step> paced (std::initializer_list<int> values)
{
    // The wait goes in front of an event and is skipped for the first, so three values make five
    // steps and no time passes after the last one.
    std::vector<Step> steps;
    for (const auto value : values)
    {
        if (! steps.empty())
            steps.push_back (wait (1.0));
        steps.push_back (send (controller (7, value)));
    }
    return steps;
}

// Both ends are included and the values rise: 0 to 50 sends 51 events, the last of them at 50 ms.
// If `from` is above `to`, the result is empty.
std::vector<Step> pacedRange (int from, int to)
{
    std::vector<Step> steps;
    for (int value = from; value <= to; ++value)
    {
        if (! steps.empty())
            steps.push_back (wait (1.0));
        steps.push_back (send (controller (7, value)));
    }
    return steps;
}

using A = ControlAction;
using V = ControlValue;

//==============================================================================
struct Identity
{
    PresetMaker make;
    const char* name;
    int controlKind;
    // In option order. The length is the expected option count, and the position of a title is the
    // index that the edit helpers in the tables below have to use.
    std::vector<const char*> titles;
};

// Option indices differ between presets, so look here before writing an edit. Index 2 is STEP for
// the increment presets but INVERT for the relative ones, whose STEP is 0 and SENSITIVITY 1; index
// 3 is TAKE-OVER for the direct fader and INVERT for the normal increments.
const Identity identities[] = {
    { direct, "Direct Fader/Knob", MidiMappingPreset::normalControl, { "INVERT", "CENTER", "CENTER-VALUES", "TAKE-OVER" } },
    { triggerFader, "Trigger Fader/Knob", MidiMappingPreset::triggerControl, { "INVERT", "RANGE", "ON-THE-EDGE" } },
    { logicFader, "Logic Fader/Knob", MidiMappingPreset::logicControl, { "INVERT", "ON-RANGE" } },
    { holderFader, "Holder Fader/Knob", MidiMappingPreset::logicControl, { "INVERT", "ON-RANGE" } },
    { togglerFader, "Toggler Fader/Knob", MidiMappingPreset::logicControl, { "INVERT", "ON-RANGE" } },
    { incDecNormal, "Inc.-Dec. Normal Fader/Knob", MidiMappingPreset::normalControl, { "BACKWARD", "FORWARD", "STEP", "INVERT" } },
    { incDecInteger, "Inc.-Dec. Integer Fader/Knob", MidiMappingPreset::integerControl, { "BACKWARD", "FORWARD", "STEP" } },
    { integerMap, "Integer Map Fader/Knob", MidiMappingPreset::integerControl, { "Output" } },
    { relativeInteger, "Relative Integer Fader/Knob", MidiMappingPreset::integerControl, { "STEP", "SENSITIVITY", "INVERT" } },
    { relativeNormal, "Relative Normal Fader/Knob", MidiMappingPreset::normalControl, { "STEP", "SENSITIVITY", "INVERT" } },
};
} // namespace

TEST (FaderKnobPresets, EachPresetAnswersWithItsNameKindsAndTitledOptions)
{
    for (const auto& identity : identities)
    {
        SCOPED_TRACE (identity.name);
        auto preset = identity.make();
        EXPECT_EQ (preset->getName(), identity.name);
        EXPECT_FALSE (preset->isComplex());
        EXPECT_FALSE (preset->acceptsControlKind ("ScratchJog"));
        EXPECT_EQ (preset->getEventCount(), 0);
        EXPECT_EQ (preset->getInputEventKind(), MidiMappingPreset::controllerEvents);
        EXPECT_EQ (preset->getControlKind(), identity.controlKind);
        // Ends the test on a mismatch, as the loop below uses the option index to read the row's
        // titles.
        ASSERT_EQ (preset->getOptionCount(), (int) identity.titles.size());
        for (int i = 0; i < preset->getOptionCount(); ++i)
        {
            auto* editor = preset->getOrCreateOptionEditor (i);
            ASSERT_NE (editor, nullptr) << i;
            EXPECT_EQ (editor->getTitle(), identity.titles[(size_t) i]);
        }
        // Asking for the option after the last one has to give null, so a caller can run past the
        // end without getting a new editor.
        EXPECT_EQ (preset->getOrCreateOptionEditor (preset->getOptionCount()), nullptr);

        // Only the direct fader offers "Auto MIDI OUT", once a list makes it available.
        EXPECT_FALSE (preset->hasMirrorOption());
        preset->setMirrorState (true, true);
        // One comparison covers both outcomes: true is expected for the direct fader's row and
        // false for the other rows.
        EXPECT_EQ (preset->hasMirrorOption(), juce::String (identity.name) == "Direct Fader/Knob");
    }
}

TEST (FaderKnobPresets, EveryGraphReadsWholeAndEveryOptionWritesPortsOfItsObject)
{
    for (const auto& identity : identities)
    {
        auto preset = identity.make();
        expectGraphReadsWhole (*preset);
        // The relative normal preset would fail this check, as its options write to objects its
        // graph lacks. The end of the test looks at its graph chip by chip instead.
        if (preset->getName() != midi::RelativeFaderKnobPreset::displayName)
            expectOptionsWriteTheirObjectsPorts (*preset);
    }

    // The unregistered normal variant carries the integer graph, which has none of
    // the objects its step and sensitivity options name.
    auto unregistered = relativeNormal();
    // Built from an instance without parameters, so what is looked up is the bare graph. Finding
    // "invert" shows that the lookup works and that the two null results come from absent chips.
    mapping::PresetCircuit circuit (instanceOf (unregistered.get()));
    ASSERT_TRUE (circuit.isLoaded());
    EXPECT_EQ (circuit.findChip ("step"), nullptr);
    EXPECT_EQ (circuit.findChip ("sensitivity"), nullptr);
    EXPECT_NE (circuit.findChip ("invert"), nullptr);
}

//==============================================================================
namespace
{
struct StoreCase
{
    const char* name;
    PresetMaker make;
    // Runs once the editors exist and works on them by option index.
    std::function<void (MidiMappingPreset&)> edit;
    // The whole nested map of object, key and text. It is compared for equality, so an extra
    // object or key fails a row just as a wrong value does.
    Objects expected;
};

// The controller values 64 to 127 divided by 127. The pair is read together with
// "backwardIntegerRange", so 64 stands for -1 tick and 127 for -64.
const juce::String defaultBackward = number (64.0 / 127.0) + " 1";
// The controller values 0 to 63, paired with "1 64": 0 is one tick forward and 63 is 64 ticks.
const juce::String defaultForward = "0 " + number (63.0 / 127.0);

// For the increment presets the integer ranges follow from how many controller values a pair
// spans: 0 to 127 holds 128 values and gives "1 128". In the trigger, logic, holder and toggler
// rows percent becomes a fraction, so 20 and 60 are stored as 0.2 and 0.6. Objects are expected
// with the default values written out, since the editors store untouched options too.
std::vector<StoreCase> storeCases()
{
    const auto none = [] (MidiMappingPreset&) {};
    return {
        { "direct, as made", direct, none,
          { { "invert", { { "on", "off" } } },
            { "dispatch", { { "useCenteredCCandPW", "off" }, { "centerCCandPWvalueRange", "64 64" } } },
            { "action-0", { { "action", "SetNormalTakeOver" } } } } },
        { "direct, inverted and centred, without take-over", direct,
          [] (MidiMappingPreset& p) {
              setLogic (p, 0, true);
              setLogic (p, 1, true);
              // Centre values are stored whether or not CENTER is on; the row above expects "64
              // 64" beside "off".
              setPair (p, 2, 8000, 8400);
              // Take-over has no flag of its own in the parameters. The option picks the action of
              // "action-0", SetNormal when off and SetNormalTakeOver when on.
              setLogic (p, 3, false);
          },
          { { "invert", { { "on", "on" } } },
            { "dispatch", { { "useCenteredCCandPW", "on" }, { "centerCCandPWvalueRange", "8000 8400" } } },
            { "action-0", { { "action", "SetNormal" } } } } },
        { "trigger, as made", triggerFader, none,
          { { "invert", { { "on", "off" } } },
            { "range", { { "range begin", "0" }, { "range end", "1" } } },
            { "on-the-edge", { { "on", "off" } } } } },
        { "trigger, on the edge of 20 to 60 %", triggerFader,
          [] (MidiMappingPreset& p) {
              setRange (p, 1, 20, 60);
              // Stored under an object of its own, so switching the edge on leaves the range as it
              // was set one line before.
              setLogic (p, 2, true);
          },
          { { "invert", { { "on", "off" } } },
            { "range", { { "range begin", "0.2" }, { "range end", "0.6" } } },
            { "on-the-edge", { { "on", "on" } } } } },
        { "logic, inverted", logicFader, [] (MidiMappingPreset& p) { setLogic (p, 0, true); },
          { { "invert", { { "on", "on" } } }, { "range", { { "range begin", "0" }, { "range end", "1" } } } } },
        { "holder, 0 to 50 %", holderFader, [] (MidiMappingPreset& p) { setRange (p, 1, 0, 50); },
          { { "invert", { { "on", "off" } } }, { "range", { { "range begin", "0" }, { "range end", "0.5" } } } } },
        { "toggler, as made", togglerFader, none,
          { { "invert", { { "on", "off" } } }, { "range", { { "range begin", "0" }, { "range end", "1" } } } } },
        { "inc.-dec. normal, as made: 0 to 63 forward, 64 to 127 backward", incDecNormal, none,
          { { "map",
              { { "backwardNormalRange", defaultBackward },
                { "backwardIntegerRange", "-1 -64" },
                { "forwardNormalRange", defaultForward },
                { "forwardIntegerRange", "1 64" } } },
            { "step", { { "factor", "0.01" } } },
            { "invert", { { "on", "off" } } } } },
        { "inc.-dec. normal, two's complement given backwards, step 5 %, inverted", incDecNormal,
          [] (MidiMappingPreset& p) {
              // The order given is kept: 127 comes first and is -1, and 65 comes last and is -63,
              // which is how two's complement counts downwards from 128. The 63 values in the pair
              // give the range "-1 -63".
              setPair (p, 0, 127, 65);
              // Leaves controller value 0 in neither range. The 63 values from 1 to 63 give "1
              // 63", so a value equals its number of ticks.
              setPair (p, 1, 1, 63);
              // The step of the normal preset is in percent, so 5 is stored as 0.05. The integer
              // preset further down stores its step of 3 as "3".
              setKnob (p, 2, 5);
              setLogic (p, 3, true);
          },
          { { "map",
              { { "backwardNormalRange", "1 " + number (65.0 / 127.0) },
                { "backwardIntegerRange", "-1 -63" },
                { "forwardNormalRange", number (1.0 / 127.0) + " " + number (63.0 / 127.0) },
                { "forwardIntegerRange", "1 63" } } },
            { "step", { { "factor", "0.05" } } },
            { "invert", { { "on", "on" } } } } },
        { "inc.-dec. normal, every value forward: 128 ticks", incDecNormal, [] (MidiMappingPreset& p) { setPair (p, 1, 0, 127); },
          { { "map",
              { { "backwardNormalRange", defaultBackward },
                { "backwardIntegerRange", "-1 -64" },
                { "forwardNormalRange", "0 1" },
                { "forwardIntegerRange", "1 128" } } },
            { "step", { { "factor", "0.01" } } },
            { "invert", { { "on", "off" } } } } },
        { "inc.-dec. integer, step 3", incDecInteger, [] (MidiMappingPreset& p) { setKnob (p, 2, 3); },
          { { "map",
              { { "backwardNormalRange", defaultBackward },
                { "backwardIntegerRange", "-1 -64" },
                { "forwardNormalRange", defaultForward },
                { "forwardIntegerRange", "1 64" } } },
            { "step", { { "factor", "3" } } } } },
        { "integer map, as made", integerMap, none,
          { { "map",
              { { "backwardNormalRange", "0 0" },
                { "backwardIntegerRange", "0 0" },
                { "forwardNormalRange", "0 1" },
                { "forwardIntegerRange", "-100 100" } } } } },
        { "integer map, 10 down to -10", integerMap, [] (MidiMappingPreset& p) { setPair (p, 0, 10, -10); },
          { { "map",
              { { "backwardNormalRange", "0 0" },
                { "backwardIntegerRange", "0 0" },
                { "forwardNormalRange", "0 1" },
                { "forwardIntegerRange", "10 -10" } } } } },
        { "relative integer, as made: sensitivity 1 lets every step through", relativeInteger, none,
          { { "sensitivity-gate", { { "flushValue", "1" }, { "gateValue", "0" } } }, { "invert", { { "on", "off" } } } } },
        { "relative integer, sensitivity 0.5, step 2", relativeInteger,
          [] (MidiMappingPreset& p) {
              setKnob (p, 0, 2);
              // Sensitivity is stored the other way round, as a gate: 0.5 becomes 50, while the
              // full sensitivity of 1 becomes 0 and holds nothing back.
              setKnob (p, 1, 0.5);
          },
          { { "sensitivity-gate", { { "flushValue", "2" }, { "gateValue", "50" } } }, { "invert", { { "on", "off" } } } } },
        { "relative integer, sensitivity 0.01 and 0.57, inverted", relativeInteger,
          [] (MidiMappingPreset& p) {
              setKnob (p, 1, 0.01);
              setLogic (p, 2, true);
          },
          { { "sensitivity-gate", { { "flushValue", "1" }, { "gateValue", "99" } } }, { "invert", { { "on", "on" } } } } },
        { "relative normal, as made", relativeNormal, none,
          { { "step", { { "factor", "0.01" } } }, { "sensitivity", { { "factor", "1" } } }, { "invert", { { "on", "off" } } } } },
    };
}
} // namespace

TEST (FaderKnobPresetOptions, EditorsStoreTheExactParametersOfEachObject)
{
    for (const auto& c : storeCases())
    {
        SCOPED_TRACE (c.name);
        auto preset = c.make();
        // The returned pointers are not needed; the call is made for its effect, since the edits
        // and the store both work on editors that exist.
        for (int i = 0; i < preset->getOptionCount(); ++i)
            preset->getOrCreateOptionEditor (i);
        c.edit (*preset);
        // Starts empty, so whatever it holds after fillInstance was written by the preset.
        mapping::PresetInstance instance;
        preset->fillInstance (instance);
        EXPECT_EQ (instance.getParameters().getObjects(), c.expected);
    }
}

TEST (FaderKnobPresetOptions, SensitivityBecomesAGateValueRoundedHalvesToEven)
{
    // In these rows the gate is 100 times (1 - sensitivity), rounded. The last two are exact ties
    // and settle the rule: 0.875 gives 12.5 and goes down to 12, 0.625 gives 37.5 and goes up to
    // 38. Rounding halves up would turn the first into 13.
    const std::pair<double, int> cases[] = { { 1.0, 0 }, { 0.01, 99 }, { 0.5, 50 }, { 0.57, 43 }, { 0.875, 12 }, { 0.625, 38 } };
    for (const auto& [sensitivity, gate] : cases)
        EXPECT_EQ (midi::RelativeIntegerFaderKnobPreset::gateValueFor (sensitivity), gate) << sensitivity;
}

namespace
{
struct LoadCase
{
    const char* name;
    PresetMaker make;
    // Moves editors away from their start before the load. Without that, a load that leaves an
    // editor alone would look the same as one that resets it.
    std::function<void (MidiMappingPreset&)> before;
    ParameterList parameters;
    /** What the editors store once loaded. */
    Objects expected;
};

std::vector<LoadCase> loadCases()
{
    const auto none = [] (MidiMappingPreset&) {};
    // Both settings are the opposite of how the direct fader is made, so the two rows using this
    // can tell "kept" from "reset".
    const auto shownInvertedWithoutTakeOver = [] (MidiMappingPreset& p) {
        setLogic (p, 0, true);
        setLogic (p, 3, false);
    };
    // Any step other than 1 would do, because 1 is both the start value and the one a load falls
    // back to.
    const auto stepSeven = [] (MidiMappingPreset& p) { setKnob (p, 2, 7); };
    const Objects defaultIncDecMap { { "map",
                                      { { "backwardNormalRange", defaultBackward },
                                        { "backwardIntegerRange", "-1 -64" },
                                        { "forwardNormalRange", defaultForward },
                                        { "forwardIntegerRange", "1 64" } } } };
    // Copies the map before adding the step, so the shared defaults stay unchanged between calls.
    // The capture is by reference, so the lambda must not outlive this function; it is called
    // while the table is being built.
    auto integerDefaultsWithStep = [&defaultIncDecMap] (const char* step) {
        auto objects = defaultIncDecMap;
        objects["step"] = { { "factor", step } };
        return objects;
    };
    return {
        { "direct: parameters without an object leave the editors", direct, shownInvertedWithoutTakeOver, {},
          { { "invert", { { "on", "on" } } },
            { "dispatch", { { "useCenteredCCandPW", "off" }, { "centerCCandPWvalueRange", "64 64" } } },
            { "action-0", { { "action", "SetNormal" } } } } },
        { "direct: no action-0 loads take-over on", direct, shownInvertedWithoutTakeOver, { { "invert", "on", "off" } },
          { { "invert", { { "on", "off" } } },
            { "dispatch", { { "useCenteredCCandPW", "off" }, { "centerCCandPWvalueRange", "64 64" } } },
            { "action-0", { { "action", "SetNormalTakeOver" } } } } },
        { "direct: every object", direct, none,
          { { "invert", "on", "on" },
            { "dispatch", "useCenteredCCandPW", "on" },
            { "dispatch", "centerCCandPWvalueRange", "8190 8194" },
            { "action-0", "action", "SetNormal" } },
          { { "invert", { { "on", "on" } } },
            { "dispatch", { { "useCenteredCCandPW", "on" }, { "centerCCandPWvalueRange", "8190 8194" } } },
            { "action-0", { { "action", "SetNormal" } } } } },
        { "trigger: range and edge", triggerFader, none,
          { { "range", "range begin", "0.25" }, { "range", "range end", "0.75" }, { "on-the-edge", "on", "on" } },
          { { "invert", { { "on", "off" } } },
            { "range", { { "range begin", "0.25" }, { "range end", "0.75" } } },
            { "on-the-edge", { { "on", "on" } } } } },
        { "inc.-dec. normal: normal ranges back to controller values", incDecNormal, none,
          { { "map", "backwardNormalRange", "1 0.503937" },
            { "map", "forwardNormalRange", "0.00787402 0.496063" },
            { "map", "backwardIntegerRange", "-1 -64" },
            { "map", "forwardIntegerRange", "1 63" },
            { "step", "factor", "0.05" },
            { "invert", "on", "on" } },
          { { "map",
              { { "backwardNormalRange", "1 " + number (64.0 / 127.0) },
                { "backwardIntegerRange", "-1 -64" },
                { "forwardNormalRange", number (1.0 / 127.0) + " " + number (63.0 / 127.0) },
                { "forwardIntegerRange", "1 63" } } },
            { "step", { { "factor", "0.05" } } },
            { "invert", { { "on", "on" } } } } },
        { "inc.-dec. integer: parameters without an object leave the editors", incDecInteger, stepSeven, {},
          integerDefaultsWithStep ("7") },
        { "inc.-dec. integer: no step object loads step 1", incDecInteger, stepSeven,
          { { "map", "forwardNormalRange", "0 0.496063" } }, integerDefaultsWithStep ("1") },
        { "integer map: the output pair", integerMap, none, { { "map", "forwardIntegerRange", "-5 20" } },
          { { "map",
              { { "backwardNormalRange", "0 0" },
                { "backwardIntegerRange", "0 0" },
                { "forwardNormalRange", "0 1" },
                { "forwardIntegerRange", "-5 20" } } } } },
        { "relative integer: the gate value back to a sensitivity", relativeInteger, none,
          { { "sensitivity-gate", "flushValue", "3" }, { "sensitivity-gate", "gateValue", "50" }, { "invert", "on", "on" } },
          { { "sensitivity-gate", { { "flushValue", "3" }, { "gateValue", "50" } } }, { "invert", { { "on", "on" } } } } },
        { "relative integer: without a gate value the sensitivity stays", relativeInteger,
          [] (MidiMappingPreset& p) { setKnob (p, 1, 0.3); }, { { "sensitivity-gate", "flushValue", "2" } },
          { { "sensitivity-gate", { { "flushValue", "2" }, { "gateValue", "70" } } }, { "invert", { { "on", "off" } } } } },
    };
}
} // namespace

TEST (FaderKnobPresetOptions, ParametersLoadIntoTheEditorsThatStoreThemBack)
{
    for (const auto& c : loadCases())
    {
        SCOPED_TRACE (c.name);
        auto preset = c.make();
        for (int i = 0; i < preset->getOptionCount(); ++i)
            preset->getOrCreateOptionEditor (i);
        // Has to run between making the editors and loading, or there would be nothing for the
        // load to keep or replace.
        c.before (*preset);
        preset->loadParameters (instanceOf (preset.get(), c.parameters));
        // A second, empty instance receives the result, so the parameters that were loaded cannot
        // leak into the comparison.
        mapping::PresetInstance instance;
        preset->fillInstance (instance);
        EXPECT_EQ (instance.getParameters().getObjects(), c.expected);
    }
}

TEST (FaderKnobPresetOptions, CenterValuesAreEnabledOnlyWhileCenterIsOn)
{
    midi::DirectFaderKnobPreset preset (trelm::Id (10));
    // The cast to a reference throws if the option is of another type, so no null check is needed.
    // CENTER is made before its dependent editor here, with its toggle still off.
    auto& center = dynamic_cast<mapping::LogicOptionEditor&> (*preset.getOrCreateOptionEditor (1));
    auto* values = preset.getOrCreateOptionEditor (2);
    EXPECT_FALSE (values->isEnabled()) << "made while CENTER is off";

    // The performer clicks CENTER: the preset hears it from the editor.
    center.getToggle().getButton().triggerClick();
    // A triggered click is delivered later through the message loop, so the state cannot be read
    // straight after the call. The second click is sent once the first has taken effect.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return values->isEnabled(); }));
    center.getToggle().getButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! values->isEnabled(); }));

    // A load decides it again.
    preset.getOrCreateOptionEditor (0);
    // With options 0 and 3 made as well, all four editors exist when the loads below run.
    preset.getOrCreateOptionEditor (3);
    preset.loadParameters (instanceOf (&preset, { { "dispatch", "useCenteredCCandPW", "on" } }));
    // Checked without pumping messages: a load has to update the enabled state before it returns.
    EXPECT_TRUE (values->isEnabled());
    preset.loadParameters (instanceOf (&preset, { { "dispatch", "useCenteredCCandPW", "off" } }));
    EXPECT_FALSE (values->isEnabled());

    // Made again after a window closed, it follows CENTER at once.
    preset.deleteOptionEditors();
    // Fetched again because deleteOptionEditors came before; `center` and `values` belong to the
    // earlier set of editors and are not used from here on.
    auto& newCenter = dynamic_cast<mapping::LogicOptionEditor&> (*preset.getOrCreateOptionEditor (1));
    // Set before the centre values editor exists, so the last line tests the state an editor is
    // created with and not its reaction to a change.
    newCenter.getToggle().setToggleState (true);
    EXPECT_TRUE (preset.getOrCreateOptionEditor (2)->isEnabled());
}

TEST (FaderKnobPresetOptions, TheHiddenTickEditorsComeWithTheFirstOptionAndOutliveTheWindow)
{
    midi::IncDecFaderKnobPreset preset (trelm::Id (20));
    // The hidden editors are absent until some option editor is asked for, so code that uses them
    // has to cope with null.
    EXPECT_EQ (preset.getTickRanges().getBackwardOutput(), nullptr);
    // Any option will do as the trigger; this one is STEP, which is not one of the two range
    // options.
    preset.getOrCreateOptionEditor (2);
    auto* backward = preset.getTickRanges().getBackwardOutput();
    auto* forward = preset.getTickRanges().getForwardOutput();
    ASSERT_NE (backward, nullptr);
    ASSERT_NE (forward, nullptr);
    EXPECT_EQ (backward->getTitle(), "BW Output");
    EXPECT_EQ (forward->getTitle(), "FW Output");
    // Asking for option 2 leaves slots 0 to 2. The hidden pair must not add to that count, or the
    // option indices used elsewhere would shift.
    EXPECT_EQ (preset.getOptionEditorSlotCount(), 3) << "not in the option list";

    // A load fills them from the map; a store derives them again.
    for (int i = 0; i < preset.getOptionCount(); ++i)
        preset.getOrCreateOptionEditor (i);
    // The loaded ranges do not match the spans of the input pairs, which makes it visible below
    // whether a value was loaded or derived.
    preset.loadParameters (instanceOf (&preset, { { "map", "backwardIntegerRange", "-3 -9" }, { "map", "forwardIntegerRange", "2 8" } }));
    EXPECT_EQ (backward->getFirstSlider().getValue(), -3.0);
    EXPECT_EQ (forward->getSecondSlider().getValue(), 8.0);
    // Ten controller values, 10 to 19, so the next store derives 1 to 10 in place of the loaded 2
    // to 8.
    setPair (preset, 1, 10, 19);
    mapping::PresetInstance instance;
    // This is the call that derives the tick ranges, which is why the sliders are read after it
    // and why the instance itself is not looked at.
    preset.fillInstance (instance);
    EXPECT_EQ (forward->getFirstSlider().getValue(), 1.0);
    EXPECT_EQ (forward->getSecondSlider().getValue(), 10.0);
    // The backward input pair was neither edited nor loaded and still spans 64 to 127, so its 64
    // values replace the loaded -9 with -64.
    EXPECT_EQ (backward->getSecondSlider().getValue(), -64.0);

    preset.deleteOptionEditors();
    // The pointer is the same as before, so the pair survives the deletion of the visible editors
    // and `forward` can still be read.
    EXPECT_EQ (preset.getTickRanges().getForwardOutput(), forward);
    EXPECT_EQ (forward->getSecondSlider().getValue(), 10.0) << "kept until the next derivation";
}

//==============================================================================
namespace
{
struct CircuitCase
{
    const char* name;
    PresetMaker make;
    /** Start from what the option editors store as made, then apply `parameters`. */
    bool fromEditors;
    // Runs only when fromEditors is set. A row without it plays the graph's own values and needs
    // something here merely to fill the place.
    std::function<void (MidiMappingPreset&)> edit;
    // Written last, on top of the graph's values or of what the editors stored, so an entry here
    // wins.
    ParameterList parameters;
    std::vector<Step> steps;
    std::vector<Expected> expected;
};

// Keeps the pace of 1 ms across the seam. Nested calls add up: 0, then 40, then 10, 5 and 100
// arrive at 0, 1, 2, 3 and 4 ms.
std::vector<Step> joined (std::vector<Step> first, const std::vector<Step>& second)
{
    first.push_back (wait (1.0));
    first.insert (first.end(), second.begin(), second.end());
    return first;
}

// Expected times are event positions, as events are 1 ms apart. With step 3, the integer
// increments turn controller 2 into 3 ticks and 9, 65 into -2 ticks and -6, and 127 into -64 ticks
// and -192. The integer map rounds to the nearest: 64 lands at about 0.79 and gives 1, 63 at about
// -0.79 and gives -1. In the gate 33 row, 40 passes at once, -30 waits, a further -5 makes -35 and
// passes, and the jump from 5 to 100 is taken as 33 steps back.
std::vector<CircuitCase> circuitCases()
{
    const auto none = [] (MidiMappingPreset&) {};
    return {
        // Direct: the value itself, with or without take-over.
        { "direct, graph values: take-over with the value", direct, false, none, {}, paced ({ 0, 64, 127 }),
          { at (0, A::SetNormalTakeOver, V::normal (0)), at (1, A::SetNormalTakeOver, V::normal (seven (64))),
            at (2, A::SetNormalTakeOver, V::normal (1)) } },
        { "direct, inverted", direct, true, [] (MidiMappingPreset& p) { setLogic (p, 0, true); }, {}, paced ({ 127, 0 }),
          { at (0, A::SetNormalTakeOver, V::normal (0)), at (1, A::SetNormalTakeOver, V::normal (1)) } },
        { "direct, take-over off", direct, true, [] (MidiMappingPreset& p) { setLogic (p, 3, false); }, {}, paced ({ 100 }),
          { at (0, A::SetNormal, V::normal (seven (100))) } },
        { "direct, centred 7-bit", direct, false, none, { { "dispatch", "useCenteredCCandPW", "on" } }, paced ({ 63, 64, 65 }),
          { at (0, A::SetNormalTakeOver, V::normal (seven (63))), at (1, A::SetNormalTakeOver, V::normal (0.5)),
            at (2, A::SetNormalTakeOver, V::normal (seven (65))) } },
        { "direct, centred pitch wheel", direct, false, none, { { "dispatch", "useCenteredCCandPW", "on" } },
          { send (pitchWheel (8191)), wait (1), send (pitchWheel (8192)), wait (1), send (pitchWheel (8193)) },
          { at (0, A::SetNormalTakeOver, V::normal (fourteen (8191))), at (1, A::SetNormalTakeOver, V::normal (0.5)),
            at (2, A::SetNormalTakeOver, V::normal (fourteen (8193))) } },
        { "direct, notes and program changes send nothing", direct, false, none, {},
          { send (noteOn (60)), send (noteOff (60)), send (programChange (3)) }, {} },

        // Trigger: inside the range, or entering it.
        { "trigger, whole range: every value fires", triggerFader, true, none, {}, paced ({ 0, 64, 127 }),
          { at (0, A::Trigger), at (1, A::Trigger), at (2, A::Trigger) } },
        { "trigger, graph values: only the lower half fires", triggerFader, false, none, {}, paced ({ 10, 100, 63, 64 }),
          { at (0, A::Trigger), at (2, A::Trigger) } },
        { "trigger, inverted lower half: the upper half fires", triggerFader, false, none, { { "invert", "on", "on" } },
          paced ({ 10, 100, 63, 64 }), { at (1, A::Trigger), at (3, A::Trigger) } },
        { "trigger, on the edge of 20 to 60 %", triggerFader, true,
          [] (MidiMappingPreset& p) {
              // In fractions of the travel the values are about 0.08, 0.39, 0.47, 0.55, 0.79 and
              // 0.31. The second enters the range and fires, the next two are still inside, the
              // fifth leaves, and the sixth enters again and fires at 5 ms.
              setRange (p, 1, 20, 60);
              setLogic (p, 2, true);
          },
          {}, paced ({ 10, 50, 60, 70, 100, 40 }), { at (1, A::Trigger), at (5, A::Trigger) } },
        { "trigger, on the edge from the first value", triggerFader, true, [] (MidiMappingPreset& p) { setLogic (p, 2, true); }, {},
          paced ({ 10, 20, 30 }), { at (0, A::Trigger) } },

        // Logic and holder: the range result on every value.
        { "logic, graph values: on above the middle", logicFader, false, none, {},
          { send (controller (7, 64)), wait (1), send (controller (7, 63)), wait (1), send (pitchWheel (8191)), wait (1),
            send (pitchWheel (8192)) },
          { at (0, A::SetLogic, V::logic (true)), at (1, A::SetLogic, V::logic (false)), at (2, A::SetLogic, V::logic (false)),
            at (3, A::SetLogic, V::logic (true)) } },
        { "logic, 20 to 60 %", logicFader, true, [] (MidiMappingPreset& p) { setRange (p, 1, 20, 60); }, {}, paced ({ 10, 50, 50, 127 }),
          { at (0, A::SetLogic, V::logic (false)), at (1, A::SetLogic, V::logic (true)), at (2, A::SetLogic, V::logic (true)),
            at (3, A::SetLogic, V::logic (false)) } },
        { "holder, graph values: on above the middle", holderFader, false, none, {}, paced ({ 64, 63, 0, 127 }),
          { at (0, A::SetLogic, V::logic (true)), at (1, A::SetLogic, V::logic (false)), at (2, A::SetLogic, V::logic (false)),
            at (3, A::SetLogic, V::logic (true)) } },
        { "holder, 20 to 60 %", holderFader, true, [] (MidiMappingPreset& p) { setRange (p, 1, 20, 60); }, {}, paced ({ 10, 50, 127 }),
          { at (0, A::SetLogic, V::logic (false)), at (1, A::SetLogic, V::logic (true)), at (2, A::SetLogic, V::logic (false)) } },
        { "holder, 20 to 60 % inverted", holderFader, true,
          [] (MidiMappingPreset& p) {
              // Inversion is applied to the result of the range: 10 lies outside and gives true,
              // 50 lies inside and gives false.
              setRange (p, 1, 20, 60);
              setLogic (p, 0, true);
          },
          {}, paced ({ 10, 50 }), { at (0, A::SetLogic, V::logic (true)), at (1, A::SetLogic, V::logic (false)) } },

        // Toggler: once per entry into the range, or per exit when inverted.
        { "toggler, lower half: toggles on entering", togglerFader, true, [] (MidiMappingPreset& p) { setRange (p, 1, 0, 50); }, {},
          paced ({ 10, 20, 100, 110, 30 }), { at (0, A::ToggleLogic), at (4, A::ToggleLogic) } },
        { "toggler, lower half inverted: toggles on leaving", togglerFader, true,
          [] (MidiMappingPreset& p) {
              // Inverted, the toggle belongs to leaving the lower half: 100 leaves it at 2 ms, 110
              // is already outside, 30 comes back without a command and 120 leaves again at 5 ms.
              setRange (p, 1, 0, 50);
              setLogic (p, 0, true);
          },
          {}, paced ({ 10, 20, 100, 110, 30, 120 }), { at (2, A::ToggleLogic), at (5, A::ToggleLogic) } },
        { "toggler, graph values: the lower half", togglerFader, false, none, {}, paced ({ 100, 10, 20, 100, 30 }),
          { at (1, A::ToggleLogic), at (4, A::ToggleLogic) } },

        // Increments: ticks from the controller value.
        { "inc.-dec. integer, step 3", incDecInteger, true, [] (MidiMappingPreset& p) { setKnob (p, 2, 3); }, {}, paced ({ 2, 65, 127 }),
          { at (0, A::AddInteger, V::integer (9)), at (1, A::AddInteger, V::integer (-6)), at (2, A::AddInteger, V::integer (-192)) } },
        { "inc.-dec. integer, all values forward", incDecInteger, true, [] (MidiMappingPreset& p) { setPair (p, 1, 0, 127); }, {},
          paced ({ 0, 127 }), { at (0, A::AddInteger, V::integer (1)), at (1, A::AddInteger, V::integer (128)) } },
        { "inc.-dec. integer, graph values", incDecInteger, false, none, {}, paced ({ 0, 127 }),
          { at (0, A::AddInteger, V::integer (0)), at (1, A::AddInteger, V::integer (-1)) } },

        // Integer map: the travel onto the output pair.
        { "integer map, -100 to 100", integerMap, true, none, {}, paced ({ 0, 127, 64, 63 }),
          { at (0, A::SetInteger, V::integer (-100)), at (1, A::SetInteger, V::integer (100)), at (2, A::SetInteger, V::integer (1)),
            at (3, A::SetInteger, V::integer (-1)) } },
        { "integer map, graph values: 0 to 127", integerMap, false, none, {}, paced ({ 0, 100 }),
          { at (0, A::SetInteger, V::integer (0)), at (1, A::SetInteger, V::integer (100)) } },

        // Relative: wrapping steps through the gate.
        // The graph's own "invert" passes the negated steps.
        { "relative, graph values: a wrap forward, negated", relativeInteger, false, none, {}, paced ({ 120, 125, 2 }),
          { at (0, A::AddInteger, V::integer (-1)), at (1, A::AddInteger, V::integer (-1)), at (2, A::AddInteger, V::integer (-1)) } },
        { "relative, a wrap backward", relativeInteger, false, none, { { "invert", "on", "off" } }, paced ({ 10, 5, 100 }),
          { at (0, A::AddInteger, V::integer (1)), at (1, A::AddInteger, V::integer (-1)), at (2, A::AddInteger, V::integer (-1)) } },
        { "relative, gate 33 flush 5: the wrap backward is 33 steps", relativeInteger, false, none,
          { { "sensitivity-gate", "gateValue", "33" }, { "sensitivity-gate", "flushValue", "5" }, { "invert", "on", "off" } },
          joined (paced ({ 0 }), joined ({ send (controller (7, 40)) }, paced ({ 10, 5, 100 }))),
          { at (1, A::AddInteger, V::integer (5)), at (3, A::AddInteger, V::integer (-5)), at (4, A::AddInteger, V::integer (-5)) } },
        { "relative, sensitivity 0.5 step 2: fifty small steps", relativeInteger, true,
          [] (MidiMappingPreset& p) {
              // Step 2 and gate 50. Climbing from 0 one at a time, the sum reaches 50 with the
              // last value, and one command with the whole step goes out at 50 ms. Reaching the
              // gate is enough; it need not be exceeded.
              setKnob (p, 0, 2);
              setKnob (p, 1, 0.5);
          },
          {}, pacedRange (0, 50), { at (50, A::AddInteger, V::integer (2)) } },
        { "relative, sensitivity 0.5 step 2: one large step, the excess dropped", relativeInteger, true,
          [] (MidiMappingPreset& p) {
              // The jump to 80 passes the gate of 50 and sends one step of 2, not more for the
              // larger distance. The 30 left over have to be dropped: if they were kept, the 20
              // small steps from 81 to 100 would bring the sum to 50 again and send a second
              // command.
              setKnob (p, 0, 2);
              setKnob (p, 1, 0.5);
          },
          {}, joined (paced ({ 0, 80 }), pacedRange (81, 100)), { at (1, A::AddInteger, V::integer (2)) } },
        { "relative, inverted", relativeInteger, true, [] (MidiMappingPreset& p) { setLogic (p, 2, true); }, {}, paced ({ 10, 5 }),
          { at (0, A::AddInteger, V::integer (-1)), at (1, A::AddInteger, V::integer (1)) } },
    };
}

// TestWithParam already brings in the gtest base class, so MidiPresetFixture must not derive from
// it too, or the shared members would become ambiguous.
class FaderKnobCircuits : public ::testing::TestWithParam<CircuitCase>, public MidiPresetFixture
{
};
} // namespace

TEST_P (FaderKnobCircuits, ControllerValuesBecomeTheCommandsTheOptionsAskFor)
{
    const auto& c = GetParam();
    auto preset = c.make();
    mapping::PresetInstance instance;
    // Needed in both modes, since rows that skip the editors still take their graph from this
    // preset. The preset is declared first and so outlives the instance and the circuit.
    instance.setPreset (preset.get());
    if (c.fromEditors)
    {
        for (int i = 0; i < preset->getOptionCount(); ++i)
            preset->getOrCreateOptionEditor (i);
        c.edit (*preset);
        preset->fillInstance (instance);
    }
    // Comes after fillInstance, so that the row's entries are not replaced by what the editors
    // store.
    for (const auto& [object, key, value] : c.parameters)
        instance.getParameters().setValue (object, key, value);

    // Shares the clock that the steps advance, which is where the recorded times come from.
    // Declared before the circuit, it is destroyed after it.
    CommandRecorder recorder (clock);
    auto circuit = buildCircuit (instance, recorder, { controller (7, 0) });
    // Without this stop, a row that expects no commands would pass on a graph that failed to load.
    ASSERT_TRUE (circuit->isLoaded());
    run (*circuit, c.steps);
    expectCommands (recorder, c.expected, 1.0e-6);
}

// The row names contain blanks and punctuation that gtest does not accept in a test name, so they
// pass through caseName together with the row's index.
INSTANTIATE_TEST_SUITE_P (Table, FaderKnobCircuits, ::testing::ValuesIn (circuitCases()),
                          [] (const auto& info) { return caseName (info.index, info.param.name); });

//==============================================================================
namespace
{
// One address ties the parts together: the mapping sends to it, the engine answers for it and the
// take-over notice has to report it.
const control::ControlAddress faderAddress = control::centre_testing::ctl (3, 1, 1);

/** A normal control of the engine, at 0.5 until set. */
class Fader : public control::NormalValueControl
{
public:
    // Control can be named here although it is not a direct base, because it is a virtual one: the
    // most derived class has to construct it.
    Fader() : Control (ControlValue::Normal) {}
    void setNormal (double v) override { value = v; }
    double getNormal() override { return value; }

    // Public so that a test can move the control itself, without a command passing through the
    // centre.
    double value = 0.5;
};

/** The engine as the centre reaches it: the fader's commands go through the
    centre's take-over rule, as a controlled object's do. */
class FaderEngine : public control::centre_testing::FakeControllable
{
public:
    // Handles the fader's address and leaves other addresses to the fake. The fader is not set
    // directly: the centre compares the command with the current value and decides whether it
    // reaches setNormal.
    bool handleAction (const control::ControlCommand& command, const control::Modifiers& modifiers) override
    {
        if (command.getAddress() != faderAddress)
            return FakeControllable::handleAction (command, modifiers);
        ControlValue stored;
        // The pointer is used unchecked, so a centre has to exist whenever a command arrives. What
        // the call reports in `stored` is not needed here.
        control::ControlCenter::getInstanceWithoutCreating()->applyNormalAction (fader, command, stored);
        // The command counts as handled even when take-over left the value alone.
        return true;
    }

    // Reports the fader's present value, which a take-over notice then shows beside the
    // controller's. Returning true means that `value` has been filled in.
    bool getControlValue (const control::ControlAddress& address, ControlValue& value) override
    {
        if (address != faderAddress)
            return FakeControllable::getControlValue (address, value);
        value = ControlValue::normal (fader.value);
        return true;
    }

    Fader fader;
};

/** A controller's input mapping set on a centre with take-over in force, and one
    "Direct Fader/Knob" mapping of controller 7 to the fader. */
class DirectFaderTakeOver : public control::centre_testing::CentreTest
{
protected:
    void SetUp() override
    {
        // Registered first, because the preset is looked up by name when the mapping is added at
        // the end.
        midi::MidiPresetRegistry::getInstance().registerPreset (new midi::DirectFaderKnobPreset (trelm::Id (10)));
        engine.addControl (control::centre_testing::describe (faderAddress, "Mixer", "A", control::In, ControlValue::Normal));
        centre->setRootControllable (&engine);
        registerAll ({ &engine });
        centre->addTakeOverListener (&notices);
        // Puts the rule in force that the tests rely on; with it off there would be no reason for
        // a far fader to be held back.
        centre->enableTakeOver();

        set = new midi::MidiEventMappingSet (*centre);
        auto mapping = mappingOfFader();
        // Added to this copy of the mapping; mappingOfFader itself gives the command without an
        // event.
        mapping.addEvent (std::unique_ptr<control::Event> (controller (7, 0).clone()));
        set->addMapping (mapping, instanceOf (midi::MidiPresetRegistry::getInstance().getPresetByName ("Direct Fader/Knob")), -1);
    }

    void TearDown() override
    {
        // The steps run from the outside in: the listener leaves while the centre is still there,
        // the mapping set is released before the registry whose preset it uses, and the base class
        // tears down last.
        centre->removeTakeOverListener (&notices);
        set = nullptr;
        midi::MidiPresetRegistry::deleteInstance();
        CentreTest::TearDown();
    }

    // Enters at the set's input pin, so a move passes through the mapping, the preset's circuit
    // and the centre before it reaches the engine. The tests read the fader's value straight after
    // it.
    void move (int value) { set->getInputPin()->setEvent (controller (7, value)); }

    // Gives an equal mapping on each call. SetUp adds the event to one copy, and the batch test
    // uses another to ask the set for the preset it holds.
    static control::EventMapping mappingOfFader()
    {
        control::EventMapping mapping;
        mapping.addCommand (control::ControlCommand (faderAddress));
        return mapping;
    }

    FaderEngine engine;
    control::centre_testing::TakeOverNotices notices;
    core::Ref<midi::MidiEventMappingSet> set;
};
} // namespace

TEST_F (DirectFaderTakeOver, AFaderAwayFromTheControlShowsAsAGhostUntilItPassesTheValue)
{
    move (13);
    // 13 and 40 are about 0.10 and 0.31 of the travel, both below the control's 0.5, so the fader
    // has moved without passing it.
    move (40);
    EXPECT_EQ (engine.fader.value, 0.5) << "the fader is far from the control: nothing changes";
    // Notices arrive through the message loop. The assertion also guards the next line, since
    // back() on an empty vector is undefined.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! notices.seen.empty(); }));
    // A reference into the listener's vector, good until another notice is added, so it is read
    // before the next move.
    const auto& ghost = notices.seen.back();
    EXPECT_EQ (ghost.address, faderAddress);
    EXPECT_NEAR (ghost.controllerValue.getNormal(), seven (40), 1.0e-6);
    EXPECT_EQ (ghost.controlValue, ControlValue::normal (0.5));

    // From about 0.31 to 0.63: the move passes 0.5 and takes the control over. The next move, down
    // to about 0.16, then counts at once.
    move (80);
    EXPECT_NEAR (engine.fader.value, seven (80), 1.0e-6) << "passing over the control's value takes it over";
    move (20);
    EXPECT_NEAR (engine.fader.value, seven (20), 1.0e-6) << "taken over, it follows";
}

TEST_F (DirectFaderTakeOver, TheTakeOverBatchSwitchesTheMappingToPlainSetsAndBack)
{
    // The editor's "Take-Over Batch" row, wired to the set as the editor wires it.
    core::Ref<midi::MidiControllerTakeOverTriggers> batch (new midi::MidiControllerTakeOverTriggers());
    ASSERT_TRUE (batch->getAllTakeOverPin()->connect (set->getAllTakeOverPin()));
    ASSERT_TRUE (batch->getNoTakeOverPin()->connect (set->getNoTakeOverPin()));
    // Asks the set for the preset stored with the fader's mapping and reads its action. This shows
    // what the batch changed in the mapping, apart from its effect on the engine.
    const auto action = [this] {
        mapping::PresetInstance instance;
        set->getPreset (mappingOfFader(), 0, instance);
        return instance.getParameters().getObjectParameters ("action-0")["action"];
    };

    batch->getNoneButton().triggerClick();
    // The click arrives later, so the test waits until the mapping itself has changed before it
    // moves the controller.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return action() == "SetNormal"; }));
    move (13);
    EXPECT_NEAR (engine.fader.value, seven (13), 1.0e-6) << "a plain set jumps";

    batch->getAllButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return action() == "SetNormalTakeOver"; }));
    // Puts the control out of reach by hand. It had been left at 13/127, which the move to 30
    // would start from; from there to about 0.24 it does not come near 0.9.
    engine.fader.value = 0.9;
    move (30);
    EXPECT_EQ (engine.fader.value, 0.9) << "take-over again: far from the control, nothing changes";

    // The batch is local while the set belongs to the fixture, so the pins are parted before the
    // batch goes away.
    batch->getAllTakeOverPin()->disconnect (set->getAllTakeOverPin());
    batch->getNoTakeOverPin()->disconnect (set->getNoTakeOverPin());
}

} // namespace fader_knob_tests

namespace fader_knob_tests
{
namespace
{
struct IncDecNormalCase
{
    const char* name;
    std::function<void (MidiMappingPreset&)> edit;
    // Controller values, sent 1 ms apart, so the position of a value is the time of its expected
    // command.
    std::vector<int> values;
    std::vector<Expected> expected;
};

// A fixture of its own, as its test also looks at the wiring inside the normal increments' graph,
// which the general table does not.
class IncDecNormalCircuit : public ::testing::TestWithParam<IncDecNormalCase>, public MidiPresetFixture
{
};

// The size is ticks times step and the sign picks the action. At 1 percent, 1 is two ticks and
// adds 0.02, and 127 is -64 ticks and subtracts 0.64. At 50 percent, 2 would give 1.5 and 127
// would give 32, and both are held to 1. With the backward pair narrowed to 100 to 127, 80 lies in
// neither range: that is zero ticks, and a command adding 0 is still sent.
const IncDecNormalCase incDecNormalCases[] = {
    { "as made", [] (MidiMappingPreset&) {}, { 0, 1, 64, 127 },
      { at (0, A::AddNormal, V::normal (0.01)), at (1, A::AddNormal, V::normal (0.02)), at (2, A::SubNormal, V::normal (0.01)),
        at (3, A::SubNormal, V::normal (0.64)) } },
    { "inverted", [] (MidiMappingPreset& p) { setLogic (p, 3, true); }, { 0, 64 },
      { at (0, A::SubNormal, V::normal (0.01)), at (1, A::AddNormal, V::normal (0.01)) } },
    { "large steps clamp to 1", [] (MidiMappingPreset& p) { setKnob (p, 2, 50); }, { 2, 127 },
      { at (0, A::AddNormal, V::normal (1)), at (1, A::SubNormal, V::normal (1)) } },
    { "a value outside both ranges adds nothing", [] (MidiMappingPreset& p) { setPair (p, 0, 100, 127); }, { 80 },
      { at (0, A::AddNormal, V::normal (0)) } },
};
} // namespace

TEST_P (IncDecNormalCircuit, TicksTimesTheStepAreAddedOrSubtracted)
{
    const auto& c = GetParam();
    midi::IncDecFaderKnobPreset preset (trelm::Id (20));
    for (int i = 0; i < preset.getOptionCount(); ++i)
        preset.getOrCreateOptionEditor (i);
    c.edit (preset);
    mapping::PresetInstance instance;
    preset.fillInstance (instance);

    CommandRecorder recorder (clock);
    auto circuit = buildCircuit (instance, recorder, { controller (7, 0) });
    // Also protects the lookups below, which use the chips they find without a null check.
    ASSERT_TRUE (circuit->isLoaded());

    // The map's output reaches the size before the sign, in its document's order of
    // wires: the synced switch then pairs the sign with the command of this event (the
    // other way round it would pass the other command's previous value).
    auto* size = circuit->findChip ("Untitled-0")->getInputPin ("input");
    auto* sign = circuit->findChip ("Untitled-1")->getInputPin ("input");
    const auto& fromMap = circuit->findChip ("map")->getOutputPin ("output")->getConnections();
    // Compares the vectors in order, so it fails if the two wires are swapped or a third one is
    // added, even if the commands still came out right.
    ASSERT_EQ (fromMap, (std::vector<mapping::ChipPin*> { size, sign }));

    // Built by hand because paced takes an initializer list, which cannot be made from a vector at
    // run time.
    std::vector<Step> steps;
    for (const auto value : c.values)
    {
        if (! steps.empty())
            steps.push_back (wait (1.0));
        steps.push_back (send (controller (7, value)));
    }
    run (*circuit, steps);
    expectCommands (recorder, c.expected, 1.0e-6);
}

// The prefix "Table" is used above as well; the two do not clash because the fixtures differ.
INSTANTIATE_TEST_SUITE_P (Table, IncDecNormalCircuit, ::testing::ValuesIn (incDecNormalCases),
                          [] (const auto& info) { return caseName (info.index, info.param.name); });
} // namespace fader_knob_tests
