// Control threads and the focused pad and pad lines: focus changes asked on other threads
// land on the message thread, forwarding runs against retargeting, and rows launched from
// two threads while blocks render arm every pad once.

#include "engine/pads/tests/FocusedPadTestSupport.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"

#include <chrono>
#include <functional>
#include <thread>

namespace focused_pad_threads_test
{
using control::ControlAction;
using control::ControlValue;
using focused_pad_test::FocusGrid;
using focused_pad_test::PlayingRow;
using quelbrane_engine::FocusedPad;
using quelbrane_engine::Pad;

TEST (FocusedPadThreads, FocusFromAControlThreadLandsOnTheMessageThread)
{
    core::ManualTimerSource time;
    core::ScopedTimerSource installed (time);
    FocusGrid grid;
    auto& focused = grid.makeFocused (Pad::loopPad);
    grid.log.finishRegistration();
    auto& timeline = *grid.timelines[0];

    std::thread control ([&] {
        focused.performAction (FocusGrid::command (5, 1, FocusedPad::focusControl, ControlAction (ControlAction::SetInteger, ControlValue::integer ((2 << 16) | 3))),
                               grid.log.centre->getModifiers());
        focused.setEditLoopBpmMode (true);
    });
    control.join();
    EXPECT_EQ (focused.getTarget(), &grid.loop (0, 0)) << "nothing moved on the control thread";
    EXPECT_FALSE (focused.getEditLoopBpmMode());

    grid.session.relay.deliverAll();
    EXPECT_EQ (focused.getTarget(), &grid.loop (1, 2));
    EXPECT_TRUE (focused.getEditLoopBpmMode());
    EXPECT_TRUE (grid.loop (1, 2).isEditLoopBpmMode());
    EXPECT_TRUE (timeline.allOnMessageThread);

    // The delayed focus of a press asked on another thread waits its 200 ms from the round.
    std::thread press ([&] { focused.focusDelayed (4, 4); });
    press.join();
    grid.session.relay.deliverAll();
    time.advance (199.0);
    EXPECT_EQ (focused.getTarget(), &grid.loop (1, 2));
    time.advance (1.0);
    EXPECT_EQ (focused.getTarget(), &grid.loop (3, 3));
    EXPECT_TRUE (timeline.allOnMessageThread);
}

TEST (FocusedPadThreads, ColumnAndRowFromAControlThreadInOneRoundBothLand)
{
    FocusGrid grid;
    auto& focused = grid.makeFocused (Pad::loopPad);
    grid.log.finishRegistration();
    const auto set = [&] (int number, int value) {
        focused.performAction (FocusGrid::command (5, 1, number, ControlAction (ControlAction::SetInteger, ControlValue::integer (value))),
                               grid.log.centre->getModifiers());
    };

    std::thread control ([&] {
        set (FocusedPad::focusColumnControl, 3);
        set (FocusedPad::focusRowControl, 2);
    });
    control.join();
    grid.session.relay.deliverAll();
    EXPECT_EQ (focused.getTarget(), &grid.loop (2, 1)) << focused.getFocusColumn() << "," << focused.getFocusRow();

    // Row first, then the whole position, then the column: each later value wins its half.
    std::thread again ([&] {
        set (FocusedPad::focusRowControl, 4);
        set (FocusedPad::focusControl, (1 << 16) | 3);
        set (FocusedPad::focusColumnControl, 4);
    });
    again.join();
    grid.session.relay.deliverAll();
    EXPECT_EQ (focused.getTarget(), &grid.loop (3, 2)) << focused.getFocusColumn() << "," << focused.getFocusRow();
}

TEST (FocusedPadThreads, AFocusOnTheMessageThreadSupersedesAnOlderHandedFocus)
{
    FocusGrid grid;
    auto& focused = grid.makeFocused (Pad::loopPad);
    grid.log.finishRegistration();

    std::thread control ([&] { focused.focusNow (2, 3); });
    control.join();
    // Newer, on the message thread: a pack load's reset, then a row launch's focus.
    focused.resetFocus();
    grid.session.relay.deliverAll();
    EXPECT_EQ (focused.getTarget(), &grid.loop (0, 0));

    std::thread column ([&] {
        focused.performAction (FocusGrid::command (5, 1, FocusedPad::focusColumnControl, ControlAction (ControlAction::SetInteger, ControlValue::integer (4))),
                               grid.log.centre->getModifiers());
    });
    column.join();
    focused.focusNow (1, 4);
    grid.session.relay.deliverAll();
    EXPECT_EQ (focused.getTarget(), &grid.loop (0, 3));

    // A hand-off newer than the message thread's focus still lands.
    std::thread later ([&] { focused.focusNow (3, 3); });
    later.join();
    grid.session.relay.deliverAll();
    EXPECT_EQ (focused.getTarget(), &grid.loop (2, 2));
}

TEST (FocusedPadThreads, ForwardingOnControlThreadsRunsAgainstRetargeting)
{
    FocusGrid grid;
    auto& focused = grid.makeFocused (Pad::loopPad);
    grid.log.finishRegistration();
    constexpr int actionsPerThread = 200;
    std::atomic<int> succeeded { 0 };
    std::atomic<bool> go { false };
    for (auto& pad : grid.pads)
        pad->watcher = &focused;
    const auto forward = [&] (double value) {
        while (! go.load())
            std::this_thread::yield();
        for (int i = 0; i < actionsPerThread; ++i)
        {
            if (focused.performAction (FocusGrid::command (5, 1, Pad::volumeControl, ControlAction (ControlAction::SetNormal, ControlValue::normal (value))),
                                       grid.log.centre->getModifiers()))
                ++succeeded;
            ControlValue read;
            focused.getControlValue (FocusGrid::command (5, 1, Pad::volumeControl, {}).getAddress(), read);
        }
    };
    std::thread first (forward, 0.25);
    std::thread second (forward, 0.75);
    go = true;
    for (int i = 0; i < 100; ++i)
        focused.setFocus (1 + i % 4, 1 + (i / 4) % 4);
    first.join();
    second.join();

    // Every position holds a pad: each action found a target, and reached the pad that was
    // the target when it ran, under that pad's own address.
    EXPECT_EQ (succeeded.load(), 2 * actionsPerThread);
    int watched = 0;
    for (auto& pad : grid.pads)
    {
        pad->watcher = nullptr;
        EXPECT_EQ (pad->misdelivered.load(), 0);
        watched += pad->watchedActions.load();
    }
    EXPECT_EQ (watched, 2 * actionsPerThread);
    int changed = 0;
    for (auto& pad : grid.pads)
    {
        const double volume = pad->getVolume();
        EXPECT_TRUE (volume == 1.0 || volume == 0.25 || volume == 0.75) << volume;
        changed += volume != 1.0 ? 1 : 0;
    }
    EXPECT_GE (changed, 1);
}

/** Which launch the calling thread runs (0: none). */
thread_local int padLineThreadRole = 0;

bool padLineThreadsWait (const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (! condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return condition();
}

TEST (PadLineThreads, TwoRowsLaunchedFromTwoThreadsWhileBlocksRenderArmEachPadOnce)
{
    constexpr int columns = 4;
    PlayingRow fixture (columns, 2);
    quelbrane_engine::FocusedPad loop (fixture.session, Pad::loopPad, nullptr);
    fixture.session.focusedPads[0] = &loop;
    // The row gesture stays held through both launches, and they overlap so that the first
    // ends while the second still presses: the first waits at its second pad until the
    // second has begun, the second at its second pad until the first has ended. Each pad's
    // "State" asks for the gesture twice (press and release).
    fixture.session.rowGestureHeld = true;
    std::atomic<int> firstAsks { 0 }, secondAsks { 0 };
    std::atomic<bool> firstEnded { false }, suspendedAfterFirst { false };
    fixture.session.onGestureAsked = [&] {
        if (padLineThreadRole == 1 && ++firstAsks == 3)
            padLineThreadsWait ([&] { return secondAsks.load() > 0; });
        if (padLineThreadRole == 2 && ++secondAsks == 3)
        {
            padLineThreadsWait ([&] { return firstEnded.load(); });
            suspendedAfterFirst = loop.isFocusSuspended();
        }
    };
    std::atomic<bool> launched { false };
    std::thread render ([&] {
        // Blocks while the rows launch, short of the next beat.
        for (int i = 0; i < 10 && ! launched.load(); ++i)
            fixture.renderBlockOnly();
    });
    std::thread first ([&] {
        padLineThreadRole = 1;
        fixture.lines[0]->setLineState (true);
        firstEnded = true;
    });
    std::thread second ([&] {
        padLineThreadRole = 2;
        padLineThreadsWait ([&] { return firstAsks.load() > 0; });
        fixture.lines[1]->setLineState (true);
    });
    first.join();
    second.join();
    launched = true;
    render.join();
    fixture.session.onGestureAsked = nullptr;

    EXPECT_TRUE (firstEnded.load());
    EXPECT_EQ (secondAsks.load(), 2 * columns);
    EXPECT_TRUE (suspendedAfterFirst.load()) << "the second launch keeps the focus suspended";
    EXPECT_FALSE (loop.isFocusSuspended());
    EXPECT_FALSE (Pad::isRowLaunchRunning());
    EXPECT_EQ (fixture.session.rowLaunches.load(), 0) << "no press went back to a row";
    for (auto& pad : fixture.pads)
    {
        // Armed once: a start pending, pressed once (a second press would have cancelled it).
        EXPECT_TRUE (pad->isStartPending()) << pad->getColumn() << "," << pad->getRow();
        EXPECT_EQ (pad->getTargetState(), 1) << pad->getColumn() << "," << pad->getRow();
    }
    EXPECT_EQ (fixture.session.clockHolds.load(), 2);
    EXPECT_EQ (fixture.session.clockReleases.load(), 2);
    fixture.renderPastBeat();
    for (const auto& line : fixture.lines)
        EXPECT_TRUE (line->isLineOn());
    // Every pad of a row started on one sample.
    for (int r = 0; r < 2; ++r)
    {
        const double firstElapsed = fixture.processors[(size_t) (r * columns)]->getElapsedMs();
        EXPECT_GT (firstElapsed, 0.0);
        for (int c = 1; c < columns; ++c)
            EXPECT_EQ (fixture.processors[(size_t) (r * columns + c)]->getElapsedMs(), firstElapsed) << r << "," << c;
    }
    fixture.session.focusedPads[0] = nullptr;
}

TEST (FocusedPadRealtime, TheAudioThreadsQueriesAndFocusRequestsAllocateAndLockNothing)
{
    PlayingRow fixture;
    const int row1 = PlayingRow::row + 1;
    for (int c = 0; c < 3; ++c)
        fixture.session.grid[{ c, PlayingRow::row }] = fixture.pads[(size_t) c].get();
    FocusedPad focused (fixture.session, Pad::loopPad, nullptr);
    focused.setFocus (1, row1);
    fixture.press (0);
    ASSERT_TRUE (fixture.pads[0]->isStartPending());

    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    long allocations = 0;
    bool active = false, at = false, recording = true, waiting = true;
    {
        const core::ScopedRealtimeThread audioThread;
        const quelbrane_testing::AllocationCounter counter;
        active = focused.isTargetActive();
        at = focused.isTargetAt (1, row1);
        recording = focused.isTargetRecording();
        waiting = focused.isTargetWaitingToRecord();
        focused.recordDrumHit (3, true);
        focused.focusNow (2, row1);
        focused.focusDelayed (3, row1);
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);
    EXPECT_TRUE (active);
    EXPECT_TRUE (at);
    EXPECT_FALSE (recording);
    EXPECT_FALSE (waiting);

    // What the audio thread asked for happens on the message thread.
    EXPECT_EQ (focused.getTarget(), fixture.pads[0].get());
    fixture.session.relay.deliverAll();
    EXPECT_EQ (focused.getTarget(), fixture.pads[1].get());
}
} // namespace focused_pad_threads_test
