// Renders a full grid of 100 looping stereo pads through the playback chain, as the audio
// thread would: read-ahead from disk, reverse on every other pad, loop with fades, stutter
// on every fifth, and 48 kHz media resampled to the 44.1 kHz output, in 512-frame blocks.
//
// Beside each chain block it renders the same pads the plainest way (their samples from
// memory, a 4-point Hermite interpolator, summed into stereo) and reports the ratio of the
// two: absolute times swing with the machine and its load, the ratio stays put.

#include "audio_engine/formats/MediaFormats.h"
#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/sources/MediaSource.h"
#include "effects/zelp/Backend.h"
#include "effects/zelp/Primitives.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <fstream>

namespace
{
constexpr int numPads = 100;
constexpr int blockSize = 512;
constexpr double outputRate = 44100.0;
constexpr double mediaRate = 48000.0;
constexpr int mediaLength = static_cast<int> (mediaRate * 3);

std::size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::size_t residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t> (sysconf (_SC_PAGESIZE));
}

juce::File writeLoopFile (const juce::File& folder, int index)
{
    const auto file = folder.getChildFile ("pad" + juce::String (index) + ".wav");
    juce::AudioBuffer<float> audio (2, mediaLength);
    for (int i = 0; i < mediaLength; ++i)
    {
        const float v = 0.25f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * (110.0 + index) * i / mediaRate));
        audio.setSample (0, i, v);
        audio.setSample (1, i, -v);
    }
    juce::WavAudioFormat wav;
    auto out = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), mediaRate, 2, 16, {}, 0));
    out.release();
    writer->writeFromAudioSampleBuffer (audio, 0, mediaLength);
    return file;
}

juce::int64 startInMedia (int pad) { return static_cast<juce::int64> (mediaRate * (0.3 + pad * 0.001)); }

struct PadGrid
{
    PadGrid()
    {
        zelp::Backend::initialise();
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vorx-bench", "");
        folder.createDirectory();
        vorx::registerMediaFormats (formats);
        const auto heapBefore = heapInUse();
        const auto residentBefore = residentBytes();
        for (int p = 0; p < numPads; ++p)
        {
            files.push_back (writeLoopFile (folder, p));
            auto opened = vorx::openMediaReader (files.back().getFullPathName(), formats);
            auto* reader = new vorx::ExtendedStreamedAudioFormatReader (opened.reader.release());
            auto& pad = pads.emplace_back (std::make_unique<vorx::MediaSource> (reader));
            pad->prepareToPlay (blockSize, outputRate);
            pad->setRegion ({ 200.0 + p, 500.0 });
            pad->startLooping();
            pad->setReversed (p % 2 == 1);
            pad->setNextReadPosition (pad->toOutputSamples (startInMedia (p)));
            pad->setStuttering (p % 5 == 0);
        }
        heapPerPad = static_cast<double> (heapInUse() - heapBefore) / numPads;
        residentPerPad = static_cast<double> (residentBytes() - residentBefore) / numPads;
    }

    ~PadGrid()
    {
        pads.clear();
        folder.deleteRecursively();
    }

    void renderBlock()
    {
        mix.clear();
        for (auto& pad : pads)
        {
            pad->getNextAudioBlock (juce::AudioSourceChannelInfo (scratch));
            for (int c = 0; c < 2; ++c)
                zelp::addFloats (mix.getWritePointer (c), scratch.getReadPointer (c), blockSize);
        }
    }

    juce::File folder;
    std::vector<juce::File> files;
    juce::AudioFormatManager formats;
    std::vector<std::unique_ptr<vorx::MediaSource>> pads;
    juce::AudioBuffer<float> scratch { 2, blockSize }, mix { 2, blockSize };
    double heapPerPad = 0, residentPerPad = 0;
};

/** The yardstick: each pad's whole sample in memory as planar floats with guard frames,
    looped end to end by a 4-point Hermite interpolator with a double phase and a wrap test
    per sample, added straight into the stereo mix. */
struct HermiteGrid
{
    struct Pad
    {
        // One frame before the sample and two after it repeat the other end, so the four
        // taps never need a wrap.
        std::vector<float> rows[2];
        int index = 0;
        double phase = 0.0;
    };

