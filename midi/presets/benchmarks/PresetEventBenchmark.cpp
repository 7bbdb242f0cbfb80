// Each built-in MIDI preset's circuit fired with controller events of its kind, as a
// mapping set fires them on the MIDI thread: note on and off, a controller sweeping its
// range and pressed as a button, program changes, or a jog's touch and moves. Reports the
// median and the 99th-percentile time per event (goal: median at most 5 us; "within_goal" 1 when met).
// The presets' timers run on a manual clock that never advances, so only the event's own
// work is timed. Each circuit holds what untouched option editors store.

#include "foundation/core/TimerSource.h"
#include "mapping/circuits/PresetCircuit.h"
#include "midi/devices/MidiEvent.h"
#include "midi/devices/MidiPresetRegistry.h"
#include "midi/presets/MidiMappingPreset.h"
#include "midi/presets/MidiPresets.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

midi::MidiPresetRegistry& builtInPresets()
{
    static midi::MidiPresetRegistry registry;
    static const bool filled = [] {
        uint64_t next = 0;
        midi::registerMidiPresets (registry, [&next] { return trelm::Id (++next); }, {});
        return true;
    }();
    juce::ignoreUnused (filled);
    return registry;
}

/** The events a mapping of the preset receives, in the order a performer makes them;
    each with the index of the mapping's event it enters at. */
std::vector<std::pair<midi::MidiEvent, int>> eventsFor (const mapping::MappingPreset& preset)
{
    std::vector<std::pair<midi::MidiEvent, int>> events;
    if (preset.isComplex())
    {
        // The touch sensor's note, then a move on each movement event; a touch and a
        // release in turn, the moves forward and back.
        const int count = std::max (1, preset.getEventCount());
        const bool touchSensor = preset.getEventName (0) == "Touch";
        for (int round = 0; round < 64; ++round)
            for (int index = 0; index < count; ++index)
            {
                auto message = touchSensor && index == 0
                                   ? (round % 2 == 0 ? juce::MidiMessage::noteOn (1, 0x30, (juce::uint8) 127)
                                                     : juce::MidiMessage::noteOff (1, 0x30))
                                   : juce::MidiMessage::controllerEvent (1, 20 + index, round % 2 == 0 ? 65 : 63);
                // The handlers measure speed between the messages' times: 5 ms apart.
                message.setTimeStamp ((double) events.size() * 0.005);
                events.push_back ({ midi::MidiEvent (message), index });
            }
        return events;
    }
    switch (preset.getInputEventKind())
    {
        case midi::MidiMappingPreset::programChangeEvents:
            for (int i = 0; i < 128; ++i)
                events.push_back ({ midi::MidiEvent (juce::MidiMessage::programChange (1, 5)), 0 });
            break;
        case midi::MidiMappingPreset::noteEvents:
            for (int i = 0; i < 64; ++i)
            {
                events.push_back ({ midi::MidiEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)), 0 });
                events.push_back ({ midi::MidiEvent (juce::MidiMessage::noteOff (1, 60)), 0 });
            }
            break;
        default:
            // A fader's sweep up, then presses as a controller button makes them (127, 64,
            // 0), which the presets that read a controller as a note act on.
            for (int i = 0; i < 64; ++i)
                events.push_back ({ midi::MidiEvent (juce::MidiMessage::controllerEvent (1, 7, i * 2)), 0 });
            for (int i = 0; i < 64; ++i)
            {
                const int press[] = { 127, 64, 0, 0 };
                events.push_back ({ midi::MidiEvent (juce::MidiMessage::controllerEvent (1, 7, press[i % 4])), 0 });
            }
            break;
    }
    return events;
}

struct Counter
{
    static void count (const control::ControlCommand&, void* counter) { ++static_cast<Counter*> (counter)->commands; }
    int64_t commands = 0;
};

void BM_EventThroughBuiltInPreset (benchmark::State& state)
{
    core::ManualTimerSource clock;
    core::ScopedTimerSource useClock (clock);
    auto* preset = builtInPresets().getPreset ((int) state.range (0));
    if (preset == nullptr)
    {
        state.SkipWithError ("no such preset");
        return;
    }
    state.SetLabel (preset->getName().toStdString());

    // With what a mapping window stores from untouched editors, as a learned mapping has.
    for (int i = 0; i < preset->getOptionCount(); ++i)
        preset->getOrCreateOptionEditor (i);
    mapping::PresetInstance instance;
    preset->fillInstance (instance);
    preset->deleteOptionEditors();
    mapping::PresetCircuit circuit (instance);
    if (! circuit.isLoaded())
    {
        state.SkipWithError ("the preset's graph did not load");
        return;
    }
    const auto events = eventsFor (*preset);
    // Each of the mapping's events is the first message of its index.
    for (int i = 0; i < std::max (1, preset->getEventCount()); ++i)
        for (const auto& [event, index] : events)
            if (index == i)
            {
                circuit.setEvent (event, i);
                break;
            }
    circuit.setCommand (control::ControlCommand (control::ControlAddress (control::ControlFamily (3), control::ControlInstance (1),
                                                                          control::ControlNumber (7))),
                        0);
    Counter counter;
    circuit.setCallback (&Counter::count, &counter);

    std::vector<double> times;
    times.reserve (events.size() * 200);
    for (auto _ : state)
        for (const auto& [event, index] : events)
        {
            const auto start = Clock::now();
            circuit.fire (event, index);
            times.push_back (std::chrono::duration<double, std::micro> (Clock::now() - start).count());
        }
    circuit.clearCallback();

    std::sort (times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.counters["median_us"] = median;
    state.counters["goal_us"] = 5.0;
    state.counters["within_goal"] = median <= 5.0 ? 1.0 : 0.0;
    state.counters["p99_us"] = times[times.size() * 99 / 100];
    state.counters["commands"] = (double) counter.commands;
}

BENCHMARK (BM_EventThroughBuiltInPreset)->DenseRange (0, 43)->Iterations (100)->Unit (benchmark::kMicrosecond);
} // namespace
