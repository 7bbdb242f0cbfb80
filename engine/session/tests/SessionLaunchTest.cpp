// Launches through the whole session: a ctl action reaches the pad through the control centre
// and the device mapper; the pad starts sounding from its boundary's sample in the session's
// output and stops on the boundary less the stop's lead, for every play mode of a loop pad and
// every quantise value, whether the action comes from the message thread or from a MIDI-like
// thread of its own.

#include "engine/session/tests/SessionServicesTestSupport.h"

#include "engine/graph/processors/PadAudioProcessor.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace session_launch_test
{
using quelbrane_engine::Pad;
using quelbrane_engine::PadAudioProcessor;
using session_services_test::servicesBlock;
using session_services_test::ServicesRig;

constexpr double launchTempo = 120.0;
constexpr int launchColumn = 4;
constexpr int launchRow = 6;
/** A stop is armed three blocks ahead of its boundary, so its fade is over by then. */
constexpr std::int64_t launchStopLead = Pad::stopLeadBlocks * servicesBlock;

struct LaunchCase
{
    const char* name;
    int playMode;
    bool fromMidiThread;
};

class SessionLaunch : public testing::TestWithParam<LaunchCase>
{
};

/** The session with one loop pad, its output kept sample by sample. */
struct LaunchSession
{
    // Without the drumming grid: its hundred idle drum pads would only slow the long runs.
    LaunchSession() : rig (session_rig::withoutDrumming(), 36.0)
    {
        rig.load (pad());
        record();
    }

    Pad& pad() { return rig.loop (launchColumn, launchRow); }
    PadAudioProcessor& processor() { return *pad().getAudioProcessor(); }

    void record()
    {
        rig.render();
        const auto* data = rig.buffer.getReadPointer (0);
        output.insert (output.end(), data, data + rig.buffer.getNumSamples());
    }

    std::int64_t clockSamples() { return rig.clock().getSampleCount(); }

    void recordUntil (std::int64_t clockSample)
    {
        while (clockSamples() < clockSample)
            record();
    }

    /** The pad's "Play" control set through the control centre's chain (session, device
        mapper, pad), on this thread or on a thread of its own. */
    void setPlay (bool on, bool fromMidiThread)
    {
        const control::ControlAddress address (control::ControlFamily ((std::uint8_t) (launchColumn + Pad::firstPadFamily)),
                                               control::ControlInstance ((std::uint8_t) (launchRow + 1)), control::ControlSubIndex (0),
                                               control::ControlNumber (Pad::playControl));
        const control::ControlCommand command (address, control::ControlAction (control::ControlAction::SetLogic, control::ControlValue::logic (on)));
        bool done = false;
        const auto perform = [&] { done = rig.centre->performAction (command, modifiers); };
        if (fromMidiThread)
            std::thread (perform).join();
        else
            perform();
        EXPECT_TRUE (done);
    }

    /** Renders up to the block that holds fireAt, the pad playing all along, then that
        block, which must stop it (its fade begins there). */
    void expectStopInTheBlockOf (std::int64_t fireAt)
    {
        const auto stopBlock = fireAt / servicesBlock * servicesBlock;
        while (clockSamples() < stopBlock)
        {
            record();
            const auto state = processor().getPlayState();
            ASSERT_TRUE (state != PadAudioProcessor::stopping && state != PadAudioProcessor::stopped)
                << "stopped before the block of " << fireAt << " (at " << clockSamples() << ")";
        }
        record();
        const auto state = processor().getPlayState();
        EXPECT_TRUE (state == PadAudioProcessor::stopping || state == PadAudioProcessor::stopped)
            << "not stopped in the block of " << fireAt << "; state " << state;
    }

    ServicesRig rig;
    const control::Modifiers modifiers;
    std::vector<float> output;
    std::int64_t clockZero = 0;
};

TEST_P (SessionLaunch, SoundsFromTheBoundarySampleAndStopsOnTheLeadBoundary)
{
    const auto& param = GetParam();
    LaunchSession s;
    s.pad().setPlayModeId (param.playMode);
    ASSERT_EQ (s.pad().getPlayModeId(), param.playMode);

    // The clock starts between two blocks: its sample 0 is the next block's first.
    s.clockZero = static_cast<std::int64_t> (s.output.size());
    s.rig.session->startClockOnPlay();
    s.record();
    ASSERT_TRUE (s.rig.clock().isRunning());
    ASSERT_EQ (s.clockSamples(), servicesBlock);

    const bool gate = param.playMode == Pad::gateMode;
    for (int index = 0; index <= Pad::quantizeNone; ++index)
    {
        SCOPED_TRACE (testing::Message() << param.name << ", quantise " << index);
        s.pad().setOwnQuantize (index, false);

        // Start: the pad renders from the boundary's sample on; the output is silent up to
        // it (the limiter holds everything back by its look-ahead) and sounds right after it
        // (the start ramp is 0 on the boundary sample itself, and a looping medium's own
        // fade-in may give its first sample 0 too).
        const auto start = session_services_test::nextArming (s.clockSamples(), index, launchTempo, 0);
        s.recordUntil (start.armAt);
        ASSERT_EQ (s.clockSamples(), start.armAt);
        s.setPlay (true, param.fromMidiThread);
        if (! gate)
            s.setPlay (false, param.fromMidiThread);
        EXPECT_EQ (s.pad().isStartPending(), index != Pad::quantizeNone);
        const auto fireBlockEnd = (start.fireAt / servicesBlock + 1) * servicesBlock;
        s.recordUntil (fireBlockEnd);
        EXPECT_EQ (s.processor().getElapsedMs(), (fireBlockEnd - start.fireAt) * 1000.0 / session_services_test::servicesRate);
        s.recordUntil (start.fireAt + 3 * servicesBlock);
        const auto boundaryOut = s.clockZero + start.fireAt + session_services_test::limiterLatency;
        const auto sounding = session_services_test::firstSounding (s.output, s.clockZero + start.armAt, s.clockZero + s.clockSamples());
        EXPECT_GE (sounding, boundaryOut + 1);
        EXPECT_LE (sounding, boundaryOut + 2);
        ASSERT_TRUE (s.pad().isPlaying());
        EXPECT_FALSE (s.pad().isQuantizePending());

        // Stop: armed three blocks ahead of the boundary; the block holding that sample is
        // the one whose fade stops the pad.
        const auto stop = session_services_test::nextArming (s.clockSamples(), index, launchTempo,
                                                             index == Pad::quantizeNone ? 0 : launchStopLead);
        s.recordUntil (stop.armAt);
        if (gate)
            s.setPlay (false, param.fromMidiThread);
        else
        {
            s.setPlay (true, param.fromMidiThread);
            s.setPlay (false, param.fromMidiThread);
        }
        s.expectStopInTheBlockOf (stop.fireAt);
        if (testing::Test::HasFatalFailure())
            return;

        // Whatever fade the mode has, the pad goes quiet; the next launch starts from silence.
        for (int i = 0; i < 2000 && s.processor().getPlayState() != PadAudioProcessor::stopped; ++i)
            s.record();
        ASSERT_EQ (s.processor().getPlayState(), PadAudioProcessor::stopped);
        // The limiter lets the fade's last samples out one block later.
        s.record();
        s.record();
        s.rig.advanceTimers (20.0);
        ASSERT_FALSE (s.pad().isPlaying());
        ASSERT_EQ (session_services_test::firstSounding (s.output, static_cast<std::int64_t> (s.output.size()) - servicesBlock,
                                                         static_cast<std::int64_t> (s.output.size())),
                   -1);
    }
}

INSTANTIATE_TEST_SUITE_P (Table, SessionLaunch,
                          testing::Values (LaunchCase { "loop", Pad::loopMode, false }, LaunchCase { "loopFromMidi", Pad::loopMode, true },
                                           LaunchCase { "oneShot", Pad::oneShotMode, false },
                                           LaunchCase { "oneShotFromMidi", Pad::oneShotMode, true },
                                           LaunchCase { "gate", Pad::gateMode, false }, LaunchCase { "gateFromMidi", Pad::gateMode, true }),
                          [] (const testing::TestParamInfo<LaunchCase>& info) { return std::string (info.param.name); });

//==============================================================================
// The stop lead is three blocks of real time at every tempo (the clock counts its offsets
// in its own milliseconds, 500 to the beat).
class SessionStopLead : public testing::TestWithParam<double>
{
};

TEST_P (SessionStopLead, StopsThreeBlocksAheadOfTheBoundaryAtAnyTempo)
{
    const double tempo = GetParam();
    LaunchSession s;
    // The target tempo and the clock's own, so the grid runs at it from the clock's start.
    s.rig.session->setTempo (tempo);
    s.rig.clock().setTempo (tempo, false);
    s.rig.session->startClockOnPlay();
    s.record();
    ASSERT_TRUE (s.rig.clock().isRunning());
    ASSERT_NEAR (s.rig.clock().getTempo(), tempo, 1.0e-9) << "the grid must run at the tempo from the clock's first sample";
    constexpr int index = 4;
    s.pad().setOwnQuantize (index, false);
    s.setPlay (true, false);
    s.setPlay (false, false);
    s.rig.settle (static_cast<int> (session_services_test::stepSamples (index, tempo) / servicesBlock) + 4);
    ASSERT_TRUE (s.pad().isPlaying());

    // Armed six blocks ahead, so a lead of another length could not hide in the block the
    // stop is armed in (an arming less than 10 ms late fires at that block's start).
    const auto stop = session_services_test::nextArming (s.clockSamples() + 8 * servicesBlock, index, tempo, launchStopLead);
    const auto armAt = (stop.fireAt / servicesBlock - 6) * servicesBlock;
    ASSERT_GE (armAt, s.clockSamples());
    s.recordUntil (armAt);
    s.setPlay (true, false);
    s.setPlay (false, false);
    s.expectStopInTheBlockOf (stop.fireAt);
}

INSTANTIATE_TEST_SUITE_P (Tempi, SessionStopLead, testing::Values (60.0, 90.0, 120.0, 174.0),
                          [] (const testing::TestParamInfo<double>& info) { return std::to_string (static_cast<int> (info.param)) + "bpm"; });
} // namespace session_launch_test
