#include "engine/graph/clocks/BeatClock.h"
#include "engine/graph/clocks/SessionBeatDevice.h"

#include <benchmark/benchmark.h>

namespace
{
// The clock's own per-block step: one advance of a 512-sample block at 44.1 kHz.
void beatClockAdvance (benchmark::State& state)
{
    quelbrane_engine::BeatClock clock;
    clock.prepare (44100.0);
    clock.setTempo (127.0, false);
    clock.start (-1.0);
    for (auto _ : state)
    {
        clock.advance (512);
        benchmark::DoNotOptimize (clock.getPosition());
    }
}
BENCHMARK (beatClockAdvance);

// A block of a full grid: the advance, then every pad's quantised action asking both
// distances for its own grid (state.range(0) pads).
void beatClockBlockWithPadQueries (benchmark::State& state)
{
    quelbrane_engine::BeatClock clock;
    clock.prepare (44100.0);
    clock.setTempo (127.0, false);
    clock.start (-1.0);
    const auto pads = static_cast<int> (state.range (0));
    for (auto _ : state)
    {
        clock.advance (512);
        double sum = 0.0;
        for (int pad = 0; pad < pads; ++pad)
        {
            const int index = pad % 12;
            sum += clock.getNextBoundaryDistance (index, 0.0) - clock.getPreviousBoundaryDistance (index, 0.0);
        }
        benchmark::DoNotOptimize (sum);
    }
}
BENCHMARK (beatClockBlockWithPadQueries)->Arg (16)->Arg (100);

// The beat device's block as the session calls it.
void sessionBeatDeviceBlock (benchmark::State& state)
{
    quelbrane_engine::SessionBeatDevice device;
    device.prepareToPlay (44100.0, 512);
    device.startIfStopped();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (auto _ : state)
        device.processBlock (buffer, midi);
}
BENCHMARK (sessionBeatDeviceBlock);
} // namespace

BENCHMARK_MAIN();
