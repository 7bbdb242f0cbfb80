// The whole session through the standalone program's real device path: the session audio
// processor behind the fixed-block adapter on the audio host, run by JUCE's JACK device type
// on a JACK server with its dummy driver (the driver's clock paces the callbacks in real
// time), with a tempo-following loop on every pad of the grid and the mini effects on. It
// plays for several seconds, is reopened after a change of the saved device state and after
// a resume from sleep, and must render on after each. What the server delivered is measured
// by a JACK client of the test's own: no xrun, the server's pace within 2 % of its clock,
// every cycle reaching the session whole and the session's sound reaching the playback
// ports. The device thread neither allocates nor waits on a lock inside the session's blocks.
//
// The dummy driver's period is its largest, 8,192 frames (186 ms at 44.1 kHz): the server
// reports an xrun when a client has not finished a cycle by the next one, or when its own
// thread woke a period late, so on a loaded two-core machine without real-time scheduling
// only a long period leaves a correct program room. Each measurement starts a second after
// the device (re)opened, past the cycles in which clients join the graph.

#include "engine/graph/device/tests/AudioHostHarness.h"
#include "testing/JackDummyServer.h"
#include "engine/graph/device/tests/JackServerMeter.h"
#include "engine/graph/processors/tests/SessionAudioProcessorTestSupport.h"

#include "audio_engine/minifx/MiniFx.h"
#include "audio_engine/processors/VorxAudioProcessor.h"
#include "engine/graph/processors/AudioBufferReader.h"
#include "framework/services/PowerEvents.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
using quelbrane_engine::SessionParameters;

constexpr int sessionJackRate = 44100;
constexpr int sessionJackPeriod = 8192;
constexpr int sessionJackLoopBeats = 4;
constexpr int sessionJackSettleMs = 1000;
constexpr double sessionJackLargestShortfall = 0.02;

// Under ThreadSanitizer or AddressSanitizer the session runs several times slower than the
// device's clock, so the device thread cannot finish its cycles in time: there the run checks
// the threads and the memory, and the optimised build checks that no cycle is late or lost.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool sessionJackKeepsRealTime = false;
#else
constexpr bool sessionJackKeepsRealTime = true;
#endif

/** Stands between the adapter and the session processor, as a probe on the device thread:
    forwards every call and counts the frames rendered, the allocations made inside the
    session's blocks, the longest block by wall and by thread CPU time and the CPU time of
    all blocks (reported with an xrun). Nothing of it allocates or locks; its
    figures are atomics the message thread reads and resets between phases. */
class SessionJackProbe final : public vorx::VorxAudioProcessor
{
public:
    explicit SessionJackProbe (quelbrane_engine::SessionAudioProcessor& sessionProcessor)
        : vorx::VorxAudioProcessor ("SessionProbe", 2, 2), session (sessionProcessor)
    {
    }

    void prepareToPlay (double rate, int maximumBlock) override
    {
        ++prepares;
        session.prepareToPlay (rate, maximumBlock);
    }
    void releaseResources() override { session.releaseResources(); }

    using vorx::VorxAudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        const auto start = std::chrono::steady_clock::now();
        timespec cpuStart {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &cpuStart);
        {
            const quelbrane_testing::AllocationCounter counter;
            session.processBlock (buffer, midi);
            allocations.fetch_add (counter.count());
        }
        const double us = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
        if (us > worstBlockUs.load())
            worstBlockUs.store (us);
        timespec cpuEnd {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
        const double cpuUs = 1e6 * static_cast<double> (cpuEnd.tv_sec - cpuStart.tv_sec) + 1e-3 * static_cast<double> (cpuEnd.tv_nsec - cpuStart.tv_nsec);
        if (cpuUs > worstCpuUs.load())
            worstCpuUs.store (cpuUs);
        totalCpuUs.store (totalCpuUs.load() + cpuUs);
        framesRendered.fetch_add (buffer.getNumSamples());
    }

    quelbrane_engine::SessionAudioProcessor& session;
    std::atomic<juce::int64> framesRendered { 0 };
    std::atomic<long> allocations { 0 };
    std::atomic<int> prepares { 0 };
    std::atomic<double> worstBlockUs { 0.0 };
    std::atomic<double> worstCpuUs { 0.0 };
    std::atomic<double> totalCpuUs { 0.0 };
};

