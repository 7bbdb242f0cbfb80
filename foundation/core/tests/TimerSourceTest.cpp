#include "foundation/core/TimerSource.h"

#include "testing/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace timer_source_test
{
/** Records the clock at each call; an optional action runs inside the call. */
class RecordingTimer : public core::PumpedTimer
{
public:
    RecordingTimer() = default;
    explicit RecordingTimer (core::TimerSource& source) : PumpedTimer (source) {}
    ~RecordingTimer() override { stopTimerForGood(); }

    void timerCallback() override
    {
        times.push_back (getMillisecondCounterHiRes());
        calls.fetch_add (1);
        if (onCall)
            onCall (*this);
    }

    using PumpedTimer::isCallbackCurrent;

    std::vector<double> times;
    std::atomic<int> calls { 0 };
    std::function<void (RecordingTimer&)> onCall;
};

struct ManualTimerTest : ::testing::Test
{
    core::ManualTimerSource source;
    core::ScopedTimerSource installed { source };
};

TEST_F (ManualTimerTest, CallsComeAtTheirDueTimesInDueOrderAndTiesInRequestOrder)
{
    std::vector<std::string> log;
    RecordingTimer a, b, c;
    a.onCall = [&] (RecordingTimer& t) { log.push_back ("a@" + std::to_string ((int) t.times.back())); };
    b.onCall = [&] (RecordingTimer& t) { log.push_back ("b@" + std::to_string ((int) t.times.back())); };
    c.onCall = [&] (RecordingTimer& t) { log.push_back ("c@" + std::to_string ((int) t.times.back())); };

    a.startTimer (30);
    b.startTimer (10);
    c.startTimer (20);
    source.advance (35);

    // At 20, c's request (made at 0) is older than b's (made at 10); at 30, a's is oldest.
    const std::vector<std::string> expected { "b@10", "c@20", "b@20", "a@30", "b@30" };
    EXPECT_EQ (log, expected);
    EXPECT_DOUBLE_EQ (source.getMillisecondCounterHiRes(), 35.0);
}

TEST_F (ManualTimerTest, RepeatsCountFromEachCallAndIntervalsBelowOneCountAsOne)
{
    RecordingTimer timer;
    timer.startTimer (0);
    EXPECT_EQ (timer.getTimerInterval(), 1);
    source.advance (3.5);
    EXPECT_EQ (timer.times, (std::vector<double> { 1.0, 2.0, 3.0 }));
}

TEST_F (ManualTimerTest, ACallThatTheSourceMakesEarlyIsPutOffToTheDueTime)
{
    source.setCallsComeEarlyBy (3.0);
    RecordingTimer timer;
    timer.startTimer (100);
    source.advance (99);
    EXPECT_TRUE (timer.times.empty());
    source.advance (111);
    EXPECT_EQ (timer.times, (std::vector<double> { 100.0, 200.0 }));
}

TEST_F (ManualTimerTest, ARestartInsideTheCallbackCountsFromTheDueTime)
{
    RecordingTimer timer;
    timer.onCall = [] (RecordingTimer& t) {
        if (t.times.size() == 1)
            t.startTimer (50);
    };
    timer.startTimer (100);
    source.advance (260);
    EXPECT_EQ (timer.times, (std::vector<double> { 100.0, 150.0, 200.0, 250.0 }));
}

TEST_F (ManualTimerTest, ARestartBeforeTheDueTimeReplacesThePendingCall)
{
    RecordingTimer timer;
    timer.startTimer (100);
    source.advance (60);
    timer.startTimer (100);
    source.advance (120);
    EXPECT_EQ (timer.times, (std::vector<double> { 160.0 }));
}

TEST_F (ManualTimerTest, AStopInsideTheCallbackEndsTheCalls)
{
    RecordingTimer timer;
    timer.onCall = [] (RecordingTimer& t) {
        if (t.times.size() == 2)
            t.stopTimer();
    };
    timer.startTimer (10);
    source.advance (1000);
    EXPECT_EQ (timer.times, (std::vector<double> { 10.0, 20.0 }));
    EXPECT_FALSE (timer.isTimerRunning());
    EXPECT_EQ (timer.getTimerInterval(), 0);
    EXPECT_EQ (source.getNumPendingCalls(), 0);
}

TEST_F (ManualTimerTest, ATimerDestroyedWhilePendingIsNeverCalled)
{
    std::atomic<int> calls { 0 };
    {
        RecordingTimer timer;
        timer.onCall = [&] (RecordingTimer&) { ++calls; };
        timer.startTimer (10);
        ASSERT_EQ (source.getNumPendingCalls(), 1);
    }
    EXPECT_EQ (source.getNumPendingCalls(), 0);
    source.advance (100);
    EXPECT_EQ (calls.load(), 0);
}

TEST_F (ManualTimerTest, ATimerMayGoInsideItsOwnCallback)
{
    auto timer = std::make_unique<RecordingTimer>();
    int calls = 0;
    timer->onCall = [&] (RecordingTimer&) {
        ++calls;
        timer.reset();
    };
    timer->startTimer (10);
    source.advance (100);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (timer, nullptr);
}

TEST_F (ManualTimerTest, ACallbackSeesItselfOvertakenByAStartOrStopOnAnotherThread)
{
    struct Case
    {
        const char* name;
        std::function<void (RecordingTimer&)> overtake;
    };
    const std::vector<Case> cases {
        { "no overtaking", [] (RecordingTimer&) {} },
        { "restart", [] (RecordingTimer& t) { t.startTimer (10); } },
        { "stop", [] (RecordingTimer& t) { t.stopTimer(); } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        RecordingTimer timer;
        bool currentAtStart = false, currentAfterOvertaking = false;
        timer.onCall = [&] (RecordingTimer& t) {
            currentAtStart = t.isCallbackCurrent();
            std::thread other ([&] { testCase.overtake (t); });
            other.join();
            currentAfterOvertaking = t.isCallbackCurrent();
            t.stopTimer();
        };
        timer.startTimer (10);
        source.advance (10);
        ASSERT_EQ (timer.times.size(), 1u);
        EXPECT_TRUE (currentAtStart);
        EXPECT_EQ (currentAfterOvertaking, std::string (testCase.name) == "no overtaking");
        EXPECT_FALSE (timer.isCallbackCurrent());
    }
}

TEST_F (ManualTimerTest, DestructionOnAnotherThreadWaitsForTheCallbackUnderWay)
{
    auto* timer = new RecordingTimer();
    std::promise<void> callbackEntered;
    std::atomic<bool> destructionStarted { false }, destructionEnded { false };
    bool endedWhileCallbackRan = true;

    timer->onCall = [&] (RecordingTimer&) {
        callbackEntered.set_value();
        ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return destructionStarted.load(); }));
        // The destructor must still be waiting: give it time to (wrongly) finish.
        endedWhileCallbackRan = quelbrane_testing::waitUntil ([&] { return destructionEnded.load(); }, 200);
    };
    timer->startTimer (10);

    std::thread destroyer ([&] {
        callbackEntered.get_future().wait();
        destructionStarted = true;
        delete timer;
        destructionEnded = true;
    });
    source.advance (10);
    destroyer.join();

    EXPECT_FALSE (endedWhileCallbackRan);
    EXPECT_TRUE (destructionEnded.load());
    EXPECT_EQ (source.getNumPendingCalls(), 0);
}

