/*
 * Pins down the exact results of the small core primitives: bit flags, atomic operations, an
 * auto-reset event, intervals with their mappings, and a 64-bit clamp. The tests share no state
 * and can run in any order. Many of the values sit where two plausible implementations would
 * differ, such as rounding ties, signed zeros, the edge of the 32-bit range and reversed bounds.
 * Two tests use real threads, one for lost increments and one for waking a waiter.
 */
#include "foundation/core/Atomics.h"
#include "foundation/core/AutoResetEvent.h"
#include "foundation/core/ClampInt64.h"
#include "foundation/core/Flags.h"
#include "foundation/core/Interval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

TEST (Flags, TestsSetsCountsAndClears)
{
    // 6 is binary 110. Testing 3 (binary 011) succeeds on the shared middle bit, while testAll (3)
    // fails because the lowest bit is missing.
    core::Flags flags (6);
    EXPECT_TRUE (flags.test (2));
    EXPECT_TRUE (flags.test (3));
    EXPECT_FALSE (flags.testAll (3));
    EXPECT_TRUE (flags.testAll (6));
    EXPECT_EQ (2, flags.countBits());
    EXPECT_EQ (0, core::Flags().countBits());

    // The result tells whether the bits were set before clearing. Bit 1 is not part of 6, so the
    // answer is false and the value stays as it was.
    EXPECT_FALSE (flags.clearAndTest (1));
    EXPECT_EQ (6, flags);
    EXPECT_TRUE (flags.clearAndTest (6));
    EXPECT_EQ (0, flags);

    // Uses the top bit, which is the sign bit of a 32-bit integer, so counting and comparing must
    // treat the value as a plain bit pattern.
    flags.set (0x80000000);
    EXPECT_EQ (1, flags.countBits());
    EXPECT_EQ (core::Flags (std::numeric_limits<int32_t>::min()), flags);
}

TEST (Atomics, ReadModifyWriteResults)
{
    int32_t i = 5;
    // Increment and decrement return the new value, whereas exchange and compare-exchange return
    // the old one. A caller learns that a compare-exchange took place by comparing the result with
    // the expected value it passed.
    EXPECT_EQ (6, core::atomicIncrement32 (i));
    EXPECT_EQ (5, core::atomicDecrement32 (i));
    EXPECT_EQ (5, core::atomicExchange32 (i, 9));
    EXPECT_EQ (9, core::atomicCompareExchange32 (i, 1, 2)) << "mismatch leaves the cell";
    EXPECT_EQ (9, i);
    EXPECT_EQ (9, core::atomicCompareExchange32 (i, 9, 2));
    EXPECT_EQ (2, i);

    // Starts at the largest 32-bit value, so the increment gives the right result only if the
    // whole operation is done in 64 bits.
    int64_t big = std::numeric_limits<int32_t>::max();
    EXPECT_EQ (int64_t (std::numeric_limits<int32_t>::max()) + 1, core::atomicIncrement64 (big));
    EXPECT_EQ (int64_t (std::numeric_limits<int32_t>::max()), core::atomicDecrement64 (big));
    EXPECT_EQ (int64_t (std::numeric_limits<int32_t>::max()), core::atomicExchange64 (big, -1));

    double d = 1.5;
    EXPECT_EQ (1.5, core::atomicExchangeDouble (d, 2.5));
    EXPECT_EQ (2.5, d);

    int a = 0, b = 0;
    int* p = &a;
    EXPECT_EQ (&a, core::atomicExchangePointer (p, &b));
    EXPECT_EQ (&b, p);
}

TEST (Atomics, FloatCompareExchangeComparesBits)
{
    float f = 0.0f;
    // The two zeros are equal as floats, so the returned value alone looks like a success here.
    // The cell still holds 0 because the comparison is made on the bits; only the later call with
    // +0 stores 3.
    EXPECT_EQ (0.0f, core::atomicCompareExchangeFloat (f, -0.0f, 3.0f));
    EXPECT_EQ (0.0f, f) << "-0 and +0 differ bit for bit";
    EXPECT_EQ (0.0f, core::atomicCompareExchangeFloat (f, 0.0f, 3.0f));
    EXPECT_EQ (3.0f, f);
    EXPECT_EQ (3.0f, core::atomicExchangeFloat (f, 4.0f));
}

// Four threads adding 10000 each must give 40000. A plain read, add and write could let two
// threads store the same value and come out lower.
TEST (Atomics, ConcurrentIncrementsAreNotLost)
{
    int32_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&] {
            for (int i = 0; i < 10000; ++i)
                core::atomicIncrement32 (counter);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (40000, counter);
}

