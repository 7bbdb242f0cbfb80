/*
 * Drives a beat device by hand through two paths: rendered blocks move its clock, and steps of a
 * manual timer deliver what changed since the last step. Tests therefore render first, then
 * advance the timer, then read what the listener and the session hooks recorded. Rendering happens
 * on the test's own thread or on a second one standing in for the audio thread, which is joined
 * before the recorded calls are checked. The last test uses a bare clock, where a start reaches
 * the listener without a timer.
 */
#include "engine/graph/clocks/ClockSessionHooks.h"
#include "engine/graph/clocks/SessionBeatDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace beatdevicetest
{
using quelbrane_engine::SessionBeatDevice;

// Records each notification with the thread it came on.
struct RecordingClockListener : public clocks::BeatClockListener
{
    void beatClockChanged (clocks::BeatClock&, int) override { record ("position"); }
    void beatClockTempoChanged (clocks::BeatClock&, int) override { record ("tempo"); }
    // Reads the state at delivery, not at the change, so a start and stop merged into one call are
    // recorded as the final state.
    void beatClockRunningChanged (clocks::BeatClock& clock) override { record (clock.isRunning() ? "started" : "stopped"); }

    void record (const char* what)
    {
        calls.push_back (what);
        // Pushed together with the name, so both vectors keep the same length and order.
        onMessageThread.push_back (juce::MessageManager::existsAndIsCurrentThread());
    }
    std::vector<std::string> calls;
    std::vector<bool> onMessageThread;
};

struct RecordingSessionHooks : public quelbrane_engine::ClockSessionHooks
{
    void beatClockTempoChanged (quelbrane_engine::BeatClock& clock) override { tempi.push_back (clock.getTempo()); }
    // Phase index 6 spans four beats, so the value is the fraction of that bar already played.
    void beatClockProgressChanged (quelbrane_engine::BeatClock& clock) override { phases.push_back (clock.getPhase (6)); }
    std::vector<double> tempi, phases;
};

struct BeatDeviceFixture : public ::testing::Test
{
    BeatDeviceFixture()
    {
        device.setSessionHooks (&hooks);
        device.prepareToPlay (48000.0, 512);
        device.getBeatClock().addListener (&listener);
    }
    ~BeatDeviceFixture() override { device.getBeatClock().removeListener (&listener); }

    // Sends empty MIDI and a stereo buffer through the device. At 48000 Hz a block of 480 samples
    // lasts exactly 10 ms, which keeps the expected positions round; sizes stay within the 512
    // prepared.
    void render (int blocks, int blockSize = 512)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < blocks; ++i)
            device.processBlock (buffer, midi);
    }

    // Declaration order matters: the manual source is in place before the device is constructed,
    // and the hooks and listener outlive the device that holds pointers to them.
    core::ManualTimerSource timers;
    core::ScopedTimerSource useTimers { timers };
    RecordingSessionHooks hooks;
    RecordingClockListener listener;
    SessionBeatDevice device;
};

TEST_F (BeatDeviceFixture, IsAStereoOutputStageNamedSessionBeatDevice)
{
    EXPECT_EQ (device.getName(), "SessionBeatDevice");
    EXPECT_EQ (device.getTotalNumInputChannels(), 0);
    EXPECT_EQ (device.getTotalNumOutputChannels(), 2);
}

TEST_F (BeatDeviceFixture, ManyBlocksBetweenTicksGiveOneNotificationOfEachKind)
{
    timers.advance (33.0); // the new clock's first position
    listener.calls.clear();
    device.startIfStopped();
    device.getBeatClock().setTempo (130.0, false);
    render (20);
    // A start made on the message thread is heard at once, while the tempo and the 20 blocks of
    // movement wait for the tick.
    EXPECT_EQ (listener.calls, (std::vector<std::string> { "started" }));
    timers.advance (33.0);
    EXPECT_EQ (listener.calls, (std::vector<std::string> { "started", "tempo", "position" }));
    // Nothing was rendered or set since the last tick, so this one must add no call.
    timers.advance (33.0);
    EXPECT_EQ (listener.calls.size(), 3u);
    EXPECT_EQ (hooks.tempi, (std::vector<double> { 130.0 }));
}

TEST_F (BeatDeviceFixture, RunningChangesFromTheAudioThreadReachListenersOnTheMessageThread)
{
    std::thread audio ([this] {
        device.startIfStopped();
        render (4);
        device.stopIfRunning (false);
        device.startIfStopped();
    });
    audio.join();
    // Nothing may arrive from the audio thread itself; the changes stay pending until the tick
    // below.
    EXPECT_TRUE (listener.calls.empty());
    timers.advance (33.0);
    ASSERT_FALSE (listener.calls.empty());
    EXPECT_EQ (listener.calls.front(), "started");
    for (const bool onMessage : listener.onMessageThread)
        EXPECT_TRUE (onMessage);
}

