// Loads a 100-pad pack from the sample database into the grid: the standard 10 x 10 session
// whose loop grid holds a pad at every place, each naming a file of its own, 25 each of WAV
// (16-bit), FLAC (16-bit), Ogg Vorbis (quality 5) and MP3 (128 kbps), stereo at 44.1 kHz,
// 3 to 6 seconds of a chord with noise. The files and rows are made before the clock starts;
// the measured span starts at the "SamplePackId" command on the message thread and ends when
// the last pad is playable (no load on its way, its media installed in its processor). The message loop is
// pumped meanwhile, so readers made in the background are counted when they are installed.
//
// Reported: the time to the first playable pad and to the last, in milliseconds.

#include "audio_engine/formats/CompressedWriterFormats.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/session/tests/PackTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <cmath>
#include <memory>
#include <vector>

namespace packloadbench
{
using Clock = std::chrono::steady_clock;

constexpr int gridSize = 10;
constexpr double rate = 44100.0;

/** Writes a chord with a little noise through the given format; false when it failed. */
bool writeMedia (juce::AudioFormat& format, const juce::File& file, double seconds, int seed, int bits, int quality)
{
    file.deleteFile();
    const int frames = static_cast<int> (seconds * rate);
    juce::AudioBuffer<float> audio (2, frames);
    juce::Random random (seed);
    const double base = 110.0 * (1.0 + (seed % 12) / 12.0);
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / rate;
        const double chord = std::sin (juce::MathConstants<double>::twoPi * base * t) + 0.5 * std::sin (juce::MathConstants<double>::twoPi * base * 1.5 * t)
                             + 0.25 * std::sin (juce::MathConstants<double>::twoPi * base * 2.0 * t);
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, static_cast<float> (0.2 * chord + 0.02 * (random.nextDouble() - 0.5)));
    }
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, 2, bits, {}, quality));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, frames);
}

/** Marks the moment each pad becomes playable. */
class PlayableWatch final : public quelbrane_engine::Pad::Listener
{
public:
    explicit PlayableWatch (std::vector<quelbrane_engine::Pad*> watchedPads) : pads (std::move (watchedPads)), times (pads.size())
    {
        for (auto* pad : pads)
            pad->addListener (this);
    }
    ~PlayableWatch() override
    {
        for (auto* pad : pads)
            pad->removeListener (this);
    }

    void mediaChanged (quelbrane_engine::Pad&) override { check(); }

    /** Stamps every pad that became playable since the last look. */
    void check()
    {
        const auto now = Clock::now();
        for (std::size_t i = 0; i < pads.size(); ++i)
        {
            auto* processor = pads[i]->getAudioProcessor();
            if (! times[i].has_value() && pads[i]->hasMedia() && ! pads[i]->isMediaLoading() && processor != nullptr
                && processor->getMediaSource() != nullptr)
                times[i] = now;
        }
    }

    bool allPlayable() const
    {
        for (const auto& t : times)
            if (! t.has_value())
                return false;
        return true;
    }

    /** Milliseconds from start to the first and the last stamp. */
    std::pair<double, double> span (Clock::time_point start) const
    {
        double first = 1.0e12, last = 0.0;
        for (const auto& t : times)
        {
            if (! t.has_value())
                continue;
            const double ms = std::chrono::duration<double, std::milli> (*t - start).count();
            first = std::min (first, ms);
            last = std::max (last, ms);
        }
        return { first, last };
    }

private:
    std::vector<quelbrane_engine::Pad*> pads;
    std::vector<std::optional<Clock::time_point>> times;
};

void BM_PackLoadFromDatabaseIntoGrid (benchmark::State& state)
{
    double firstSum = 0.0, lastSum = 0.0, worstLast = 0.0;
    int runs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        session_rig::SessionTestRig rig;
        juce::WavAudioFormat wav;
        juce::FlacAudioFormat flac;
        juce::OggVorbisAudioFormat ogg;
        vorx::MP3WriterUMCAudioFormat mp3;
        struct Kind
        {
            juce::AudioFormat* format;
            const char* extension;
            int bits;
            int quality;
        };
        const std::vector<Kind> kinds { { &wav, ".wav", 16, 0 }, { &flac, ".flac", 16, 0 }, { &ogg, ".ogg", 16, 5 }, { &mp3, ".mp3", 16, 0 } };

        const auto packId = pack_testing::insertPack ("Benchmark", 120.0);
        const auto sessionId = pack_testing::insertSession (packId, gridSize, gridSize, true);
        const auto gridId = pack_testing::insertGrid (sessionId, 0);
        pack_testing::insertGrid (sessionId, 1);
        bool written = true;
        for (int i = 0; i < gridSize * gridSize; ++i)
        {
            const auto& kind = kinds[static_cast<std::size_t> (i % 4)];
            const auto file = rig.temp.file ("media-" + juce::String (i) + kind.extension);
            written = written && writeMedia (*kind.format, file, 3.0 + (i % 4), i, kind.bits, kind.quality);
            pack_testing::insertPad (gridId, pack_testing::insertTrack (file), i / gridSize, i % gridSize);
        }
        if (! written)
        {
            state.SkipWithError ("a media file could not be written");
            return;
        }
        std::vector<quelbrane_engine::Pad*> pads;
        for (int c = 0; c < gridSize; ++c)
            for (int r = 0; r < gridSize; ++r)
                pads.push_back (rig.session->getPad (c, r));
        PlayableWatch watch (pads);
        state.ResumeTiming();

        const auto start = Clock::now();
        pack_testing::performSessionControl (*rig.centre, quelbrane_engine::Session::samplePackIdControl,
                                             control::ControlAction (control::ControlAction::SetInteger,
                                                                     control::ControlValue::integer (static_cast<int> (packId))));
        watch.check();
        const bool complete = quelbrane_testing::pumpUntil ([&] {
            // The pads' relays run on the rig's manual timers.
            rig.advanceTimers (10.0);
            watch.check();
            return watch.allPlayable();
        }, 20000);

        state.PauseTiming();
        if (! complete)
        {
            state.SkipWithError ("not every pad became playable within 20 s");
            return;
        }
        const auto [first, last] = watch.span (start);
        firstSum += first;
        lastSum += last;
        worstLast = std::max (worstLast, last);
        ++runs;
        state.ResumeTiming();
    }
    if (runs > 0)
    {
        state.counters["first_playable_ms"] = firstSum / runs;
        state.counters["last_playable_ms"] = lastSum / runs;
        state.counters["worst_last_playable_ms"] = worstLast;
    }
}

BENCHMARK (BM_PackLoadFromDatabaseIntoGrid)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();
} // namespace packloadbench
