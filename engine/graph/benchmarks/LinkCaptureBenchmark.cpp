#include "engine/graph/link/LinkWrapper.h"

#include <benchmark/benchmark.h>

// The Link wrapper's per-block work on the audio thread: capture, apply requests, commit,
// read back. Link stays disabled (nothing is sent on the machine's network); the capture
// and commit take the same path enabled or not.
namespace
{
void linkCaptureAndReadPerBlock (benchmark::State& state)
{
    auto wrapper = ableton_link_wrapper::createLinkWrapper();
    wrapper->setQuantum (640.0);
    double tempo = 0.0, phase = 0.0;
    unsigned peers = 0;
    for (auto _ : state)
    {
        wrapper->captureAudioState();
        wrapper->getAudioState (&tempo, &phase, &peers);
        benchmark::DoNotOptimize (phase);
    }
}
BENCHMARK (linkCaptureAndReadPerBlock);

void linkCaptureWithTempoRequestPerBlock (benchmark::State& state)
{
    auto wrapper = ableton_link_wrapper::createLinkWrapper();
    wrapper->setQuantum (640.0);
    double tempo = 0.0, phase = 0.0;
    unsigned peers = 0;
    double bpm = 120.0;
    for (auto _ : state)
    {
        bpm = bpm > 130.0 ? 120.0 : bpm + 0.01;
        wrapper->setTempo (bpm);
        wrapper->captureAudioState();
        wrapper->getAudioState (&tempo, &phase, &peers);
        benchmark::DoNotOptimize (tempo);
    }
}
BENCHMARK (linkCaptureWithTempoRequestPerBlock);
} // namespace