TEST_F (ManualTimerTest, TimersOutliveTheirSourceAndStopFiring)
{
    auto own = std::make_unique<core::ManualTimerSource> (500.0);
    RecordingTimer timer (*own);
    timer.startTimer (10);
    own->advance (10);
    own.reset();
    EXPECT_EQ (timer.times, (std::vector<double> { 510.0 }));
    EXPECT_DOUBLE_EQ (timer.getMillisecondCounterHiRes(), 510.0);
    timer.startTimer (10);
    timer.stopTimer();
}

TEST_F (ManualTimerTest, StartsAndStopsFromOtherThreadsWhileThePumpRuns)
{
    RecordingTimer timer;
    std::atomic<bool> finished { false };
    std::vector<std::thread> drivers;
    for (int d = 0; d < 3; ++d)
        drivers.emplace_back ([&, d] {
            for (int i = 0; i < 2000; ++i)
            {
                if ((i + d) % 3 == 0)
                    timer.stopTimer();
                else
                    timer.startTimer (1 + i % 4);
                (void) timer.isTimerRunning();
            }
        });
    std::thread pump ([&] {
        while (! finished)
            source.advance (1);
    });
    for (auto& driver : drivers)
        driver.join();
    finished = true;
    pump.join();

    timer.stopTimer();
    const auto callsWhenStopped = timer.calls.load();
    source.advance (100);
    EXPECT_EQ (timer.calls.load(), callsWhenStopped);
    EXPECT_EQ (source.getNumPendingCalls(), 0);
}