    explicit HermiteGrid (const std::vector<juce::File>& files)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        for (int p = 0; p < static_cast<int> (files.size()); ++p)
        {
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (files[static_cast<std::size_t> (p)]));
            juce::AudioBuffer<float> audio (2, mediaLength);
            reader->read (&audio, 0, mediaLength, 0, true, true);
            auto& pad = pads.emplace_back();
            for (int c = 0; c < 2; ++c)
            {
                const float* from = audio.getReadPointer (c);
                auto& row = pad.rows[c];
                row.reserve (static_cast<std::size_t> (mediaLength + 3));
                row.push_back (from[mediaLength - 1]);
                row.insert (row.end(), from, from + mediaLength);
                row.push_back (from[0]);
                row.push_back (from[1]);
            }
            pad.index = static_cast<int> (startInMedia (p));
        }
    }

    static float hermite (const float* x, float t)
    {
        const float c1 = 0.5f * (x[1] - x[-1]);
        const float c2 = x[-1] - 2.5f * x[0] + 2.0f * x[1] - 0.5f * x[2];
        const float c3 = 0.5f * (x[2] - x[-1]) + 1.5f * (x[0] - x[1]);
        return ((c3 * t + c2) * t + c1) * t + x[0];
    }

    void renderBlock()
    {
        constexpr double ratio = mediaRate / outputRate;
        mix.clear();
        float* left = mix.getWritePointer (0);
        float* right = mix.getWritePointer (1);
        for (auto& pad : pads)
        {
            const float* l = pad.rows[0].data() + 1;
            const float* r = pad.rows[1].data() + 1;
            int index = pad.index;
            double phase = pad.phase;
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = static_cast<float> (phase);
                left[i] += hermite (l + index, t);
                right[i] += hermite (r + index, t);
                phase += ratio;
                while (phase >= 1.0)
                {
                    phase -= 1.0;
                    if (++index >= mediaLength)
                        index = 0;
                }
            }
            pad.index = index;
            pad.phase = phase;
        }
    }

    std::vector<Pad> pads;
    juce::AudioBuffer<float> mix { 2, blockSize };
};

void BM_PadGrid100LoopingPads (benchmark::State& state)
{
    static PadGrid grid;
    static HermiteGrid baseline (grid.files);
    for (int i = 0; i < 200; ++i)
    {
        grid.renderBlock();
        baseline.renderBlock();
    }

    // Chain and yardstick alternate block by block, so both see the same machine.
    using Clock = std::chrono::steady_clock;
    double chainSeconds = 0.0, baselineSeconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        grid.renderBlock();
        benchmark::DoNotOptimize (grid.mix.getReadPointer (0));
        const auto t1 = Clock::now();
        baseline.renderBlock();
        benchmark::DoNotOptimize (baseline.mix.getReadPointer (0));
        const auto t2 = Clock::now();
        const double chain = std::chrono::duration<double> (t1 - t0).count();
        chainSeconds += chain;
        baselineSeconds += std::chrono::duration<double> (t2 - t1).count();
        state.SetIterationTime (chain);
    }
    const auto blocks = static_cast<double> (state.iterations());
    const double blockSeconds = blockSize / outputRate;
    state.counters["block_realtime_us"] = blockSeconds * 1e6;
    state.counters["hermite_baseline_us"] = baselineSeconds / blocks * 1e6;
    state.counters["chain_over_baseline"] = chainSeconds / baselineSeconds;
    state.counters["heap_bytes_per_pad"] = grid.heapPerPad;
    state.counters["resident_bytes_per_pad"] = grid.residentPerPad;
    state.counters["peak"] = grid.mix.getMagnitude (0, blockSize);
    state.counters["baseline_peak"] = baseline.mix.getMagnitude (0, blockSize);
}
BENCHMARK (BM_PadGrid100LoopingPads)->Unit (benchmark::kMicrosecond)->UseManualTime();
} // namespace

int main (int argc, char** argv)
{
    // Three seconds by default, for steady figures; a --benchmark_min_time given on the
    // command line comes later and wins.
    std::vector<char*> args (argv, argv + argc);
    char defaultMinTime[] = "--benchmark_min_time=3";
    args.insert (args.begin() + 1, defaultMinTime);
    int count = static_cast<int> (args.size());
    args.push_back (nullptr);

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
