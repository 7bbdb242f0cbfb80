// Renders a full grid of 100 looping stereo pads through the playback chain, as the audio
// thread would: read-ahead from disk, reverse on every other pad, loop with fades, stutter
// on every fifth, and 48 kHz media resampled to the 44.1 kHz output, in 512-frame blocks.
//
// Beside each chain block it renders the same pads the plainest way (their samples from
// memory, a 4-point Hermite interpolator, summed into stereo) and reports the ratio of the
// two: absolute times swing with the machine and its load, the ratio stays put.
//
// A second grid plays 16 pads time-stretched (tempo 0.9 to 1.1, pitch kept) through their
// warping sources and transports into 10 channel strips (gain, three-band equaliser, volume,
// meter), and reports the real-time factor, the worst block of a long run and what each
// stage costs.

#include "audio_engine/formats/MediaFormats.h"
#include "audio_engine/processors/EQAudioProcessor.h"
#include "audio_engine/processors/GainStages.h"
#include "audio_engine/processors/VuMeterAudioProcessor.h"
#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/sources/MediaSource.h"
#include "audio_engine/sources/PlayerAudioCursor.h"
#include "audio_engine/sources/ReversibleAudioTransportSource.h"
#include "audio_engine/warping/WarpingAudioSource.h"
#include "effects/zelp/Backend.h"
#include "effects/zelp/Primitives.h"
#include "foundation/core/RealtimeChecks.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <array>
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

constexpr int numStretchedPads = 16;
constexpr int numStrips = 10;
constexpr int stretchRunBlocks = 2000;

/** The tempo of stretched pad p: spread evenly over 0.9..1.1, so the stretchers' bursts
    fall in different blocks as they would in a set. */
double padTempo (int pad) { return 0.9 + 0.2 * pad / (numStretchedPads - 1); }

/** Passes everything to the media and adds the time its blocks take to `seconds`, so the
    pads' time splits into reading the media and the stages above it. */
struct TimedMedia : vorx::ReversibleAudioSource
{
    explicit TimedMedia (vorx::MediaSource& m) : media (m) {}

    void prepareToPlay (int n, double rate) override { media.prepareToPlay (n, rate); }
    void releaseResources() override { media.releaseResources(); }
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        const auto start = std::chrono::steady_clock::now();
        media.getNextAudioBlock (info);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    void setNextReadPosition (juce::int64 p) override { media.setNextReadPosition (p); }
    juce::int64 getNextReadPosition() const override { return media.getNextReadPosition(); }
    juce::int64 getTotalLength() const override { return media.getTotalLength(); }
    bool isLooping() const override { return media.isLooping(); }
    void setLooping (bool on) override { media.setLooping (on); }
    bool isReversed() const override { return media.isReversed(); }
    void setReversed (bool r) override { media.setReversed (r); }

    vorx::MediaSource& media;
    double seconds = 0.0;
};

/** One stretched pad as the pad processor holds it: the media, its play cursor, the warping
    source in stretch mode and the transport that fades and scales it. */
struct StretchedPad
{
    StretchedPad (const juce::File& file, juce::AudioFormatManager& formats, int index)
    {
        auto opened = vorx::openMediaReader (file.getFullPathName(), formats);
        media = std::make_unique<vorx::MediaSource> (new vorx::ExtendedStreamedAudioFormatReader (opened.reader.release()));
        media->prepareToPlay (blockSize, outputRate);
        media->setRegion ({ 200.0 + 10.0 * index, 2000.0 });
        media->startLooping();
        cursor.setMedia (media.get());
        timed = std::make_unique<TimedMedia> (*media);
        warping.setMedia (timed.get(), false);
        warping.setCursor (&cursor);
        warping.prepareToPlay (blockSize, outputRate);
        warping.setMode (1);
        warping.setSpeed (padTempo (index));
        warping.setNextReadPosition (media->toOutputSamples (startInMedia (index)));
        transport.prepareToPlay (blockSize, outputRate);
        transport.setGain (0.5f);
        transport.start (false);
        warping.setRunning (true);
    }

    ~StretchedPad() { warping.setMedia (nullptr, false); }

    std::unique_ptr<vorx::MediaSource> media;
    std::unique_ptr<TimedMedia> timed;
    vorx::PlayerAudioCursor cursor;
    vorx::WarpingAudioSource warping { true };
    vorx::ReversibleAudioTransportSource transport { &warping };
};

