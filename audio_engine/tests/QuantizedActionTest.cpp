/*
 * Checks that an armed action calls its target on the exact sample of its boundary, and that its
 * state holds up under refusal, re-arming and a second thread. Most tests arm a QuantizedAction,
 * then go block by block: runQuantizedActionBlock gets the action, the clock and a
 * QuantizeCountdown and returns the offset fired at, or -1, and then the clock is advanced. The
 * countdown carries a wait across blocks; its sample rate has to be set first, because setting it
 * clears a loaded wait. The remaining tests call fire() directly or drive the countdown alone,
 * without a clock.
 */
#include "audio_engine/quantize/QuantizedAction.h"
#include "audio_engine/tests/SampleBeatClock.h"
#include "audio_engine/tests/TestSupport.h"

#include "foundation/core/RealtimeChecks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vorx
{
/** Holds an action's lock, as a control thread does while it publishes an arming. */
struct QuantizedActionLockProbe
{
    explicit QuantizedActionLockProbe (QuantizedAction& a) : hold (a.lock) {}
    // Taken at construction and released with the probe, so the owner ends the hold by destroying
    // the probe.
    juce::SpinLock::ScopedLockType hold;
};
} // namespace vorx

using namespace vorx;

namespace quantized_action_tests
{
using fixtures::SampleBeatClock;

/** A target that writes down every call it receives, in order. */
class RecordingTarget : public QuantizedActionTarget
{
public:
    void positionAction (double position, double lateness) override { calls.push_back ("position " + number (position) + " late " + number (lateness)); }
    void boundaryAction() override { calls.push_back ("boundary"); }
    void secondPositionAction (double position, double lateness) override { calls.push_back ("second " + number (position) + " late " + number (lateness)); }
    void setReverse (bool reversed) override { calls.push_back (reversed ? "reverse on" : "reverse off"); }
    bool performQuantizedAction() override
    {
        calls.push_back ("quantized");
        // False stands for a target that refuses: the action then stays armed and is tried again.
        return quantizedResult;
    }

    // Default stream formatting keeps six significant digits and drops trailing zeros, so 2.5
    // gives "2.5" and 0.0 gives "0". Tiny rounding errors in a lateness therefore don't break the
    // string comparisons.
    static std::string number (double v)
    {
        std::ostringstream text;
        text << v;
        return text.str();
    }

    std::vector<std::string> calls;
    bool quantizedResult = true;
};

/** A pad that starts a constant level at the sample its quantised launch fires on: the
    rendered audio shows the launch sample. */
class LaunchingPad : public QuantizedActionTarget
{
public:
    bool performQuantizedAction() override
    {
        ++launches;
        return true;
    }
    int launches = 0;
};

/** Renders blocks of the given lengths, in turn, from the clock's position until the
    output holds `length` samples; the pad's output is 1 from its launch on. */
std::vector<float> renderLaunch (QuantizedAction& action, LaunchingPad& pad, SampleBeatClock& clock,
                                 QuantizeCountdown& countdown, const std::vector<int>& blocks, int length)
{
    // Starts silent, so a launch that never happens leaves all zeros, which firstSounding reports
    // as -1.
    std::vector<float> out (static_cast<std::size_t> (length), 0.0f);
    bool playing = false;
    for (int done = 0, b = 0; done < length; ++b)
    {
        // The block list repeats: { 127, 13, 1001 } runs 127, 13, 1001, 127 and so on. The last
        // block is cut short so that the output is filled exactly.
        const int n = std::min (blocks[static_cast<std::size_t> (b) % blocks.size()], length - done);
        // Must run before the clock advances, since the offset it returns counts from the block's
        // first sample.
        const int firedAt = runQuantizedActionBlock (action, clock, countdown, n);
        for (int i = 0; i < n; ++i)
        {
            // Latches: once the launch sample is reached the level stays at 1 through the rest of
            // this block and all later ones.
            playing = playing || (firedAt >= 0 && i == firedAt);
            out[static_cast<std::size_t> (done + i)] = playing ? 1.0f : 0.0f;
        }
        clock.advance (n);
        done += n;
    }
    // A second launch would not show in the output, which is already at 1, so it is caught by
    // counting.
    EXPECT_LE (pad.launches, 1);
    return out;
}

// Gives the index of the first non-zero sample, or -1 for silence. A caller adding the arming
// position then gets armedAt - 1, which can't equal a boundary at or after armedAt.
int firstSounding (const std::vector<float>& out)
{
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i] != 0.0f)
            return static_cast<int> (i);
    return -1;
}

struct LaunchSetup
{
    const char* name;
    double rate;
    double tempo;
    // A positive offset moves the boundary earlier: 250 ms at 22,050 Hz is 5,512.5 samples before
    // the grid line. Used with padLaunch alone, as armCountdown takes no offset.
    double offsetMs;
    std::vector<int> blocks;
};

