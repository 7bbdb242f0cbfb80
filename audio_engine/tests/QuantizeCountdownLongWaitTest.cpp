// Long quantised waits counted block by block: however many blocks pass, a countdown ends
// on exactly the sample its boundary falls on (or the first one after it).

#include "audio_engine/quantize/QuantizeCountdown.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

namespace quantize_countdown_long_wait_test
{
using vorx::QuantizeCountdown;

struct LongWait
{
    const char* name;
    double rate;
    int blockSize;
    double seconds;
    /** Where the boundary lies past the whole sample the wait is built on: 0 puts it on
        that sample, a fraction of a sample moves it towards the next one. */
    double sampleFraction;
};

void PrintTo (const LongWait& wait, std::ostream* out) { *out << wait.name; }

class QuantizeCountdownLongWait : public ::testing::TestWithParam<LongWait>
{
};

TEST_P (QuantizeCountdownLongWait, FiresOnTheBoundarySample)
{
    const auto& c = GetParam();
    const auto wholeSamples = static_cast<std::int64_t> (std::llround (c.seconds * c.rate));
    const std::int64_t expected = wholeSamples + (c.sampleFraction > 0.0 ? 1 : 0);

    QuantizeCountdown countdown;
    countdown.setSampleRate (c.rate);
    countdown.setRemainingMs ((static_cast<double> (wholeSamples) + c.sampleFraction) * 1000.0 / c.rate);

    const double blockMs = c.blockSize * 1000.0 / c.rate;
    std::int64_t blockStart = 0;
    std::int64_t firedAt = -1;
    while (firedAt < 0 && blockStart <= expected + c.blockSize)
    {
        double offsetMs = blockMs;
        if (countdown.consumeMs (offsetMs))
            firedAt = blockStart + countdown.toSampleOffset (offsetMs);
        else
            blockStart += c.blockSize;
    }
    EXPECT_EQ (firedAt, expected);
    EXPECT_FALSE (countdown.isActive());
}

INSTANTIATE_TEST_SUITE_P (
    Table, QuantizeCountdownLongWait,
    ::testing::Values (LongWait { "AnHourAt192kIn1001", 192000.0, 1001, 3600.0, 0.0 },
                       LongWait { "TenMinutesAt192kIn127", 192000.0, 127, 600.0, 0.0 },
                       LongWait { "ThirtySecondsAt192kIn37", 192000.0, 37, 30.0, 0.0 },
                       LongWait { "HalfAnHourAt192kIn999PastASample", 192000.0, 999, 1800.0, 0.5 },
                       LongWait { "AnHourAt96kIn511", 96000.0, 511, 3600.0, 0.0 },
                       LongWait { "AMinuteAt96kIn127", 96000.0, 127, 60.0, 0.0 },
                       LongWait { "FortySecondsAt96kIn127JustPastASample", 96000.0, 127, 40.0, 0.01 },
                       LongWait { "AnHourAt48kIn1001", 48000.0, 1001, 3600.0, 0.0 },
                       LongWait { "TenMinutesAt48kIn37", 48000.0, 37, 600.0, 0.0 },
                       LongWait { "AnHourAt44k1In333", 44100.0, 333, 3600.0, 0.0 },
                       LongWait { "TenMinutesAt44k1In127", 44100.0, 127, 600.0, 0.0 },
                       LongWait { "NinetySecondsAt44k1In441PastASample", 44100.0, 441, 90.0, 0.75 }),
    [] (const ::testing::TestParamInfo<LongWait>& info) { return std::string (info.param.name); });

TEST (QuantizeCountdownLongWaitLeft, TheTimeLeftIsTheWaitLessTheWholeBlocksTaken)
{
    QuantizeCountdown countdown;
    countdown.setSampleRate (96000.0);
    // 40 s plus a quarter of a sample.
    countdown.setRemainingMs (40000.0 + 0.25 * 1000.0 / 96000.0);
    const double blockMs = 441 * 1000.0 / 96000.0;
    for (int block = 0; block < 8000; ++block)
    {
        double offsetMs = blockMs;
        ASSERT_FALSE (countdown.consumeMs (offsetMs));
    }
    // 3,840,000 samples and a quarter less 8,000 blocks of 441.
    EXPECT_NEAR (countdown.getRemainingMs(), (3840000.25 - 8000.0 * 441.0) * 1000.0 / 96000.0, 1.0e-9);
}
} // namespace quantize_countdown_long_wait_test