/** A loop of beats at bpm: a two-tone chord with a beat-long decay; index moves its pitch. */
juce::AudioBuffer<float> sessionJackLoop (double bpm, int index)
{
    const auto length = static_cast<int> (std::lround (sessionJackLoopBeats * 60.0 / bpm * sessionJackRate));
    const double beatSamples = 60.0 / bpm * sessionJackRate;
    juce::AudioBuffer<float> audio (2, length);
    for (int i = 0; i < length; ++i)
    {
        const double decay = std::exp (-3.0 * std::fmod (i, beatSamples) / beatSamples);
        const double t = static_cast<double> (i) / sessionJackRate;
        const double v = std::sin (juce::MathConstants<double>::twoPi * (110.0 + 5.0 * index) * t)
                         + std::sin (juce::MathConstants<double>::twoPi * (220.0 + 5.0 * index) * t);
        audio.setSample (0, i, static_cast<float> (0.1 * decay * v));
        audio.setSample (1, i, static_cast<float> (-0.1 * decay * v));
    }
    return audio;
}

class SessionThroughJackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! device_test::JackDummyServer::isInstalled())
            GTEST_SKIP() << "jackd is not installed (Debian's jackd2, listed in scripts/setup): the session's real device test needs a JACK server with its dummy driver";
        server = std::make_unique<device_test::JackDummyServer> (sessionJackRate, sessionJackPeriod);
        ASSERT_TRUE (server->start()) << server->getError().toStdString();
        ASSERT_TRUE (meter.open()) << meter.getError().toStdString();
        power::PowerEventRegistry::getInstance().designateReceiver();

        quelbrane_engine::GraphFeatures features;
        features.columnEffects = true;
        rig = std::make_unique<session_test::SessionRig> (features);
        probe = std::make_unique<SessionJackProbe> (*rig->processor);
        harness = std::make_unique<device_test::AudioHostHarness> (&device_test::JackDummyServer::addJackType, *probe);
    }

    void TearDown() override
    {
        harness.reset();
        probe.reset();
        rig.reset();
        loops.clear();
        meter.close();
        server.reset();
        power::PowerEventRegistry::getInstance().reset();
    }

    int columns() const { return rig->processor->getFeatures().getGridColumns(); }
    int rows() const { return rig->processor->getFeatures().getRows(); }

    /** Loads a tempo-following loop (96 to 114 bpm against the clock's 120) on every pad of
        the grid, switches every mini effect on and starts the pads through the pad-state
        table, as the session does from the message thread. The pads of a column share
        their column's loop. */
    void startSession()
    {
        auto& processor = *rig->processor;
        processor.setParameterValue (SessionParameters::activeColumns, 1.0f, false);
        processor.setParameterValue (SessionParameters::activePadsPerColumn, 1.0f, false);
        for (int c = 0; c < columns(); ++c)
        {
            const double bpm = 96.0 + 6.0 * (c % 4);
            loops.push_back (std::make_unique<juce::AudioBuffer<float>> (sessionJackLoop (bpm, c)));
            for (int r = 0; r < rows(); ++r)
            {
                auto& pad = *processor.getGroupProcessor (c)->getPad (r);
                pad.setClockTempo (120.0);
                pad.setMedia (rig->session.createMediaSource (std::make_unique<quelbrane_engine::AudioBufferReader> (*loops.back(), sessionJackRate)),
                              true, bpm, sessionJackLoopBeats);
            }
        }
        for (int i = 0; i <= processor.getColumnProcessorCount(); ++i)
        {
            auto& mini = *processor.getMiniFx (i);
            if (mini.getNumEffects() > 1)
                mini.selectEffect (1 + i % (mini.getNumEffects() - 1));
            mini.setXValue (0.6);
            mini.setPower (true, true);
        }
        // The pads take their media in their first block.
        harness->play (500);
        for (int c = 0; c < columns(); ++c)
            for (int r = 0; r < rows(); ++r)
                processor.setPadPlayState (c, r, true, true);
    }

    int countPlaying() const
    {
        int playing = 0;
        for (int c = 0; c < columns(); ++c)
            for (int r = 0; r < rows(); ++r)
                playing += rig->processor->getGroupProcessor (c)->getPad (r)->isPlaying() ? 1 : 0;
        return playing;
    }

    /** After a (re)opening of the device: the meter listens to its outputs, the opening's
        cycles pass, then the server is measured while the session plays for the given time.
        Nothing may be lost: no xrun reported to the meter or to the device, the server's
        frames within 2 % of its clock, the meter run in every cycle the server counted, the
        session rendering every frame the server delivered (within a cycle, as the two
        counts are read between cycles), and the session heard at the playback ports. */
    void expectRendering (int milliseconds, const char* phase)
    {
        SCOPED_TRACE (phase);
        auto* device = harness->host->getCurrentDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_GT (meter.listenToPlayback(), 0) << "the device plays into the system's playback ports";
        harness->play (sessionJackSettleMs);

        probe->worstBlockUs.store (0.0);
        probe->worstCpuUs.store (0.0);
        probe->totalCpuUs.store (0.0);
        meter.takeLoudest();
        const int deviceXrunsBefore = device->getXRunCount();
        const auto renderedBefore = probe->framesRendered.load();
        const auto from = meter.read();
        harness->play (milliseconds);
        const auto to = meter.read();
        const auto rendered = probe->framesRendered.load() - renderedBefore;
        ASSERT_EQ (harness->host->getCurrentDevice(), device) << "the device stayed open";

        const auto blockTimes = "; the session's worst block took " + std::to_string (probe->worstBlockUs.load()) + " us ("
                                + std::to_string (probe->worstCpuUs.load()) + " us of the thread's CPU time), its blocks "
                                + std::to_string (probe->totalCpuUs.load() / (10.0 * milliseconds)) + " % of one core";
        const auto pace = meter.paceBetween (from, to);
        EXPECT_GE (pace, 1.0 - sessionJackLargestShortfall) << "the server's frames against its clock" << blockTimes;
        EXPECT_LE (pace, 1.0 + sessionJackLargestShortfall);
        const auto served = static_cast<double> (static_cast<jack_nframes_t> (to.frameTime - from.frameTime));
        const auto heard = static_cast<double> (to.framesHeard - from.framesHeard);
        EXPECT_GT (rendered, 0);
        if (sessionJackKeepsRealTime)
        {
            EXPECT_EQ (to.xruns - from.xruns, 0) << "xruns the server reported" << blockTimes;
            EXPECT_EQ (device->getXRunCount() - deviceXrunsBefore, 0) << "xruns the device counted" << blockTimes;
            EXPECT_NEAR (heard, served, sessionJackPeriod) << "the meter ran in every cycle";
            EXPECT_NEAR (static_cast<double> (rendered), heard, sessionJackPeriod) << "every cycle reached the session whole";
        }
        EXPECT_GT (meter.takeLoudest(), 0.01f) << "the server carried the session's sound to the playback ports";
        EXPECT_EQ (countPlaying(), columns() * rows());
    }

    device_test::JackServerMeter meter;
    std::unique_ptr<device_test::JackDummyServer> server;
    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> loops;
    std::unique_ptr<session_test::SessionRig> rig;
    std::unique_ptr<SessionJackProbe> probe;
    std::unique_ptr<device_test::AudioHostHarness> harness;
};

} // namespace

