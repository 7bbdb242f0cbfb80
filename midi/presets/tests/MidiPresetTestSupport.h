#pragma once

#include "mapping/circuits/tests/CircuitTestSupport.h"
#include "mapping/core/Pins.h"
#include "mapping/editors/Value2OptionEditors.h"
#include "mapping/editors/ValueOptionEditors.h"
#include "mapping/graph/GraphPluginFactory.h"
#include "mapping/graph/GraphXmlReader.h"
#include "mapping/mapped/Plugin.h"
#include "midi/devices/MidiEvent.h"
#include "midi/presets/MidiMappingPreset.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <memory>
#include <stdexcept>
#include <vector>

/** What the tests of the MIDI preset families share: the controller's messages as
    events, a circuit of a preset mapped to one target control, its commands recorded
    with their times, and a manual clock that the presets' timed chips (metronomes,
    timeouts, free spin) run on. */
namespace midi_preset_testing
{
using circuit_testing::CommandRecorder;
using circuit_testing::ParameterList;
using circuit_testing::instanceOf;
using circuit_testing::target;
using control::ControlAction;
using control::ControlValue;

inline midi::MidiEvent eventOf (const juce::MidiMessage& message) { return midi::MidiEvent (message); }
inline midi::MidiEvent noteOn (int number, int velocity = 127, int channel = 1)
{
    return eventOf (juce::MidiMessage::noteOn (channel, number, (juce::uint8) velocity));
}
inline midi::MidiEvent noteOff (int number, int channel = 1) { return eventOf (juce::MidiMessage::noteOff (channel, number)); }
inline midi::MidiEvent controller (int number, int value, int channel = 1)
{
    return eventOf (juce::MidiMessage::controllerEvent (channel, number, value));
}
inline midi::MidiEvent programChange (int program, int channel = 1)
{
    return eventOf (juce::MidiMessage::programChange (channel, program));
}
/** 0 to 16383, 8192 at rest. */
inline midi::MidiEvent pitchWheel (int value, int channel = 1) { return eventOf (juce::MidiMessage::pitchWheel (channel, value)); }

/** One step of what the performer does: a message from the controller into event
    `index` of the mapping, or a wait on the manual clock. */
struct Step
{
    bool isWait = false;
    double milliseconds = 0.0;
    std::shared_ptr<midi::MidiEvent> event;
    int index = 0;
};

inline Step send (const midi::MidiEvent& event, int index = 0)
{
    return { false, 0.0, std::make_shared<midi::MidiEvent> (event), index };
}
inline Step wait (double milliseconds) { return { true, milliseconds, nullptr, 0 }; }

/** A command the circuit is expected to send, at a time on the manual clock. */
struct Expected
{
    double atMs;
    int32_t kind;
    ControlValue argument;
};

/** Makes a preset of the test's own, with that id. */
using PresetMaker = std::function<std::unique_ptr<midi::MidiMappingPreset>()>;

template <typename Preset>
PresetMaker maker (uint64_t id)
{
    return [id] { return std::unique_ptr<midi::MidiMappingPreset> (std::make_unique<Preset> (trelm::Id (id))); };
}

// The performer's hand on the option editors (made when missing).
inline void setLogic (mapping::MappingPreset& preset, int option, bool on)
{
    auto* editor = preset.getOrCreateOptionEditor (option);
    if (auto* logic = dynamic_cast<mapping::LogicOptionEditor*> (editor))
        logic->getToggle().setToggleState (on);
    else
        dynamic_cast<mapping::TakeOverOptionEditor&> (*editor).getToggle().setToggleState (on);
}

inline void setPair (mapping::MappingPreset& preset, int option, double first, double second)
{
    auto& editor = dynamic_cast<mapping::Value2OptionEditorBase&> (*preset.getOrCreateOptionEditor (option));
    editor.getFirstSlider().setValue (first);
    editor.getSecondSlider().setValue (second);
}

/** The percent knobs of a range option. */
inline void setRange (mapping::MappingPreset& preset, int option, double begin, double end)
{
    auto& editor = dynamic_cast<mapping::RangeOptionEditor&> (*preset.getOrCreateOptionEditor (option));
    editor.getBeginSlider().setValue (begin);
    editor.getEndSlider().setValue (end);
}

inline void setKnob (mapping::MappingPreset& preset, int option, double value)
{
    dynamic_cast<mapping::ValueOptionEditor&> (*preset.getOrCreateOptionEditor (option)).getSlider().setValue (value);
}

/** The normal value the dispatch chip makes of a 7-bit or a 14-bit value, in single
    precision as it divides. */
inline double seven (int value) { return (double) ((float) value / 127.0f); }
inline double fourteen (int value) { return (double) ((float) value / 16383.0f); }

/** A table case's test name: its index, then its description in letters and digits. */
inline std::string caseName (size_t index, const char* description)
{
    std::string name = std::to_string (index) + "_";
    for (const char* c = description; *c != 0; ++c)
        name += std::isalnum ((unsigned char) *c) ? *c : '_';
    return name;
}

inline Expected at (double ms, int32_t kind, ControlValue value = {}) { return { ms, kind, value }; }

/** A manual clock in force for the fixture's life, and circuits built from presets
    made by the test (no registry needed). */
class MidiPresetFixture
{
public:
    /** A circuit of the preset with those parameters, its event sources given the
        mappings' events (the messages' keys) and its action the target: what a
        mapping set builds for one mapping. */
    std::unique_ptr<mapping::PresetCircuit> buildCircuit (mapping::MappingPreset& preset, const ParameterList& parameters,
                                                          CommandRecorder& recorder,
                                                          const std::vector<midi::MidiEvent>& events) const
    {
        return buildCircuit (instanceOf (&preset, parameters), recorder, events);
    }