enum class Arming
{
    padLaunch,     // arm (index, offset): fires itself when on time, else through the countdown
    countdownOnly  // armCountdown (index): only ever through the countdown
};

class QuantizedLaunch : public ::testing::TestWithParam<std::tuple<LaunchSetup, int, Arming>> {};

// Works out the expected sample from the clock, renders from the arming position with the setup's
// block lengths, and looks for the first sounding sample. Block lengths must not influence the
// result.
TEST_P (QuantizedLaunch, StartsOnTheBoundarySampleInsideAnyBlock)
{
    const auto& [setup, quantizeIndex, arming] = GetParam();
    SampleBeatClock clock (setup.rate, setup.tempo);
    clock.start();
    const double offsetMs = arming == Arming::padLaunch ? setup.offsetMs : 0.0;

    // Aim at the fifth boundary of the grid and arm half a step before it (at most a little
    // over 5,000 samples), which is always more than 10 ms after the boundary before.
    const double grid = clock.getGridSamples (quantizeIndex);
    const double boundary = 5.0 * grid - offsetMs * setup.rate / 1000.0;
    // For index 4 at 48 kHz and 120 bpm the grid is 24,000 samples, so the boundary is 120,000.
    // 120,000 - 5,000.3 rounds down to 114,999, which leaves 5,001 samples to wait.
    const auto armedAt = static_cast<std::int64_t> (std::floor (boundary - std::min (0.5 * grid, 5000.3)));
    clock.setPositionSamples (armedAt);
    const std::int64_t expected = clock.getBoundarySampleAtOrAfter (armedAt, quantizeIndex, offsetMs);
    // Guards the setup itself: closer than the lateness limit to the previous boundary, a
    // padLaunch arming would fire at once, and the expected sample would be the wrong one to
    // compare with.
    ASSERT_GE (-clock.getPreviousBoundaryDistance (quantizeIndex, offsetMs), QuantizedAction::latenessLimitMs);

    LaunchingPad pad;
    QuantizedAction action (pad);
    QuantizeCountdown countdown;
    countdown.setSampleRate (setup.rate);
    ASSERT_TRUE (arming == Arming::padLaunch ? action.arm (quantizeIndex, offsetMs) : action.armCountdown (quantizeIndex));

    // Renders 3,000 samples past the expected launch, so a launch that is somewhat late shows up
    // as a wrong sample number and not just as silence.
    const auto out = renderLaunch (action, pad, clock, countdown, setup.blocks, static_cast<int> (expected - armedAt) + 3000);
    // The output begins at the arming position, hence the sum to get back to clock samples.
    EXPECT_EQ (armedAt + firstSounding (out), expected);
    EXPECT_EQ (pad.launches, 1);
    EXPECT_FALSE (action.isArmed());
}

// GoogleTest needs a unique name for each parameter set, without spaces or punctuation. Setup,
// index and arming together give that, for example "WholeSamples250Index4Launch".
std::string describeLaunch (const ::testing::TestParamInfo<std::tuple<LaunchSetup, int, Arming>>& info)
{
    const auto& [setup, quantizeIndex, arming] = info.param;
    return std::string (setup.name) + "Index" + std::to_string (quantizeIndex) + (arming == Arming::padLaunch ? "Launch" : "Countdown");
}

// Seven setups, indexes 0 to 10 (the range excludes 11) and two ways of arming make 154 cases.
// Tempos such as 97.3 bpm at 44.1 kHz, where a beat is about 27,194.24 samples, put boundaries
// between samples, so the launch must take the next whole one.
INSTANTIATE_TEST_SUITE_P (
    EveryGrid, QuantizedLaunch,
    ::testing::Combine (
        ::testing::Values (
            // 120 bpm at 48 kHz puts every boundary on a whole sample, also on block starts.
            LaunchSetup { "WholeSamples250", 48000.0, 120.0, 0.0, { 250 } },
            LaunchSetup { "WholeSamplesOdd7", 48000.0, 120.0, 0.0, { 7 } },
            LaunchSetup { "FractionalOdd441", 44100.0, 120.0, 0.0, { 441 } },
            LaunchSetup { "FractionalMixed", 44100.0, 97.3, 0.0, { 127, 13, 1001 } },
            LaunchSetup { "OffsetSingleSamples", 44100.0, 120.0, 3.7, { 1 } },
            LaunchSetup { "NegativeOffset", 96000.0, 174.0, -12.25, { 512, 333 } },
            LaunchSetup { "Slow22k", 22050.0, 61.0, 250.0, { 64, 1, 255 } }),
        ::testing::Range (0, 11),
        ::testing::Values (Arming::padLaunch, Arming::countdownOnly)),
    describeLaunch);

/** One fixture for the edge cases: a recording target, its action and countdown at 48 kHz,
    and a clock at 120 bpm (one beat = 24,000 samples = 500 ms). */