TEST (TimerSourceTest, AScopedSourceIsCurrentWhileItLivesAndNestedOnesRestoreTheOuter)
{
    auto& real = core::TimerSource::getReal();
    EXPECT_EQ (&core::TimerSource::getCurrent(), &real);
    {
        core::ManualTimerSource outer, inner;
        core::ScopedTimerSource installOuter (outer);
        EXPECT_EQ (&core::TimerSource::getCurrent(), &outer);
        {
            core::ScopedTimerSource installInner (inner);
            EXPECT_EQ (&core::TimerSource::getCurrent(), &inner);
            RecordingTimer bound;
            bound.startTimer (5);
            inner.advance (5);
            outer.advance (5);
            EXPECT_EQ (bound.times, (std::vector<double> { 5.0 }));
        }
        EXPECT_EQ (&core::TimerSource::getCurrent(), &outer);
    }
    EXPECT_EQ (&core::TimerSource::getCurrent(), &real);
}

//==============================================================================
/** A source whose calls the test makes itself, at any time on its clock, so that late
    calls can be made; it records what the timer asks for. */
class HandDrivenSource : public core::TimerSource
{
public:
    double getMillisecondCounterHiRes() const override { return now; }

    std::unique_ptr<Schedule> createSchedule (std::weak_ptr<Callback> c) override
    {
        callback = c;
        return std::make_unique<HandSchedule> (*this);
    }

    /** Moves the clock to `time` and makes a call there, whatever was asked for. */
    void callAt (double time)
    {
        now = time;
        if (auto target = callback.lock())
            target->timeReached();
    }

    double now = 0.0;
    std::vector<double> requests;
    std::weak_ptr<Callback> callback;

private:
    struct HandSchedule final : Schedule
    {
        explicit HandSchedule (HandDrivenSource& s) : source (s) {}
        void callAt (double dueMs, int) override { source.requests.push_back (dueMs); }
        void cancel() override {}
        double getMillisecondCounterHiRes() const override { return source.now; }
        HandDrivenSource& source;
    };
};

TEST (PumpedTimerTest, TheNextCallIsCountedFromTheDueTimeUnlessAWholeIntervalLate)
{
    struct Case
    {
        double callTime, nextRequest;
    };
    // Started at 0 with 10 ms: due at 10.
    for (const auto& c : { Case { 10.0, 20.0 }, Case { 13.0, 20.0 }, Case { 19.5, 20.0 }, Case { 25.0, 35.0 } })
    {
        HandDrivenSource source;
        RecordingTimer timer (source);
        timer.startTimer (10);
        source.callAt (c.callTime);
        EXPECT_EQ (timer.calls.load(), 1) << c.callTime;
        EXPECT_EQ (source.requests.back(), c.nextRequest) << c.callTime;
    }
}

