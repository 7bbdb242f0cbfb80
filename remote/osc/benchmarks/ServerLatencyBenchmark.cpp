// A UDP message from a companion on loopback to the control it drives: the packet goes
// through the client's UDP receiver, the received queue and the server thread's protocol
// to a registered controllable.

#include "control/aliases/AliasTranslator.h"
#include "control/centre/ControlCenter.h"
#include "remote/osc/OscCodec.h"
#include "remote/osc/Server.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using namespace control;

// The translator hands out this address and the control answers to it, so both sides of the
// benchmark must use this one constant.
const ControlAddress level (ControlFamily (3), ControlInstance (1), ControlNumber (1));

/** One Normal control that stamps the arrival of each command. */
class Level : public Controllable
{
public:
    // Sized up front so that stamping an arrival neither allocates nor moves the vector while the
    // benchmark thread holds on to it.
    explicit Level (size_t capacity) : arrivals (capacity) {}

    int getNumControls() override { return 1; }
    bool getControlDescription (int index, ControlDescription& d) override
    {
        if (index != 0)
            return false;
        d.address = level;
        d.category = "Bench";
        d.direction = InOut;
        d.valueType = ControlValue::Normal;
        return true;
    }
    bool performAction (const ControlCommand& command, const Modifiers& modifiers) override { return handleAction (command, modifiers); }
    bool handleAction (const ControlCommand&, const Modifiers&) override
    {
        // This load and the increment below are separate steps, so commands must arrive one after
        // another; two at once could take the same slot.
        const auto n = (size_t) received.load (std::memory_order_relaxed);
        // A command beyond the capacity is still counted but leaves no stamp.
        if (n < arrivals.size())
            arrivals[n] = Clock::now();
        // Incremented after the stamp is stored: the release pairs with the acquire load in the
        // benchmark loop, so a reader that sees count n also sees arrivals[n - 1].
        received.fetch_add (1, std::memory_order_release);
        return true;
    }
    Controllable* getNextControllable() override { return nullptr; }
    bool findControlDescription (const ControlAddress& address, ControlDescription& d) override
    {
        return address == level && getControlDescription (0, d);
    }
    bool getControlValue (const ControlAddress& address, ControlValue& v) override
    {
        if (address != level)
            return false;
        v = ControlValue::normal (0.5);
        return true;
    }

    std::vector<Clock::time_point> arrivals;
    std::atomic<int64_t> received { 0 };
};

class OneName : public AliasTranslator
{
public:
    bool textToAddress (const juce::String& text, ControlAddress& address) override
    {
        if (text != "Level")
            return false;
        address = level;
        return true;
    }
    juce::String addressToText (const ControlAddress& address) override { return address == level ? "Level" : ""; }
};

void BM_UdpMessageToControl (benchmark::State& state)
{
    // The server's updates and the centre's take-over listeners want a message thread:
    // this one, since the binary's main is Google Benchmark's own.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    constexpr size_t messages = 20000;
    ControlCenter centre;
    Level control (messages);
    centre.setRootControllable (&control);
    centre.registerControllable (&control);
    centre.finishRegistration();
    // Registration finishes on another thread, so the server starts only once the control can be
    // found.
    while (centre.isRegistrationThreadRunning())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    OneName translator;
    auto& server = osc::Server::getInstance();
    server.setDiscoveryFactory ({});
    server.setLocalPorts (0, 0);
    osc::Server::setAddressTranslator (&translator);
    server.start();

    juce::DatagramSocket companion;
    // Port 0 lets the system pick a free port. The bind comes before addClient because the client
    // is registered under the port the companion really got.
    companion.bindToPort (0, "127.0.0.1");
    server.addClient ("127.0.0.1", companion.getBoundPort(), "bench", osc::udpClientServiceType);
    const int port = server.getClientLocalPort ("127.0.0.1", companion.getBoundPort());

    auto message = *osc::makeMessage ("Level");
    message.addFloat32 (0.25f);
    juce::MemoryBlock packet;
    osc::encodeMessage (message, packet);

    // Send and arrival times are paired by index: sent[i] belongs to arrivals[i].
    std::vector<Clock::time_point> sent (messages);
    size_t n = 0;
    // The fixed iteration count at the registration below equals `messages`, which keeps sent[n]
    // in range; change the two together.
    for (auto _ : state)
    {
        // One at a time: the latency of a quiet link, not of a backlog.
        sent[n] = Clock::now();
        companion.write ("127.0.0.1", port, packet.getData(), (int) packet.getSize());
        ++n;
        // The wait spins so that no sleep is added to the latency, and the deadline ends it when a
        // datagram does not arrive.
        const auto deadline = Clock::now() + std::chrono::seconds (1);
        while (control.received.load (std::memory_order_acquire) < (int64_t) n && Clock::now() < deadline)
        {
        }
    }
    // Taken as the smaller count, so both vectors are read only where they were filled.
    const auto done = (size_t) std::min<int64_t> (control.received.load(), (int64_t) n);

    // The server goes first, while the translator, the centre and the control it works with still
    // exist.
    osc::Server::deleteInstance();
    centre.setRootControllable (nullptr);
    centre.unregisterControllable (&control);

    std::vector<double> latencies;
    for (size_t i = 0; i < done; ++i)
        latencies.push_back (std::chrono::duration<double, std::micro> (control.arrivals[i] - sent[i]).count());
    // Without this return the percentile lookups would index an empty vector.
    if (latencies.empty())
    {
        state.SkipWithError ("no message reached the control");
        return;
    }
    std::sort (latencies.begin(), latencies.end());
    // With all 20000 samples the sorted indices are 10000 for the median and 19800 for the 99th
    // percentile.
    state.counters["median_latency_us"] = latencies[latencies.size() / 2];
    state.counters["p99_latency_us"] = latencies[latencies.size() * 99 / 100];
    state.counters["lost"] = (double) (n - done);
}
// Wall time is the measure because the work happens on the server's threads, not on the one
// running the loop.
BENCHMARK (BM_UdpMessageToControl)->Iterations (20000)->UseRealTime()->Unit (benchmark::kMicrosecond);
} // namespace
