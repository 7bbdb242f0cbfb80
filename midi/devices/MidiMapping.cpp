/*
 * Keeps the live circuit behind one mapping, which takes a MIDI event in at a numbered input and
 * sends commands out through the callback. The constructor and setPresetInstance both build
 * through buildCircuit, so a circuit made for a new preset is wired to the same events, commands,
 * lock and callback as the first. The stored instance changes together with the circuit, because
 * the next preset change is compared against it.
 */
#include "midi/devices/MidiMapping.h"

namespace midi
{
MidiMapping::MidiMapping (const control::EventMapping& mapping, const mapping::PresetInstance& presetInstance,
                          core::Ref<mapping::CircuitLock> lock, control::CommandSink::Callback callback, void* context)
    : eventMapping (mapping), circuitLock (std::move (lock)), commandCallback (callback), callbackContext (context), instance (presetInstance)
{
    circuit = buildCircuit (instance);
}

MidiMapping::~MidiMapping() = default;

std::unique_ptr<mapping::PresetCircuit> MidiMapping::buildCircuit (const mapping::PresetInstance& from) const
{
    auto built = std::make_unique<mapping::PresetCircuit> (from);
    built->setCircuitLock (circuitLock);

    const auto& events = eventMapping.getEvents();
    // The index is the event's place in the mapping, the same number that process later fires
    // with.
    for (size_t i = 0; i < events.size(); ++i)
        if (const auto* event = dynamic_cast<const MidiEvent*> (events[i].get()))
            built->setEvent (*event, (int) i);

    // The commands propagate inside the circuit before the sink has a callback, so
    // building sends nothing.
    const auto& commands = eventMapping.getCommands();
    for (size_t i = 0; i < commands.size(); ++i)
        built->setCommand (commands[i], (int) i);

    built->setCallback (commandCallback, callbackContext);
    return built;
}

void MidiMapping::process (const MidiEvent& event)
{
    // Stays 0 when no key matches. The first of equal keys wins: with keys 7, 9, 9 an event of key
    // 9 runs as event 1.
    int index = 0;
    const auto& events = eventMapping.getEvents();
    if (events.size() > 1)
    {
        const auto key = event.getKey();
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i]->getKey() == key)
            {
                index = (int) i;
                break;
            }
    }
    circuit->fire (event, index);
}

control::ControlAddress MidiMapping::getControlAddress() const
{
    return circuit->getActionCommand (0).getAddress();
}

std::unique_ptr<mapping::PresetCircuit> MidiMapping::setPresetInstance (const mapping::PresetInstance& newInstance)
{
    // Compared before the assignment below, since getPresetName reads the instance that it
    // overwrites.
    const bool samePreset = newInstance.getPresetName() == getPresetName();
    instance = newInstance;
    if (samePreset)
    {
        circuit->applyParameters (instance.getParameters());
        return nullptr;
    }

    auto replacement = buildCircuit (instance);
    replacement->setName (circuit->getName());
    circuit->clearCallback();
    return std::exchange (circuit, std::move (replacement));
}
} // namespace midi
