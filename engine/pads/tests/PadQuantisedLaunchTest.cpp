// Launches and stops quantised to the beat clock, rendered offline through a real pad
// processor: a press arms the processor's action, the audio thread fires it on the
// boundary's sample, and the pad's state follows the processor's playback events.

#include "engine/pads/tests/PadTestSupport.h"

#include "testing/TempFolder.h"

#include <cmath>

namespace pad_quantised_launch_test
{
using pad_session_test::PadHarness;
using pad_session_test::PadStateLog;
using quelbrane_engine::Pad;

constexpr std::int64_t quantisedMediaLength = 600000;

struct ClockRow
{
    double tempo;
    double rate;
    int block;
};

quelbrane_engine::SessionFeatures quantisedFeatures()
{
    quelbrane_engine::SessionFeatures features;
    features.drumming = true;
    return features;
}

double samplesPerClockMs (const ClockRow& row) { return 3.0 * row.rate / (25.0 * row.tempo); }

/** The first whole sample at or after the grid line at or after armedAt on a clock started
    at 0; armedAt itself when the clock stands less than 10 ms past a line. */
std::int64_t expectedStartSample (const ClockRow& row, int index, std::int64_t armedAt)
{
    if (index == clocks::quantizeNone)
        return armedAt;
    const long double perMs = 3.0L * row.rate / (25.0L * row.tempo);
    const long double lineMs = clocks::getQuantizeBeats (index) * 500.0L;
    const long double position = armedAt / perMs;
    const long double line = std::ceil (position / lineMs - 1.0e-12L) * lineMs;
    const long double sinceRealMs = (position - (line - lineMs)) * 120.0L / row.tempo;
    if (line - position < 1.0e-9L || sinceRealMs < 10.0L)
        return armedAt;
    return static_cast<std::int64_t> (std::ceil (line * perMs - 1.0e-9L));
}

/** Half a step (at most 5,000 samples) before a line some steps after five beats. */
std::int64_t armingSampleFor (const ClockRow& row, int index)
{
    if (index == clocks::quantizeNone)
        return 40 * row.block;
    const double lineMs = clocks::getQuantizeBeats (index) * 500.0;
    const double line = (std::floor (2500.0 / lineMs) + (index >= 7 ? 1.0 : 3.0)) * lineMs;
    const double boundary = line * samplesPerClockMs (row);
    return static_cast<std::int64_t> (std::floor (boundary - std::min (0.5 * lineMs * samplesPerClockMs (row), 5000.3)));
}

/** Play mode 3 is a drum pad's (on the drum quantize); the others a loop pad's own quantize. */
std::unique_ptr<PadHarness> makeQuantisedPad (int mode, int index, const ClockRow& row, const juce::File& folder)
{
    const bool drum = mode == Pad::oneShotRestartMode;
    auto h = std::make_unique<PadHarness> (drum ? 10 : 0, drum ? Pad::drumPad : Pad::loopPad, 0, quantisedFeatures(), row.rate, row.block);
    h->session.drumQuantize = clocks::getQuantizeBeats (index);
    h->pad.setOwnQuantize (index, false);
    h->rig.session.clock.setTempo (row.tempo, false);
    h->rig.session.clock.start (-1.0);
    h->loadLevel (folder, quantisedMediaLength);
    h->pad.setPlayModeId (mode);
    return h;
}

void advanceClockTo (PadHarness& h, std::int64_t sample)
{
    auto& clock = h.rig.session.clock;
    ASSERT_GE (sample, clock.getSampleCount());
    clock.advance (static_cast<int> (sample - clock.getSampleCount()));
}

class PadQuantisedLaunch : public testing::TestWithParam<std::tuple<int, ClockRow>>
{
protected:
    quelbrane_testing::TempFolder temp;
};

// Every play mode on every quantise value: silence up to and on the boundary's sample (the
// start ramp begins there at 0), sound from the sample after it; without quantize the
// start comes at the next block's start.
TEST_P (PadQuantisedLaunch, SoundsFromTheBoundarySample)
{
    const auto [mode, row] = GetParam();
    for (int index = 0; index <= clocks::quantizeNone; ++index)
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode << ", index " << index << ", " << row.tempo << " bpm, " << row.rate
                                         << " Hz, block " << row.block);
        auto h = makeQuantisedPad (mode, index, row, temp.folder);
        const auto armedAt = armingSampleFor (row, index);
        advanceClockTo (*h, armedAt);
        const auto expected = expectedStartSample (row, index, armedAt);

