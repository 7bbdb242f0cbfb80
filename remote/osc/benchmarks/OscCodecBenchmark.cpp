// Reading and writing OSC packets, the work each received or sent message costs.
//
// Goal: a companion may send 10,000 packets a second; reading one must cost well under
// 10 µs (a hundredth of the second's budget), so a flood costs the server thread under
// a tenth of one core. Writing is measured for the same messages, since every state the
// program publishes is written once per connected client.

#include "remote/osc/OscCodec.h"

#include <benchmark/benchmark.h>

namespace
{
juce::OSCMessage controlMessage()
{
    juce::OSCMessage message { juce::OSCAddressPattern ("/pad/12/volume") };
    message.addFloat32 (0.75f);
    message.addInt32 (3);
    message.addString ("touch");
    return message;
}

juce::OSCMessage blobMessage()
{
    juce::OSCMessage message { juce::OSCAddressPattern ("/waveform") };
    message.addBlob (juce::MemoryBlock (4096, true));
    return message;
}

void decode (benchmark::State& state, juce::OSCMessage source)
{
    juce::MemoryBlock packet;
    if (! osc::encodeMessage (source, packet))
        state.SkipWithError ("message did not encode");
    for (auto _ : state)
    {
        juce::OSCMessage message { juce::OSCAddressPattern ("/") };
        benchmark::DoNotOptimize (osc::decodePacket (packet.getData(), packet.getSize(), message));
    }
    state.SetItemsProcessed (state.iterations());
}

void encode (benchmark::State& state, juce::OSCMessage source)
{
    juce::MemoryBlock packet;
    for (auto _ : state)
        benchmark::DoNotOptimize (osc::encodeMessage (source, packet));
    state.SetItemsProcessed (state.iterations());
}

BENCHMARK_CAPTURE (decode, control, controlMessage());
BENCHMARK_CAPTURE (decode, blob4k, blobMessage());
BENCHMARK_CAPTURE (encode, control, controlMessage());
BENCHMARK_CAPTURE (encode, blob4k, blobMessage());
} // namespace

BENCHMARK_MAIN();
