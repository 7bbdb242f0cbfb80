// A five-minute stereo 44.1 kHz recording converted by a job, as an upload or a pack export
// converts it, on the calling thread alone (run it pinned to one core: taskset -c 0).
// Reports the real-time factor, the recording's length over the time one conversion took
// (goal: at least 50 for a compressed format; "within_goal" 1 when met).

#include "online/transcode/TranscodeManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr double recordingSeconds = 300.0;

/** The recording, written once: a slow sweep over quiet noise in each channel, so that
    the encoders meet neither silence nor one repeated tone. */
const juce::File& recording()
{
    static const juce::TemporaryFile file (".wav");
    static const bool written = []
    {
        auto stream = std::make_unique<juce::FileOutputStream> (file.getFile());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 16, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release();
        juce::Random random (300);
        juce::AudioBuffer<float> block (2, 4096);
        const auto total = (int64_t) (sampleRate * recordingSeconds);
        double phase = 0.0;
        for (int64_t done = 0; done < total; done += block.getNumSamples())
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const auto t = (double) (done + i) / sampleRate;
                phase += juce::MathConstants<double>::twoPi * (200.0 + 30.0 * t) / sampleRate;
                const auto tone = 0.4f * (float) std::sin (phase);
                block.setSample (0, i, tone + 0.05f * (random.nextFloat() - 0.5f));
                block.setSample (1, i, 0.8f * tone + 0.05f * (random.nextFloat() - 0.5f));
            }
            if (! writer->writeFromAudioSampleBuffer (block, 0, (int) std::min<int64_t> (block.getNumSamples(), total - done)))
                return false;
        }
        return true;
    }();
    juce::ignoreUnused (written);
    return file.getFile();
}

void BM_ConvertFiveMinuteRecording (benchmark::State& state, const char* extension, bool compressed)
{
    const auto& source = recording();
    const juce::TemporaryFile target (extension);
    double seconds = 0.0;
    for (auto _ : state)
    {
        auto job = transcode::Manager::getInstance().createJob (source, target.getFile(), 0, {});
        const auto start = std::chrono::steady_clock::now();
        const bool converted = job != nullptr && job->run (nullptr, nullptr);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime (took.count());
        seconds += took.count();
        if (! converted)
        {
            state.SkipWithError ("the conversion failed");
            return;
        }
    }
    const auto factor = recordingSeconds * (double) state.iterations() / seconds;
    state.counters["realtime_factor"] = factor;
    state.counters["output_MB"] = (double) target.getFile().getSize() / 1.0e6;
    if (compressed)
    {
        state.counters["goal_factor"] = 50.0;
        state.counters["within_goal"] = factor >= 50.0 ? 1.0 : 0.0;
    }
}

BENCHMARK_CAPTURE (BM_ConvertFiveMinuteRecording, OggVorbis, ".ogg", true)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_ConvertFiveMinuteRecording, Flac, ".flac", true)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);
} // namespace