        h->pad.setPlay (true);
        const bool quantised = index != clocks::quantizeNone;
        EXPECT_EQ (quantised, h->pad.isQuantizePending());
        EXPECT_EQ (quantised, h->pad.isActionArmed());
        EXPECT_EQ (quantised, h->rig.pad.isQuantizedActionArmed());
        EXPECT_EQ (quantised, h->pad.isStartPending());

        const auto k = static_cast<std::size_t> (expected - armedAt);
        h->renderAndDeliver (static_cast<int> (k / static_cast<std::size_t> (row.block)) + 3);
        const auto& out = h->rig.played[0];
        ASSERT_GT (out.size(), k + 1);
        for (std::size_t i = 0; i <= k; ++i)
            ASSERT_EQ (0.0f, out[i]) << "sample " << i << " of a launch due at " << k;
        EXPECT_GT (out[k + 1], 0.0f);

        EXPECT_TRUE (h->pad.isPlaying());
        EXPECT_FALSE (h->pad.isQuantizePending());
        EXPECT_FALSE (h->pad.isActionArmed());
        EXPECT_FALSE (h->rig.pad.isQuantizedActionArmed());
        EXPECT_EQ (Pad::playingPadState, h->pad.getPadState());
        EXPECT_EQ (1, h->session.lastPadPlayState.load());
        EXPECT_FALSE (h->session.lastClockStopped.load());
    }
}

INSTANTIATE_TEST_SUITE_P (Table, PadQuantisedLaunch,
                          testing::Combine (testing::Values (Pad::loopMode, Pad::oneShotMode, Pad::gateMode, Pad::oneShotRestartMode),
                                            testing::Values (ClockRow { 120.0, 44100.0, 512 }, ClockRow { 133.0, 48000.0, 441 },
                                                             ClockRow { 174.0, 44100.0, 127 })));

// A stop is armed three processor blocks before its boundary (no host leads the clock), so
// the processor's one-block fade starts in the block holding that point and the pad is
// silent from the next block on, before the boundary.
TEST (PadQuantisedStop, StopFiresThreeBlocksBeforeTheBoundaryAndFadesOverOneBlock)
{
    quelbrane_testing::TempFolder temp;
    for (const auto& row : { ClockRow { 120.0, 44100.0, 512 }, ClockRow { 133.0, 48000.0, 441 } })
        for (const int index : { 4, 6 })
        {
            SCOPED_TRACE (testing::Message() << row.tempo << " bpm, index " << index);
            auto h = makeQuantisedPad (Pad::loopMode, index, row, temp.folder);
            h->pad.setDirectPlayState (true);
            h->renderAndDeliver (2);
            ASSERT_TRUE (h->pad.isPlaying());

            // Arm four and a half blocks before the point three blocks ahead of a line.
            const double lineMs = clocks::getQuantizeBeats (index) * 500.0;
            const auto now = h->rig.session.clock.getSampleCount();
            const double line = (std::floor (now / samplesPerClockMs (row) / lineMs) + 2.0) * lineMs;
            const double firePoint = line * samplesPerClockMs (row) - 3.0 * row.block;
            const auto armedAt = static_cast<std::int64_t> (std::floor (firePoint)) - (4 * row.block + row.block / 2);
            advanceClockTo (*h, armedAt);
            h->rig.played[0].clear();

            h->pad.setPlay (true); // a LOOP press on a playing pad: its stop
            EXPECT_TRUE (h->pad.isQuantizePending());
            EXPECT_EQ (0, h->pad.getTargetState());
            h->renderAndDeliver (10);

            const auto fadeBlock = static_cast<std::size_t> ((firePoint - static_cast<double> (armedAt)) / row.block);
            const auto block = static_cast<std::size_t> (row.block);
            const auto& out = h->rig.played[0];
            const float level = out[0];
            ASSERT_GT (level, 0.0f);
            for (std::size_t i = 0; i < fadeBlock * block; ++i)
                ASSERT_EQ (level, out[i]) << "sample " << i << " before the fade block " << fadeBlock;
            EXPECT_EQ (level, out[fadeBlock * block]);
            EXPECT_LT (out[fadeBlock * block + block - 1], level / static_cast<float> (row.block) * 2.0f);
            for (std::size_t i = (fadeBlock + 1) * block; i < out.size(); ++i)
                ASSERT_EQ (0.0f, out[i]) << "sample " << i << " after the fade";
            EXPECT_FALSE (h->pad.isPlaying());
            EXPECT_FALSE (h->pad.isQuantizePending());
            EXPECT_EQ (Pad::loadedPadState, h->pad.getPadState());
        }
}