/** A column's channel strip: gain, three-band equaliser ("TW classic"), volume, meter. */
struct ChannelStrip
{
    enum Stage { gainStage, eqStage, volumeStage, meterStage, numStages };

    ChannelStrip()
    {
        eq.setMode (0);
        for (auto* stage : stages)
            stage->prepareToPlay (outputRate, blockSize);
        gain.setGain (0.8f);
        volume.setVolume (0.9f);
        eq.setLowGainNormalised (0.7f);
        eq.setMidGainNormalised (0.4f);
        eq.setHighGainNormalised (0.6f);
    }

    vorx::GainStageAudioProcessor gain { 2, 2.0f, 0.0f };
    vorx::EQAudioProcessor eq { 2 };
    vorx::VolumeStageAudioProcessor volume { 2 };
    vorx::VuMeterAudioProcessor meter { 2, 0.4f, 0.8f, 2.0f };
    const std::array<juce::AudioProcessor*, numStages> stages { &gain, &eq, &volume, &meter };
};

/** 16 stretched pads, pad p into column p % 10, each column through its strip, the columns
    summed into the stereo mix. Every block is timed whole and stage by stage. */
struct StretchGrid
{
    using Clock = std::chrono::steady_clock;

    StretchGrid()
    {
        zelp::Backend::initialise();
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vorx-stretch-bench", "");
        folder.createDirectory();
        vorx::registerMediaFormats (formats);
        for (int p = 0; p < numStretchedPads; ++p)
            pads.push_back (std::make_unique<StretchedPad> (writeLoopFile (folder, p), formats, p));
        for (int s = 0; s < numStrips; ++s)
            strips.push_back (std::make_unique<ChannelStrip>());
    }

    ~StretchGrid()
    {
        pads.clear();
        strips.clear();
        folder.deleteRecursively();
    }

    struct Times
    {
        double pads = 0, media = 0, stages[ChannelStrip::numStages] {}, mix = 0, total = 0;
    };

    static double seconds (Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double> (b - a).count(); }

    /** Renders one block; `t` receives its times. Every block one strip has its knobs
        moved (a new gain and equaliser gains), as a performance would. */
    void renderBlock (Times& t)
    {
        const auto start = Clock::now();
        for (auto& column : columns)
            column.clear();
        for (int p = 0; p < numStretchedPads; ++p)
        {
            pads[static_cast<std::size_t> (p)]->transport.getNextAudioBlock (juce::AudioSourceChannelInfo (scratch));
            auto& column = columns[static_cast<std::size_t> (p % numStrips)];
            for (int c = 0; c < 2; ++c)
                zelp::addFloats (column.getWritePointer (c), scratch.getReadPointer (c), blockSize);
        }
        auto mark = Clock::now();
        t.pads = seconds (start, mark);
        t.media = 0.0;
        for (auto& pad : pads)
        {
            t.media += pad->timed->seconds;
            pad->timed->seconds = 0.0;
        }

        auto& moved = *strips[static_cast<std::size_t> (blockIndex % numStrips)];
        const float knob = 0.3f + 0.02f * static_cast<float> (blockIndex % 21);
        moved.gain.setGain (0.6f + 0.5f * knob);
        moved.eq.setLowGainNormalised (knob);
        moved.eq.setHighGainNormalised (1.0f - knob);
        ++blockIndex;

        for (int s = 0; s < numStrips; ++s)
        {
            auto& column = columns[static_cast<std::size_t> (s)];
            for (int k = 0; k < ChannelStrip::numStages; ++k)
            {
                strips[static_cast<std::size_t> (s)]->stages[static_cast<std::size_t> (k)]->processBlock (column, midi);
                const auto now = Clock::now();
                t.stages[k] = (s == 0 ? 0.0 : t.stages[k]) + seconds (mark, now);
                mark = now;
            }
        }

        mix.clear();
        for (auto& column : columns)
            for (int c = 0; c < 2; ++c)
                zelp::addFloats (mix.getWritePointer (c), column.getReadPointer (c), blockSize);
        const auto end = Clock::now();
        t.mix = seconds (mark, end);
        t.total = seconds (start, end);
    }

    juce::File folder;
    juce::AudioFormatManager formats;
    std::vector<std::unique_ptr<StretchedPad>> pads;
    std::vector<std::unique_ptr<ChannelStrip>> strips;
    std::vector<juce::AudioBuffer<float>> columns = std::vector<juce::AudioBuffer<float>> (static_cast<std::size_t> (numStrips), juce::AudioBuffer<float> (2, blockSize));
    juce::AudioBuffer<float> scratch { 2, blockSize }, mix { 2, blockSize };
    juce::MidiBuffer midi;
    int blockIndex = 0;
};