class QuantizedActionCase : public ::testing::Test
{
protected:
    QuantizedActionCase() { countdown.setSampleRate (48000.0); }

    // Runs one block at the clock's position and then moves the clock past it. The result is the
    // offset inside that block, or -1 if nothing fired. The default of 480 samples is 10 ms at 48
    // kHz.
    int runBlock (int numSamples = 480)
    {
        const int firedAt = runQuantizedActionBlock (action, clock, countdown, numSamples);
        clock.advance (numSamples);
        return firedAt;
    }

    // Declared before the action, which is constructed with it and calls it: members are built in
    // this order and destroyed in reverse.
    RecordingTarget target;
    QuantizedAction action { target };
    QuantizeCountdown countdown;
    SampleBeatClock clock { 48000.0, 120.0 };
};

// The clock is never started here. Sample 5,000 lies between two beats, yet the action fires on
// the block's first sample and leaves the countdown idle.
TEST_F (QuantizedActionCase, FiresInTheNextBlockWithLatenessZeroWhileTheClockStandsStill)
{
    clock.setPositionSamples (5000);
    action.armPosition (4, 2.5, 0.0);
    EXPECT_EQ (runBlock(), 0);
    EXPECT_EQ (target.calls, (std::vector<std::string> { "position 2.5 late 0" }));
    EXPECT_FALSE (action.isArmed());
    EXPECT_FALSE (countdown.isActive());
}

struct LateArmingCase
{
    double msAfterBoundary;
    int expectedBlockStartFire;    // sample the action fires at, counted from the arming
    const char* expectedCall;
};

class LateArming : public QuantizedActionCase, public ::testing::WithParamInterface<LateArmingCase> {};

TEST_P (LateArming, FiresAtOnceWhenLessThanTenMillisecondsLateElseWaitsForTheNextBoundary)
{
    const auto& c = GetParam();
    // Counts from the beat at sample 96,000 with 48 samples to the millisecond: 9.5 ms gives
    // 96,456.
    const auto armedAt = static_cast<std::int64_t> (24000 * 4 + c.msAfterBoundary * 48.0);
    clock.start();
    clock.setPositionSamples (armedAt);
    action.armPosition (4, 1.0, 0.0);
    std::int64_t firedAt = -1;
    // 100 blocks of 480 cover two beats, more than the longest wait in the table, and keep a
    // missing fire from looping for ever.
    for (int b = 0; b < 100 && firedAt < 0; ++b)
    {
        const auto blockStart = clock.getPositionSamples();
        const int offset = runBlock();
        if (offset >= 0)
            firedAt = blockStart + offset - armedAt;
    }
    EXPECT_EQ (firedAt, c.expectedBlockStartFire);
    EXPECT_EQ (target.calls, (std::vector<std::string> { c.expectedCall }));
}

// The limit is exclusive: 9.5 ms late still fires at once and reports 9.5, while exactly 10 ms
// waits for the next beat, 24,000 - 480 = 23,520 samples on. An action that waited reports a
// lateness of 0.
INSTANTIATE_TEST_SUITE_P (Table, LateArming, ::testing::Values (
    LateArmingCase { 0.0, 0, "position 1 late 0" },
    LateArmingCase { 5.0, 0, "position 1 late 5" },
    LateArmingCase { 9.5, 0, "position 1 late 9.5" },
    LateArmingCase { 20.0, 24000 - 960, "position 1 late 0" },
    LateArmingCase { 10.0, 24000 - 480, "position 1 late 0" }));

// At 3 ms past the beat, an action armed with armPosition would fire at once. The countdown-only
// kind gets no such grace period.
TEST_F (QuantizedActionCase, ACountdownOnlyActionArmedJustAfterABoundaryWaitsForTheNextOne)
{
    clock.start();
    clock.setPositionSamples (24000 + 48 * 3);
    action.armCountdown (4);
    int fired = -1;
    int blocks = 0;
    while (fired < 0 && blocks < 100)
    {
        fired = runBlock();
        ++blocks;
    }
    // 23,856 samples to the boundary: 49 whole blocks of 480, then 336 into the 50th.
    EXPECT_EQ (blocks, 50);
    EXPECT_EQ (fired, 336);
}

// A boundary on the very sample the block starts at counts as reached, so the action must not wait
// a further beat.
TEST_F (QuantizedActionCase, ACountdownOnlyActionStandingOnItsBoundaryFiresThere)
{
    clock.start();
    clock.setPositionSamples (48000);
    action.armCountdown (4);
    EXPECT_EQ (runBlock(), 0);
    EXPECT_EQ (target.calls, (std::vector<std::string> { "quantized" }));
}

