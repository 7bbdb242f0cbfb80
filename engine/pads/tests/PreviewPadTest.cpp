// The preview pad: its identity and own control, free play, the end of its media, presses
// without a running clock, its listeners and its looping by play mode.

#include "engine/pads/PreviewPad.h"

#include "engine/pads/tests/PadTestSupport.h"

#include "testing/TempFolder.h"

#include <vector>

namespace preview_pad_test
{
using quelbrane_engine::Pad;
using quelbrane_engine::PreviewPad;

/** The pad-test session with the preview services: the preview's play state as the session
    processor would take it, and whether the preview is immediate. */
class PreviewPadSession : public pad_session_test::PadSessionDouble
{
public:
    using PadSessionDouble::PadSessionDouble;

    // Only records the request and reports success. Nothing starts the processor, so a test that
    // needs real playback has to start rig.pad itself.
    bool setPreviewPlayState (bool playing, bool free) override
    {
        states.push_back ({ playing, free });
        return true;
    }
    bool isPreviewImmediate() override { return immediate.load(); }

    std::vector<std::pair<bool, bool>> states;
    std::atomic<bool> immediate { false };
};

class PreviewPadListenerLog : public PreviewPad::Listener
{
public:
    void freePlayChanged (PreviewPad&, bool on) override { told.push_back (on); }
    std::vector<bool> told;
};

// A preview pad on a test rig, with its posts logged and its play requests recorded by the session
// double.
struct PreviewPadHarness
{
    PreviewPadHarness() : rig (44100.0, 512), session (rig.session), preview (session, rig.pad)
    {
        log.finishRegistration();
        rig.session.clock.setTempo (120.0, false);
    }

    // Loads a constant-level WAV and waits for it to be installed. The render and the delivery
    // afterwards flush what the load left pending, so that tests can clear their logs and see only
    // their own events.
    void load (std::int64_t length = 44100)
    {
        preview.loadMedia (pad_session_test::writePadLevelWav (temp.folder, rig.rate, length, 0.5f).getFullPathName());
        EXPECT_TRUE (pad_load_wait::waitForPadLoad (preview));
        rig.pad.setTimeStretch (false);
        rig.render();
        preview.deliverDeferred();
    }

    // The on/off values posted for one control of the preview, in order. Tests compare the whole
    // list, so a repeated post fails them as well as a missing one.
    std::vector<bool> posted (int number)
    {
        std::vector<bool> values;
        for (const auto& v : log.valuesOf (number, PreviewPad::previewFamily, 1))
            values.push_back (v.getLogic());
        return values;
    }

