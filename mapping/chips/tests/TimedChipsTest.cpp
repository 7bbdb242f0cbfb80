/*
 * Checks the countdown and metronome chips: their pin tables, the exact times of the values they
 * pass, and their behaviour when a timer call meets a driving thread. The run tests install a
 * manual timer source, advance it from step to step and compare a recorder's text records with the
 * expected ones. The thread tests use the real clock and a second thread that holds the circuit
 * lock while it starts and stops the chip. There a watch counts triggers, overlaps with the driver
 * and triggers that come too early.
 */
#include "foundation/core/TimerSource.h"
#include "mapping/chips/Countdown.h"
#include "mapping/chips/Metronom.h"
#include "mapping/chips/tests/ChipCaseTables.h"
#include "testing/MessagePump.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace timed_chip_tests
{
using namespace mapping;
using chip_case_tables::PinTableCase;
using pin_drive_rig::ChipRig;

// Short names for the table rows. The type_info objects live as long as the program, so the
// pointers stay valid.
const std::type_info* const trigger = &typeid (TriggerPin);
const std::type_info* const integer = &typeid (IntPin);
const std::type_info* const real = &typeid (DoublePin);

class TimedChipPinTables : public ::testing::TestWithParam<PinTableCase> {};

TEST_P (TimedChipPinTables, HaveTheStoredNamesClassesAndDefaults)
{
    chip_case_tables::checkPinTables (GetParam());
}

INSTANTIATE_TEST_SUITE_P (
    Chips, TimedChipPinTables,
    ::testing::Values (
        PinTableCase { "Countdown", chip_case_tables::maker<Countdown>(),
                       { { "Start", trigger, "" }, { "TimeOut", integer, "2000" } },
                       { { "Trigger", trigger, "" } } },
        PinTableCase { "Metronom", chip_case_tables::maker<Metronom>(),
                       { { "Repeat Time", real, "0" }, { "Repeat Acceleration", real, "1" }, { "Start Time", real, "0" }, { "Start", trigger, "" }, { "Stop", trigger, "" } },
                       { { "Trigger", trigger, "" }, { "Current Repeat Time", real, "0" }, { "Repeat Time Out", real, "0" } } }));

//==============================================================================
/** Records every value a chip's outputs pass as "name=value@time" ("name@time" for
    a trigger), on the given clock. */
class TimedRecorder : private ChipPinListener
{
public:
    // Chip and clock are held by reference and the destructor still uses the chip, so both have to
    // outlive the recorder.
    TimedRecorder (Chip& c, const core::TimerSource& clockToUse) : chip (c), clock (clockToUse)
    {
        for (auto& [name, pin] : chip.getOutputPins())
            pin->addListener (this);
    }

    ~TimedRecorder() override
    {
        for (auto& [name, pin] : chip.getOutputPins())
            pin->removeListener (this);
    }

    std::vector<std::string> records;

private:
    void pinChanged (ChipPin* pin) override
    {
        for (auto& [name, output] : chip.getOutputPins())
            if (output == pin)
            {
                // A trigger has no value text, so its record is just the name and the time.
                const auto value = dynamic_cast<TriggerPin*> (pin) != nullptr ? juce::String() : "=" + pinText (*pin);
                records.push_back ((name + value + "@" + juce::String (clock.getMillisecondCounterHiRes())).toStdString());
            }
    }

    Chip& chip;
    const core::TimerSource& clock;
};

struct TimedStep
{
    // Absolute time on the manual clock. Steps have to be in ascending order, since the test
    // advances by the difference to the current time.
    double atMs;
    const char* input;
    const char* text;
};

struct TimedCase
{
    const char* what;
    std::function<core::Ref<Chip>()> make;
    std::vector<TimedStep> steps;
    double endMs;
    std::vector<std::string> records;
    // Whether a timer call is still pending at endMs, as it is for a metronome that has not been
    // stopped.
    bool runningAtEnd = false;
    double earlyBy = 0.0;
};

void PrintTo (const TimedCase& c, std::ostream* os) { *os << c.what; }

std::string at (const char* what, double ms)
{
    // Converts the time just as TimedRecorder does, so equal times give equal text.
    return (juce::String (what) + "@" + juce::String (ms)).toStdString();
}

/** The records of a metronome started at 0 whose scheduled intervals are these:
    each interval is announced on "Current Repeat Time" when it is scheduled,
    and each but the last ends with a trigger that schedules the next. */
std::vector<std::string> metronomeRun (const std::vector<int>& intervals)
{
    // Needs at least one interval. For { 500, 100, 100 } the records are 500 announced at 0, a
    // trigger and 100 announced at 500, then a trigger and 100 announced at 600.
    std::vector<std::string> records { at (("Current Repeat Time=" + std::to_string (intervals[0])).c_str(), 0) };
    double time = 0;
    for (size_t i = 1; i < intervals.size(); ++i)
    {
        time += intervals[i - 1];
        records.push_back (at ("Trigger", time));
        records.push_back (at (("Current Repeat Time=" + std::to_string (intervals[i])).c_str(), time));
    }
    return records;
}

std::vector<std::string> operator+ (std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

core::Ref<Chip> metronomeStoppedByItsTrigger()
{
    core::Ref<Chip> chip (new Metronom());
    // The stop arrives while the trigger is still being passed, so the chip must not schedule
    // another interval once that pass returns.
    chip->getOutputPin ("Trigger")->connect (chip->getInputPin ("Stop"));
    return chip;
}

class TimedChipRuns : public ::testing::TestWithParam<TimedCase> {};

TEST_P (TimedChipRuns, PassTheirValuesAtTheirTimes)
{
    const auto& c = GetParam();
    core::ManualTimerSource source;
    source.setCallsComeEarlyBy (c.earlyBy);
    // The source is installed before the chip is made and stays until after the chip is gone, so
    // the chip's timer calls run on the manual clock throughout.
    core::ScopedTimerSource installed (source);
    {
        // The inner scope destroys the recorder first and then the chip, so the last check can
        // require that a chip still running takes its pending call with it.
        ChipRig rig (c.make());
        TimedRecorder recorder (rig.getChip(), source);

        for (const auto& step : c.steps)
        {
            source.advance (step.atMs - source.getMillisecondCounterHiRes());
            EXPECT_TRUE (rig.set (step.input, step.text)) << step.input;
        }
        source.advance (c.endMs - source.getMillisecondCounterHiRes());

        EXPECT_EQ (recorder.records, c.records);
        EXPECT_EQ (source.getNumPendingCalls(), c.runningAtEnd ? 1 : 0);
    }
    EXPECT_EQ (source.getNumPendingCalls(), 0);
}

// The time-out is 2000 ms unless a step changes it. A restart at 1500 moves the trigger to 1500 +
// 2000 = 3500, with none left at 2000. A time-out changed while counting leaves the running count
// alone: the first trigger still comes at 2000, and the start at 3000 gives the next at 3000 + 500
// = 3500. With calls 5 ms early the trigger must still be recorded at 2000.
INSTANTIATE_TEST_SUITE_P (
    Countdown, TimedChipRuns,
    ::testing::Values (
        TimedCase { "a start while counting restarts from the full time", chip_case_tables::maker<Countdown>(),
                    { { 0, "Start", "fire" }, { 1500, "Start", "fire" } }, 10000, { at ("Trigger", 3500) } },
        TimedCase { "time-out 0 starts nothing", chip_case_tables::maker<Countdown>(),
                    { { 0, "TimeOut", "0" }, { 0, "Start", "fire" } }, 10000, {} },
        TimedCase { "a start with time-out 0 lets a running count go on", chip_case_tables::maker<Countdown>(),
                    { { 0, "Start", "fire" }, { 100, "TimeOut", "0" }, { 1000, "Start", "fire" } }, 10000, { at ("Trigger", 2000) } },
        TimedCase { "a new time-out counts from the next start only", chip_case_tables::maker<Countdown>(),
                    { { 0, "Start", "fire" }, { 100, "TimeOut", "500" }, { 3000, "Start", "fire" } }, 10000,
                    { at ("Trigger", 2000), at ("Trigger", 3500) } },
        TimedCase { "an early wake-up fires nothing early", chip_case_tables::maker<Countdown>(),
                    { { 0, "Start", "fire" } }, 10000, { at ("Trigger", 2000) }, false, 5.0 }));

// With start time 0 the first interval is the repeat time itself. In the halving case 25 leads to
// 12.5, which becomes 12, and the eleven intervals before the last sum to 1199, so the stop at
// 1199.5 falls between the trigger at 1199 and the one due at 1200. After a start time of 500 the
// triggers come at 500, 600, 700 and 800, and the end at 850 leaves one call pending. A restart at
// 150 replaces the trigger due at 200 with one at 250.
INSTANTIATE_TEST_SUITE_P (
    Metronom, TimedChipRuns,
    ::testing::Values (
        TimedCase { "acceleration 1 halves each interval down to 1 ms, halves rounding to even", chip_case_tables::maker<Metronom>(),
                    { { 0, "Repeat Time", "400" }, { 0, "Start", "fire" }, { 1199.5, "Stop", "fire" } }, 3000,
                    std::vector<std::string> { at ("Repeat Time Out=400", 0) } + metronomeRun ({ 400, 400, 200, 100, 50, 25, 12, 6, 3, 2, 1, 1 }) },
        TimedCase { "a start time, then the repeat time with acceleration 0", chip_case_tables::maker<Metronom>(),
                    { { 0, "Start Time", "500" }, { 0, "Repeat Time", "100" }, { 0, "Repeat Acceleration", "0" }, { 0, "Start", "fire" } }, 850,
                    std::vector<std::string> { at ("Repeat Time Out=100", 0) } + metronomeRun ({ 500, 100, 100, 100, 100 }), true },
        TimedCase { "early wake-ups are absorbed", chip_case_tables::maker<Metronom>(),
                    { { 0, "Start Time", "500" }, { 0, "Repeat Time", "100" }, { 0, "Repeat Acceleration", "0" }, { 0, "Start", "fire" } }, 850,
                    std::vector<std::string> { at ("Repeat Time Out=100", 0) } + metronomeRun ({ 500, 100, 100, 100, 100 }), true, 3.0 },
        TimedCase { "repeat time 0 makes start do nothing and keeps the current repeat time", chip_case_tables::maker<Metronom>(),
                    { { 0, "Repeat Time", "300" }, { 0, "Start", "fire" }, { 100, "Stop", "fire" }, { 200, "Repeat Time", "0" }, { 200, "Start", "fire" } }, 2000,
                    { at ("Repeat Time Out=300", 0), at ("Current Repeat Time=300", 0), at ("Repeat Time Out=0", 200) } },
        TimedCase { "a stop wired from the trigger ends the run after one trigger", metronomeStoppedByItsTrigger,
                    { { 0, "Repeat Time", "100" }, { 0, "Start", "fire" } }, 2000,
                    { at ("Repeat Time Out=100", 0), at ("Current Repeat Time=100", 0), at ("Trigger", 100) } },
        TimedCase { "a start while running begins the sequence again", chip_case_tables::maker<Metronom>(),
                    { { 0, "Repeat Time", "100" }, { 0, "Repeat Acceleration", "0" }, { 0, "Start", "fire" }, { 150, "Start", "fire" } }, 260,
                    { at ("Repeat Time Out=100", 0), at ("Current Repeat Time=100", 0), at ("Trigger", 100), at ("Current Repeat Time=100", 100),
                      at ("Current Repeat Time=100", 150), at ("Trigger", 250), at ("Current Repeat Time=100", 250) },
                    true },
        TimedCase { "repeat time 0 set during the first interval ends the run at the first trigger", chip_case_tables::maker<Metronom>(),
                    { { 0, "Repeat Time", "100" }, { 0, "Start Time", "500" }, { 0, "Start", "fire" }, { 100, "Repeat Time", "0" } }, 2000,
                    { at ("Repeat Time Out=100", 0), at ("Current Repeat Time=500", 0), at ("Repeat Time Out=0", 100), at ("Trigger", 500) } },
        TimedCase { "a new repeat time shows at once on its output", chip_case_tables::maker<Metronom>(),
                    { { 10, "Repeat Time", "250" } }, 2000, { at ("Repeat Time Out=250", 10) } }));

//==============================================================================
/** Watches the triggers of a chip driven from another thread on the real clock:
    how many came, how many came while another thread was inside the circuit (the
    circuit lock must keep the timer's thread out meanwhile), and how many came
    less than the chip's 1 ms interval after the latest "Start" (a timer call that
    a start overtook must not act). */
class TriggerWatch : private ChipPinListener
{
public:
    explicit TriggerWatch (ChipPin& triggerPin) : pin (triggerPin) { pin.addListener (this); }
    ~TriggerWatch() override { pin.removeListener (this); }

    /** Marks the calling thread as inside the circuit until the result goes. */
    struct Inside
    {
        explicit Inside (TriggerWatch& w) : watch (w)
        {
            // fetch_add returns the count before this mark, so anything but 0 means that another
            // mark was already in place.
            if (watch.inside.fetch_add (1) != 0)
                ++watch.overlaps;
        }
        ~Inside() { watch.inside.fetch_sub (1); }
        TriggerWatch& watch;
    };

    /** Called just before "Start" is set. */
    void starting() { lastStart = juce::Time::getMillisecondCounterHiRes(); }

    std::atomic<int> triggers { 0 }, overlaps { 0 }, early { 0 };

private:
    void pinChanged (ChipPin*) override
    {
        const Inside mark (*this);
        if (juce::Time::getMillisecondCounterHiRes() - lastStart < 1.0)
            ++early;
        // Counted last, so a thread that sees the new trigger count also sees any early or
        // overlapping one counted with it.
        ++triggers;
    }

    ChipPin& pin;
    std::atomic<int> inside { 0 };
    std::atomic<double> lastStart { 0.0 };
};

struct RaceCase
{
    const char* what;
    std::function<core::Ref<Chip>()> make;
    std::vector<std::pair<const char*, const char*>> settings;
    // Set for a chip with a "Stop" input; the driver then stops it in some rounds and once at the
    // end.
    bool stops;
};

void PrintTo (const RaceCase& c, std::ostream* os) { *os << c.what; }

class TimedChipThreads : public ::testing::TestWithParam<RaceCase> {};

// The driving thread holds the circuit past the timer's due time, so the timer's
// call arrives while it is inside; then it starts (or stops) again, overtaking that
// call. Without the circuit lock in the timer callback the trigger comes while the
// driver is inside (and the thread sanitizer sees the chip's state written by both
// threads); without the check for overtaken calls a stale trigger comes at once.
TEST_P (TimedChipThreads, TimerCallsWaitForTheDrivingThreadAndDropWhatItOvertook)
{
    const auto& c = GetParam();
    ChipRig rig (c.make());
    auto& chip = rig.getChip();
    for (auto& [input, text] : c.settings)
        ASSERT_TRUE (rig.set (input, text));
    TriggerWatch watch (*chip.getOutputPin ("Trigger"));

    const auto holdPastDueTime = [&] (int triggersBefore) {
        // While the driver holds the lock no trigger should come, so this normally waits out its
        // limit, which has to exceed the chip's 1 ms interval. A trigger that does come ends the
        // wait at once.
        quelbrane_testing::waitUntil ([&] { return watch.triggers > triggersBefore; }, 3);
    };

    std::atomic<bool> driverDone { false };
    std::atomic<int> triggersAtLastStop { -1 };
    std::thread driver ([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        // Ends after 50 triggers or five seconds, so a chip that stays silent fails the count
        // below and does not hang the test.
        for (int round = 0; watch.triggers < 50 && std::chrono::steady_clock::now() < deadline; ++round)
        {
            const auto triggersBefore = watch.triggers.load();
            // Rounds 3, 7, 11 and so on end with a stop, the others with a restart.
            const auto stopping = c.stops && round % 4 == 3;
            {
                // The lock is taken before the mark and, in reverse order, released after it. The
                // other way round, a timer call let in by the released lock could find the mark
                // still set and count a false overlap.
                const CircuitLock::ScopedLockType lock (chip.getCircuitLock());
                const TriggerWatch::Inside mark (watch);
                // The time is taken before the start, so the measured gap is never shorter than
                // the real one and a punctual trigger does not count as early.
                watch.starting();
                rig.set ("Start", "fire");
                holdPastDueTime (triggersBefore);
                if (stopping)
                {
                    rig.set ("Stop", "fire");
                }
                else
                {
                    watch.starting();
                    rig.set ("Start", "fire");
                }
            }
            // With the lock released the restarted chip can fire. Waiting for that trigger lets
            // the count grow before the next round overtakes a call again; after a stop there is
            // none to wait for.
            if (! stopping)
                quelbrane_testing::waitUntil ([&] { return watch.triggers > triggersBefore; }, 100);
        }
        if (c.stops)
        {
            const CircuitLock::ScopedLockType lock (chip.getCircuitLock());
            const auto triggersBefore = watch.triggers.load();
            watch.starting();
            rig.set ("Start", "fire");
            holdPastDueTime (triggersBefore);
            rig.set ("Stop", "fire");
            // Read while the lock is still held, so a timer call that waits for the lock cannot
            // slip in between the stop and this count.
            triggersAtLastStop = watch.triggers.load();
        }
        driverDone = true;
    });

    const auto finished = quelbrane_testing::pumpUntil ([&] { return driverDone.load(); }, 10000);
    // Joined before the ASSERT, which returns from the test on failure and would destroy a
    // joinable thread. The limit of the pump is longer than the driver's own five seconds.
    driver.join();
    ASSERT_TRUE (finished);
    EXPECT_GE (watch.triggers.load(), 50);
    EXPECT_EQ (watch.overlaps.load(), 0);
    EXPECT_EQ (watch.early.load(), 0);

    if (c.stops)
    {
        // Many times the 1 ms interval, so a call that survived the last stop has time to show up
        // as an extra trigger.
        quelbrane_testing::pumpFor (20);
        EXPECT_EQ (watch.triggers.load(), triggersAtLastStop.load());
    }
}

// Both chips run at a 1 ms interval, which the limit for early triggers in TriggerWatch relies on.
// Acceleration 0 keeps the metronome's interval constant.
INSTANTIATE_TEST_SUITE_P (
    Chips, TimedChipThreads,
    ::testing::Values (RaceCase { "Countdown", chip_case_tables::maker<Countdown>(), { { "TimeOut", "1" } }, false },
                       RaceCase { "Metronom", chip_case_tables::maker<Metronom>(), { { "Repeat Time", "1" }, { "Repeat Acceleration", "0" } }, true }));
} // namespace timed_chip_tests
