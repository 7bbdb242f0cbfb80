#include "audio_engine/quantize/QuantizedAction.h"
#include "engine/graph/clocks/BeatClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace engineclocklaunchtest
{
struct CountingLaunchTarget : public vorx::QuantizedActionTarget
{
    bool performQuantizedAction() override
    {
        ++launches;
        return true;
    }
    int launches = 0;
};

// A quantised launch timed by the engine clock starts on the first whole sample at or after
// its boundary, for every grid, at tempi and rates whose boundaries fall between samples.
TEST (EngineClockLaunch, StartsOnTheBoundarySampleForEveryGrid)
{
    struct Row { double tempo; double rate; int block; };
    const std::vector<Row> rows { { 120.0, 48000.0, 256 }, { 133.0, 44100.0, 512 }, { 87.5, 96000.0, 441 }, { 174.0, 192000.0, 1024 } };
    for (const auto& row : rows)
        for (int index = 0; index <= 10; ++index)
        {
            const double lineMs = clocks::getQuantizeBeats (index) * 500.0;
            const double samplesPerClockMs = 3.0 * row.rate / (25.0 * row.tempo);
            // Aim at a line a few steps after 5 beats (the 64-beat grid: the wrap), armed half a
            // step (at most 5,000 samples) before it.
            const double line = (std::floor (2500.0 / lineMs) + (index >= 7 ? 1.0 : 3.0)) * lineMs;
            const long double boundary = static_cast<long double> (line) * samplesPerClockMs;
            const auto armedAt = static_cast<int> (std::floor (boundary - std::min (0.5L * lineMs * samplesPerClockMs, 5000.3L)));
            const auto expected = static_cast<std::int64_t> (std::ceil (boundary - 1.0e-9L));

            quelbrane_engine::BeatClock clock;
            clock.prepare (row.rate);
            clock.setTempo (row.tempo, false);
            clock.start (-1.0);
            clock.advance (armedAt);

            CountingLaunchTarget target;
            vorx::QuantizedAction action (target);
            vorx::QuantizeCountdown countdown;
            countdown.setSampleRate (row.rate);
            ASSERT_TRUE (action.arm (index, 0.0));

            std::int64_t firedAt = -1;
            for (std::int64_t done = armedAt; firedAt < 0 && done < expected + 4 * row.block; done += row.block)
            {
                const int offset = vorx::runQuantizedActionBlock (action, clock, countdown, row.block);
                if (offset >= 0)
                    firedAt = done + offset;
                clock.advance (row.block);
            }
            EXPECT_EQ (firedAt, expected) << row.tempo << " bpm at " << row.rate << ", index " << index;
            EXPECT_EQ (target.launches, 1);
        }
}
} // namespace engineclocklaunchtest
