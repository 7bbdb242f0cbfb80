// Presses and releases by play mode, rendered through a real pad processor with the clock
// running and no quantize (every change applies at the next block).

#include "engine/pads/tests/PadTestSupport.h"

#include "testing/TempFolder.h"

namespace pad_play_mode_test
{
using pad_session_test::PadHarness;
using quelbrane_engine::Pad;

/** Counts what the pad tells its listeners about playing. */
struct PlayModeListener : Pad::Listener
{
    // Appends one sign per event in order, so a start and stop reads "+-" while a restart reads
    // "-+".
    void playingChanged (Pad&, bool isPlaying) override { heard += isPlaying ? "+" : "-"; }
    std::string heard;
};

// restarted is kept apart from playingAfter because a restarted pad ends up playing just like one
// that was never touched; only the events tell them apart.
struct PlayModeRow
{
    const char* name;
    int kind;
    int mode;
    bool retrigger;
    bool initiallyPlaying;
    const char* keys; // P press, R release
    bool playingAfter;
    bool restarted;
};

// GoogleTest finds this by argument lookup and prints the row's name; without it, a failure would
// show the struct as raw bytes.
void PrintTo (const PlayModeRow& row, std::ostream* os) { *os << row.name; }

class PadPlayModeTest : public testing::TestWithParam<PlayModeRow>
{
protected:
    quelbrane_testing::TempFolder temp;
};

// Each key goes through setPlay and is rendered before the next one, so a release meets a pad that
// already plays. The end state is then read from both pad and processor, and the listener's text
// tells a restart from plain playing.
TEST_P (PadPlayModeTest, PressesAndReleasesFollowThePlayMode)
{
    const auto& row = GetParam();
    PadHarness h (row.kind == Pad::drumPad ? 10 : 0, row.kind, 0, [] {
        quelbrane_engine::SessionFeatures f;
        f.drumming = true;
        return f;
    }());
    h.session.drumQuantize = 0.0; // drum pads launch at once too
    h.rig.session.clock.start (-1.0);
    h.loadLevel (temp.folder, 400000);
    h.pad.setPlayModeId (row.mode);
    h.pad.setRetrigger (row.retrigger);

    // This start is finished before the listener is added, so its "+" is not recorded and a
    // restart reads exactly "-+".
    if (row.initiallyPlaying)
    {
        h.pad.setDirectPlayState (true);
        h.renderAndDeliver (2);
        ASSERT_TRUE (h.pad.isPlaying());
    }

    PlayModeListener listener;
    h.pad.addListener (&listener);
    for (const char* key = row.keys; *key != 0; ++key)
    {
        h.pad.setPlay (*key == 'P');
        // Renders after every key let the processor apply the change and the pad hear of it; a
        // restart needs both its stop and its start delivered.
        h.renderAndDeliver (4);
    }
    EXPECT_EQ (row.playingAfter, h.pad.isPlaying());
    EXPECT_EQ (row.playingAfter, h.rig.pad.isPlaying());
    // A restart is heard as a stop followed by a start of a pad that played already.
    EXPECT_EQ (row.restarted, listener.heard == "-+") << listener.heard;
    // Loop and gate modes repeat the media, the one-shot modes do not. The check is limited to
    // pads still playing at the end.
    if (h.pad.isPlaying())
    {
        EXPECT_EQ (row.mode == Pad::loopMode || row.mode == Pad::gateMode, h.rig.pad.isLooping());
    }
    // The listener is declared after the harness and so is destroyed first; it has to leave the
    // pad while it still exists.
    h.pad.removeListener (&listener);
}

// Drum mode 3 restarts with the row's retrigger set to false, because the mode alone decides it,
// while a loop pad in one-shot mode restarts only with retrigger on and otherwise toggles off.
INSTANTIATE_TEST_SUITE_P (Table, PadPlayModeTest,
                          testing::Values (PlayModeRow { "LoopPressStarts", Pad::loopPad, Pad::loopMode, false, false, "P", true, false },
                                           PlayModeRow { "LoopPressStops", Pad::loopPad, Pad::loopMode, false, true, "P", false, false },
                                           PlayModeRow { "LoopReleaseIgnored", Pad::loopPad, Pad::loopMode, false, false, "PR", true, false },
                                           PlayModeRow { "GatePressStarts", Pad::loopPad, Pad::gateMode, false, false, "P", true, false },
                                           PlayModeRow { "GateReleaseStops", Pad::loopPad, Pad::gateMode, false, false, "PR", false, false },
                                           PlayModeRow { "OneShotPressStarts", Pad::loopPad, Pad::oneShotMode, false, false, "P", true, false },
                                           PlayModeRow { "OneShotPressToggles", Pad::loopPad, Pad::oneShotMode, false, true, "P", false, false },
                                           PlayModeRow { "OneShotRetriggerRestarts", Pad::loopPad, Pad::oneShotMode, true, true, "P", true, true },
                                           PlayModeRow { "DrumMode3Restarts", Pad::drumPad, Pad::oneShotRestartMode, false, true, "P", true, true },
                                           PlayModeRow { "DrumMode1Toggles", Pad::drumPad, Pad::oneShotMode, false, true, "P", false, false },
                                           PlayModeRow { "DrumReleaseIgnored", Pad::drumPad, Pad::oneShotMode, false, false, "PR", true, false },
                                           PlayModeRow { "NoModeDoesNothing", Pad::loopPad, Pad::noPlayMode, false, false, "P", false, false }),
                          [] (const testing::TestParamInfo<PlayModeRow>& info) { return std::string (info.param.name); });

TEST (PadPlayMode, SwitchingAPlayingReleasedPadToGateStopsIt)
{
    quelbrane_testing::TempFolder temp;
    PadHarness h (0, Pad::loopPad, 0);
    h.rig.session.clock.start (-1.0);
    h.loadLevel (temp.folder, 400000);
    h.pad.setPlayModeId (Pad::loopMode);
    h.pad.setPlay (true);
    // Loop mode ignores this release for playback, so the pad plays on with its key up. That is
    // the state gate mode cannot keep, since it plays only while the key is held.
    h.pad.setPlay (false);
    h.renderAndDeliver (2);
    ASSERT_TRUE (h.pad.isPlaying());

    h.pad.setPlayModeId (Pad::gateMode);
    h.renderAndDeliver (4);
    EXPECT_FALSE (h.pad.isPlaying());
    EXPECT_FALSE (h.rig.pad.isPlaying());
}

// asked goes into setPlayModeId, and stored is what must come back from the getter and be posted
// as the control value.
struct ClampRow
{
    int kind;
    int asked;
    int stored;
};

TEST (PadPlayMode, PlayModeIsClampedPerKindAndDrumRetriggerFollowsMode3)
{
    // Loop pads keep 0 to 2 and drum pads 1 to 3, so 3 becomes 2 on a loop pad and 0 becomes 1 on
    // a drum pad. The value -1 passes through unclamped, but -5 on a loop pad becomes 0. Kind 2
    // ends at -1 whatever is asked.
    const std::vector<ClampRow> rows {
        { Pad::loopPad, 3, 2 },  { Pad::loopPad, -5, 0 }, { Pad::loopPad, 1, 1 },  { Pad::loopPad, -1, -1 },
        { Pad::drumPad, 0, 1 },  { Pad::drumPad, 7, 3 },  { Pad::drumPad, 2, 2 },  { Pad::drumPad, -1, -1 },
        { Pad::drumPad, 3, 3 },  { 2, 1, -1 },            { 2, -1, -1 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << "kind " << r.kind << " asked " << r.asked);
        graph_test::FakeGraphSession graph;
        pad_session_test::PadSessionDouble session (graph);
        pad_session_test::PadStateLog log;
        Pad pad (session, r.kind == Pad::drumPad ? 10 : 0, r.kind, 0);
        pad.setPlayModeId (r.asked);
        EXPECT_EQ (r.stored, pad.getPlayModeId());
        if (r.kind == Pad::drumPad)
        {
            EXPECT_EQ (r.stored == 3, pad.isRetrigger());
        }
        // One post is expected per call, carrying the clamped value: a drum pad asked for 7 posts
        // 3.
        const auto posted = log.valuesOf (Pad::playModeIdControl);
        ASSERT_EQ (1u, posted.size());
        EXPECT_EQ (control::ControlValue::integer (r.stored), posted.front());
    }
}
} // namespace pad_play_mode_test
