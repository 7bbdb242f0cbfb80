// Records 6 stereo stems at 44.1 kHz while "rendering" offline as fast as the machine goes:
// 512-frame blocks of 12 channels pushed into the recorder-sized buffering sink (non-real-
// time, so a full ring makes the renderer wait instead of dropping), drained by the sink's
// thread into 6 writers over asynchronous file streams, as the recorder does.
//
// Reports how many times real time the whole path sustains (audio seconds per second) and
// the dropped samples, which must stay 0.

#include "audio_engine/formats/CompressedWriterFormats.h"
#include "audio_engine/recording/AsynchronousOutputStream.h"
#include "audio_engine/recording/AudioSink.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Six stems of two channels each make the 12 channels that the sink, the input buffer and the
// channel mask below are sized for, so a change here has to be carried into those literals.
constexpr int numStems = 6;
constexpr double rate = 44100.0;
constexpr int renderBlock = 512;
constexpr double secondsPerRun = 20.0;

// Owns the six writers and feeds them from the sink's thread. The destructor stops that thread in
// its body, before the members are destroyed, because processBlock uses the writers vector until
// the thread has ended.
class StemSink : public vorx::BufferingAudioSinkThread
{
public:
    StemSink() : BufferingAudioSinkThread ("Recorder", 12, 131072, 12, 16384, 5) {}
    ~StemSink() override { stopLoop(); }

    void processBlock (const juce::AudioBuffer<float>& block) override
    {
        for (int s = 0; s < numStems && s < static_cast<int> (writers.size()); ++s)
        {
            // A view of two neighbouring channels without copying samples: stem 3 gets channels 6
            // and 7. The const_cast is there because this AudioBuffer constructor takes non-const
            // pointers; the writer only reads through them.
            const juce::AudioBuffer<float> pair (const_cast<float* const*> (block.getArrayOfReadPointers()) + 2 * s, 2, block.getNumSamples());
            writers[static_cast<size_t> (s)]->writeFromAudioSampleBuffer (pair, 0, pair.getNumSamples());
        }
    }
    void handleOverflow() override {}

    std::vector<std::unique_ptr<juce::AudioFormatWriter>> writers;
};

void recordSixStems (benchmark::State& state, bool aac)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("stems", "");
    folder.createDirectory();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormat> aacFormat (vorx::createAACWriterFormat());
    juce::AudioBuffer<float> input (12, renderBlock);
    // A sine of amplitude 0.3 whose frequency rises with the channel number, so no two channels
    // carry the same signal. The block is computed once and pushed repeatedly, which keeps signal
    // generation out of the timing.
    for (int c = 0; c < 12; ++c)
        for (int i = 0; i < renderBlock; ++i)
            input.setSample (c, i, 0.3f * static_cast<float> (std::sin (0.01 * (c + 1) * i)));
    // 20 s x 44100 / 512 is 1722.7, cut to 1722 blocks, so a run pushes about 19.99 s of audio
    // while the rate counter below counts 20.
    const auto blocks = static_cast<int> (secondsPerRun * rate / renderBlock);
    juce::int64 dropped = 0;

    for (auto _ : state)
    {
        StemSink sink;
        std::vector<vorx::AsynchronousOutputStream*> streams;
        for (int s = 0; s < numStems; ++s)
        {
            const auto file = folder.getChildFile ("stem" + juce::String (s) + (aac ? ".m4a" : ".wav"));
            file.deleteFile();
            // The raw pointer is kept because the stream has to outlive the writer on top of it:
            // its close result is read after the writers are gone, and it is deleted by hand
            // below.
            auto* stream = new vorx::AsynchronousOutputStream (new juce::FileOutputStream (file), true);
            streams.push_back (stream);
            auto& format = aac ? *aacFormat : static_cast<juce::AudioFormat&> (wav);
            sink.writers.emplace_back (format.createWriterFor (new vorx::OutputStreamDecorator (stream, false), rate, 2, aac ? 24 : 16, {}, 2));
        }
        juce::BigInteger all;
        all.setRange (0, 12, true);
        sink.setInputChannels (all);
        sink.prepare (rate, renderBlock);
        // Set before the first write, so that a full ring makes write wait for the sink's thread.
        sink.setNonRealtime (true);
        sink.startSink();
        for (int b = 0; b < blocks; ++b)
            sink.write (input);
        sink.stopLoop();
        sink.drain();
        dropped += sink.getDroppedSamples();
        // The writers must go before their streams are closed, since a JUCE writer can still write
        // when it is destroyed: the WAV writer goes back to complete its header.
        sink.writers.clear();
        for (auto* stream : streams)
        {
            // SkipWithError marks the benchmark as failed but does not leave this loop, so the
            // remaining streams are still closed and deleted.
            if (stream->close().failed())
                state.SkipWithError ("a stem could not be written");
            delete stream;
        }
    }
    folder.deleteRecursively();
    // kIsRate divides by the elapsed time: 3 iterations give 60 s of audio, and if they take 2 s
    // the counter shows 30.
    state.counters["times_real_time"] = benchmark::Counter (secondsPerRun * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
    state.counters["dropped_samples"] = static_cast<double> (dropped);
}

void BM_RecordSixStereoStemsToWav (benchmark::State& state) { recordSixStems (state, false); }
void BM_RecordSixStereoStemsToAac (benchmark::State& state) { recordSixStems (state, true); }
} // namespace

// UseRealTime bases the rate on wall-clock time, because much of the work happens on other threads
// and would be missing from the CPU time of this one.
BENCHMARK (BM_RecordSixStereoStemsToWav)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
BENCHMARK (BM_RecordSixStereoStemsToAac)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);