TEST_F (QuantizedActionCase, IndexNoneNeverFiresNorLoadsTheCountdown)
{
    clock.start();
    clock.setPositionSamples (1000);
    action.armPosition (clocks::quantizeNone, 1.0, 0.0);
    // 200 blocks of 480 samples span four beats, so the action passes several boundaries without
    // reacting.
    for (int b = 0; b < 200; ++b)
    {
        EXPECT_EQ (runBlock(), -1);
        EXPECT_FALSE (countdown.isActive());
    }
    // A stopped clock makes other armed actions fire in the next block; an action with index none
    // must stay put even then.
    clock.stop();
    EXPECT_EQ (runBlock(), -1);
    EXPECT_TRUE (target.calls.empty());
    EXPECT_TRUE (action.isArmed());
}

struct FireOperationCase
{
    const char* name;
    std::function<bool (QuantizedAction&)> arm;
    // What the target answers to performQuantizedAction. The cases that use another operation
    // leave it at true.
    bool quantizedResult;
    std::vector<std::string> calls;
    bool staysArmed;
    bool countdownOnly;
};

class FireOperations : public QuantizedActionCase, public ::testing::WithParamInterface<FireOperationCase> {};

TEST_P (FireOperations, CallTheArmedTargetOperationsAndDisarm)
{
    const auto& c = GetParam();
    target.quantizedResult = c.quantizedResult;
    EXPECT_TRUE (c.arm (action));
    EXPECT_EQ (action.isCountdownOnly(), c.countdownOnly);
    // True also in the refused cases: it tells that an armed action reached its target, not that
    // the action was disarmed. Called without a clock or block, so each position call has a
    // lateness of 0.
    EXPECT_TRUE (action.fire());
    EXPECT_EQ (target.calls, c.calls);
    EXPECT_EQ (action.isArmed(), c.staysArmed);
    // Disarming puts index, position and offset back to their idle values, and a second fire finds
    // nothing to do.
    if (! c.staysArmed)
    {
        EXPECT_EQ (action.getQuantizeIndex(), clocks::quantizeNone);
        EXPECT_EQ (action.getPosition(), 0.0);
        EXPECT_EQ (action.getOffsetMs(), 0.0);
        EXPECT_FALSE (action.fire());
    }
}

// In the combined case the position call has to come before the boundary call, as the recorded
// order is compared. Both reverse cases are countdown-only although they also pass a position.
INSTANTIATE_TEST_SUITE_P (Table, FireOperations, ::testing::Values (
    FireOperationCase { "PositionAndBoundary", [] (QuantizedAction& a) { return a.armPositionAndBoundary (3, 1.25, 4.0); }, true, { "position 1.25 late 0", "boundary" }, false, false },
    FireOperationCase { "SecondPosition", [] (QuantizedAction& a) { return a.armSecondPosition (3, 7.5, 0.0); }, true, { "second 7.5 late 0" }, false, false },
    FireOperationCase { "ReverseOn", [] (QuantizedAction& a) { return a.armReverse (3, 0.5, 0.0, true); }, true, { "reverse on" }, false, true },
    FireOperationCase { "ReverseOff", [] (QuantizedAction& a) { return a.armReverse (3, 0.5, 0.0, false); }, true, { "reverse off" }, false, true },
    FireOperationCase { "Position", [] (QuantizedAction& a) { return a.armPosition (0, 9.0, 0.0); }, true, { "position 9 late 0" }, false, false },
    FireOperationCase { "Quantized", [] (QuantizedAction& a) { return a.arm (4, 2.0); }, true, { "quantized" }, false, false },
    FireOperationCase { "QuantizedRefused", [] (QuantizedAction& a) { return a.arm (4, 2.0); }, false, { "quantized" }, true, false },
    FireOperationCase { "Countdown", [] (QuantizedAction& a) { return a.armCountdown (8); }, true, { "quantized" }, false, true },
    FireOperationCase { "CountdownRefused", [] (QuantizedAction& a) { return a.armCountdown (8); }, false, { "quantized" }, true, true }),
    [] (const auto& info) { return std::string (info.param.name); });

// The clock stands still, so each block tries the action at offset 0. Two refusals and one
// acceptance make three calls; the fourth block finds the action disarmed and adds none.
TEST_F (QuantizedActionCase, ARefusedActionIsTriedAgainInTheNextBlock)
{
    target.quantizedResult = false;
    action.arm (4, 0.0);
    EXPECT_EQ (runBlock(), 0);
    EXPECT_EQ (runBlock(), 0);
    target.quantizedResult = true;
    EXPECT_EQ (runBlock(), 0);
    EXPECT_EQ (runBlock(), -1);
    EXPECT_EQ (target.calls.size(), 3u);
}