TEST (PumpedTimerTest, ACallWhileTheCallbackIsUnderWayIsDroppedAndTheNextOneAskedFor)
{
    HandDrivenSource source;
    RecordingTimer timer (source);
    int nestedCalls = 0;
    timer.onCall = [&] (RecordingTimer&) {
        // A modal loop inside the callback: the source calls again.
        if (nestedCalls++ == 0)
            source.callAt (23.0);
    };
    timer.startTimer (10);
    source.callAt (10.0);
    EXPECT_EQ (timer.calls.load(), 1);
    // The dropped call asked for the next one, an interval after it.
    EXPECT_EQ (source.requests.back(), 33.0);
    source.callAt (33.0);
    EXPECT_EQ (timer.calls.load(), 2);
}

TEST (RealTimerSourceTest, CallsComeOnTheMessageThreadNeverBeforeTheirTime)
{
    RecordingTimer timer;
    std::vector<bool> onMessageThread;
    timer.onCall = [&] (RecordingTimer&) { onMessageThread.push_back (juce::MessageManager::getInstance()->isThisTheMessageThread()); };

    const auto started = timer.getMillisecondCounterHiRes();
    timer.startTimer (5);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return timer.calls >= 3; }));
    timer.stopTimer();

    EXPECT_EQ (onMessageThread, std::vector<bool> (onMessageThread.size(), true));
    // The k-th call is due 5 k ms after the start, counted from the due times.
    for (std::size_t k = 0; k < timer.times.size(); ++k)
        EXPECT_GE (timer.times[k], started + 5.0 * static_cast<double> (k + 1)) << "call " << k;
}

TEST (RealTimerSourceTest, PollingTimersStartedAtDifferentTimesAreCalledTogether)
{
    // Twenty 10 ms timers started about a millisecond apart. Each on its own would make a
    // round of calls of its own; sharing the grid, they are called in a few rounds.
    constexpr int timerCount = 20;
    std::vector<std::unique_ptr<RecordingTimer>> timers;
    for (int i = 0; i < timerCount; ++i)
    {
        timers.push_back (std::make_unique<RecordingTimer>());
        timers.back()->startTimer (10);
        std::this_thread::sleep_for (std::chrono::microseconds (700));
    }
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] {
        return std::all_of (timers.begin(), timers.end(), [] (auto& t) { return t->calls >= 6; });
    }));
    for (auto& t : timers)
        t->stopTimer();

    // Calls of one round come within a fraction of a millisecond of each other.
    std::vector<double> times;
    for (auto& t : timers)
        times.insert (times.end(), t->times.begin(), t->times.begin() + 6);
    std::sort (times.begin(), times.end());
    int rounds = 1;
    for (std::size_t i = 1; i < times.size(); ++i)
        if (times[i] - times[i - 1] > 0.5)
            ++rounds;
    // Six calls each within about 85 ms: at most one round per 10 ms step (alone, the
    // timers make more than twenty), far below one round per call.
    EXPECT_LE (rounds, 12) << times.size() << " calls";
}

TEST (RealTimerSourceTest, AStopFromAnotherThreadEndsTheCalls)
{
    RecordingTimer timer;
    timer.startTimer (1);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return timer.calls >= 2; }));

    std::thread ([&] { timer.stopTimer(); }).join();
    const auto callsWhenStopped = timer.calls.load();
    quelbrane_testing::pumpFor (30);
    EXPECT_EQ (timer.calls.load(), callsWhenStopped);
}

TEST (RealTimerSourceTest, ATimerDestroyedOnAnotherThreadWhileRunningIsNeverCalledAgain)
{
    std::atomic<int> callsAfterDestruction { 0 };
    std::atomic<bool> destroyed { false };
    auto* timer = new RecordingTimer();
    timer->onCall = [&] (RecordingTimer&) {
        if (destroyed)
            ++callsAfterDestruction;
    };
    timer->startTimer (1);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return timer->calls >= 1; }));

    std::thread ([&] {
        delete timer;
        destroyed = true;
    }).join();
    quelbrane_testing::pumpFor (30);
    EXPECT_EQ (callsAfterDestruction.load(), 0);
}

