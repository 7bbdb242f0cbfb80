#include "mapping/editors/Value2OptionEditors.h"
#include "mapping/editors/ValueOptionEditors.h"
#include "midi/presets/WheelNotePresets.h"
#include "midi/presets/tests/MidiPresetTestSupport.h"

#include <functional>

using namespace midi_preset_testing;
using midi::MidiMappingPreset;
using Objects = mapping::PresetParameters::Objects;

namespace wheel_note_tests
{
namespace
{
const PresetMaker pitchWheelPreset = maker<midi::PitchWheelPreset> (24);
const PresetMaker polarWheelPreset = maker<midi::PolarWheelPreset> (34);
const PresetMaker triggerNotePreset = maker<midi::TriggerNotePreset> (23);

/** The messages one a millisecond: the k-th goes at k ms. */
std::vector<Step> paced (std::initializer_list<midi::MidiEvent> events)
{
    std::vector<Step> steps;
    for (const auto& event : events)
    {
        if (! steps.empty())
            steps.push_back (wait (1.0));
        steps.push_back (send (event));
    }
    return steps;
}

std::vector<Step> then (std::vector<Step> steps, std::initializer_list<Step> more)
{
    steps.insert (steps.end(), more.begin(), more.end());
    return steps;
}

using A = ControlAction;
using V = ControlValue;

struct Identity
{
    PresetMaker make;
    const char* name;
    int inputKind;
    int controlKind;
    std::vector<const char*> titles;
};

const Identity identities[] = {
    { pitchWheelPreset, "Pitch Wheel", MidiMappingPreset::controllerEvents, MidiMappingPreset::polarControl,
      { "- INPUT", "+ INPUT", "SENSITIVITY", "TIMEOUT (ms)" } },
    { polarWheelPreset, "Polar Wheel", MidiMappingPreset::controllerEvents, MidiMappingPreset::polarControl, { "- INPUT", "+ INPUT" } },
    { triggerNotePreset, "Trigger Note", MidiMappingPreset::noteEvents, MidiMappingPreset::triggerControl, {} },
};
} // namespace

TEST (WheelNotePresets, EachPresetAnswersWithItsNameKindsAndTitledOptions)
{
    for (const auto& identity : identities)
    {
        SCOPED_TRACE (identity.name);
        auto preset = identity.make();
        EXPECT_EQ (preset->getName(), identity.name);
        EXPECT_FALSE (preset->isComplex());
        EXPECT_FALSE (preset->acceptsControlKind ("CdJog"));
        EXPECT_EQ (preset->getEventCount(), 0);
        EXPECT_EQ (preset->getInputEventKind(), identity.inputKind);
        EXPECT_EQ (preset->getControlKind(), identity.controlKind);
        ASSERT_EQ (preset->getOptionCount(), (int) identity.titles.size());
        for (int i = 0; i < preset->getOptionCount(); ++i)
        {
            auto* editor = preset->getOrCreateOptionEditor (i);
            ASSERT_NE (editor, nullptr) << i;
            EXPECT_EQ (editor->getTitle(), identity.titles[(size_t) i]);
        }
        EXPECT_EQ (preset->getOrCreateOptionEditor (preset->getOptionCount()), nullptr);
        preset->setMirrorState (true, true);
        EXPECT_FALSE (preset->hasMirrorOption());
    }
}

TEST (WheelNotePresets, EveryGraphReadsWholeAndEveryOptionWritesPortsOfItsObject)
{
    for (const auto& identity : identities)
    {
        auto preset = identity.make();
        expectGraphReadsWhole (*preset);
        expectOptionsWriteTheirObjectsPorts (*preset);
    }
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
    std::function<void (MidiMappingPreset&)> edit;
    ParameterList parameters;
    std::vector<Step> steps;
    std::vector<Expected> expected;
};

std::vector<CircuitCase> circuitCases()
{
    const auto none = [] (MidiMappingPreset&) {};
    const auto twice = [] (MidiMappingPreset& p) { setKnob (p, 2, 2.0); };
    return {
        { "pitch wheel, graph values: bottom, quarter, rest, top, then back to 0", pitchWheelPreset, false, none, {},
          then (paced ({ pitchWheel (0), pitchWheel (4096), pitchWheel (8192), pitchWheel (16383) }), { wait (100), wait (300) }),
          { at (0, A::SetPolar, V::polar (-1)), at (1, A::SetPolar, V::polar (fourteen (4096) / 0.5 - 1)),
            at (2, A::SetPolar, V::polar ((fourteen (8192) - 0.5) / 0.5)), at (3, A::SetPolar, V::polar (1)),
            at (103, A::SetPolar, V::polar (0)) } },
        { "pitch wheel, as the editors store it", pitchWheelPreset, true, none, {},
          then (paced ({ controller (1, 0), controller (1, 127) }), { wait (150) }),
          { at (0, A::SetPolar, V::polar (-1)), at (1, A::SetPolar, V::polar (1)), at (101, A::SetPolar, V::polar (0)) } },
        { "pitch wheel, a 7-bit knob at rest on 64 is just above 0", pitchWheelPreset, true, none, {},
          then (paced ({ controller (1, 64) }), { wait (100) }),
          { at (0, A::SetPolar, V::polar ((seven (64) - 0.5) / 0.5)), at (100, A::SetPolar, V::polar (0)) } },
        { "pitch wheel, sensitivity 2 doubles and clamps", pitchWheelPreset, true, twice, {},
          paced ({ pitchWheel (10240), pitchWheel (12288), pitchWheel (16383), pitchWheel (0) }),
          { at (0, A::SetPolar, V::polar (2 * (fourteen (10240) - 0.5) / 0.5)), at (1, A::SetPolar, V::polar (1)),
            at (2, A::SetPolar, V::polar (1)), at (3, A::SetPolar, V::polar (-1)) } },
        { "pitch wheel, every message starts the timeout again", pitchWheelPreset, true, [] (MidiMappingPreset& p) { setKnob (p, 3, 250); },
          {}, { send (controller (1, 127)), wait (150), send (controller (1, 0)), wait (249), wait (1), wait (500) },
          { at (0, A::SetPolar, V::polar (1)), at (150, A::SetPolar, V::polar (-1)), at (400, A::SetPolar, V::polar (0)) } },
        { "pitch wheel, an empty negative range gives 0 below the middle", pitchWheelPreset, true,
          [] (MidiMappingPreset& p) { setPair (p, 0, 0.2, 0.2); }, {}, paced ({ pitchWheel (0), controller (1, 25), controller (1, 127) }),
          { at (0, A::SetPolar, V::polar (0)), at (1, A::SetPolar, V::polar (0)), at (2, A::SetPolar, V::polar (1)) } },
        { "pitch wheel, notes and program changes send nothing and start no timeout", pitchWheelPreset, false, none, {},
          { send (noteOn (60)), send (programChange (1)), wait (500) }, {} },

        { "polar wheel, a knob at either end adds a whole step each message", polarWheelPreset, true, none, {},
          paced ({ controller (1, 0), controller (1, 0), controller (1, 127), controller (1, 64) }),
          { at (0, A::AddPolar, V::polar (-1)), at (1, A::AddPolar, V::polar (-1)), at (2, A::AddPolar, V::polar (1)),
            at (3, A::AddPolar, V::polar ((seven (64) - 0.5) / 0.5)) } },
        { "polar wheel, a quarter range each way", polarWheelPreset, false, none,
          { { "map", "negativeNormalRange", "0.25 0.5" }, { "map", "positiveNormalRange", "0.5 0.75" } },
          then (paced ({ pitchWheel (0), pitchWheel (16383) }), { wait (500) }),
          { at (0, A::AddPolar, V::polar (0)), at (1, A::AddPolar, V::polar (0)) } },

        { "trigger note, a press and a release", triggerNotePreset, false, none, {},
          paced ({ noteOn (60, 100), noteOff (60), noteOn (60, 0) }),
          { at (0, A::Trigger), at (1, A::Trigger), at (2, A::Trigger) } },
        { "trigger note, controllers and program changes send nothing", triggerNotePreset, false, none, {},
          paced ({ controller (60, 127), programChange (60) }), {} },
    };
}

class WheelNoteCircuits : public ::testing::TestWithParam<CircuitCase>, public MidiPresetFixture
{
};
} // namespace