TEST_F (QuantizedActionCase, AnActionReArmedByItsTargetStaysArmed)
{
    struct ReArmingTarget : QuantizedActionTarget
    {
        bool performQuantizedAction() override
        {
            // Runs inside own.fire(). When fire() finishes it must not clear this newer arming, or
            // the target's request would be lost.
            action->armCountdown (6);
            return true;
        }
        QuantizedAction* action = nullptr;
    } reArming;
    QuantizedAction own (reArming);
    reArming.action = &own;
    own.arm (4, 0.0);
    EXPECT_TRUE (own.fire());
    EXPECT_TRUE (own.isArmed());
    EXPECT_EQ (own.getQuantizeIndex(), 6);
    EXPECT_TRUE (own.isCountdownOnly());
}

// The new arming has the same index and offset as the one being fired, so comparing values could
// not tell them apart. It must still survive the end of fire(), and wait for the next fire instead
// of running the target again: the count stays at 1.
TEST_F (QuantizedActionCase, AnEqualArmingMadeWhileTheTargetRunsStaysArmed)
{
    struct SameArmingTarget : QuantizedActionTarget
    {
        bool performQuantizedAction() override
        {
            ++fires;
            action->arm (4, 0.0);
            return true;
        }
        QuantizedAction* action = nullptr;
        int fires = 0;
    } sameArming;
    QuantizedAction own (sameArming);
    sameArming.action = &own;
    own.arm (4, 0.0);
    EXPECT_TRUE (own.fire());
    EXPECT_EQ (1, sameArming.fires);
    EXPECT_TRUE (own.isArmed());
    EXPECT_EQ (own.getQuantizeIndex(), 4);
}

struct ChangeCase
{
    const char* name;
    std::function<bool (QuantizedAction&)> rearm;
    // The value the re-arming call must return, measured against index 4, position 1.0 and offset
    // 8.0.
    bool changed;
};

class ArmingChanges : public QuantizedActionCase, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P (ArmingChanges, ReportOnlyTimingChanges)
{
    const auto& c = GetParam();
    action.armPosition (4, 1.0, 8.0);
    EXPECT_EQ (c.rearm (action), c.changed);
    EXPECT_EQ (action.getLateness(), 0.0);
}

// Adding 2.0e-16 to 1.0 rounds to the next double above it, so that case does pass a different
// number and still counts as equal; 1.0e-12 does not. Swapping the operation alone is no timing
// change, but turning countdown-only is. The last case differs because arm() resets the position
// to 0.
INSTANTIATE_TEST_SUITE_P (Table, ArmingChanges, ::testing::Values (
    ChangeCase { "Same", [] (QuantizedAction& a) { return a.armPosition (4, 1.0, 8.0); }, false },
    ChangeCase { "OtherOperationSameTiming", [] (QuantizedAction& a) { return a.armSecondPosition (4, 1.0, 8.0); }, false },
    ChangeCase { "PositionWithinTolerance", [] (QuantizedAction& a) { return a.armPosition (4, 1.0 + 2.0e-16, 8.0); }, false },
    ChangeCase { "PositionBeyondTolerance", [] (QuantizedAction& a) { return a.armPosition (4, 1.0 + 1.0e-12, 8.0); }, true },
    ChangeCase { "Offset", [] (QuantizedAction& a) { return a.armPosition (4, 1.0, 8.5); }, true },
    ChangeCase { "Index", [] (QuantizedAction& a) { return a.armPosition (5, 1.0, 8.0); }, true },
    ChangeCase { "CountdownOnly", [] (QuantizedAction& a) { return a.armReverse (4, 1.0, 8.0, true); }, true },
    ChangeCase { "ArmClearsPosition", [] (QuantizedAction& a) { return a.arm (4, 8.0); }, true }),
    [] (const auto& info) { return std::string (info.param.name); });

// 240 samples past the beat is 5 ms, so the first block fires at once. The lateness stays readable
// after the fire, until the next arming resets it.
TEST_F (QuantizedActionCase, ArmingClearsTheLatenessOfTheLastFire)
{
    clock.start();
    clock.setPositionSamples (24000 + 240);
    action.armPosition (4, 1.0, 0.0);
    runBlock();
    EXPECT_DOUBLE_EQ (action.getLateness(), 5.0);
    action.armPosition (4, 1.0, 0.0);
    EXPECT_EQ (action.getLateness(), 0.0);
}

// The tolerance is the length of one sample in milliseconds. Setting a rate drops a wait of either
// kind, and a rate of 0 has to give a tolerance of 0 rather than a division by zero.
TEST (QuantizeCountdown, SampleRateSetsTheToleranceAndClearsTheRemainders)
{
    QuantizeCountdown countdown;
    countdown.setRemainingMs (12.0);
    countdown.setSampleRate (44100.0);
    EXPECT_FALSE (countdown.isActive());
    EXPECT_DOUBLE_EQ (countdown.getToleranceMs(), 1000.0 / 44100.0);
    countdown.setRemainingSamples (5);
    countdown.setSampleRate (0.0);
    EXPECT_FALSE (countdown.isActive());
    EXPECT_EQ (countdown.getToleranceMs(), 0.0);
}