TEST_F (BeatDeviceFixture, TicksOnTheMessageThreadWhileTheAudioThreadRendersDeliverEveryKindOfChange)
{
    std::atomic<bool> done { false };
    std::thread audio ([this, &done] {
        device.startIfStopped();
        for (int i = 0; i < 2000; ++i)
        {
            render (1, 256);
            // True for i = 0, 500, 1000 and 1500, giving tempi of 100, 105, 110 and 115 at beats
            // 0, 50, 100 and 150.
            if (i % 500 == 0)
                device.followLink (100.0 + i / 100.0, i / 10.0);
        }
        device.stopIfRunning (false);
        done = true;
    });
    while (! done.load())
    {
        timers.advance (33.0);
        (void) device.getBeatClock().getNextBoundaryDistance (4, 0.0);
        std::this_thread::yield();
    }
    audio.join();
    // Delivers changes made after the loop's last tick, without which the final stop could go
    // unheard.
    timers.advance (33.0);
    const auto count = [this] (const char* what) { return std::count (listener.calls.begin(), listener.calls.end(), what); };
    // Start and stop between two ticks coalesce: listeners read the state they are told of.
    EXPECT_GE (count ("started") + count ("stopped"), 1);
    // Searches from the end, since the number of start and stop calls depends on how the threads
    // interleave but the last one does not.
    const auto lastRunning = std::find_if (listener.calls.rbegin(), listener.calls.rend(),
                                           [] (const std::string& c) { return c == "started" || c == "stopped"; });
    ASSERT_NE (lastRunning, listener.calls.rend());
    EXPECT_EQ (*lastRunning, "stopped");
    EXPECT_GE (count ("tempo"), 1);
    EXPECT_GE (count ("position"), 1);
    for (const bool onMessage : listener.onMessageThread)
        EXPECT_TRUE (onMessage);
}

TEST_F (BeatDeviceFixture, ProcessAdvancesOnlyWhileRunningAndReleaseStops)
{
    render (10);
    EXPECT_EQ (device.getBeatClock().getPosition(), 0.0);
    device.startIfStopped();
    render (10, 480);
    // 10 blocks of 480 samples are 4800 samples, or 100 ms at 48000 Hz.
    EXPECT_DOUBLE_EQ (device.getBeatClock().getPosition(), 100.0);
    device.resetIfRunning();
    EXPECT_EQ (device.getBeatClock().getPosition(), 0.0);
    render (1, 480);
    device.releaseResources();
    EXPECT_FALSE (device.getBeatClock().isRunning());
    // Releasing stops the clock but keeps its place: the reset went back to 0 without stopping, so
    // the single block after it counts 10 ms.
    EXPECT_DOUBLE_EQ (device.getBeatClock().getPosition(), 10.0);
    device.startIfStopped();
    device.stopIfRunning (true);
    EXPECT_EQ (device.getBeatClock().getPosition(), 0.0);
    EXPECT_TRUE (device.getBeatClock().isStopped());
}

TEST_F (BeatDeviceFixture, FollowsTheHostAndLink)
{
    device.startIfStopped();
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (100.0);
    info.setTimeInSeconds (-2.0);
    device.followHost (info);
    EXPECT_DOUBLE_EQ (device.getBeatClock().getTempo(), 100.0);
    // A host time before zero must not give a negative position.
    EXPECT_EQ (device.getBeatClock().getPosition(), 0.0);
    info.setTimeInSeconds (1.5); // 2.5 beats at 100 bpm
    device.followHost (info);
    // Positions count 500 per beat whatever the tempo, so 2.5 beats give 1250 and the 7 beats
    // below give 3500.
    EXPECT_DOUBLE_EQ (device.getBeatClock().getPosition(), 1250.0);

    device.followLink (140.0, 7.0);
    EXPECT_DOUBLE_EQ (device.getBeatClock().getTempo(), 140.0);
    EXPECT_DOUBLE_EQ (device.getBeatClock().getPosition(), 3500.0);
}

TEST_F (BeatDeviceFixture, TellsTheSessionWhenTheProgressInTheBarChanges)
{
    timers.advance (33.0);
    // The first tick of a clock that has not moved reports no progress to the session.
    EXPECT_TRUE (hooks.phases.empty());
    device.startIfStopped();
    render (10, 480); // 100 ms of 2 s
    timers.advance (33.0);
    ASSERT_EQ (hooks.phases.size(), 1u);
    EXPECT_NEAR (hooks.phases.front(), 0.05, 1.0e-12);
    timers.advance (33.0);
    EXPECT_EQ (hooks.phases.size(), 1u);
}

TEST (BeatClockListeners, AreKeptOnceAndRemovedWhenPresent)
{
    quelbrane_engine::BeatClock clock;
    RecordingClockListener listener;
    clock.addListener (&listener);
    // The second add must not register the listener twice, or the start below would be recorded
    // twice.
    clock.addListener (&listener);
    clock.start (-1.0);
    EXPECT_EQ (listener.calls, (std::vector<std::string> { "started" }));
    clock.removeListener (&listener);
    // Removing a listener that is already gone must be harmless.
    clock.removeListener (&listener);
    clock.stop();
    EXPECT_EQ (listener.calls.size(), 1u);
}
} // namespace beatdevicetest
