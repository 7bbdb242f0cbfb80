/*
 * Checks the tapper's result after whole series of taps. The table cases go through tap() with a
 * manually moved clock, while the other tests hand their times straight to tapAt. The last test
 * passes the tempo on to a BeatClock, which ties the tapper's limits to the range that clock
 * accepts.
 */
#include "engine/graph/clocks/BeatClock.h"
#include "engine/graph/tap/TempoTapper.h"
#include "foundation/core/TimerSource.h"

#include <gtest/gtest.h>

#include <vector>

namespace tempotappertest
{
using quelbrane_engine::TempoTapper;

struct TapCase
{
    const char* name;
    std::vector<double> times;
    double tempo;
    bool valid;
};

std::vector<double> evenTaps (int count, double interval)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i)
        times.push_back (1000.0 + i * interval);
    return times;
}

TEST (TempoTapper, TapTableGivesThePartsTempi)
{
    // Only the answer after the last tap of a case counts. In the broken group the final 900 ms
    // gap is 66.7 bpm against 120, so even the newest four taps fail. Within the band, 480 to 520
    // ms is 125 to 115.4 bpm, a spread of 9.6 against an allowed 12.
    const std::vector<TapCase> cases {
        { "four taps 500 ms apart", evenTaps (4, 500.0), 120.0, true },
        { "three taps are not enough", evenTaps (3, 500.0), 0.0, false },
        { "a broken last group", { 0.0, 500.0, 1000.0, 1500.0, 2400.0 }, 0.0, false },
        { "twenty taps keep the last sixteen", evenTaps (20, 600.0), 100.0, true },
        { "very fast taps are limited below 1000 bpm", evenTaps (6, 20.0), TempoTapper::highestTempo, true },
        { "very slow taps are limited to 20 bpm", evenTaps (5, 4000.0), 20.0, true },
        { "within the 10 % band", { 0.0, 500.0, 1020.0, 1500.0, 2010.0 }, 60000.0 / (2010.0 / 4.0), true },
        { "an old tap outside the band is dropped", { 0.0, 700.0, 1200.0, 1700.0, 2200.0 }, 120.0, true },
        { "taps at one instant", { 5.0, 5.0, 5.0, 5.0 }, 0.0, false },
    };
    for (const auto& c : cases)
    {
        core::ManualTimerSource time;
        TempoTapper tapper (time);
        bool valid = false;
        for (const double t : c.times)
        {
            // The clock is moved by a difference, so it lands on t whatever it showed before.
            time.advance (t - time.getMillisecondCounterHiRes());
            valid = tapper.tap();
        }
        EXPECT_EQ (valid, c.valid) << c.name;
        EXPECT_NEAR (tapper.getTempo(), c.tempo, 1.0e-9) << c.name;
    }
}

TEST (TempoTapper, ABrokenRhythmStartsANewRunFromTheNewBand)
{
    TempoTapper tapper;
    // Three taps are too few, so only the one at 1500 may answer true.
    for (double t : { 0.0, 500.0, 1000.0, 1500.0 })
        EXPECT_EQ (tapper.tapAt (t), t == 1500.0);
    // Switching to 400 ms: the last four taps must share the new band before a tempo
    // comes back, and the 500 ms taps before it no longer count.
    EXPECT_FALSE (tapper.tapAt (1900.0));
    // The newest four taps still include the 500 ms step from 1000 to 1500; the tap at 2700 is the
    // first to leave three 400 ms intervals.
    EXPECT_FALSE (tapper.tapAt (2300.0));
    EXPECT_TRUE (tapper.tapAt (2700.0));
    EXPECT_DOUBLE_EQ (tapper.getTempo(), 150.0);
    EXPECT_TRUE (tapper.tapAt (3100.0));
    EXPECT_DOUBLE_EQ (tapper.getTempo(), 150.0);
}

TEST (TempoTapper, EveryValidResultIsATempoTheClockGivesQuantiseLengthsFor)
{
    // The steps run from 10 ms (6000 bpm) to about 3960 ms (15 bpm), so both tempo limits come
    // into play.
    for (double interval = 10.0; interval < 5000.0; interval *= 1.37)
    {
        TempoTapper tapper;
        bool valid = false;
        for (int i = 0; i < 8; ++i)
            valid = tapper.tapAt (i * interval);
        ASSERT_TRUE (valid) << interval;
        quelbrane_engine::BeatClock clock;
        clock.setTempo (tapper.getTempo(), false);
        EXPECT_GT (clock.getQuantizeLengthMs (4), 0.0) << interval;
    }
}
} // namespace tempotappertest
