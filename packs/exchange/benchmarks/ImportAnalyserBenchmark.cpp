// Analyses one imported loop: an 8-bar drum loop at 128 bpm (32 beats, 15 s, mono 16-bit WAV
// at 44.1 kHz), written before the clock starts. Each iteration makes an analyser for the
// file and runs the whole analysis (classify, open the reader, estimate, release).
//
// Reported: the time per analysis in milliseconds against the goal of 20 ms.

#include "packs/exchange/ImportAnalyser.h"
#include "testing/benchmarks/GoalReport.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>

namespace import_analyser_bench
{
constexpr double rate = 44100.0;

bool writeLoop (const juce::File& file, double bpm, int bars)
{
    const int frames = static_cast<int> (std::llround (bars * 4 * 60.0 / bpm * rate));
    juce::AudioBuffer<float> audio (1, frames);
    audio.clear();
    const double beat = 60.0 / bpm * rate;
    for (int b = 0; b < bars * 4; ++b)
        for (int i = 0; i < 4000 && (int) (b * beat) + i < frames; ++i)
            audio.setSample (0, (int) (b * beat) + i,
                             static_cast<float> (0.7 * std::sin (juce::MathConstants<double>::twoPi * 60.0 * i / rate) * std::exp (-i / 1500.0)));
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, frames);
}

void BM_AnalyseEightBarLoop (benchmark::State& state)
{
    const juce::TemporaryFile temp (".wav");
    const auto file = temp.getFile();
    if (! writeLoop (file, 128.0, 8))
    {
        state.SkipWithError ("could not write the loop");
        return;
    }
    const auto path = file.getFullPathName();
    double total = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        quelbrane_engine::ImportAnalyser analyser (path, false);
        const bool found = analyser.analyse();
        total += std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        if (! found || analyser.getBeats() != 32)
        {
            state.SkipWithError ("the loop was not analysed as 32 beats");
            return;
        }
        benchmark::DoNotOptimize (analyser.getBpm());
    }
    quelbrane_benchmarks::reportAgainstGoal (state, "analysis_ms", total, 20.0, "one 8-bar loop at 128 bpm within 20 ms");
}
BENCHMARK (BM_AnalyseEightBarLoop)->Unit (benchmark::kMillisecond);
} // namespace import_analyser_bench
