// Launches into a running session: the standard 10 x 10 session with all 100 loop pads loaded
// with a plain looping medium (no time stretch), at 120 bpm with each pad's own quantise of a
// sixteenth of a beat and no exclusive play, rendered offline in 512-frame blocks at 44.1 kHz
// through the real session processor on the main (message) thread. A MIDI-like thread presses
// and releases random pads through the control centre, paced by the rendered sample count to
// 10,000 presses per second of rendered audio: a press toggles its pad, so the pads start,
// stop and cancel their waiting launches all the time.
//
// Reported: the presses per rendered second; the launches that fired (a stopped pad that
// sounds after a block) and how many of them sounded on their boundary's very sample; the
// launch-to-sound latency beyond the quantise boundary in samples
// (the first sample the pad renders, found from its elapsed play time after the block, less
// the grid line at or before it: 0 for a launch that fired on its boundary, up to 10 ms for
// one armed just after a line, which fires at once); the real-time factor of the whole
// session (by wall and by CPU time), the mean, median, 99th-percentile and worst block; the
// mean number of pads playing.

#include "engine/graph/benchmarks/BlockTimes.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/session/tests/SessionServicesTestSupport.h"

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace sessionlaunchbench
{
using quelbrane_engine::Pad;
using quelbrane_engine::PadAudioProcessor;
using session_services_test::servicesBlock;
using session_services_test::servicesRate;

constexpr int gridSize = 10;
constexpr int numPads = gridSize * gridSize;
constexpr double pressesPerSecond = 10000.0;
constexpr int launchQuantize = 0;
constexpr double runSeconds = 20.0;
constexpr int runBlocks = static_cast<int> (runSeconds * servicesRate / servicesBlock);
constexpr int warmUpBlocks = 40;

double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1e-9 * static_cast<double> (now.tv_nsec);
}

/** The presser: every press and release of a random pad is a "Play" command through the
    control centre's chain, as a MIDI mapping sends it, as many as the rendered audio allows. */
class Presser
{
public:
    Presser (control::ControlCenter& controlCentre, std::atomic<std::int64_t>& renderedSamples)
        : centre (controlCentre), rendered (renderedSamples), thread ([this] { run(); })
    {
    }

    ~Presser()
    {
        stopping = true;
        thread.join();
    }

    std::int64_t getPresses() const { return presses.load(); }

private:
    void run()
    {
        std::mt19937 random (1207);
        while (! stopping.load())
        {
            const auto allowed = static_cast<std::int64_t> (static_cast<double> (rendered.load()) * pressesPerSecond / servicesRate);
            if (presses.load() >= allowed)
            {
                std::this_thread::sleep_for (std::chrono::microseconds (50));
                continue;
            }
            const int pad = static_cast<int> (random() % numPads);
            const control::ControlAddress address (control::ControlFamily ((std::uint8_t) (pad / gridSize + Pad::firstPadFamily)),
                                                   control::ControlInstance ((std::uint8_t) (pad % gridSize + 1)), control::ControlSubIndex (0),
                                                   control::ControlNumber (Pad::playControl));
            for (const bool down : { true, false })
                centre.performAction (control::ControlCommand (address, control::ControlAction (control::ControlAction::SetLogic,
                                                                                              control::ControlValue::logic (down))),
                                      modifiers);
            presses.fetch_add (1);
        }
    }

    control::ControlCenter& centre;
    std::atomic<std::int64_t>& rendered;
    const control::Modifiers modifiers;
    std::atomic<bool> stopping { false };
    std::atomic<std::int64_t> presses { 0 };
    std::thread thread;
};

/** Launch-to-sound latencies: a pad that was stopped before a block and plays after it
    started at the first sample it rendered, which its elapsed play time tells. */
class LaunchLatencies
{
public:
    explicit LaunchLatencies (quelbrane_engine::Session& session)
    {
        for (int p = 0; p < numPads; ++p)
            processors[static_cast<std::size_t> (p)] = session.getPad (p / gridSize, p % gridSize)->getAudioProcessor();
        for (std::size_t p = 0; p < processors.size(); ++p)
            wasStopped[p] = ! processors[p]->isPlaying();
    }

