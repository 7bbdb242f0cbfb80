// Decodes a five-minute stereo recording through the FFmpeg media format, front to back in
// 4096-sample blocks, as a conversion job reads its source; reports how many times faster
// than real time it went, on this one thread. AAC in M4A and MP3, made by ffmpeg.

#include "audio_engine/ffmpegutils/FfmpegAudioFormat.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr int recordingSeconds = 300;
// At 44.1 kHz, 300 seconds is 13,230,000 samples per channel, so one pass takes about 3,230 reads
// of this size.
constexpr int readerBlock = 4096;

/** A temporary folder that goes with the process. */
struct RecordingFolder
{
    // The member initialiser only picks an unused name; the folder exists on disk once this body
    // has run.
    RecordingFolder() { folder.createDirectory(); }
    ~RecordingFolder() { folder.deleteRecursively(); }
    const juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("ffmpeg-reader-benchmark", "") };
};

/** The recording, made once per run. */
juce::File ffmpegRecording (const char* name, const char* codecArguments)
{
    static const RecordingFolder recordings;
    const auto file = recordings.folder.getChildFile (name);
    // The name alone is the key: a second call with other codec arguments would get the first
    // file, so each codec needs its own name.
    if (file.existsAsFile())
        return file;
    juce::ChildProcess process;
    // Each entry reaches ffmpeg as one argument with no shell between, so the | that separates the
    // left and right expressions needs no quoting.
    juce::StringArray args { "/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "aevalsrc=0.3*sin(2*PI*331*t)+0.05*random(0)|0.3*sin(2*PI*443*t)+0.05*random(1):s=44100:d="
                                 + juce::String (recordingSeconds) };
    // Splits "-c:a aac -b:a 192k" into four arguments. They must precede the output path, because
    // ffmpeg applies options to the file that follows them.
    args.addTokens (codecArguments, " ", "\"");
    args.add (file.getFullPathName());
    // The exit code is asked for only once the process has ended, within ten minutes; a failure
    // returns the empty File that the caller tests for.
    if (! process.start (args, 0) || ! process.waitForProcessToFinish (600000) || process.getExitCode() != 0)
        return {};
    return file;
}

void readWholeRecording (benchmark::State& state, const char* name, const char* codecArguments)
{
    const auto file = ffmpegRecording (name, codecArguments);
    if (file == juce::File())
    {
        state.SkipWithError ("ffmpeg could not make the recording");
        return;
    }
    juce::AudioBuffer<float> block (2, readerBlock);
    double decodedSeconds = 0.0, spentSeconds = 0.0;
    for (auto _ : state)
    {
        // The clock starts before the file is opened, so opening counts towards the result, while
        // making the recording does not.
        const auto started = std::chrono::steady_clock::now();
        ffmpegutils::FfmpegAudioFormat format;
        // The format takes over the released stream; true makes it delete the stream if no reader
        // can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr)
        {
            state.SkipWithError ("no reader");
            return;
        }
        for (juce::int64 at = 0; at < reader->lengthInSamples; at += readerBlock)
            reader->read (&block, 0, readerBlock, at, true, true);
        benchmark::DoNotOptimize (block.getReadPointer (0)[0]);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
        state.SetIterationTime (spent.count());
        spentSeconds += spent.count();
        decodedSeconds += static_cast<double> (reader->lengthInSamples) / reader->sampleRate;
    }
    // Total audio over total time across the iterations: three passes of 300 seconds in 4.5
    // seconds would give 200.
    state.counters["xRealTime"] = spentSeconds > 0.0 ? decodedSeconds / spentSeconds : 0.0;
}

void BM_FfmpegReaderFiveMinutesOfStereoAacM4a (benchmark::State& state)
{
    readWholeRecording (state, "recording.m4a", "-c:a aac -b:a 192k");
}
BENCHMARK (BM_FfmpegReaderFiveMinutesOfStereoAacM4a)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (3);

void BM_FfmpegReaderFiveMinutesOfStereoMp3 (benchmark::State& state)
{
    readWholeRecording (state, "recording.mp3", "-c:a libmp3lame -b:a 192k");
}
BENCHMARK (BM_FfmpegReaderFiveMinutesOfStereoMp3)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (3);
} // namespace