TEST_P (WheelNoteCircuits, MessagesBecomeTheCommandsTheOptionsAskFor)
{
    const auto& c = GetParam();
    auto preset = c.make();
    mapping::PresetInstance instance;
    instance.setPreset (preset.get());
    if (c.fromEditors)
    {
        for (int i = 0; i < preset->getOptionCount(); ++i)
            preset->getOrCreateOptionEditor (i);
        c.edit (*preset);
        preset->fillInstance (instance);
    }
    for (const auto& [object, key, value] : c.parameters)
        instance.getParameters().setValue (object, key, value);

    CommandRecorder recorder (clock);
    {
        auto circuit = buildCircuit (instance, recorder, { controller (1, 0) });
        ASSERT_TRUE (circuit->isLoaded());
        run (*circuit, c.steps);
    }
    expectCommands (recorder, c.expected, 1.0e-6);
}

INSTANTIATE_TEST_SUITE_P (Table, WheelNoteCircuits, ::testing::ValuesIn (circuitCases()),
                          [] (const auto& info) { return caseName (info.index, info.param.name); });

//==============================================================================
namespace
{
struct StoreCase
{
    const char* name;
    PresetMaker make;
    std::function<void (MidiMappingPreset&)> edit;
    Objects expected;
};

std::vector<StoreCase> storeCases()
{
    const auto none = [] (MidiMappingPreset&) {};
    return {
        { "pitch wheel, as made", pitchWheelPreset, none,
          { { "map", { { "negativeNormalRange", "0 0.5" }, { "positiveNormalRange", "0.5 1" } } },
            { "timeout", { { "Repeat Time", "100" } } },
            { "factor", { { "factor", "1" } } } } },
        { "pitch wheel, narrowed, more sensitive, slower", pitchWheelPreset,
          [] (MidiMappingPreset& p) {
              setPair (p, 0, 0.1, 0.4);
              setPair (p, 1, 0.6, 0.9);
              setKnob (p, 2, 2.5);
              setKnob (p, 3, 250);
          },
          { { "map", { { "negativeNormalRange", "0.1 0.4" }, { "positiveNormalRange", "0.6 0.9" } } },
            { "timeout", { { "Repeat Time", "250" } } },
            { "factor", { { "factor", "2.5" } } } } },
        { "polar wheel, as made", polarWheelPreset, none,
          { { "map", { { "negativeNormalRange", "0 0.5" }, { "positiveNormalRange", "0.5 1" } } } } },
        { "trigger note stores nothing", triggerNotePreset, none, {} },
    };
}
} // namespace

