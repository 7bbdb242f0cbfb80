#pragma once

#include "control/events/tests/StandInKeyboard.h"
#include "foundation/core/TimerSource.h"
#include "mapping/circuits/KeyboardPresetCircuit.h"
#include "mapping/circuits/KeyboardPresetRegistry.h"
#include "mapping/circuits/KeyboardPresets.h"

#include <tuple>
#include <vector>

namespace circuit_testing
{
inline const control::ControlAddress target { control::ControlFamily (3), control::ControlInstance (1),
                                              control::ControlSubIndex::None, control::ControlNumber (0x12) };

/** The commands a circuit's sink hands on, each with the time it came at. */
struct CommandRecorder
{
    struct Entry
    {
        double timeMs;
        control::ControlCommand command;
    };

    explicit CommandRecorder (const core::TimerSource& clockToRead) : clock (clockToRead) {}

    static void record (const control::ControlCommand& command, void* recorder)
    {
        auto& self = *static_cast<CommandRecorder*> (recorder);
        self.entries.push_back ({ self.clock.getMillisecondCounterHiRes(), command });
    }

    void listenTo (mapping::PresetCircuit& circuit) { circuit.setCallback (&record, this); }

    const core::TimerSource& clock;
    std::vector<Entry> entries;
};

/** (object, key, value) triples for a preset instance's parameters. */
using ParameterList = std::vector<std::tuple<const char*, const char*, const char*>>;

inline mapping::PresetInstance instanceOf (mapping::MappingPreset* preset, const ParameterList& parameters = {})
{
    mapping::PresetInstance instance;
    instance.setPreset (preset);
    for (const auto& [object, key, value] : parameters)
        instance.getParameters().setValue (object, key, value);
    return instance;
}

/** The eight built-in presets in a registry of the test's own, with ids from 26 on,
    and a manual clock that the presets' metronomes run on. */
class KeyboardPresetFixture
{
public:
    KeyboardPresetFixture()
    {
        uint64_t nextId = 26;
        control::registerKeyboardPresets (registry, [&nextId] { return trelm::Id (nextId++); });
    }

    control::KeyboardMappingPreset& preset (const juce::String& name) const
    {
        auto* found = registry.getPresetByName (name);
        jassert (found != nullptr);
        return *found;
    }

    /** A circuit of the preset mapped to the target and the key combination, its
        commands recorded. */
    std::unique_ptr<control::KeyboardPresetCircuit> buildCircuit (const juce::String& presetName,
                                                                  const ParameterList& parameters,
                                                                  CommandRecorder& recorder,
                                                                  const control::KeyboardEvent& event) const
    {
        auto circuit = std::make_unique<control::KeyboardPresetCircuit> (instanceOf (&preset (presetName), parameters));
        circuit->setEvent (event);
        circuit->setCommand (control::ControlCommand (target));
        recorder.listenTo (*circuit);
        return circuit;
    }

    core::ManualTimerSource clock;
    core::ScopedTimerSource useClock { clock };
    control_testing::StandInKeyboard keyboard;
    control::KeyboardPresetRegistry registry;
};
} // namespace circuit_testing