    /** After a block that ended at clock sample blockEnd. */
    void afterBlock (std::int64_t blockEnd)
    {
        const long double step = session_services_test::stepSamples (launchQuantize, 120.0);
        playing = 0;
        for (std::size_t p = 0; p < processors.size(); ++p)
        {
            auto& processor = *processors[p];
            const bool plays = processor.isPlaying();
            playing += plays ? 1 : 0;
            if (wasStopped[p] && plays && processor.getPlayState() != PadAudioProcessor::stopping)
            {
                const auto rendered = static_cast<std::int64_t> (std::llround (processor.getElapsedMs() * servicesRate / 1000.0));
                const auto first = blockEnd - rendered;
                // The boundary's sample: the first whole sample at or after the grid line.
                const auto boundary = static_cast<std::int64_t> (std::ceil (std::floor (first / step) * step - 1.0e-9L));
                const auto latency = first - boundary;
                sum += static_cast<double> (latency);
                onBoundary += latency == 0 ? 1 : 0;
                worst = std::max (worst, latency);
                ++count;
            }
            wasStopped[p] = ! plays;
        }
        playingSum += playing;
        ++blocks;
    }

    void report (benchmark::State& state) const
    {
        state.counters["launches_fired"] = static_cast<double> (count);
        state.counters["launches_on_boundary"] = static_cast<double> (onBoundary);
        state.counters["latency_mean_samples"] = count > 0 ? sum / static_cast<double> (count) : 0.0;
        state.counters["latency_max_samples"] = static_cast<double> (worst);
        state.counters["mean_pads_playing"] = blocks > 0 ? static_cast<double> (playingSum) / static_cast<double> (blocks) : 0.0;
    }

private:
    std::array<PadAudioProcessor*, numPads> processors {};
    std::array<bool, numPads> wasStopped {};
    int playing = 0;
    std::int64_t playingSum = 0, blocks = 0, count = 0, onBoundary = 0, worst = 0;
    double sum = 0.0;
};

void BM_SessionLaunchesIntoRunningSession (benchmark::State& state)
{
    for (auto _ : state)
    {
        session_services_test::ServicesRig rig (session_rig::standardSwitches(), 4.0);
        rig.session->setExclusiveMode (3);
        for (int p = 0; p < numPads; ++p)
            rig.load (rig.loop (p / gridSize, p % gridSize), Pad::loopMode, launchQuantize);
        rig.render();
        rig.startClock();
        // The registration pass ends, so the centre delivers the pads' states meanwhile.
        rig.finishRegistration();

        std::atomic<std::int64_t> renderedSamples { 0 };
        LaunchLatencies latencies (*rig.session);
        graph_benchmark::BlockTimes times (runBlocks);
        const double blockMs = servicesBlock * 1000.0 / servicesRate;
        {
            Presser presser (*rig.centre, renderedSamples);
            for (int block = 0; block < warmUpBlocks + runBlocks; ++block)
            {
                const auto wallStart = std::chrono::steady_clock::now();
                const double cpuStart = threadSeconds();
                rig.processor().processBlock (rig.buffer, rig.midi);
                const double cpu = threadSeconds() - cpuStart;
                const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
                renderedSamples.fetch_add (servicesBlock);
                if (block >= warmUpBlocks)
                    times.add (wall, cpu);
                latencies.afterBlock (rig.clock().getSampleCount());
                // The message thread's share between blocks: the pads' relayed events.
                rig.advanceTimers (blockMs);
            }
            state.counters["presses_per_s"] = static_cast<double> (presser.getPresses()) / (static_cast<double> (renderedSamples.load()) / servicesRate);
        }
        times.report (state, servicesBlock / servicesRate);
        latencies.report (state);
    }
}

BENCHMARK (BM_SessionLaunchesIntoRunningSession)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
} // namespace sessionlaunchbench

// The session runs on a JUCE message thread, as in the program.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
