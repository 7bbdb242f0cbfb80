#pragma once

#include "mapping/circuits/tests/CircuitTestSupport.h"
#include "midi/devices/MidiEvent.h"
#include "midi/presets/MidiMappingPreset.h"

#include <gtest/gtest.h>

#include <memory>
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
        auto circuit = std::make_unique<mapping::PresetCircuit> (instanceOf (&preset, parameters));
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
                EXPECT_EQ (argument, expected[i].argument);
        }
    }

    core::ManualTimerSource clock;
    core::ScopedTimerSource useClock { clock };
};
} // namespace midi_preset_testing