struct ConsumeCase
{
    const char* name;
    double rate;
    double remainingMs;
    double blockMs;
    bool fires;
    double offsetOrLeftMs; // the offset when it fires, else the time left
    int sampleOffset;
};

class CountdownConsume : public ::testing::TestWithParam<ConsumeCase> {};

TEST_P (CountdownConsume, FiresInTheBlockThatHoldsTheBoundarySample)
{
    const auto& c = GetParam();
    QuantizeCountdown countdown;
    countdown.setSampleRate (c.rate);
    countdown.setRemainingMs (c.remainingMs);
    // Passed by reference: the block's length goes in, and when the countdown fires the offset of
    // the boundary comes out.
    double block = c.blockMs;
    EXPECT_EQ (countdown.consumeMs (block), c.fires);
    if (c.fires)
    {
        EXPECT_DOUBLE_EQ (block, c.offsetOrLeftMs);
        EXPECT_EQ (countdown.toSampleOffset (block), c.sampleOffset);
        EXPECT_FALSE (countdown.isActive());
    }
    else
    {
        EXPECT_NEAR (countdown.getRemainingMs(), c.offsetOrLeftMs, 1.0e-12);
        EXPECT_TRUE (countdown.isActive());
    }
}

INSTANTIATE_TEST_SUITE_P (Table, CountdownConsume, ::testing::Values (
    ConsumeCase { "ThreeMsInA5_8MsBlock", 44100.0, 3.0, 5.8, true, 3.0, 133 },
    ConsumeCase { "OnTheFirstSample", 48000.0, QuantizeCountdown::boundaryAtBlockStartMs, 10.0, true, QuantizeCountdown::boundaryAtBlockStartMs, 0 },
    ConsumeCase { "OnTheLastSample", 48000.0, 479.0 / 48.0, 10.0, true, 479.0 / 48.0, 479 },
    // On the next block's first sample: stays loaded, to fire there at offset 0.
    ConsumeCase { "OnTheNextBlocksFirstSample", 48000.0, 10.0, 10.0, false, QuantizeCountdown::boundaryAtBlockStartMs, 0 },
    // One sample after the block: within one sample's tolerance, but it belongs to the next block.
    ConsumeCase { "OneSampleAfterTheBlock", 48000.0, 481.0 / 48.0, 10.0, false, 1.0 / 48.0, 0 },
    ConsumeCase { "HalfASampleBeforeTheNextBlock", 48000.0, 479.5 / 48.0, 10.0, false, QuantizeCountdown::boundaryAtBlockStartMs, 0 },
    ConsumeCase { "Later", 48000.0, 25.0, 10.0, false, 15.0, 0 },
    ConsumeCase { "NoRateInTheBlock", 0.0, 3.0, 10.0, true, 3.0, 0 },
    ConsumeCase { "NoRateLater", 0.0, 13.0, 10.0, false, 3.0, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (QuantizeCountdown, AnIdleCountdownNeverFires)
{
    QuantizeCountdown countdown;
    countdown.setSampleRate (48000.0);
    double block = 10.0;
    EXPECT_FALSE (countdown.consumeMs (block));
    // A negative wait loads nothing. The block length passed in must also come back unchanged when
    // nothing fires.
    countdown.setRemainingMs (-3.0);
    EXPECT_FALSE (countdown.consumeMs (block));
    EXPECT_EQ (block, 10.0);
}

TEST (QuantizeCountdown, CountsInSamplesTheSameWay)
{
    QuantizeCountdown countdown;
    countdown.setSampleRate (48000.0);
    countdown.setRemainingSamples (700);
    EXPECT_TRUE (countdown.isSamplesMode());
    // Left untouched until the countdown fires, so the same variable serves three blocks: 700 -
    // 256 = 444, 444 - 256 = 188, and 188 lies inside the third block, which overwrites it with
    // that offset.
    std::int32_t n = 256;
    EXPECT_FALSE (countdown.consumeSamples (n));
    EXPECT_EQ (countdown.getRemainingSamples(), 444);
    EXPECT_FALSE (countdown.consumeSamples (n));
    EXPECT_EQ (countdown.getRemainingSamples(), 188);
    EXPECT_TRUE (countdown.consumeSamples (n));
    EXPECT_EQ (n, 188);
    EXPECT_FALSE (countdown.isActive());

    // A boundary on the first sample after a block stays loaded and fires with the next
    // block, on its first sample.
    countdown.setRemainingSamples (256);
    n = 256;
    EXPECT_FALSE (countdown.consumeSamples (n));
    EXPECT_TRUE (countdown.isActive());
    // Zero samples left is a loaded countdown about to fire, not an idle one; a negative count is
    // what makes it idle.
    EXPECT_EQ (countdown.getRemainingSamples(), 0);
    n = 31;
    EXPECT_TRUE (countdown.consumeSamples (n));
    EXPECT_EQ (n, 0);
    countdown.setRemainingSamples (-4);
    EXPECT_FALSE (countdown.isActive());

    // Loading milliseconds switches the countdown out of samples mode.
    countdown.setRemainingMs (1.0);
    EXPECT_FALSE (countdown.isSamplesMode());
}

// All cases together move the clock from sample 100 to 2,197, far short of the beat at 24,000, so
// the fires seen here come from the loaded sample count and not from the clock's boundary.
TEST_F (QuantizedActionCase, ACountdownInSamplesFiresOnTheBoundarySampleOfItsBlock)
{
    clock.start();
    clock.setPositionSamples (100);
    const struct
    {
        std::int32_t remaining;
        int blockSize;
        int blocksBefore; // blocks that pass before the one that fires
        // For 20 samples in blocks of 7, two blocks leave 20 - 14 = 6, so the third fires at 6.
        // For 7 in blocks of 7 the boundary is just past the first block, so the second fires at
        // 0.
        int firedAt;
    } cases[] = { { 0, 7, 0, 0 }, { 6, 7, 0, 6 }, { 7, 7, 1, 0 }, { 20, 7, 2, 6 }, { 511, 512, 0, 511 }, { 1024, 512, 2, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "remaining " << c.remaining << " in blocks of " << c.blockSize);
        ASSERT_TRUE (action.armCountdown (4) || action.isArmed());
        countdown.setRemainingSamples (c.remaining);
        for (int b = 0; b < c.blocksBefore; ++b)
            EXPECT_EQ (runBlock (c.blockSize), -1);
        EXPECT_EQ (runBlock (c.blockSize), c.firedAt);
        EXPECT_FALSE (action.isArmed());
    }
}

TEST (QuantizedActionRendering, NeitherAllocatesWhileRunningBlocks)
{
    // This target just counts; RecordingTarget would build strings and so allocate by itself.
    LaunchingPad pad;
    QuantizedAction action (pad);
    QuantizeCountdown countdown;
    countdown.setSampleRate (44100.0);
    SampleBeatClock clock (44100.0, 133.0);
    clock.start();
    action.arm (2, 0.0);
    // One block runs before counting starts, so anything set up on first use stays out of the
    // count.
    runQuantizedActionBlock (action, clock, countdown, 333);
    clock.advance (333);
    long allocations = 0;
    {
        fixtures::AllocationCounter counter;
        for (int b = 0; b < 2000; ++b)
        {
            // Re-arms as soon as the action is idle, mixing both ways of arming over indexes 0 to
            // 3, so the arming calls are covered by the count too.
            if (! action.isArmed())
                b % 3 == 0 ? action.armCountdown (b % 4) : action.arm (b % 4, 1.5);
            const int n = b % 2 == 0 ? 333 : 64;
            runQuantizedActionBlock (action, clock, countdown, n);
            clock.advance (n);
        }
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    // Shows that actions really fired during the run; without it, a loop that did nothing would
    // pass as well.
    EXPECT_GT (pad.launches, 20);
}

// The control side re-arms with a consistent pair (operation, position parity) while the
// audio side fires: a fire that mixed two armings would pair an operation with the other's
// position.
TEST (QuantizedActionThreads, AnArmingIsPublishedAsOneUnit)
{
    struct ParityTarget : QuantizedActionTarget
    {
        // Even positions belong to this operation and odd ones to the other. The counter i is
        // exact as a double, so the cast gives back its parity, and a mismatch can come only from
        // two armings being mixed.
        void positionAction (double position, double) override { mixed += static_cast<long> (position) % 2 != 0; ++fired; }
        void secondPositionAction (double position, double) override { mixed += static_cast<long> (position) % 2 != 1; ++fired; }
        std::atomic<int> mixed { 0 };
        std::atomic<int> fired { 0 };
    } parity;
    QuantizedAction action (parity);
    std::atomic<bool> stop { false };
    std::thread control ([&] {
        for (long i = 0; ! stop.load(); ++i)
        {
            if (i % 2 == 0)
                action.armPosition (static_cast<int> (i % 11), static_cast<double> (i), 0.0);
            else
                action.armSecondPosition (static_cast<int> (i % 11), static_cast<double> (i), 0.0);
            // Both threads yield often: on one free core a thread preempted while it holds
            // the action's spin lock would otherwise starve the other for a whole time slice.
            if (i % 16 == 0)
                std::this_thread::yield();
        }
    });
    // Bounded by a generous time, not an iteration count: how many fires a count of
    // iterations yields depends on how the two threads are scheduled.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    // This is the one thread that fires, and it checks the count before each fire, which adds at
    // most one. The total therefore stops at exactly 20,000 unless the time runs out first.
    while (parity.fired.load() < 20000 && std::chrono::steady_clock::now() < giveUp)
    {
        for (int i = 0; i < 64 && parity.fired.load() < 20000; ++i)
            action.fire();
        std::this_thread::yield();
    }
    // Has to precede the join, since the control loop has no other way to end.
    stop.store (true);
    control.join();
    EXPECT_EQ (parity.fired.load(), 20000);
    EXPECT_EQ (parity.mixed.load(), 0);
}
// An arming or disarm made on the audio thread while a control thread holds the lock: the
// audio thread must not wait (it would stall the block behind a preempted control thread);
// the change is stored by the next process, unless a control thread changes the action first.
struct AudioThreadArmingCase
{
    const char* name;
    bool armedBefore;                             // a control thread armed index 4 first
    std::function<void (QuantizedAction&)> audio; // made on the audio thread, lock held
    bool controlArmsAfter;                        // a control thread arms index 9 before the next block
    bool expectedArmed;
    int expectedIndex;
};

class AudioThreadArming : public QuantizedActionCase, public ::testing::WithParamInterface<AudioThreadArmingCase> {};

TEST_P (AudioThreadArming, NeverWaitsForTheLockAndTakesEffectAtTheNextBlock)
{
    const auto& c = GetParam();
    clock.start();
    clock.setPositionSamples (24000 * 4 + 4800); // 100 ms past a beat: nothing fires at once
    if (c.armedBefore)
        action.arm (4, 0.0);

    std::atomic<bool> returned { false };
    // Built in place inside an optional, so that the test can release the lock at a chosen point
    // before the end of the scope.
    std::optional<QuantizedActionLockProbe> controlThreadHolding (std::in_place, action);
    std::thread audio ([&] {
        core::ScopedRealtimeThread realtime;
        c.audio (action);
        returned.store (true);
    });
    // The lock stays held until the audio thread has returned: a waiting audio thread would
    // not return, which the bounded wait reports instead of hanging.
    for (int i = 0; i < 5000 && ! returned.load(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    // Not an ASSERT: returning from here would destroy a thread that is still joinable, which ends
    // the whole program. The test goes on to release the lock and join.
    EXPECT_TRUE (returned.load());
    // Must come before the join: an audio thread that is stuck on the lock could otherwise never
    // finish.
    controlThreadHolding.reset();
    audio.join();
    EXPECT_EQ (action.isArmed(), c.armedBefore) << "the change waits for the next block";

    if (c.controlArmsAfter)
        action.arm (9, 0.0);

    {
        core::ScopedRealtimeThread realtime;
        EXPECT_EQ (runBlock(), -1);
    }
    EXPECT_EQ (action.isArmed(), c.expectedArmed);
    if (c.expectedArmed)
    {
        EXPECT_EQ (action.getQuantizeIndex(), c.expectedIndex);
        // The block that stores the kept change also loads the countdown for it, with no extra
        // block in between.
        EXPECT_TRUE (countdown.isActive());
    }
    EXPECT_TRUE (target.calls.empty());
}

// In the last two cases the control thread arms index 9 after the audio thread's change, which is
// then dropped rather than applied on top. The index 0 in the disarm case is not compared, because
// nothing is expected to be armed.
INSTANTIATE_TEST_SUITE_P (
    QuantizedActionThreads, AudioThreadArming,
    ::testing::Values (
        AudioThreadArmingCase { "ArmingKeptForTheNextBlock", false, [] (QuantizedAction& a) { a.arm (2, 0.0); }, false, true, 2 },
        AudioThreadArmingCase { "ReArmingKeptForTheNextBlock", true, [] (QuantizedAction& a) { a.arm (2, 0.0); }, false, true, 2 },
        AudioThreadArmingCase { "DisarmKeptForTheNextBlock", true, [] (QuantizedAction& a) { a.disarm(); }, false, false, 0 },
        AudioThreadArmingCase { "LaterControlArmingWins", false, [] (QuantizedAction& a) { a.arm (2, 0.0); }, true, true, 9 },
        AudioThreadArmingCase { "LaterControlArmingWinsOverADisarm", true, [] (QuantizedAction& a) { a.disarm(); }, true, true, 9 }),
    [] (const auto& info) { return std::string (info.param.name); });

// Without contention an audio-thread arming is stored at once, as from any other thread.
TEST_F (QuantizedActionCase, AnAudioThreadArmingWithTheLockFreeIsStoredAtOnce)
{
    core::ScopedRealtimeThread realtime;
    // No block runs in this test, so the new index can be read back only if the call itself stored
    // it.
    EXPECT_TRUE (action.arm (3, 0.0));
    EXPECT_TRUE (action.isArmed());
    EXPECT_EQ (action.getQuantizeIndex(), 3);
}
} // namespace quantized_action_tests
