// MIDI events pushed through a circuit shaped like a holder-button preset: event
// source → dispatch → logic inverter (off) → a chip that makes a SetLogic command
// → command gate → the command sink's pin. Reports events per second and the
// median and 99th-percentile time from setting the event to the command arriving.

#include "control/chips/ControlCommandPin.h"
#include "mapping/chips/GateAndSwitch.h"
#include "mapping/chips/LogicChips.h"
#include "mapping/core/Pins.h"
#include "midi/devices/MidiEvent.h"
#include "midi/devices/MidiEventChips.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

/** Feeds events into the circuit, as the event queue does. */
class EventFeeder : public mapping::Chip
{
public:
    // The member initialiser below runs before this body, so the pin already exists when it is
    // added.
    EventFeeder() { addOutputPin ("output", output); }
    void inputChanged (mapping::ChipPin*) override {}
    midi::MidiEventPin* const output = new midi::MidiEventPin (this);
};

/** Turns the logic value into a command, as the logic action trigger does. */
class LogicCommandMaker : public mapping::Chip
{
public:
    LogicCommandMaker()
    {
        addInputPin ("input", input, "off");
        addOutputPin ("output", output);
    }

    void inputChanged (mapping::ChipPin*) override
    {
        // Only the action changes from event to event; the address set in the member's initialiser
        // stays.
        command.setAction (control::ControlAction (control::ControlAction::SetLogic, control::ControlValue::logic (input->getValue())));
        output->setCommand (command, true);
    }

    mapping::LogicPin* const input = new mapping::LogicPin (this);
    control::ControlCommandPin* const output = new control::ControlCommandPin (this);
    control::ControlCommand command { control::ControlAddress (control::ControlFamily (3), control::ControlInstance (1), control::ControlNumber (7)) };
};

/** Where the finished commands arrive: records the arrival time. */
class CommandArrival : public mapping::ChipPinListener
{
public:
    void pinChanged (mapping::ChipPin*) override
    {
        arrived = Clock::now();
        ++count;
    }

    Clock::time_point arrived;
    int64_t count = 0;
};

bool connect (mapping::Chip& from, const char* output, mapping::Chip& to, const char* input)
{
    return from.getOutputPin (output)->connect (to.getInputPin (input));
}

void BM_NoteOnOffThroughPresetCircuit (benchmark::State& state)
{
    core::Ref<EventFeeder> feeder (new EventFeeder());
    core::Ref<midi::MidiEventSource> source (new midi::MidiEventSource());
    core::Ref<midi::MidiEventDispatch> dispatch (new midi::MidiEventDispatch());
    core::Ref<mapping::LogicInvert> invert (new mapping::LogicInvert());
    core::Ref<LogicCommandMaker> maker (new LogicCommandMaker());
    core::Ref<mapping::Gate<control::ControlCommandPin>> gate (new mapping::Gate<control::ControlCommandPin>());
    gate->getInputPin ("forward")->setFromString ("on", false);

    // Each connect returns whether its link was made, and && stops at the first that fails, so a
    // circuit wired in part is never timed.
    const bool wired = connect (*feeder, "output", *source, "input") && connect (*source, "output", *dispatch, "incoming")
                       && connect (*dispatch, "logic", *invert, "input") && connect (*invert, "output", *maker, "input")
                       && connect (*maker, "output", *gate, "incoming");
    if (! wired)
    {
        state.SkipWithError ("the circuit could not be wired");
        return;
    }

    CommandArrival arrival;
    // Added after the wiring, so a command set off by connecting pins is not counted. The listener
    // lives on this function's stack, declared after the chips and so destroyed before them, which
    // is why it is removed at the end.
    gate->getOutputPin ("outgoing")->addListener (&arrival);

    const midi::MidiEvent noteOn (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    const midi::MidiEvent noteOff (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0));

    // Must be at least 1, since the median and percentile read an element of the list.
    const auto events = (size_t) state.range (0);
    // Given its full size here, so that storing a latency allocates nothing inside the timed loop.
    std::vector<double> latencies (events);

    for (auto _ : state)
    {
        const auto start = Clock::now();
        for (size_t i = 0; i < events; ++i)
        {
            const auto sent = Clock::now();
            // Even indices send the note-on and odd ones the note-off, so each event differs from
            // the one before and the logic value has a change to carry.
            feeder->output->setEvent ((i & 1) == 0 ? noteOn : noteOff);
            // Read without waiting: the measurement relies on the command arriving on this thread
            // before setEvent returns. Had none arrived, the time of an earlier one would give a
            // negative latency, and the count checked after the loop would fall short.
            latencies[i] = std::chrono::duration<double, std::micro> (arrival.arrived - sent).count();
        }
        // The total includes the two clock readings and the stored latency of each event, so the
        // rate is slightly lower than the circuit's alone.
        const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
        state.counters["events_per_second"] = (double) events / seconds;
    }

    if (arrival.count != (int64_t) (events * (size_t) state.iterations()))
        state.SkipWithError ("not every event became a command");

    // Each iteration overwrites the list, so these figures describe the last one.
    std::sort (latencies.begin(), latencies.end());
    state.counters["median_latency_us"] = latencies[latencies.size() / 2];
    // Multiplying before dividing keeps the index exact in whole numbers: 1,000,000 events give
    // 990,000, and the median reads index 500,000.
    state.counters["p99_latency_us"] = latencies[latencies.size() * 99 / 100];
    gate->getOutputPin ("outgoing")->removeListener (&arrival);
}

BENCHMARK (BM_NoteOnOffThroughPresetCircuit)->Arg (1000000)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
