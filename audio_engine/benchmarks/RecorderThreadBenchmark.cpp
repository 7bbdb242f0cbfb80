// Records 6 stereo stems at 44.1 kHz through the recorder thread itself while "rendering"
// offline as fast as the machine goes: 512-frame blocks of 12 channels pushed through its
// audio callback (non-real-time, so a full ring makes the renderer wait), written to 16-bit
// WAV or to AAC in MP4 over the shared asynchronous writer, then finalised.
//
// "xRealTime" is audio seconds recorded per wall-clock second; "lost" counts the problems
// the recording reported at close (lost samples, write errors) and must stay 0.

#include "audio_engine/formats/CompressedWriterFormats.h"
#include "audio_engine/recorder/RecorderThread.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double recorderBenchRate = 44100.0;
constexpr int recorderBenchBlock = 512;
constexpr double recorderBenchSeconds = 20.0;

void recordSixStemsThroughTheRecorder (benchmark::State& state, bool aac)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("recorder-stems", "");
    juce::AudioBuffer<float> input (12, recorderBenchBlock);
    for (int c = 0; c < 12; ++c)
        for (int i = 0; i < recorderBenchBlock; ++i)
            input.setSample (c, i, 0.3f * static_cast<float> (std::sin (0.01 * (c + 1) * i)));
    const auto blocks = static_cast<int> (recorderBenchSeconds * recorderBenchRate / recorderBenchBlock);
    int problems = 0;

    for (auto _ : state)
    {
        vorx::RecorderThread thread;
        thread.setOutputFolder (folder);
        thread.setInputChannels (juce::BigInteger ((juce::int64) 0xfff));
        thread.setNonRealtime (true);
        thread.prepare (recorderBenchRate, recorderBenchBlock);
        std::unique_ptr<juce::AudioFormat> format;
        if (aac)
            format = std::make_unique<vorx::AACWriterUMCAudioFormat>();
        else
            format = std::make_unique<juce::WavAudioFormat>();
        thread.startOutputs (std::move (format), core::Flags (63));
        thread.setPaused (false);
        thread.startWriting();
        for (int b = 0; b < blocks; ++b)
            thread.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), 12, nullptr, 0, recorderBenchBlock, {});
        thread.finishWriting();
        if (! thread.stopAll())
            problems += thread.getErrors().size();
        folder.deleteRecursively();
    }

    state.counters["xRealTime"] =
        benchmark::Counter (recorderBenchSeconds * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
    state.counters["lost"] = problems;
}

void BM_RecorderThreadSixStemsWav (benchmark::State& state) { recordSixStemsThroughTheRecorder (state, false); }
void BM_RecorderThreadSixStemsAac (benchmark::State& state) { recordSixStemsThroughTheRecorder (state, true); }
} // namespace

BENCHMARK (BM_RecorderThreadSixStemsWav)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (2);
BENCHMARK (BM_RecorderThreadSixStemsAac)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