    /** The same from a whole instance (parameters a preset's editors stored, say). */
    std::unique_ptr<mapping::PresetCircuit> buildCircuit (const mapping::PresetInstance& instance, CommandRecorder& recorder,
                                                          const std::vector<midi::MidiEvent>& events) const
    {
        auto circuit = std::make_unique<mapping::PresetCircuit> (instance);
        for (size_t i = 0; i < events.size(); ++i)
            circuit->setEvent (events[i], (int) i);
        circuit->setCommand (control::ControlCommand (target), 0);
        recorder.listenTo (*circuit);
        return circuit;
    }

    void run (mapping::PresetCircuit& circuit, const std::vector<Step>& steps)
    {
        for (const auto& step : steps)
        {
            if (step.isWait)
                clock.advance (step.milliseconds);
            else
                circuit.fire (*step.event, step.index);
        }
    }

    /** Every recorded command against the expected ones: time, target, kind, value.
        Values compare exactly unless `tolerance` is above 0 (for normals and polars). */
    static void expectCommands (const CommandRecorder& recorder, const std::vector<Expected>& expected, double tolerance = 0.0)
    {
        ASSERT_EQ (recorder.entries.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE ("command " + std::to_string (i));
            const auto& [time, command] = recorder.entries[i];
            EXPECT_DOUBLE_EQ (time, expected[i].atMs);
            EXPECT_EQ (command.getAddress(), target);
            EXPECT_EQ (command.getAction().getKind(), expected[i].kind);
            const auto& argument = command.getAction().getArgument();
            if (tolerance > 0.0 && argument.getType() == expected[i].argument.getType()
                && (argument.isNormal() || argument.isPolar() || argument.isReal()))
                EXPECT_NEAR (argument.getReal(), expected[i].argument.getReal(), tolerance);
            else
                EXPECT_EQ (argument, expected[i].argument) << argument.toString() << " for " << expected[i].argument.toString();
        }
    }