/** The CPU time this thread has used: unlike the wall clock it leaves out the time other
    threads (the media's read-ahead, other programs) held the core. */
double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1e-9 * static_cast<double> (now.tv_nsec);
}

/** One iteration is one block; each repetition renders stretchRunBlocks blocks (46 s of
    audio), enough for the worst block to include the stretchers' bursts many times over.
    Worst blocks are given by the wall clock and by the thread's CPU time: on a loaded
    machine the two differ by the time the thread was preempted. */
void BM_PadGrid16StretchedPads10Strips (benchmark::State& state)
{
    static StretchGrid grid;
    const core::ScopedRealtimeThread audioThread;
    const juce::ScopedNoDenormals noDenormals;
    StretchGrid::Times t;
    // Past the stretchers' start-up latency and the read-ahead's first fill.
    for (int i = 0; i < 200; ++i)
        grid.renderBlock (t);

    std::vector<double> blockTimes;
    blockTimes.reserve (static_cast<std::size_t> (stretchRunBlocks));
    StretchGrid::Times sum, worst;
    double worstPads = 0, worstStrips = 0, worstCpu = 0, sumCpu = 0;
    int overQuarter = 0;
    for (auto _ : state)
    {
        const double cpuStart = threadSeconds();
        grid.renderBlock (t);
        const double cpu = threadSeconds() - cpuStart;
        worstCpu = std::max (worstCpu, cpu);
        sumCpu += cpu;
        if (t.total > 0.25 * blockSize / outputRate)
            ++overQuarter;
        benchmark::DoNotOptimize (grid.mix.getReadPointer (0));
        state.SetIterationTime (t.total);
        blockTimes.push_back (t.total);
        sum.pads += t.pads;
        sum.media += t.media;
        sum.mix += t.mix;
        sum.total += t.total;
        double strips = 0;
        for (int k = 0; k < ChannelStrip::numStages; ++k)
        {
            sum.stages[k] += t.stages[k];
            strips += t.stages[k];
        }
        if (t.total > worst.total)
            worst = t;
        worstPads = std::max (worstPads, t.pads);
        worstStrips = std::max (worstStrips, strips);
    }

    const auto blocks = static_cast<double> (blockTimes.size());
    const double blockSeconds = blockSize / outputRate;
    std::sort (blockTimes.begin(), blockTimes.end());
    const auto percentile = [&] (double q) { return blockTimes[static_cast<std::size_t> (q * (blocks - 1))]; };
    const double meanStrips = [&] {
        double s = 0;
        for (const double stage : sum.stages)
            s += stage;
        return s / blocks;
    }();
    constexpr const char* stageNames[] = { "gain", "eq", "volume", "meter" };

    state.counters["block_realtime_us"] = blockSeconds * 1e6;
    state.counters["realtime_factor"] = blockSeconds / (sum.total / blocks);
    state.counters["worst_block_us"] = worst.total * 1e6;
    state.counters["worst_block_pct"] = 100.0 * worst.total / blockSeconds;
    state.counters["worst_block_cpu_us"] = worstCpu * 1e6;
    state.counters["worst_block_cpu_pct"] = 100.0 * worstCpu / blockSeconds;
    state.counters["realtime_factor_cpu"] = blockSeconds / (sumCpu / blocks);
    state.counters["blocks_over_quarter"] = overQuarter;
    state.counters["p99_block_us"] = percentile (0.99) * 1e6;
    state.counters["median_block_us"] = percentile (0.5) * 1e6;
    state.counters["pads_us"] = sum.pads / blocks * 1e6;
    state.counters["pads_media_us"] = sum.media / blocks * 1e6;
    state.counters["pads_stretch_scratch_transport_us"] = (sum.pads - sum.media) / blocks * 1e6;
    state.counters["pads_worst_us"] = worstPads * 1e6;
    state.counters["strips_us"] = meanStrips * 1e6;
    state.counters["strips_worst_us"] = worstStrips * 1e6;
    for (int k = 0; k < ChannelStrip::numStages; ++k)
        state.counters[std::string (stageNames[k]) + "_us"] = sum.stages[k] / blocks * 1e6;
    state.counters["mix_us"] = sum.mix / blocks * 1e6;
    state.counters["worst_block_pads_us"] = worst.pads * 1e6;
    state.counters["worst_block_media_us"] = worst.media * 1e6;
    state.counters["peak"] = grid.mix.getMagnitude (0, blockSize);
    state.counters["meter_level_col0"] = grid.strips.front()->meter.getLevel (-1);
}
BENCHMARK (BM_PadGrid16StretchedPads10Strips)->Unit (benchmark::kMicrosecond)->UseManualTime()->Iterations (stretchRunBlocks);