//==============================================================================
/** Gives a pacing its rounds from a JUCE timer of its own, as the screen's refresh does. */
class TestPacer : private juce::Timer
{
public:
    explicit TestPacer (int beatMs) { startTimer (beatMs); }
    ~TestPacer() override { stopTimer(); }

    void pause() { stopTimer(); }

    bool inRound = false;
    int rounds = 0;
    std::unique_ptr<core::RealClockPacing> pacing = std::make_unique<core::RealClockPacing>();

private:
    void timerCallback() override
    {
        if (pacing == nullptr)
            return;
        inRound = true;
        ++rounds;
        pacing->round();
        inRound = false;
    }
};

struct PacingCalls
{
    int inRounds = 0, outside = 0;
};

TEST (RealClockPacingTest, LongTimersAreCalledInThePacersRoundsAndShortOnesOnTheirOwn)
{
    TestPacer pacer (16);
    RecordingTimer longTimer, shortTimer;
    PacingCalls longCalls, shortCalls;
    longTimer.onCall = [&] (RecordingTimer&) { ++(pacer.inRound ? longCalls.inRounds : longCalls.outside); };
    shortTimer.onCall = [&] (RecordingTimer&) { ++(pacer.inRound ? shortCalls.inRounds : shortCalls.outside); };
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return pacer.rounds >= 2; }));
    longTimer.startTimer (20);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return longTimer.calls >= 12; }));

    // Its first wait may end before the clock has seen a round since the timer started:
    // one call from the clock's own timer at most, every other one in a round.
    EXPECT_LE (longCalls.outside, 1);
    EXPECT_GE (longCalls.inRounds, 11);
    // At most one call per round, and its average rate its own (20 ms, not the pacer's 16).
    const auto span = longTimer.times.back() - longTimer.times.front();
    EXPECT_GE (span / static_cast<double> (longTimer.times.size() - 1), 17.0);

    // A short timer keeps its own precision: most of its calls fall between rounds (and
    // the long timer may then be called in those, when it is due by then).
    shortTimer.startTimer (3);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return shortTimer.calls >= 12; }));
    shortTimer.stopTimer();
    longTimer.stopTimer();
    EXPECT_GT (shortCalls.outside, shortCalls.inRounds);
}

TEST (RealClockPacingTest, WhenThePacingGoesOrItsRoundsStopTheTimersAreCalledOnTheirOwn)
{
    TestPacer pacer (16);
    RecordingTimer timer;
    timer.startTimer (20);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return timer.calls >= 3; }));

    // The pacing ends while its beat would go on: the calls go on at once, at the
    // timer's own interval.
    pacer.pacing.reset();
    const auto callsWhenEnded = timer.calls.load();
    const auto endedAt = timer.getMillisecondCounterHiRes();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return timer.calls >= callsWhenEnded + 4; }));
    EXPECT_LT (timer.times.back() - endedAt, 4 * 20.0 + 40.0);

    // A new pacing whose rounds then stop (its window went): after the lapse and the
    // watchdog's wait the timer goes on by itself.
    pacer.pacing = std::make_unique<core::RealClockPacing>();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return pacer.rounds >= 4; }));
    pacer.pause();
    const auto pausedAt = timer.getMillisecondCounterHiRes();
    const auto callsWhenPaused = timer.calls.load();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return timer.calls >= callsWhenPaused + 8; }));
    EXPECT_LT (timer.times.back() - pausedAt, 8 * 20.0 + 50.0 + 110.0 + 40.0);
    // Back on its own: calls at its interval, not at the watchdog's.
    const auto n = timer.times.size();
    EXPECT_LT (timer.times[n - 1] - timer.times[n - 5], 4 * 20.0 + 30.0);
    timer.stopTimer();
}
} // namespace timer_source_test
