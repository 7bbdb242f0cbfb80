// Velocity, refused play, the display states and the direct and play/pause controls.

#include "engine/pads/tests/PadTestSupport.h"

#include "testing/TempFolder.h"

namespace pad_state_test
{
using pad_session_test::PadHarness;
using pad_session_test::PadSessionDouble;
using pad_session_test::PadStateLog;
using quelbrane_engine::Pad;
using quelbrane_engine::PadAudioProcessor;

// The presses are played in order on a new pad; volume is what the pad must have after the last
// one.
struct VelocityRow
{
    const char* name;
    int mode;
    std::vector<double> presses; // 0 releases
    double volume;
};

// While a pad is held, a softer press does not lower the volume, except in gate mode. A release
// keeps the volume but ends the hold, so after 0.8 and a release a press of 0.2 sets 0.2.
TEST (PadVelocity, AHeldPadOnlyGetsLouderExceptInGateMode)
{
    const std::vector<VelocityRow> rows {
        { "first press sets", Pad::loopMode, { 0.5 }, 0.5 },
        { "louder while held raises", Pad::loopMode, { 0.5, 0.8 }, 0.8 },
        { "softer while held stays", Pad::loopMode, { 0.8, 0.3 }, 0.8 },
        { "gate takes any", Pad::gateMode, { 0.8, 0.3 }, 0.3 },
        { "release keeps", Pad::loopMode, { 0.6, 0.0 }, 0.6 },
        { "new press after release sets", Pad::loopMode, { 0.8, 0.0, 0.2 }, 0.2 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        // Session and pad are new for each row, since a hold left over from the row before would
        // change how the first press counts.
        graph_test::FakeGraphSession graph;
        PadSessionDouble session (graph);
        Pad pad (session, 0, Pad::loopPad, 0);
        pad.setPlayModeId (r.mode);
        for (const double v : r.presses)
            pad.playAndVolume (v);
        EXPECT_DOUBLE_EQ (r.volume, pad.getVolume());
    }
}

TEST (PadVelocity, InsensitivePadsKeepFullVolume)
{
    graph_test::FakeGraphSession graph;
    PadSessionDouble session (graph);
    Pad pad (session, 0, Pad::loopPad, 0);
    pad.playAndVolume (0.4);
    // The release leaves the volume at 0.4, so the rise to 1 below comes from the sensitivity and
    // not from letting go.
    pad.playAndVolume (0.0);
    ASSERT_DOUBLE_EQ (0.4, pad.getVolume());
    // Turning sensitivity off raises the volume at once, without waiting for the next press.
    pad.setVelocitySensitive (false);
    EXPECT_DOUBLE_EQ (1.0, pad.getVolume());
    pad.playAndVolume (0.3);
    EXPECT_DOUBLE_EQ (1.0, pad.getVolume());
}

TEST (PadVelocity, NormalPlayStartsAtItsVelocityAndZeroVelocityCountsAsFull)
{
    quelbrane_testing::TempFolder temp;
    // The 0.0 stands for a start without a velocity, made through the direct play control; it must
    // sound at full volume and not be silent.
    for (const double v : { 0.6, 0.0 })
    {
        PadHarness h (0, Pad::loopPad, 0);
        h.rig.session.clock.start (-1.0);
        h.loadLevel (temp.folder, 100000);
        h.pad.setPlayModeId (Pad::loopMode);
        if (v > 0.0)
            h.pad.setNormalPlay (v);
        else
            h.pad.setDirectPlayState (true);
        // The start takes effect in the rendered blocks, so the volume parameter is read after
        // them.
        h.renderAndDeliver (2);
        ASSERT_TRUE (h.pad.isPlaying());
        const double expected = v > 0.0 ? v : 1.0;
        EXPECT_FLOAT_EQ (static_cast<float> (expected), h.rig.pad.getParameterValue (PadAudioProcessor::volumeParameter));
        EXPECT_DOUBLE_EQ (expected, h.pad.getVelocity());
        h.pad.setDirectPlayState (false);
        EXPECT_DOUBLE_EQ (0.0, h.pad.getVelocity()) << "a stop clears the velocity";
    }
}

// Both kinds of pad are asked to play in a session that refuses it: the loop pad stays silent and
// reports the refusal, the drum pad plays as usual.
TEST (PadDenied, ALoopPadOnlyPostsPlayDeniedWhileTheSessionRefusesPlay)
{
    quelbrane_testing::TempFolder temp;
    PadStateLog log;
    for (const int kind : { static_cast<int> (Pad::loopPad), static_cast<int> (Pad::drumPad) })
    {
        SCOPED_TRACE (kind);
        quelbrane_engine::SessionFeatures features;
        features.drumming = true;
        PadHarness h (kind == Pad::drumPad ? 10 : 0, kind, 0, features);
        // Without a drum quantize the drum pad can start within the two blocks rendered below.
        h.session.drumQuantize = 0.0;
        h.session.playAllowed = false;
        h.rig.session.clock.start (-1.0);
        h.loadLevel (temp.folder, 100000);
        h.pad.setPlayModeId (Pad::oneShotMode);
        log.clear();

        h.pad.setPlay (true);
        h.renderAndDeliver (2);
        // The control family is the column plus 6: 6 for the loop pad, 16 for the drum pad.
        const auto family = (kind == Pad::drumPad ? 10 : 0) + 6;
        if (kind == Pad::loopPad)
        {
            EXPECT_FALSE (h.pad.isPlaying());
            // A refused pad must not stop the other pads, so the session gets no exclusive call.
            EXPECT_EQ (0, h.session.exclusiveCalls.load());
            EXPECT_EQ (1u, log.valuesOf (Pad::playDeniedControl, family).size());
            EXPECT_TRUE (log.valuesOf (Pad::playControl, family).empty());
            // The play/pause control is refused in the same way: it adds a second post and leaves
            // no start waiting.
            h.pad.setPlayPause (true);
            EXPECT_EQ (2u, log.valuesOf (Pad::playDeniedControl, family).size());
            EXPECT_FALSE (h.pad.isQuantizePending());
        }
        else
        {
            EXPECT_TRUE (h.pad.isPlaying());
            EXPECT_TRUE (log.valuesOf (Pad::playDeniedControl, family).empty());
        }
    }
}

/** A loaded loop pad on a running clock with a quantize of one beat. */
struct StatePad
{
    // Puts the clock between two beats, 22050 samples apart, so that a quantised action has to
    // wait. From sample 5000 it advances 17050 to the beat and 11025 more, to 33075.
    explicit StatePad (const juce::File& folder)
    {
        h.rig.session.clock.start (-1.0);
        h.loadLevel (folder, 400000);
        h.pad.setPlayModeId (Pad::loopMode);
        // Index 4 is the quantize label 1, one beat.
        h.pad.setOwnQuantize (4, false);
        // Half a beat before the next beat.
        h.rig.session.clock.advance (22050 - static_cast<int> (h.rig.session.clock.getSampleCount() % 22050) + 11025);
    }

    // Starts through the direct control, which passes over the quantize, so the pad is playing
    // after two blocks wherever the clock stands.
    void playNow()
    {
        h.pad.setDirectPlayState (true);
        h.renderAndDeliver (2);
    }

    PadHarness h { 0, Pad::loopPad, 0 };
};

TEST (PadState, PadStateAndColorStateFollowTheLoadedWaitingAndPlayingPad)
{
    quelbrane_testing::TempFolder temp;
    PadStateLog log;
    graph_test::FakeGraphSession graph;
    PadSessionDouble emptySession (graph);
    Pad empty (emptySession, 0, Pad::loopPad, 0);
    // Publishing on a pad without media shows the empty state and colour 0.
    empty.publishPadState (true);
    EXPECT_EQ (Pad::emptyPadState, empty.getPadState());
    EXPECT_EQ (0, empty.getPadColorState());

    StatePad s (temp.folder);
    auto& pad = s.h.pad;
    pad.publishPadState (false);
    EXPECT_EQ (Pad::loadedPadState, pad.getPadState());
    EXPECT_EQ (3 + 2, pad.getPadColorState()) << "the colour of the pad's channel + 2";

    pad.setPlay (true);
    ASSERT_TRUE (pad.isStartPending());
    // With the display phase on, a pad whose start is pending shows as waiting. Waiting and
    // playing share colour 1, so the pad state is what tells them apart.
    pad.setStateDisplay (true, false);
    EXPECT_EQ (Pad::waitingPadState, pad.getPadState());
    EXPECT_EQ (1, pad.getPadColorState());

    // Renders past the next beat, half a beat away, so that the waiting start happens.
    s.h.renderAndDeliver (60);
    EXPECT_EQ (Pad::playingPadState, pad.getPadState());
    EXPECT_EQ (1, pad.getPadColorState());

    pad.setDirectPlayState (false);
    s.h.renderAndDeliver (3);
    EXPECT_EQ (Pad::loadedPadState, pad.getPadState());
    EXPECT_EQ (5, pad.getPadColorState());

    // The last value posted must match what the getters returned, as a listener sees nothing but
    // the posts.
    const auto states = log.valuesOf (Pad::padStateControl, 6, 1);
    ASSERT_FALSE (states.empty());
    EXPECT_EQ (control::ControlValue::integer (Pad::loadedPadState), states.back());
    const auto colours = log.valuesOf (Pad::padColorStateControl, 6, 1);
    ASSERT_FALSE (colours.empty());
    EXPECT_EQ (control::ControlValue::integer (5), colours.back());
}

// The fields on and force are the arguments of setStateDisplay, and state is what getState must
// return afterwards.
struct DisplayRow
{
    const char* name;
    bool playing;
    const char* pending; // "", "start" or "stop"
    bool on;
    bool force;
    bool state;
};

// A pending start follows the display phase, which makes it blink. An idle pad is cleared unless
// forced, and a playing pad stays lit until a stop is pending.
TEST (PadState, StateDisplayBlinksPendingStartsAndClearsIdleOrStoppingPads)
{
    quelbrane_testing::TempFolder temp;
    const std::vector<DisplayRow> rows {
        { "pending start follows on", false, "start", true, false, true },
        { "pending start follows off", false, "start", false, false, false },
        { "idle pad cleared", false, "", true, false, false },
        { "idle pad forced on", false, "", true, true, true },
        { "playing pad keeps its state", true, "", false, false, true },
        { "pending stop cleared", true, "stop", true, false, false },
        { "pending stop forced off", true, "stop", false, true, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        StatePad s (temp.folder);
        auto& pad = s.h.pad;
        if (r.playing)
            s.playNow();
        // setPlay (true) acts by what the pad is doing: an idle pad gets a pending start, a
        // playing one a pending stop.
        if (std::string (r.pending).size() > 0)
            pad.setPlay (true);
        ASSERT_EQ (r.pending == std::string ("start"), pad.isStartPending());
        pad.setStateDisplay (r.on, r.force);
        EXPECT_EQ (r.state, pad.getState());
    }
}

TEST (PadState, DirectPlayStateIgnoresQuantizeStopsOthersAtOnceAndStartsTheClock)
{
    quelbrane_testing::TempFolder temp;
    StatePad s (temp.folder);
    auto& pad = s.h.pad;
    pad.setDirectPlayState (true);
    EXPECT_FALSE (pad.isQuantizePending());
    // 11 is the index of the label none, so the other pads are stopped without waiting for a beat
    // either.
    EXPECT_EQ (11, s.h.session.lastExclusiveQuantize.load());
    EXPECT_EQ (1, s.h.session.clockStartRequests.load());
    s.h.renderAndDeliver (1);
    EXPECT_TRUE (pad.getDirectPlayState());
    EXPECT_GT (s.h.rig.played[0][1], 0.0f) << "sounds from the next block";
    pad.setDirectPlayState (false);
    s.h.renderAndDeliver (2);
    EXPECT_FALSE (pad.getDirectPlayState());
}

// The target is 1 while a start waits, 0 while a stop waits and -1 when nothing does.
struct PlayPauseRow
{
    const char* name;
    const char* before; // "idle", "playing" or "pending"
    bool asked;
    bool pendingAfter;
    int targetAfter;
    bool posted;
};

// A request for what the pad is already doing, or already waiting to do, changes nothing and posts
// nothing. A pause before the waiting start has come cancels it at once, without a quantised stop.
TEST (PadState, PlayPauseStartsQuantisedStopsQuantisedOrCancelsAWaitingStart)
{
    quelbrane_testing::TempFolder temp;
    PadStateLog log;
    const std::vector<PlayPauseRow> rows {
        { "idle, play: quantised start", "idle", true, true, 1, true },
        { "idle, pause: nothing", "idle", false, false, -1, false },
        { "playing, pause: quantised stop", "playing", false, true, 0, true },
        { "playing, play: nothing", "playing", true, false, -1, false },
        { "waiting, pause: start cancelled", "pending", false, false, -1, true },
        { "waiting, play: nothing", "pending", true, true, 1, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        StatePad s (temp.folder);
        auto& pad = s.h.pad;
        if (r.before == std::string ("playing"))
            s.playNow();
        // The quantize of one beat, with the clock between beats, keeps this start waiting while
        // the control is tested.
        if (r.before == std::string ("pending"))
            pad.setPlay (true);
        // Drops the posts made by the preparation, so the counts below belong to setPlayPause.
        log.clear();

        pad.setPlayPause (r.asked);
        EXPECT_EQ (r.pendingAfter, pad.isQuantizePending());
        EXPECT_EQ (r.targetAfter, pad.getTargetState());
        const auto posts = log.valuesOf (Pad::playPauseControl, 6, 1);
        EXPECT_EQ (r.posted ? 1u : 0u, posts.size());
        if (r.posted)
        {
            EXPECT_EQ (control::ControlValue::logic (pad.getPlayPause()), posts.front());
            // The direct play state is posted together with play/pause, so controls bound to
            // either one agree.
            EXPECT_EQ (1u, log.valuesOf (Pad::directPlayStateControl, 6, 1).size());
        }
        // A stop or a cancelled start also clears the playing track's id, posted once as an empty
        // string.
        if (r.posted && ! r.asked)
        {
            const auto ids = log.valuesOf (Pad::playingTrackIdControl, 6, 1);
            ASSERT_EQ (1u, ids.size());
            EXPECT_EQ (control::ControlValue::string ({}), ids.front());
        }
    }
}
} // namespace pad_state_test