TEST (WheelNotePresetOptions, EditorsStoreTheExactParametersOfEachObject)
{
    for (const auto& c : storeCases())
    {
        SCOPED_TRACE (c.name);
        auto preset = c.make();
        for (int i = 0; i < preset->getOptionCount(); ++i)
            preset->getOrCreateOptionEditor (i);
        c.edit (*preset);
        mapping::PresetInstance instance;
        instance.getParameters().setValue ("old", "key", "value");
        preset->fillInstance (instance);
        EXPECT_EQ (instance.getParameters().getObjects(), c.expected);
    }
}

TEST (WheelNotePresetOptions, ParametersLoadIntoTheEditorsThatStoreThemBack)
{
    struct Case
    {
        const char* name;
        PresetMaker make;
        ParameterList parameters;
        Objects expected;
    };
    const Case cases[] = {
        { "pitch wheel, every object", pitchWheelPreset,
          { { "map", "negativeNormalRange", "0.2 0.2" }, { "factor", "factor", "3" }, { "timeout", "Repeat Time", "50" } },
          { { "map", { { "negativeNormalRange", "0.2 0.2" }, { "positiveNormalRange", "0.5 1" } } },
            { "timeout", { { "Repeat Time", "50" } } },
            { "factor", { { "factor", "3" } } } } },
        { "pitch wheel, nothing stored keeps what is shown", pitchWheelPreset, {},
          { { "map", { { "negativeNormalRange", "0 0.5" }, { "positiveNormalRange", "0.5 1" } } },
            { "timeout", { { "Repeat Time", "100" } } },
            { "factor", { { "factor", "1" } } } } },
        { "polar wheel, the positive range", polarWheelPreset, { { "map", "positiveNormalRange", "0.55 0.95" } },
          { { "map", { { "negativeNormalRange", "0 0.5" }, { "positiveNormalRange", "0.55 0.95" } } } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto preset = c.make();
        for (int i = 0; i < preset->getOptionCount(); ++i)
            preset->getOrCreateOptionEditor (i);
        preset->loadParameters (instanceOf (preset.get(), c.parameters));
        mapping::PresetInstance instance;
        preset->fillInstance (instance);
        EXPECT_EQ (instance.getParameters().getObjects(), c.expected);
    }
}
} // namespace wheel_note_tests