    // Construction order matters: the session is built from the rig, and the preview from both.
    // The preview is destroyed first, while the log, rig and session still exist.
    quelbrane_testing::TempFolder temp;
    pad_session_test::PadStateLog log;
    pad_test::PadRig rig;
    PreviewPadSession session;
    PreviewPad preview;
};

TEST (PreviewPad, IsFamily33WithThePadControlsAndFreePlayPauseAndPostsThere)
{
    PreviewPadHarness h;
    control::ControlFamily family;
    control::ControlInstance instance;
    juce::String name;
    h.preview.getControlIdentity (family, instance, name);
    EXPECT_EQ (family.getValue(), PreviewPad::previewFamily);
    EXPECT_EQ (instance.getValue(), 1);
    EXPECT_EQ (name, "PreviewPad");
    EXPECT_EQ (h.session.added, (std::vector<std::pair<int, int>> { { PreviewPad::previewFamily, 1 } }));
    EXPECT_FALSE (h.preview.getPersist());
    EXPECT_EQ (h.preview.getColumn(), PreviewPad::previewColumn);
    EXPECT_EQ (h.preview.getRow(), PreviewPad::previewRow);

    const auto count = h.preview.getNumControls();
    ASSERT_GT (count, 1);
    control::ControlDescription last;
    // The preview's own control comes after those of the pad, so it is found at the last index.
    ASSERT_TRUE (h.preview.getControlDescription (count - 1, last));
    EXPECT_EQ (last.name, "FreePlayPause");
    EXPECT_EQ (last.description, "Play Unquantized");
    EXPECT_EQ (last.valueType, control::ControlValue::Logic);
    EXPECT_TRUE (last.isInput());
    control::ControlDescription state;
    bool hasState = false;
    // Stops at the first control called "State", which shows that the ordinary pad controls are
    // still offered.
    for (int i = 0; i < count && ! hasState; ++i)
        hasState = h.preview.getControlDescription (i, state) && state.name == "State";
    EXPECT_TRUE (hasState);

    h.log.clear();
    h.preview.setFreePlay (true);
    EXPECT_EQ (h.posted (PreviewPad::freePlayPauseControl), std::vector<bool> { true });
    // Nothing under the family its column would give (4, the pad lines').
    EXPECT_TRUE (h.log.valuesOf (PreviewPad::freePlayPauseControl, PreviewPad::previewColumn + Pad::firstPadFamily).empty());
}

TEST (PreviewPad, FreePlayWithTheClockRunningStartsAtOnceAndReadsPlayPauseOff)
{
    PreviewPadHarness h;
    h.load();
    // Starts the clock between two beats. Together with the quantise of 4 this would make an
    // ordinary launch wait, as the test of a waiting launch below shows; free play must not wait.
    h.rig.session.clock.start (0.3 * clocks::clockMsPerBeat);
    h.preview.setOwnQuantize (4, false);
    PreviewPadListenerLog listener;
    h.preview.addListener (&listener);
    h.log.clear();

    h.preview.setFreePlay (true);

    EXPECT_TRUE (h.preview.getFreePlay());
    EXPECT_TRUE (h.preview.isFreePlay());
    EXPECT_EQ (h.preview.getPlayModeId(), Pad::oneShotMode);
    ASSERT_EQ (h.session.states.size(), 1u);
    // The pair is playing, then free: the session is asked once to start in free play.
    EXPECT_EQ (h.session.states.front(), std::make_pair (true, true));
    EXPECT_FALSE (h.rig.pad.isLooping());
    EXPECT_FALSE (h.preview.isActionArmed());
    EXPECT_EQ (listener.told, std::vector<bool> { true });
    // Free play shows on its own control, so play/pause is posted as off although the preview was
    // told to play.
    EXPECT_EQ (h.posted (Pad::playPauseControl), std::vector<bool> { false });
    std::vector<juce::String> ids;
    for (const auto& v : h.log.valuesOf (Pad::playingTrackIdControl, PreviewPad::previewFamily, 1))
        ids.push_back (v.getString());
    EXPECT_EQ (ids, std::vector<juce::String> { juce::String() });
    // The listener is declared after the harness and destroyed before it, so it has to be removed
    // first.
    h.preview.removeListener (&listener);
}

TEST (PreviewPad, EndOfMediaInFreePlayTellsListenersOnceOnTheMessageThread)
{
    PreviewPadHarness h;
    h.load();
    PreviewPadListenerLog listener;
    h.preview.addListener (&listener);
    h.preview.setFreePlay (true);
    // The processor plays as the session processor's preview path would start it.
    h.rig.pad.start (false);
    h.rig.render();
    h.preview.deliverDeferred();
    ASSERT_TRUE (h.preview.isPlaying());
    // Drops the call made when free play was switched on, leaving only what the end of the media
    // causes.
    listener.told.clear();
    h.log.clear();

    // The end of the media comes on the audio thread.
    for (int i = 0; i < 100 && h.preview.isPlaying(); ++i)
        h.rig.render();
    // The media has 44100 samples, and 100 blocks of 512 make 51200, so the loop has room to run
    // past the end.
    ASSERT_FALSE (h.preview.isPlaying());
    // The flag is cleared as soon as the end is reached, but listeners hear of it only when
    // deliverDeferred runs.
    EXPECT_FALSE (h.preview.getFreePlay());
    EXPECT_TRUE (listener.told.empty());

    h.preview.deliverDeferred();
    // The second delivery shows that the notice was used up by the first.
    h.preview.deliverDeferred();
    EXPECT_EQ (listener.told, std::vector<bool> { false });
    EXPECT_EQ (h.posted (PreviewPad::freePlayPauseControl), std::vector<bool> { false });
    h.preview.removeListener (&listener);
}

TEST (PreviewPad, LoadingAndStoppingClearFreePlayWithoutTellingAnyone)
{
    PreviewPadHarness h;
    h.load();
    PreviewPadListenerLog listener;
    h.preview.addListener (&listener);
    h.preview.setFreePlay (true);
    listener.told.clear();
    h.log.clear();

    h.load (22050);
    EXPECT_FALSE (h.preview.getFreePlay());

    h.preview.setFreePlay (true);
    // Switching free play on again tells the listener, so the logs are emptied before the stop
    // under test.
    listener.told.clear();
    h.log.clear();
    h.preview.applyPlayState (false);
    EXPECT_FALSE (h.preview.getFreePlay());
    // The stop request still carries the free flag, although getFreePlay already reads false.
    EXPECT_EQ (h.session.states.back(), std::make_pair (false, true));

    // Without this delivery a notice still queued would go unseen and the checks below would prove
    // nothing.
    h.preview.deliverDeferred();
    EXPECT_TRUE (listener.told.empty());
    EXPECT_TRUE (h.posted (PreviewPad::freePlayPauseControl).empty());
    h.preview.removeListener (&listener);
}

TEST (PreviewPad, PlayWithTheClockStoppedStartsAtOnceDespiteAQuantise)
{
    PreviewPadHarness h;
    h.load();
    h.preview.setPlayModeId (Pad::loopMode);
    h.preview.setOwnQuantize (4, false);
    // A stopped clock never reaches a quantise boundary, so a launch that waited for one would
    // hang.
    ASSERT_FALSE (h.rig.session.clock.isRunning());
    h.preview.setPlay (true);
    EXPECT_FALSE (h.preview.isActionArmed());
    ASSERT_EQ (h.session.states.size(), 1u);
    // An ordinary press, so the free flag is false.
    EXPECT_EQ (h.session.states.front(), std::make_pair (true, false));
    EXPECT_TRUE (h.rig.pad.isLooping());
}

TEST (PreviewPad, ALaunchLeftWaitingIsCarriedOutWhenThePreviewBecomesImmediate)
{
    PreviewPadHarness h;
    h.load();
    h.preview.setPlayModeId (Pad::loopMode);
    h.preview.setOwnQuantize (4, false);
    h.rig.session.clock.start (0.3 * clocks::clockMsPerBeat);
    h.preview.setPlay (true);
    // With the clock running the launch is held back, and the session has not yet been asked to
    // play.
    ASSERT_TRUE (h.preview.isActionArmed());
    EXPECT_TRUE (h.session.states.empty());

    // Clears the waiting action in both the preview and the processor, and sends the held launch
    // to the session once.
    h.preview.carryOutPendingAction();
    EXPECT_FALSE (h.preview.isActionArmed());
    EXPECT_FALSE (h.rig.pad.isQuantizedActionArmed());
    ASSERT_EQ (h.session.states.size(), 1u);
    EXPECT_EQ (h.session.states.front(), std::make_pair (true, false));

    // While the preview is immediate a press never waits.
    h.preview.applyPlayState (false);
    h.session.states.clear();
    h.session.immediate = true;
    // Releases play first so that the next press is a new one. The clock is still running and the
    // quantise still set, so only the immediate flag keeps that press from waiting.
    h.preview.setPlay (false);
    h.preview.setPlay (true);
    EXPECT_FALSE (h.preview.isActionArmed());
    ASSERT_FALSE (h.session.states.empty());
    EXPECT_EQ (h.session.states.back(), std::make_pair (true, false));
}

// A play mode and whether the processor should loop in it.
struct PreviewLoopRow
{
    int mode;
    bool looping;
};

class PreviewPadLooping : public testing::TestWithParam<PreviewLoopRow>
{
};

TEST_P (PreviewPadLooping, FollowsThePlayModeWhenPlaying)
{
    const auto row = GetParam();
    PreviewPadHarness h;
    h.load();
    // Starts from the opposite setting, so the check passes only if applying the play state sets
    // it: for loop mode looping goes from false to true, for one-shot from true to false.
    h.rig.pad.setLooping (! row.looping);
    // The preview is a loop pad: modes 0..2 are its own; the play state is applied directly.
    h.preview.setPlayModeId (row.mode);
    h.preview.applyPlayState (true);
    EXPECT_EQ (h.rig.pad.isLooping(), row.looping);
}

INSTANTIATE_TEST_SUITE_P (Table, PreviewPadLooping,
                          testing::Values (PreviewLoopRow { Pad::loopMode, true }, PreviewLoopRow { Pad::oneShotMode, false },
                                           PreviewLoopRow { Pad::gateMode, true }));

// Adding a listener again has no effect, and neither does adding null. One removal is therefore
// enough: the first listener does not hear free play go off, while the second still does.
TEST (PreviewPad, AListenerAddedTwiceIsToldOnce)
{
    PreviewPadHarness h;
    h.load();
    PreviewPadListenerLog first, second;
    h.preview.addListener (&first);
    h.preview.addListener (&second);
    h.preview.addListener (&first);
    h.preview.addListener (static_cast<PreviewPad::Listener*> (nullptr));
    h.preview.setFreePlay (true);
    EXPECT_EQ (first.told, std::vector<bool> { true });
    EXPECT_EQ (second.told, std::vector<bool> { true });
    h.preview.removeListener (&first);
    h.preview.setFreePlay (false);
    EXPECT_EQ (first.told, std::vector<bool> { true });
    EXPECT_EQ (second.told, (std::vector<bool> { true, false }));
    h.preview.removeListener (&second);
}

} // namespace preview_pad_test
