// Control states to a MIDI controller's output port: 1,000 changes of a level in one second,
// posted on a thread of their own as the engine posts its states, through the control
// centre's state thread, the MIDI set-up's fan-out, the controller mapping's output set
// (one "%" mapping: the level as controller 7), the message invoker and the program's JACK
// client, to the input port of a JACK client of the benchmark's own on a synchronous dummy
// server (64-frame periods at 48 kHz). Reports how many arrived, whether in the order posted, and
// the 99th-percentile and worst time from the post to the cycle that brought the message
// (goal: all 1,000, in order, none later than 5 ms). The invoker's refresh, which sends a
// state again, is counted apart.

#include "control/aliases/AliasTranslator.h"
#include "control/centre/ControlCenter.h"
#include "midi/devices/JackMidiDevices.h"
#include "midi/devices/MidiControllerMapping.h"
#include "midi/devices/MidiInputs.h"
#include "midi/devices/MidiOutMappingSet.h"
#include "midi/devices/MidiSetup.h"
#include "testing/JackDummyServer.h"
#include "testing/MessagePump.h"

#include <benchmark/benchmark.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace feedback_throughput
{
using Clock = std::chrono::steady_clock;

// During static initialisation, before any thread can read the JACK variables.
[[maybe_unused]] const bool jackEnvironmentPrepared = [] {
    device_test::JackDummyServer::prepareProcessEnvironment();
    return true;
}();

const control::ControlAddress level (control::ControlFamily (3), control::ControlInstance (1), control::ControlNumber (7));
constexpr int changes = 1000;
constexpr double goalMs = 5.0;

/** One level with state, which the controller shows. */
class LevelControllable : public control::Controllable
{
public:
    int getNumControls() override { return 1; }
    bool getControlDescription (int index, control::ControlDescription& d) override
    {
        if (index != 0)
            return false;
        d.address = level;
        d.category = "Mixer";
        d.name = "Level";
        d.direction = control::InOut;
        d.valueType = control::ControlValue::Normal;
        return true;
    }
    bool performAction (const control::ControlCommand& command, const control::Modifiers& modifiers) override
    {
        return handleAction (command, modifiers);
    }
    bool handleAction (const control::ControlCommand&, const control::Modifiers&) override { return false; }
    Controllable* getNextControllable() override { return nullptr; }
    bool findControlDescription (const control::ControlAddress& address, control::ControlDescription& d) override
    {
        return address == level && getControlDescription (0, d);
    }
    // The centre delivers only the states of controls a controllable answers for.
    bool getControlValue (const control::ControlAddress& address, control::ControlValue& value) override
    {
        if (address != level)
            return false;
        value = control::ControlValue::normal (current.load());
        return true;
    }

    std::atomic<double> current { 0.0 };
};

/** Controls are named by their canonical text. */
class CanonicalNames : public control::AliasTranslator
{
public:
    bool textToAddress (const juce::String& text, control::ControlAddress& address) override { return address.fromString (text); }
    juce::String addressToText (const control::ControlAddress& address) override { return address.toString(); }
};

/** The controller: one MIDI port each way on the server, so the set-up maps its output
    port and pairs its input port with it. The JACK thread notes each controller message's
    value and the time of the cycle it came in, into room made beforehand. */
class Controller
{
public:
    Controller() : values ((size_t) changes * 2), times ((size_t) changes * 2) {}
    ~Controller()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    bool open()
    {
        client = jack_client_open ("Bench Controller", JackNoStartServer, nullptr);
        if (client == nullptr)
            return false;
        jack_port_register (client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        in = jack_port_register (client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback (client, &Controller::process, this);
        return in != nullptr && jack_activate (client) == 0;
    }
    bool isConnected() const { return jack_port_connected (in) > 0; }

    std::vector<int> values;
    std::vector<Clock::time_point> times;
    std::atomic<int> count { 0 };

private:
    static int process (jack_nframes_t frames, void* argument)
    {
        auto& self = *static_cast<Controller*> (argument);
        const auto now = Clock::now();
        // A late cycle may be run again on a loaded machine: the same cycle's events once.
        const auto cycle = jack_last_frame_time (self.client);
        if (self.cycles > 0 && cycle == self.lastCycle)
            return 0;
        self.lastCycle = cycle;
        ++self.cycles;
        void* buffer = jack_port_get_buffer (self.in, frames);
        const auto events = jack_midi_get_event_count (buffer);
        int n = self.count.load (std::memory_order_relaxed);
        for (uint32_t i = 0; i < events; ++i)
        {
            jack_midi_event_t event;
            if (jack_midi_event_get (&event, buffer, i) != 0 || event.size != 3 || (event.buffer[0] & 0xf0) != 0xb0
                || event.buffer[1] != 7 || n >= (int) self.values.size())
                continue;
            self.values[(size_t) n] = event.buffer[2];
            self.times[(size_t) n] = now;
            ++n;
        }
        self.count.store (n, std::memory_order_release);
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* in = nullptr;
    jack_nframes_t lastCycle = 0; // the JACK thread's
    int64_t cycles = 0;
};

/** The controller value the i-th change shows: 0 to 127 and round again, each one
    differing from the one before. */
int valueOf (int i) { return i % 128; }

void BM_StateChangesToTheControllersOutputPort (benchmark::State& state)
{
    if (! device_test::JackDummyServer::isInstalled())
        return state.SkipWithError ("jackd is not installed (Debian's jackd2, listed in scripts/setup)");
    // Synchronous: a loaded machine's late cycle of ours would otherwise be read again.
    device_test::JackDummyServer server (48000, 64, 2, true);
    if (! server.start())
        return state.SkipWithError (server.getError().toRawUTF8());
    Controller controller;
    if (! controller.open())
        return state.SkipWithError ("the benchmark's JACK client was refused");

    midi::JackMidiDevices jack;
    const midi::MidiDeviceProvider::ScopedProvider provided (jack);
    midi::MidiInputs::getInstance();

    control::ControlCenter centre;
    LevelControllable controllable;
    centre.setRootControllable (&controllable);
    centre.registerControllable (&controllable);
    centre.finishRegistration();
    quelbrane_testing::pumpUntil ([&] { return ! centre.isRegistrationThreadRunning(); });

    CanonicalNames names;
    auto& setup = midi::MidiSetup::getInstance();
    setup.setAliasTranslator (&names);
    setup.setControlCenter (&centre);
    midi::MidiInputs::getInstance().setRoutingMode (true);

    const juce::String input ("Bench Controller:out");
    core::Ref<midi::MidiControllerMapping> mapping;
    quelbrane_testing::pumpUntil ([&] { return (mapping = setup.findControllerMapping (input)) != nullptr; }, 20000);
    const auto lights = juce::parseXML ("<output-mappings><mapping><control alias=\"" + level.toString()
                                        + "\" value=\"%\"/><midi type=\"CC\" parameter=\"0x7\" channel=\"0x1\" value=\"%\"/></mapping>"
                                          "</output-mappings>");
    if (mapping == nullptr || ! mapping->getMidiOutputMappings().readXml (*lights, names)
        || ! quelbrane_testing::pumpUntil ([&] { return mapping->isPlugged() && mapping->hasOpenOutput() && controller.isConnected(); }, 20000))
    {
        midi::MidiSetup::deleteInstance();
        midi::MidiInputs::deleteInstance();
        return state.SkipWithError ("the set-up did not map the controller, or its ports did not connect");
    }
    // What the opening sent (the reset messages) is not part of the run.
    quelbrane_testing::pumpFor (200);
    controller.count.store (0);

    std::vector<Clock::time_point> posted ((size_t) changes);
    for (auto _ : state)
    {
        std::atomic<bool> finished { false };
        // The engine's thread: one change a millisecond, on the clock, for one second.
        std::thread engine ([&] {
            const auto start = Clock::now();
            for (int i = 0; i < changes; ++i)
            {
                std::this_thread::sleep_until (start + std::chrono::milliseconds (i));
                const double value = std::min (1.0, (valueOf (i) + 0.5) / 127.0);
                posted[(size_t) i] = Clock::now();
                centre.postControlState (control::ControlState (level, control::ControlValue::normal (value)));
                // After the post: a refresh that reads it posts its copy behind the change.
                controllable.current.store (value);
            }
            finished = true;
        });
        quelbrane_testing::pumpUntil ([&] { return finished.load() && controller.count.load() >= changes; }, 5000);
        // A refresh's copy may have made up the count before the last change came.
        quelbrane_testing::pumpFor (100);
        engine.join();
    }

    // The invoker sends the mapped controls' states again now and then (its refresh), so
    // the controller shows what it may have missed: such a copy is any message that is not
    // the next change. A change lost or out of order would leave every later one unmatched
    // until its value came round again (128 changes on), far later than the goal.
    const int received = controller.count.load (std::memory_order_acquire);
    int arrived = 0, refreshed = 0;
    std::vector<double> lateness;
    for (int k = 0; k < received; ++k)
    {
        if (arrived == changes || controller.values[(size_t) k] != valueOf (arrived))
        {
            ++refreshed;
            continue;
        }
        lateness.push_back (std::chrono::duration<double, std::milli> (controller.times[(size_t) k] - posted[(size_t) arrived]).count());
        ++arrived;
    }
    const bool inOrder = arrived == changes;
    std::sort (lateness.begin(), lateness.end());
    const double worst = lateness.empty() ? 0.0 : lateness.back();
    state.counters["arrived"] = arrived;
    state.counters["refreshed"] = refreshed;
    state.counters["in_order"] = inOrder ? 1.0 : 0.0;
    state.counters["p99_late_ms"] = lateness.empty() ? 0.0 : lateness[lateness.size() * 99 / 100];
    state.counters["worst_late_ms"] = worst;
    state.counters["within_goal"] = arrived == changes && inOrder && worst <= goalMs ? 1.0 : 0.0;
    state.SetLabel ("goal: 1000 of 1000 in order, none later than 5 ms");

    mapping = nullptr;
    midi::MidiSetup::deleteInstance();
    midi::MidiInputs::deleteInstance();
}

BENCHMARK (BM_StateChangesToTheControllersOutputPort)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
} // namespace feedback_throughput
