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

#include <chrono>
#include <cmath>
#include <thread>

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

// The same six stems fed like a device at a fixed multiple of real time (argument): the
// renderer never waits, so a writer that falls behind loses blocks; "lost" counts the
// samples lost and "problems" the errors reported at close; both must stay 0 for the speed
// to count as sustained.
void recordSixStemsAtAPace (benchmark::State& state, bool aac)
{
    const auto speed = static_cast<double> (state.range (0));
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("recorder-paced", "");
    juce::AudioBuffer<float> input (12, recorderBenchBlock);
    for (int c = 0; c < 12; ++c)
        for (int i = 0; i < recorderBenchBlock; ++i)
            input.setSample (c, i, 0.3f * static_cast<float> (std::sin (0.01 * (c + 1) * i)));
    const auto blocks = static_cast<int> (recorderBenchSeconds * recorderBenchRate / recorderBenchBlock);
    const auto blockSeconds = recorderBenchBlock / recorderBenchRate / speed;
    juce::int64 lost = 0;
    int problems = 0;

    for (auto _ : state)
    {
        vorx::RecorderThread thread;
        thread.setOutputFolder (folder);
        thread.setInputChannels (juce::BigInteger ((juce::int64) 0xfff));
        thread.setNonRealtime (false);
        thread.prepare (recorderBenchRate, recorderBenchBlock);
        std::unique_ptr<juce::AudioFormat> format;
        if (aac)
            format = std::make_unique<vorx::AACWriterUMCAudioFormat>();
        else
            format = std::make_unique<juce::WavAudioFormat>();
        thread.startOutputs (std::move (format), core::Flags (63));
        thread.setPaused (false);
        thread.startWriting();
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            std::this_thread::sleep_until (start + std::chrono::duration<double> (b * blockSeconds));
            thread.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), 12, nullptr, 0, recorderBenchBlock, {});
        }
        thread.finishWriting();
        lost += thread.getLostSamples();
        if (! thread.stopAll())
            problems += thread.getErrors().size();
        folder.deleteRecursively();
    }

    state.counters["xRealTime"] = speed;
    state.counters["lost"] = static_cast<double> (lost);
    state.counters["problems"] = problems;
}

void BM_RecorderThreadSixStemsWav (benchmark::State& state) { recordSixStemsThroughTheRecorder (state, false); }
void BM_RecorderThreadSixStemsAac (benchmark::State& state) { recordSixStemsThroughTheRecorder (state, true); }
void BM_RecorderThreadSixStemsWavPaced (benchmark::State& state) { recordSixStemsAtAPace (state, false); }
void BM_RecorderThreadSixStemsAacPaced (benchmark::State& state) { recordSixStemsAtAPace (state, true); }
} // namespace

BENCHMARK (BM_RecorderThreadSixStemsWav)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (2);
BENCHMARK (BM_RecorderThreadSixStemsAac)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);
BENCHMARK (BM_RecorderThreadSixStemsWavPaced)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1)->Arg (10)->Arg (50)->Arg (100)->Arg (200)->Arg (400);
BENCHMARK (BM_RecorderThreadSixStemsAacPaced)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1)->Arg (5)->Arg (10)->Arg (20)->Arg (40);
