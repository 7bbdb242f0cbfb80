// The pad line: the row test of "LineState" over the pads' play states, and the row launch
// that presses only the pads that differ from the row, wrapped in the focus suspension and
// the clock-start hold, ending with the focus on the row's first column.

#include "engine/pads/PadLine.h"
#include "engine/pads/tests/FocusedPadTestSupport.h"

namespace pad_line_test
{
using focused_pad_test::PlayingRow;
using quelbrane_engine::Pad;
using quelbrane_engine::PadLine;

TEST (PadLine, RegistersLineStateUnderFamilyFourAndTheRow)
{
    PlayingRow fixture (1);
    auto& line = *fixture.line;
    control::ControlFamily family;
    control::ControlInstance instance;
    juce::String familyName;
    line.getControlIdentity (family, instance, familyName);
    EXPECT_EQ (family.getValue(), 4);
    EXPECT_EQ (instance.getValue(), PlayingRow::row + 1);
    EXPECT_EQ (familyName, "Line");
    ASSERT_EQ (line.getNumControls(), 1);
    control::ControlDescription description;
    ASSERT_TRUE (line.getControlDescription (0, description));
    EXPECT_EQ (description.address.getNumber().getValue(), 2);
    EXPECT_EQ (description.name, "LineState");
    EXPECT_EQ (description.description, "Line State");
    EXPECT_EQ (description.valueType, control::ControlValue::Logic);
    EXPECT_EQ (description.direction, control::InOut);
    EXPECT_FALSE (description.hidden);
    EXPECT_EQ (fixture.session.added.back(), std::make_pair (4, PlayingRow::row + 1));
}

TEST (PadLine, EveryRowHoldsAllItsPadsBeforeItCanBeReachedByAddress)
{
    PlayingRow fixture (3, 2);
    for (const auto& line : fixture.lines)
    {
        EXPECT_EQ (fixture.session.linePadsWhenAdded[line->getRow() + 1], 3u) << line->getRow();
        EXPECT_EQ (line->getPads().size(), 3u);
    }
    // A missing pad is left out.
    const PadLine gapped (fixture.session, 7, { fixture.pads[0].get(), nullptr, fixture.pads[2].get() });
    EXPECT_EQ (gapped.getPads(), (std::vector<Pad*> { fixture.pads[0].get(), fixture.pads[2].get() }));
    EXPECT_EQ (fixture.session.linePadsWhenAdded[8], 2u);
}

TEST (PadLine, IsLineOnFollowsPlayingAndPendingStates)
{
    PlayingRow fixture;
    auto& line = *fixture.line;
    auto& pads = fixture.pads;
    EXPECT_FALSE (line.isLineOn()) << "all stopped";

    fixture.press (0);
    ASSERT_TRUE (pads[0]->isStartPending());
    EXPECT_FALSE (line.isLineOn()) << "one pending start, two stopped";
    fixture.press (1);
    fixture.press (2);
    EXPECT_TRUE (line.isLineOn()) << "pending starts count as on";

    fixture.renderPastBeat();
    for (auto& pad : pads)
        ASSERT_TRUE (pad->isPlaying() && ! pad->isQuantizePending());
    EXPECT_TRUE (line.isLineOn()) << "all playing";

    fixture.press (1);
    ASSERT_TRUE (pads[1]->isPlaying() && pads[1]->isQuantizePending());
    EXPECT_FALSE (line.isLineOn()) << "a playing pad with a pending stop";
    EXPECT_FALSE (PadLine::countsAsOn (*pads[1]));
    fixture.renderPastBeat();
    ASSERT_FALSE (pads[1]->isPlaying());
    EXPECT_FALSE (line.isLineOn());

    pads[1]->setPlayModeId (Pad::gateMode);
    EXPECT_TRUE (line.isLineOn()) << "a GATE pad is not counted";

    fixture.session.loadedColumns = 0;
    pads[1]->setPlayModeId (Pad::loopMode);
    EXPECT_TRUE (line.isLineOn()) << "no pack: nothing counted";
    fixture.session.loadedColumns = 2;
    EXPECT_FALSE (line.isLineOn()) << "only the loaded columns count";
}

TEST (PadLine, SettingStartsOnlyTheStoppedPadsThenStopsTheRow)
{
    PlayingRow fixture;
    auto& line = *fixture.line;
    auto& pads = fixture.pads;
    fixture.press (0);
    fixture.renderPastBeat();
    ASSERT_TRUE (pads[0]->isPlaying());

    EXPECT_FALSE (line.setLineState (true)) << "answers the row as it was";
    EXPECT_TRUE (pads[0]->isPlaying() && ! pads[0]->isQuantizePending()) << "the playing pad is skipped";
    EXPECT_TRUE (pads[1]->isStartPending());
    EXPECT_TRUE (pads[2]->isStartPending());
    fixture.renderPastBeat();
    EXPECT_TRUE (line.isLineOn());

    EXPECT_TRUE (line.setLineState (true));
    for (auto& pad : pads)
        EXPECT_TRUE (pad->isQuantizePending() && pad->getTargetState() == 0);
    fixture.renderPastBeat();
    for (auto& pad : pads)
        EXPECT_FALSE (pad->isPlaying());
}

TEST (PadLine, StoppingARowLeavesItsGatePadsAlone)
{
    PlayingRow fixture;
    auto& pads = fixture.pads;
    fixture.press (0);
    fixture.press (1);
    pads[2]->setPlayModeId (Pad::gateMode);
    fixture.renderPastBeat();
    ASSERT_TRUE (pads[0]->isPlaying() && pads[1]->isPlaying());
    EXPECT_TRUE (fixture.line->isLineOn());

    EXPECT_TRUE (fixture.line->setLineState (true));
    EXPECT_EQ (pads[0]->getTargetState(), 0);
    EXPECT_EQ (pads[1]->getTargetState(), 0);
    EXPECT_FALSE (pads[2]->isQuantizePending() || pads[2]->getState()) << "the GATE pad is not pressed";
    fixture.renderPastBeat();
    for (auto& pad : pads)
        EXPECT_FALSE (pad->isPlaying());
}

TEST (PadLine, ALaunchSuspendsTheFocusHoldsTheClockAndFocusesTheRow)
{
    PlayingRow fixture;
    auto& session = fixture.session;
    quelbrane_engine::FocusedPad loop (session, Pad::loopPad, nullptr);
    quelbrane_engine::FocusedPad drum (session, Pad::drumPad, nullptr);
    session.focusedPads[0] = &loop;
    session.focusedPads[1] = &drum;
    for (auto& pad : fixture.pads)
        pad->setFocusOnPress (true);
    session.takeLaunchLog();
    const juce::String row1 (PlayingRow::row + 1);

    EXPECT_FALSE (fixture.line->setLineState (true));
    // Each press (it asks for its delayed focus) runs with the loop focus suspended and the
    // clock start held; the suspension is lifted before the row is focused, the hold after.
    EXPECT_EQ (session.takeLaunchLog(), (std::vector<juce::String> { "hold loop", "press 1," + row1 + " loop", "press 2," + row1 + " loop",
                                                                      "press 3," + row1 + " loop", "focus 1," + row1, "release" }));
    EXPECT_FALSE (loop.isFocusSuspended());
    EXPECT_FALSE (drum.isFocusSuspended());

    // A recording's suspension is its own: a launch neither takes nor lifts it.
    loop.setFocusSuspended (true);
    EXPECT_TRUE (fixture.line->setLineState (true));
    EXPECT_TRUE (loop.isFocusSuspended());
    loop.setFocusSuspended (false);
    session.takeLaunchLog();

    // Without a pack nothing is pressed and nothing suspended, but the row is still focused.
    session.loadedColumns = 0;
    EXPECT_TRUE (fixture.line->setLineState (true));
    EXPECT_EQ (session.takeLaunchLog(), (std::vector<juce::String> { "hold", "focus 1," + row1, "release" }));
    session.focusedPads[0] = nullptr;
    session.focusedPads[1] = nullptr;
}

TEST (PadLine, AReleaseOrARefusedPlayChangesNothing)
{
    PlayingRow fixture;
    auto& session = fixture.session;
    const auto before = session.focusNowCalls.size();

    EXPECT_TRUE (fixture.line->setLineState (false));
    session.playAllowed = false;
    EXPECT_FALSE (fixture.line->setLineState (true));
    for (auto& pad : fixture.pads)
        EXPECT_FALSE (pad->isQuantizePending() || pad->isPlaying());
    EXPECT_EQ (session.focusNowCalls.size(), before);
    EXPECT_EQ (session.clockHolds.load(), 0);
}

TEST (PadLine, TheRowGestureHeldDuringALaunchDoesNotSendPressesBack)
{
    PlayingRow fixture;
    fixture.session.rowGestureHeld = true;
    // A plain press with the gesture held goes to the row instead of the pad.
    fixture.press (0);
    EXPECT_EQ (fixture.session.rowLaunches.load(), 2);
    EXPECT_FALSE (fixture.pads[0]->isQuantizePending());

    // The line's own presses reach the pads' "State" with the gesture still held: the
    // guard keeps them plain presses, and is released afterwards.
    fixture.line->setLineState (true);
    EXPECT_EQ (fixture.session.rowLaunches.load(), 2);
    for (auto& pad : fixture.pads)
        EXPECT_TRUE (pad->isStartPending());
    EXPECT_FALSE (Pad::isRowLaunchRunning());
}
} // namespace pad_line_test
