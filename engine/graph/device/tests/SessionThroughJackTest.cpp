// The whole session through the standalone program's real device path: the session audio
// processor behind the fixed-block adapter on the audio host, run by JUCE's JACK device type
// on a JACK server with its dummy driver (the driver's clock paces the callbacks in real
// time), with tempo-following loops playing in several columns and the mini effects on. It plays for several seconds, is reopened after a change of the saved device
// state and after a resume from sleep, and must render on after each: every device callback
// reaches the session whole (frames counted against the host's elapsed time; xruns, which
// follow the machine's load, are only reported), and the device thread neither allocates
// nor waits on a lock inside the session's blocks.

#include "engine/graph/device/tests/AudioHostHarness.h"
#include "engine/graph/device/tests/JackDummyServer.h"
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
#include <iostream>
#include <memory>
#include <vector>

namespace
{
using quelbrane_engine::SessionParameters;

constexpr int sessionJackRate = 44100;
constexpr int sessionJackPeriod = 1024;
constexpr int sessionJackColumns = 3;
constexpr int sessionJackRows = 2;
constexpr int sessionJackLoopBeats = 4;

/** Stands between the adapter and the session processor, as a probe on the device thread:
    forwards every call and counts the frames rendered, the allocations made inside the
    session's blocks, the loudest output sample and the longest block by wall and by thread
    CPU time (what an xrun is judged against). Nothing of it allocates or locks; its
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
        float peak = 0.0f;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            peak = std::max (peak, buffer.getMagnitude (c, 0, buffer.getNumSamples()));
        if (peak > loudest.load())
            loudest.store (peak);
        framesRendered.fetch_add (buffer.getNumSamples());
    }

    quelbrane_engine::SessionAudioProcessor& session;
    std::atomic<juce::int64> framesRendered { 0 };
    std::atomic<long> allocations { 0 };
    std::atomic<float> loudest { 0.0f };
    std::atomic<int> prepares { 0 };
    std::atomic<double> worstBlockUs { 0.0 };
    std::atomic<double> worstCpuUs { 0.0 };
};

/** A loop of beats at bpm: a two-tone chord with a beat-long decay. */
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
        server.reset();
        power::PowerEventRegistry::getInstance().reset();
    }

    /** Loads tempo-following loops (96 to 114 bpm against the clock's 120) into the first
        columns, switches every mini effect on and starts the pads through the pad-state
        table, as the session does from the message thread. */
    void startSession()
    {
        auto& processor = *rig->processor;
        processor.setParameterValue (SessionParameters::activeColumns, 1.0f, false);
        processor.setParameterValue (SessionParameters::activePadsPerColumn, 1.0f, false);
        for (int c = 0; c < sessionJackColumns; ++c)
            for (int r = 0; r < sessionJackRows; ++r)
            {
                const int index = c * sessionJackRows + r;
                const double bpm = 96.0 + 6.0 * (index % 4);
                loops.push_back (std::make_unique<juce::AudioBuffer<float>> (sessionJackLoop (bpm, index)));
                auto& pad = *processor.getGroupProcessor (c)->getPad (r);
                pad.setClockTempo (120.0);
                pad.setMedia (rig->session.createMediaSource (std::make_unique<quelbrane_engine::AudioBufferReader> (*loops.back(), sessionJackRate)),
                              true, bpm, sessionJackLoopBeats);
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
        harness->play (100);
        for (int c = 0; c < sessionJackColumns; ++c)
            for (int r = 0; r < sessionJackRows; ++r)
                processor.setPadPlayState (c, r, true, true);
    }

    int countPlaying() const
    {
        int playing = 0;
        for (int c = 0; c < sessionJackColumns; ++c)
            for (int r = 0; r < sessionJackRows; ++r)
                playing += rig->processor->getGroupProcessor (c)->getPad (r)->isPlaying() ? 1 : 0;
        return playing;
    }

    /** Plays for the given time and answers the xruns the running device reported meanwhile
        (the JACK device counts them from its opening). */
    int playCountingXruns (int milliseconds)
    {
        auto* device = harness->host->getCurrentDevice();
        const int before = device != nullptr ? device->getXRunCount() : 0;
        harness->play (milliseconds);
        device = harness->host->getCurrentDevice();
        return device != nullptr ? device->getXRunCount() - before : 0;
    }

    /** Plays and checks that the session renders sound meanwhile. */
    void expectRendering (int milliseconds, const char* phase)
    {
        SCOPED_TRACE (phase);
        const auto framesBefore = probe->framesRendered.load();
        probe->loudest.store (0.0f);
        probe->worstBlockUs.store (0.0);
        probe->worstCpuUs.store (0.0);
        const int phaseXruns = playCountingXruns (milliseconds);
        // Xruns depend on the machine's load (CI's two cores, sanitizer builds), not on what
        // the session does with a callback: reported, never failed on. A lost callback shows
        // in the frame count against the host's time instead.
        if (phaseXruns > 0)
            std::cout << phase << ": the device reported " << phaseXruns << " xruns; the session's worst block took "
                      << probe->worstBlockUs.load() << " us (" << probe->worstCpuUs.load() << " us of the thread's CPU time)\n";
        EXPECT_GT (probe->framesRendered.load() - framesBefore, sessionJackRate * milliseconds / 4000) << "the device played on";
        EXPECT_GT (probe->loudest.load(), 0.01f) << "the pads were heard";
        EXPECT_EQ (countPlaying(), sessionJackColumns * sessionJackRows);
    }

    std::unique_ptr<device_test::JackDummyServer> server;
    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> loops;
    std::unique_ptr<session_test::SessionRig> rig;
    std::unique_ptr<SessionJackProbe> probe;
    std::unique_ptr<device_test::AudioHostHarness> harness;
};