    core::ManualTimerSource clock;
    core::ScopedTimerSource useClock { clock };
};

/** Every editor of the preset made, as a mapping window makes them, and stored into
    a fresh instance. */
inline mapping::PresetParameters::Objects storedByEditors (mapping::MappingPreset& preset)
{
    for (int i = 0; i < preset.getOptionCount(); ++i)
        preset.getOrCreateOptionEditor (i);
    mapping::PresetInstance instance;
    preset.fillInstance (instance);
    return instance.getParameters().getObjects();
}

inline int countChildren (const juce::XmlElement& root, const char* holder)
{
    auto* element = root.getChildByName (holder);
    return element != nullptr ? element->getNumChildElements() : 0;
}

/** The preset's graph document follows the conventions ("graph" of the "mapped"
    plug-in named "Untitled", an "event-0", an "action-0" and a "command") and reads
    whole: every object made, every link taken, every port it names an input of its
    chip that holds the document's value (its default for an empty value). */
inline void expectGraphReadsWhole (const mapping::MappingPreset& preset)
{
    SCOPED_TRACE (preset.getName());
    const auto root = juce::parseXML (preset.getGraphText());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "graph");
    EXPECT_EQ (root->getStringAttribute ("plugin"), "mapped");
    EXPECT_EQ (root->getStringAttribute ("name"), "Untitled");

    mapped::Plugin plugin;
    graph::SingleGraphPluginFactory factory (&plugin);
    graph::GraphXmlReader reader (factory);
    ASSERT_TRUE (reader.readText (preset.getGraphText()));
    auto model = reader.getModel();
    EXPECT_EQ (model->getObjectCount(), countChildren (*root, "objects"));
    EXPECT_EQ (model->getFlowConnectionCount(), countChildren (*root, "flow-connections"));
    EXPECT_EQ (model->getHierarchicalConnectionCount(), 0);
    for (const auto* name : { "event-0", "action-0", "command" })
        EXPECT_NE (model->findObjectByName (name), nullptr) << name;

    for (auto* objectElement : root->getChildByName ("objects")->getChildIterator())
    {
        const auto name = objectElement->getStringAttribute ("name");
        auto object = model->findObjectByName (name);
        ASSERT_NE (object, nullptr) << name;
        auto* chip = dynamic_cast<mapping::Chip*> (object->getObject());
        ASSERT_NE (chip, nullptr) << name;
        for (auto* port : objectElement->getChildWithTagNameIterator ("port"))
        {
            const auto portName = port->getStringAttribute ("name");
            auto* pin = chip->getInputPin (portName);
            ASSERT_NE (pin, nullptr) << name << "." << portName;
            const auto value = port->getStringAttribute ("value");
            const auto held = mapping::pinText (*pin);
            if (value.isEmpty())
            {
                EXPECT_EQ (held, pin->defaultString()) << name << "." << portName;
                continue;
            }
            // The held value is the document's: setting the document's text again
            // is taken and changes nothing.
            EXPECT_TRUE (pin->setFromString (value, false)) << name << "." << portName << " = " << value;
            EXPECT_EQ (mapping::pinText (*pin), held) << name << "." << portName;
        }
    }
}

/** Each option's stored keys are input ports of the object it names, and their
    texts are taken by those ports: an option that wrote anything else would do
    nothing in the circuit. */
inline void expectOptionsWriteTheirObjectsPorts (mapping::MappingPreset& preset)
{
    SCOPED_TRACE (preset.getName());
    mapping::PresetCircuit circuit (circuit_testing::instanceOf (&preset));
    ASSERT_TRUE (circuit.isLoaded());
    for (const auto& [object, values] : storedByEditors (preset))
    {
        auto* chip = circuit.findChip (object);
        ASSERT_NE (chip, nullptr) << object;
        for (const auto& [key, value] : values)
        {
            auto* pin = chip->getInputPin (key);
            ASSERT_NE (pin, nullptr) << object << "." << key;
            EXPECT_TRUE (pin->setFromString (value, false)) << object << "." << key << " = " << value;
        }
    }
    preset.deleteOptionEditors();
}
template <typename Preset>
PresetMaker makerOf()
{
    return [] { return std::make_unique<Preset> (trelm::Id (1)); };
}

/** One row of a family's circuit table: a preset with parameters, mapped to one
    event, played a gesture; the commands it must send. Tolerance as for
    `expectCommands`. */
struct CircuitCase
{
    const char* name;
    PresetMaker make;
    ParameterList parameters;
    midi::MidiEvent mapped;
    std::vector<Step> steps;
    std::vector<Expected> expected;
    double tolerance = 0.0;
};