TEST (AutoResetEvent, ReleasesOneWaitPerSignal)
{
    core::AutoResetEvent event;
    // A timeout of 0 polls: it returns at once with false unless a signal is waiting. The
    // successful wait further down consumes its signal, so the poll after it fails again.
    EXPECT_FALSE (event.wait (0));
    EXPECT_TRUE (event.signal());
    EXPECT_TRUE (event.wait (0));
    EXPECT_FALSE (event.wait (0));

    event.signal();
    EXPECT_TRUE (event.reset());
    EXPECT_FALSE (event.wait (0));
}

TEST (AutoResetEvent, WakesAWaiterOnAnotherThread)
{
    core::AutoResetEvent event;
    bool woke = false;
    // The signal may come before or after this thread starts to wait, and both must work because a
    // signal stays set until a wait takes it. The plain bool is read after join, which orders the
    // accesses.
    std::thread waiter ([&] { woke = event.wait (-1); });
    event.signal();
    waiter.join();
    EXPECT_TRUE (woke);
    EXPECT_FALSE (event.wait (0)) << "the successful wait reset the event";
}

TEST (Interval, MapToIntRoundsTiesToEven)
{
    // Intervals are given as start and length. Halfway into the source lands on half the target
    // length, so lengths 3, 5 and 7 give the ties 1.5, 2.5 and 3.5.
    const core::Interval<double> source (0.0, 1.0);
    EXPECT_EQ (10 + 2, source.mapToInt (0.5, core::Interval<int32_t> (10, 3))); // 1.5 -> 2
    EXPECT_EQ (10 + 2, source.mapToInt (0.5, core::Interval<int32_t> (10, 5))); // 2.5 -> 2
    EXPECT_EQ (10 + 4, source.mapToInt (0.5, core::Interval<int32_t> (10, 7))); // 3.5 -> 4
    EXPECT_EQ (10, source.mapToInt (0.0, core::Interval<int32_t> (10, 7)));
}

TEST (Interval, MappingsBetweenIntervals)
{
    const core::Interval<double> target (100.0, 50.0);
    // 5 is halfway through 0 to 10, so the result is 100 + 0.5 * 50 = 125. The next case has a
    // source starting at 4, which must be subtracted first.
    EXPECT_DOUBLE_EQ (125.0, target.map (core::Interval<int32_t> (0, 10), 5));
    EXPECT_DOUBLE_EQ (100.0, target.map (core::Interval<int32_t> (4, 10), 4));

    const core::Interval<double> source (0.0, 4.0);
    // The 64-bit mapping rounds ties upward here, unlike mapToInt: 2.5 becomes 3, where the 32-bit
    // version gives 2.
    EXPECT_EQ (1003, source.mapToInt64 (1.0, core::Interval<int64_t> (1000, 10))); // 2.5 + 0.5 truncated
    EXPECT_EQ (1001, source.mapToInt64 (0.5, core::Interval<int64_t> (1000, 10))); // 1.25 + 0.5 truncated
    EXPECT_FLOAT_EQ (-0.5f, source.mapToFloat (1.0, core::Interval<float> (-1.0f, 2.0f)));
}

TEST (Interval, ChoosingConstructorAndRecords)
{
    // The flag picks the second or first of each pair, the starts coming before the lengths: true
    // selects start 2 and length 20.
    EXPECT_EQ (core::Interval<int32_t> (2, 20), core::Interval<int32_t> (1, 2, 10, 20, true));
    EXPECT_EQ (core::Interval<int32_t> (1, 10), core::Interval<int32_t> (1, 2, 10, 20, false));
    EXPECT_EQ (15, core::Interval<int32_t> (5, 10).getEnd());
    EXPECT_EQ (core::RangeMapping(), core::emptyRangeMapping);
    EXPECT_EQ (core::RangeMapping (1, 2, 3, 4).targetStart, 3);
    EXPECT_EQ (0.0, core::emptyDoubleInterval.length);
}

// The order of the two tests shows only when the bounds are reversed. With lower 5 and upper 4,
// the value 5 is not below lower, so it is then cut to 4.
TEST (ClampInt64, LowerTestComesFirst)
{
    struct Case { int64_t lower, upper, value, expected; };
    const Case cases[] = {
        { 0, 9, 12, 9 },
        { 0, 9, -3, 0 },
        { 0, 9, 5, 5 },
        { 0, 9, 0, 0 },
        { 0, 9, 9, 9 },
        { 5, 4, 7, 4 },  // lower above upper: not below lower gives upper
        { 5, 4, 3, 5 },  // below lower gives lower
        { 5, 4, 5, 4 },
        { std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), 42, 42 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.expected, core::clampInt64 (c.lower, c.upper, c.value))
            << "clamp(" << c.lower << ", " << c.upper << ", " << c.value << ")";
}