TEST (PadQuantisedStop, HostLedClockStopsOnTheBoundaryItself)
{
    quelbrane_testing::TempFolder temp;
    const ClockRow row { 120.0, 44100.0, 512 };
    auto h = makeQuantisedPad (Pad::loopMode, 4, row, temp.folder);
    h->rig.session.hostClockSynced = true;
    h->pad.setDirectPlayState (true);
    h->renderAndDeliver (2);
    const double boundary = std::ceil (h->rig.session.clock.getSampleCount() / 22050.0 + 1.0) * 22050.0;
    const auto armedAt = static_cast<std::int64_t> (boundary) - (4 * row.block + row.block / 2);
    advanceClockTo (*h, armedAt);
    h->rig.played[0].clear();
    h->pad.setPlay (true);
    h->renderAndDeliver (8);
    const auto fadeBlock = static_cast<std::size_t> ((boundary - static_cast<double> (armedAt)) / row.block);
    const auto& out = h->rig.played[0];
    EXPECT_EQ (out[0], out[fadeBlock * 512 - 1]) << "still playing in the block before the boundary's";
    EXPECT_EQ (0.0f, out[(fadeBlock + 1) * 512]);
}

TEST (PadQuantisedLaunchCancel, SecondPressBeforeTheBoundaryCancelsAndClearsQuantizePending)
{
    quelbrane_testing::TempFolder temp;
    PadStateLog log;
    const ClockRow row { 120.0, 44100.0, 512 };
    auto h = makeQuantisedPad (Pad::loopMode, 4, row, temp.folder);
    advanceClockTo (*h, armingSampleFor (row, 4));
    log.clear();

    h->pad.setPlay (true);
    h->pad.setPlay (false);
    EXPECT_TRUE (h->pad.isQuantizePending());
    EXPECT_TRUE (h->rig.pad.isQuantizedActionArmed());
    h->pad.setPlay (true);
    EXPECT_FALSE (h->pad.isQuantizePending());
    EXPECT_FALSE (h->pad.isActionArmed());
    EXPECT_FALSE (h->rig.pad.isQuantizedActionArmed());
    EXPECT_EQ (-1, h->pad.getTargetState());

    h->renderAndDeliver (20);
    for (const float sample : h->rig.played[0])
        ASSERT_EQ (0.0f, sample);
    EXPECT_FALSE (h->pad.isPlaying());
    const std::vector<control::ControlValue> pending { control::ControlValue::logic (true), control::ControlValue::logic (false) };
    EXPECT_EQ (pending, log.valuesOf (Pad::quantizePendingControl));
}

TEST (PadQuantisedLaunchClockStopped, PressAppliesAtOnceThroughTheSessionTable)
{
    quelbrane_testing::TempFolder temp;
    const ClockRow row { 120.0, 44100.0, 512 };
    auto h = makeQuantisedPad (Pad::loopMode, 4, row, temp.folder);
    h->rig.session.clock.stop();
    h->pad.setPlay (true);
    EXPECT_FALSE (h->pad.isQuantizePending());
    EXPECT_TRUE (h->session.lastClockStopped.load());
    EXPECT_EQ (1, h->session.lastPadPlayState.load());
    h->renderAndDeliver (2);
    const auto& out = h->rig.played[0];
    EXPECT_EQ (0.0f, out[0]);
    EXPECT_GT (out[1], 0.0f);
    EXPECT_TRUE (h->pad.isPlaying());
}
} // namespace pad_quantised_launch_test