inline std::string circuitCaseName (const ::testing::TestParamInfo<CircuitCase>& info) { return info.param.name; }
inline void PrintTo (const CircuitCase& row, std::ostream* stream) { *stream << row.name; }

/** A circuit table's test: a fresh clock per row. */
class MidiPresetCircuitTest : public ::testing::TestWithParam<CircuitCase>, public MidiPresetFixture
{
protected:
    void playCase()
    {
        const auto& row = GetParam();
        auto preset = row.make();
        CommandRecorder recorder (clock);
        auto circuit = buildCircuit (*preset, row.parameters, recorder, { row.mapped });
        ASSERT_TRUE (circuit->isLoaded());
        run (*circuit, row.steps);
        expectCommands (recorder, row.expected, row.tolerance);
    }
};

/** Option editor `index` of the preset as the class the test expects; made when
    missing. */
template <typename Editor>
Editor& optionEditor (midi::MidiMappingPreset& preset, int index)
{
    auto* editor = dynamic_cast<Editor*> (preset.getOrCreateOptionEditor (index));
    if (editor == nullptr)
        throw std::logic_error ("option " + std::to_string (index) + " has another editor");
    return *editor;
}

/** Every option editor made, as a mapping window makes them before it stores. */
inline void makeEveryOptionEditor (midi::MidiMappingPreset& preset)
{
    for (int i = 0; i < preset.getOptionCount(); ++i)
        ASSERT_NE (preset.getOrCreateOptionEditor (i), nullptr) << "option " << i;
}

/** What the editors hold, through `fillInstance`. */
inline mapping::PresetParameters storedParameters (midi::MidiMappingPreset& preset)
{
    mapping::PresetInstance instance;
    preset.fillInstance (instance);
    EXPECT_EQ (instance.getPreset(), &preset);
    return instance.getParameters();
}

inline mapping::PresetParameters parametersOf (const ParameterList& list)
{
    return instanceOf (nullptr, list).getParameters();
}

/** A "VALUE" editor as the performer sees it. */
struct ValueEditorShape
{
    juce::String key;
    double minimum, maximum, interval, startsAt;
};

inline void expectValueEditor (const mapping::MappingOptionEditor* editor, const ValueEditorShape& shape)
{
    auto* value = dynamic_cast<const mapping::ValueOptionEditor*> (editor);
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getTitle(), "VALUE");
    const auto& slider = value->getSlider();
    EXPECT_EQ (slider.getName(), "Value");
    EXPECT_DOUBLE_EQ (slider.getSlider().getMinimum(), shape.minimum);
    EXPECT_DOUBLE_EQ (slider.getSlider().getMaximum(), shape.maximum);
    EXPECT_DOUBLE_EQ (slider.getSlider().getInterval(), shape.interval);
    EXPECT_DOUBLE_EQ (slider.getValue(), shape.startsAt);
    mapping::PresetParameters::ObjectParameters values;
    value->storeParameters (values);
    ASSERT_EQ (values.size(), 1u);
    EXPECT_EQ (values.begin()->first, shape.key);
}

/** The preset's graph reads whole (`expectGraphReadsWhole`), every key it stores (its
    options and its fixed entries) is a port of the object it is stored under
    (`expectOptionsWriteTheirObjectsPorts`), it stores something, and its circuit has
    its action as a command source. */
inline void expectWholeGraph (midi::MidiMappingPreset& preset)
{
    expectGraphReadsWhole (preset);
    expectOptionsWriteTheirObjectsPorts (preset);

    SCOPED_TRACE (preset.getName());
    makeEveryOptionEditor (preset);
    EXPECT_GT (storedParameters (preset).getObjectCount(), 0);
    preset.deleteOptionEditors();
    mapping::PresetCircuit circuit (instanceOf (&preset));
    ASSERT_TRUE (circuit.isLoaded());
    EXPECT_NE (dynamic_cast<control::CommandSource*> (circuit.findChip ("action-0")), nullptr);
}
} // namespace midi_preset_testing
