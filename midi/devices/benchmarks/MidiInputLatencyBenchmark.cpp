// Notes played into a MIDI input of the device provider's, through the MIDI inputs' routing,
// a controller mapping's event queue and input set and a button preset, to the command
// performed on the control centre's controllable. The notes are delivered on a thread of
// their own, as a device's are. Reports the median and the 99th-percentile time from the
// device's delivery to the command's arrival (goals: median at most 50 us, 99th percentile
// at most 500 us).

#include "control/centre/ControlCenter.h"
#include "control/aliases/AliasTranslator.h"
#include "midi/devices/MidiControllerMapping.h"
#include "midi/devices/MidiInputs.h"
#include "midi/devices/MidiPresetRegistry.h"
#include "midi/devices/tests/FakeMidiDevices.h"
#include "midi/devices/tests/MidiGraphPresets.h"
#include "testing/MessagePump.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace midi_input_latency
{
using Clock = std::chrono::steady_clock;

const control::ControlAddress pad (control::ControlFamily (3), control::ControlInstance (1), control::ControlNumber (3));
const juce::String deviceName ("Bench Pads");

/** One logic control, the pad: records when each command arrives. */
class PadControllable : public control::Controllable
{
public:
    explicit PadControllable (size_t capacity) : arrivals (capacity) {}

    int getNumControls() override { return 1; }
    bool getControlDescription (int index, control::ControlDescription& d) override
    {
        if (index != 0)
            return false;
        d.address = pad;
        d.category = "Pads";
        d.name = "Pad";
        d.direction = control::InOut;
        d.valueType = control::ControlValue::Logic;
        return true;
    }
    bool performAction (const control::ControlCommand& command, const control::Modifiers& modifiers) override
    {
        return handleAction (command, modifiers);
    }
    bool handleAction (const control::ControlCommand& command, const control::Modifiers&) override
    {
        if (command.getAddress() != pad)
            return false;
        // Only the device thread sends, one note at a time: the slot is its own.
        const auto n = (size_t) count.load (std::memory_order_relaxed);
        if (n < arrivals.size())
            arrivals[n] = Clock::now();
        count.store ((int64_t) n + 1, std::memory_order_release);
        return true;
    }
    Controllable* getNextControllable() override { return nullptr; }
    bool findControlDescription (const control::ControlAddress& address, control::ControlDescription& d) override
    {
        return address == pad && getControlDescription (0, d);
    }
    bool getControlValue (const control::ControlAddress&, control::ControlValue&) override { return false; }

    std::vector<Clock::time_point> arrivals;
    std::atomic<int64_t> count { 0 };
};

/** No aliases: the mappings name their controls by address. */
class NoAliases : public control::AliasTranslator
{
public:
    bool textToAddress (const juce::String& text, control::ControlAddress& address) override { return address.fromString (text); }
    juce::String addressToText (const control::ControlAddress&) override { return {}; }
};

void BM_NoteFromDeviceToPadCommand (benchmark::State& state)
{
    const auto notes = (size_t) state.range (0);
    midi::testing::FakeMidiDevices devices;
    const midi::MidiDeviceProvider::ScopedProvider provided (devices);
    devices.plugInput (deviceName);

    control::ControlCenter centre;
    PadControllable controllable (notes);
    centre.setRootControllable (&controllable);
    centre.registerControllable (&controllable);
    centre.finishRegistration();
    quelbrane_testing::pumpUntil ([&] { return ! centre.isRegistrationThreadRunning(); });

    midi::MidiPresetRegistry::getInstance().registerPreset (midi_mapping_testing::buttonPreset ("Bench Button", 1));
    midi::MidiInputs::getInstance().setRoutingMode (true);

    NoAliases translator;
    {
        core::Ref<midi::MidiControllerMapping> mapping (new midi::MidiControllerMapping (centre, translator));
        control::EventMapping noteMapping;
        noteMapping.addCommand (control::ControlCommand (pad));
        noteMapping.addEvent (std::make_unique<midi::MidiEvent> (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
        mapping::PresetInstance preset;
        preset.setPreset (midi::MidiPresetRegistry::getInstance().getPresetByName ("Bench Button"));
        mapping->getMidiInputMappings().addMapping (noteMapping, preset, -1);
        mapping->getDeviceNamePin()->setValue (deviceName);
        mapping->getEnablingInputPin()->setValue (true);
        quelbrane_testing::flushPostedMessages();

        const juce::MidiMessage noteOn = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
        const juce::MidiMessage noteOff = juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0);
        std::vector<Clock::time_point> sent (notes);
        bool delivered = true;

        for (auto _ : state)
        {
            std::atomic<bool> finished { false };
            // The device's thread: each note waits for the last command, as a player's
            // notes come far apart; the message thread stays free meanwhile.
            std::thread device ([&] {
                for (size_t i = 0; i < notes && delivered; ++i)
                {
                    sent[i] = Clock::now();
                    delivered = devices.play (deviceName, (i & 1) == 0 ? noteOn : noteOff);
                    while (delivered && controllable.count.load (std::memory_order_acquire) < (int64_t) i + 1)
                        std::this_thread::yield();
                }
                finished = true;
            });
            quelbrane_testing::pumpUntil ([&] { return finished.load(); }, 600000);
            device.join();
        }

        if (! delivered || controllable.count.load() != (int64_t) notes)
            state.SkipWithError ("not every note became a command on the pad");
        else
        {
            std::vector<double> latencies;
            latencies.reserve (notes);
            for (size_t i = 0; i < notes; ++i)
                latencies.push_back (std::chrono::duration<double, std::micro> (controllable.arrivals[i] - sent[i]).count());
            std::sort (latencies.begin(), latencies.end());
            const double median = latencies[notes / 2];
            const double p99 = latencies[notes * 99 / 100];
            state.counters["median_latency_us"] = median;
            state.counters["p99_latency_us"] = p99;
            state.counters["within_goal"] = median <= 50.0 && p99 <= 500.0 ? 1.0 : 0.0;
            state.SetLabel ("goal: median <= 50 us, p99 <= 500 us");
        }
        mapping->getDeviceNamePin()->setValue ({});
    }
    midi::MidiInputs::deleteInstance();
    midi::MidiPresetRegistry::deleteInstance();
}

BENCHMARK (BM_NoteFromDeviceToPadCommand)->Arg (100000)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
} // namespace midi_input_latency