/** A looping stereo tone in memory, as a stage's input for the split below. */
std::unique_ptr<juce::MemoryAudioSource> makeToneSource (int index)
{
    juce::AudioBuffer<float> tone (2, mediaLength);
    for (int i = 0; i < mediaLength; ++i)
    {
        const float v = 0.25f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * (110.0 + index) * i / outputRate));
        tone.setSample (0, i, v);
        tone.setSample (1, i, -v);
    }
    return std::make_unique<juce::MemoryAudioSource> (tone, true, true);
}

/** Times renderAll (one block of all 16 stages) per iteration and reports the mean per
    stage and the worst block. */
template <typename RenderAll>
void timeSixteenStages (benchmark::State& state, juce::AudioBuffer<float>& out, RenderAll&& renderAll)
{
    const core::ScopedRealtimeThread audioThread;
    const juce::ScopedNoDenormals noDenormals;
    for (int i = 0; i < 200; ++i)
        renderAll();
    double total = 0.0, worst = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        renderAll();
        benchmark::DoNotOptimize (out.getReadPointer (0));
        const double t = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime (t);
        total += t;
        worst = std::max (worst, t);
    }
    state.counters["per_stage_us"] = total / static_cast<double> (state.iterations()) / numStretchedPads * 1e6;
    state.counters["worst_block_us"] = worst * 1e6;
    state.counters["peak"] = out.getMagnitude (0, blockSize);
}

/** The time-stretch stage alone, for the split: 16 stretchers at the pads' tempos over
    looping tones in memory. */
void BM_Sixteen512FrameStretchersAlone (benchmark::State& state)
{
    struct Stretcher
    {
        explicit Stretcher (int index) : source (makeToneSource (index)), stage (source.get(), false)
        {
            stage.prepareToPlay (blockSize, outputRate);
            stage.setStretch (static_cast<float> (padTempo (index)));
        }

        std::unique_ptr<juce::MemoryAudioSource> source;
        vorx::ElastiqueAudioSource stage;
    };

    static std::vector<std::unique_ptr<Stretcher>> stretchers = [] {
        std::vector<std::unique_ptr<Stretcher>> made;
        for (int p = 0; p < numStretchedPads; ++p)
            made.push_back (std::make_unique<Stretcher> (p));
        return made;
    }();
    juce::AudioBuffer<float> out (2, blockSize);
    timeSixteenStages (state, out, [&] {
        for (auto& s : stretchers)
        {
            s->stage.beginBlock();
            s->stage.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
            s->stage.endBlock();
            s->stage.takeConsumedFrames();
        }
    });
}
BENCHMARK (BM_Sixteen512FrameStretchersAlone)->Unit (benchmark::kMicrosecond)->UseManualTime()->Iterations (stretchRunBlocks);

/** The scratch stage alone, for the split: the warping source runs it after the stretcher
    in every mode, at speed 1 when only stretching. 16 of them over looping tones in memory. */
void BM_Sixteen512FrameScratchStagesAtSpeed1 (benchmark::State& state)
{
    struct Stage
    {
        explicit Stage (int index) : source (makeToneSource (index))
        {
            scratch.setInput (source.get(), false);
            scratch.prepareToPlay (blockSize, outputRate);
            scratch.setSpeed (1.0f, 0.0f);
        }
        ~Stage() { scratch.setInput (nullptr, false); }

        std::unique_ptr<juce::MemoryAudioSource> source;
        vorx::ScratchAudioSource scratch;
    };

    static std::vector<std::unique_ptr<Stage>> stages = [] {
        std::vector<std::unique_ptr<Stage>> made;
        for (int p = 0; p < numStretchedPads; ++p)
            made.push_back (std::make_unique<Stage> (p));
        return made;
    }();
    juce::AudioBuffer<float> out (2, blockSize);
    timeSixteenStages (state, out, [&] {
        for (auto& s : stages)
        {
            s->scratch.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
            s->scratch.getMethod().takeAdvancedFrames();
        }
    });
}
BENCHMARK (BM_Sixteen512FrameScratchStagesAtSpeed1)->Unit (benchmark::kMicrosecond)->UseManualTime()->Iterations (stretchRunBlocks);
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
