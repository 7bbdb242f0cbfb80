// The remote device's audio sink on its own thread's work: one 128-sample stereo block
// resampled to 44.1 kHz, summed, gained and converted to 16 bits, at the device rates a
// sound card runs. Reports input frames per second.

#include "remote/plov/PlovAudioThread.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
void sinkBlock (benchmark::State& state)
{
    plov::RemoteDeviceModule module ("no-such-library.so");
    plov::RemoteDeviceModule::Impl::PlovAudioThread sink (module.getImpl());
    sink.prepare ((double) state.range (0), 128);
    juce::AudioBuffer<float> block (2, 128);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 128; ++i)
            block.setSample (c, i, 0.25f * std::sin (0.05f * (float) (i + 7 * c)));
    for (auto _ : state)
    {
        sink.write (block);
        sink.drain();
    }
    state.SetItemsProcessed (state.iterations() * 128);
}
BENCHMARK (sinkBlock)->Arg (44100)->Arg (48000)->Arg (96000);
} // namespace

