// Renders a full grid of 100 looping stereo pads through the playback chain, as the audio
// thread would: read-ahead from disk, reverse on every other pad, loop with fades, stutter
// on every fifth, and 48 kHz media resampled to the 44.1 kHz output, in 512-frame blocks.

#include "audio_engine/formats/MediaFormats.h"
#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/sources/MediaSource.h"
#include "effects/zelp/Backend.h"
#include "effects/zelp/Primitives.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>

namespace
{
constexpr int numPads = 100;
constexpr int blockSize = 512;
constexpr double outputRate = 44100.0;
constexpr double mediaRate = 48000.0;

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
    const int length = static_cast<int> (mediaRate * 3);
    juce::AudioBuffer<float> audio (2, length);
    for (int i = 0; i < length; ++i)
    {
        const float v = 0.25f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * (110.0 + index) * i / mediaRate));
        audio.setSample (0, i, v);
        audio.setSample (1, i, -v);
    }
    juce::WavAudioFormat wav;
    auto out = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), mediaRate, 2, 16, {}, 0));
    out.release();
    writer->writeFromAudioSampleBuffer (audio, 0, length);
    return file;
}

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
            auto opened = vorx::openMediaReader (writeLoopFile (folder, p).getFullPathName(), formats);
            auto* reader = new vorx::ExtendedStreamedAudioFormatReader (opened.reader.release());
            auto& pad = pads.emplace_back (std::make_unique<vorx::MediaSource> (reader));
            pad->prepareToPlay (blockSize, outputRate);
            pad->setRegion ({ 200.0 + p, 500.0 });
            pad->startLooping();
            pad->setReversed (p % 2 == 1);
            pad->setNextReadPosition (pad->toOutputSamples (static_cast<juce::int64> (mediaRate * (0.3 + p * 0.001))));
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
    juce::AudioFormatManager formats;
    std::vector<std::unique_ptr<vorx::MediaSource>> pads;
    juce::AudioBuffer<float> scratch { 2, blockSize }, mix { 2, blockSize };
    double heapPerPad = 0, residentPerPad = 0;
};

void BM_PadGrid100LoopingPads (benchmark::State& state)
{
    static PadGrid grid;
    for (int i = 0; i < 200; ++i)
        grid.renderBlock();
    for (auto _ : state)
    {
        grid.renderBlock();
        benchmark::DoNotOptimize (grid.mix.getReadPointer (0));
    }
    const double blockSeconds = blockSize / outputRate;
    state.counters["block_realtime_us"] = blockSeconds * 1e6;
    state.counters["blocks_per_s"] = benchmark::Counter (static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
    state.counters["heap_bytes_per_pad"] = grid.heapPerPad;
    state.counters["resident_bytes_per_pad"] = grid.residentPerPad;
    state.counters["peak"] = grid.mix.getMagnitude (0, blockSize);
}
BENCHMARK (BM_PadGrid100LoopingPads)->Unit (benchmark::kMicrosecond)->MinTime (3.0)->UseRealTime();
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