TEST_F (SessionThroughJackTest, TheSessionPlaysOnTheDeviceAndAfterReopeningsWithoutLosingACallback)
{
    auto& host = *harness->host;
    ASSERT_NE (host.getCurrentDevice(), nullptr) << host.getLastError().toStdString();
    EXPECT_EQ (host.getCurrentDevice()->getTypeName(), "JACK");
    EXPECT_EQ (host.getCurrentDevice()->getCurrentBufferSizeSamples(), sessionJackPeriod);
    EXPECT_TRUE (rig->processor->isPrepared());
    EXPECT_EQ (rig->processor->getBlockSize(), 512) << "two of the adapter's fixed blocks of 256";
    startSession();

    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    expectRendering (3000, "first opening");
    EXPECT_TRUE (rig->session.clock->isRunning());
    const int preparesBefore = probe->prepares.load();

    // The preferences page stores a state with one input: the device opens again with it.
    harness->storeDeviceState ("<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                               "audioInputDeviceName=\"system\" audioDeviceInChans=\"1\" audioDeviceOutChans=\"11\"/>");
    EXPECT_TRUE (host.getLastError().isEmpty()) << host.getLastError().toStdString();
    ASSERT_NE (host.getCurrentDevice(), nullptr);
    EXPECT_EQ (host.getCurrentDevice()->getActiveInputChannels().countNumberOfSetBits(), 1);
    EXPECT_EQ (probe->prepares.load(), preparesBefore + 1) << "the session was prepared again";
    expectRendering (2000, "after the settings change");

    // After a sleep the device is closed and opened again from the saved state.
    power::PowerEventRegistry::getInstance().deliver (power::resumeSuspend);
    ASSERT_NE (host.getCurrentDevice(), nullptr);
    EXPECT_EQ (probe->prepares.load(), preparesBefore + 2);
    expectRendering (2000, "after the resume");

    EXPECT_EQ (probe->allocations.load(), 0) << "the device thread allocated inside the session's blocks";
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);
    EXPECT_EQ (rig->processor->getSkippedBlockCount(), 0);
    EXPECT_TRUE (harness->notifier->texts.isEmpty());
}