/** Between two moments when the device is closed (so that no callback is half counted):
    the frames the session rendered against the time the host counted, equal to the sample
    when every device callback reached the session whole; and the device's pace over the
    span against the wall clock, which the dummy driver follows (it catches up after a
    stall, so only a gross shortfall fails). */
class SessionJackFrameCount
{
public:
    SessionJackFrameCount (quelbrane_engine::VantorAudioIO& audioHost, const SessionJackProbe& sessionProbe)
        : host (audioHost), probe (sessionProbe)
    {
        host.getDeviceManager().closeAudioDevice();
        framesBefore = probe.framesRendered.load();
        elapsedBefore = host.getElapsedMs();
        start = std::chrono::steady_clock::now();
        host.openDeviceFromSettings();
    }

    void expectNoLostCallback()
    {
        host.getDeviceManager().closeAudioDevice();
        const double wallMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        const auto frames = static_cast<double> (probe.framesRendered.load() - framesBefore);
        EXPECT_NEAR (frames, (host.getElapsedMs() - elapsedBefore) * sessionJackRate / 1000.0, 1.0);
        const double paced = wallMs * sessionJackRate / 1000.0;
        EXPECT_GT (frames, 0.25 * paced);
        EXPECT_LT (frames, 1.1 * paced + 4096.0);
        host.openDeviceFromSettings();
    }

private:
    quelbrane_engine::VantorAudioIO& host;
    const SessionJackProbe& probe;
    juce::int64 framesBefore = 0;
    double elapsedBefore = 0.0;
    std::chrono::steady_clock::time_point start;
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

    SessionJackFrameCount frames (host, *probe);
    ASSERT_NE (host.getCurrentDevice(), nullptr);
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

    frames.expectNoLostCallback();
    EXPECT_EQ (probe->allocations.load(), 0) << "the device thread allocated inside the session's blocks";
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);
    EXPECT_EQ (rig->processor->getSkippedBlockCount(), 0);
    EXPECT_TRUE (harness->notifier->texts.isEmpty());
}
