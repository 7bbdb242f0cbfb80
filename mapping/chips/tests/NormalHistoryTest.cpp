/*
 * Checks the history chip and its oscilloscope view, from values arriving at the input pin to the
 * pixels painted. A rig sends values through an upstream pin on a clock the test sets, and the
 * view paints the recorded samples into an image. Helpers then read the trace from the pixels or
 * compare the image with one painted straight from a sample list. With the clock set by hand,
 * sample ages and so trace positions are exact.
 */
#include "mapping/chips/HistoryComponent.h"
#include "mapping/chips/tests/PinDriveRig.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace normal_history_tests
{
using pin_drive_rig::ChipRig;
using Sample = mapped::NormalHistoryChip::Sample;

// A view of 210 by 110 pixels draws into 200 by 100 inside its 5-pixel margin.
constexpr int viewWidth = 210, viewHeight = 110;

/** A history chip on a clock the test moves, driven through an upstream pin. */
struct HistoryRig
{
    // The clock reads now through this, so it is valid only while the rig lives. It is installed
    // in the body, after now has its start value.
    HistoryRig() { chip->setClock ([this] { return now.load(); }); }

    void send (int64_t time, double value)
    {
        // The clock moves first because the chip stamps a value on arrival; in the other order a
        // sample would carry the time of the send before it.
        now = time;
        rig.set ("input", mapping::pintext::formatNumber (value));
    }

    // The rig below holds the chip in a reference-counted handle, which keeps this raw pointer
    // valid. Members are built in declaration order, so chip has to stand before rig.
    mapped::NormalHistoryChip* chip = new mapped::NormalHistoryChip();
    ChipRig rig { chip };
    std::atomic<int64_t> now { 1'700'000'000'000 };
};

juce::Image render (mapped::HistoryComponent& view)
{
    juce::Image image (juce::Image::RGB, view.getWidth(), view.getHeight(), true);
    juce::Graphics g (image);
    view.paint (g);
    return image;
}

juce::Image renderReference (const std::vector<Sample>& samples, int64_t now)
{
    juce::Image image (juce::Image::RGB, viewWidth, viewHeight, true);
    juce::Graphics g (image);
    // Painting from a list bypasses the chip's storage and trimming. The size equals the one the
    // tests give the view, so both images compare pixel by pixel.
    mapped::HistoryComponent::paintHistory (g, viewWidth, viewHeight, samples, now);
    return image;
}

/** The trace is drawn at full strength; the grid and the axes at 0.4, so their
    green stays below this even where two of them cross. */
bool isTrace (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getGreen() >= 58;
}

std::vector<int> traceRows (const juce::Image& image, int x)
{
    std::vector<int> rows;
    for (int y = 0; y < image.getHeight(); ++y)
        if (isTrace (image, x, y))
            rows.push_back (y);
    return rows;
}

int countTracePixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += isTrace (image, x, y) ? 1 : 0;
    return count;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

TEST (NormalHistoryChip, RegistersItsNormalInput)
{
    core::Ref<mapping::Chip> chip (new mapped::NormalHistoryChip());
    ASSERT_EQ (chip->getInputPins().size(), 1u);
    auto* input = dynamic_cast<mapping::NormalPin*> (chip->getInputPin ("input"));
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (mapping::pinText (*input), "0");
    EXPECT_TRUE (chip->getOutputPins().empty());
}

TEST (NormalHistoryChip, RecordsEachValueWithItsArrivalTime)
{
    HistoryRig history;
    const auto start = history.now.load();
    history.send (start, 0.25);
    history.send (start + 10, 0.5);
    // The repeated value at the same time must still give a sample of its own, hence three samples
    // below.
    history.send (start + 10, 0.5);

    std::vector<Sample> samples;
    history.chip->copyHistory (samples);
    ASSERT_EQ (samples.size(), 3u);
    EXPECT_EQ (samples[0].time, start);
    EXPECT_EQ (samples[0].value, 0.25f);
    EXPECT_EQ (samples[1].time, start + 10);
    EXPECT_EQ (samples[1].value, 0.5f);
    EXPECT_EQ (samples[2].time, start + 10);
}

struct AgedValue
{
    int64_t ageMs;
    double value;
};

struct TraceColumn
{
    int x;
    std::vector<int> rows;
};

struct TraceCase
{
    const char* name;
    std::vector<AgedValue> samples; // oldest first
    std::vector<TraceColumn> columns;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes.
void PrintTo (const TraceCase& traceCase, std::ostream* os)
{
    *os << traceCase.name;
}

class HistoryTrace : public ::testing::TestWithParam<TraceCase>
{
};

TEST_P (HistoryTrace, DrawsEachValueAsAStepFromItsTimeToTheNextNewer)
{
    HistoryRig history;
    const auto paintTime = history.now.load();
    // Oldest first lets the clock run forward through the sample times before it is set to the
    // paint time.
    for (auto& sample : GetParam().samples)
        history.send (paintTime - sample.ageMs, sample.value);
    history.now = paintTime;

    mapped::HistoryComponent view (*history.chip);
    view.setSize (viewWidth, viewHeight);
    const auto image = render (view);

    for (auto& column : GetParam().columns)
        EXPECT_EQ (traceRows (image, column.x), column.rows) << "column " << column.x;
}

// Ages map to x = 205 - age / 1000 * 200 and values to y = 105 - value * 100; a line at y covers
// rows y - 1 and y. In the zero case the oldest sample is 500 ms old, at x = 105, so column 60 has
// no trace although the axis runs there. In the last case 0.9 fills the left half at y = 15, and
// 0.1 must not show at y = 95.
INSTANTIATE_TEST_SUITE_P (
    Oscilloscope, HistoryTrace,
    ::testing::Values (
        // Newer value 0.75 at y = 30 from the right edge (x = 205) to the middle
        // (x = 105, half a second back), then the older value 0.25 at y = 80 to the
        // left edge (x = 5), where the two-second age is cut to the window.
        TraceCase { "TwoSecondsAndHalfASecondOld",
                    { { 2000, 0.25 }, { 500, 0.75 } },
                    { { 203, { 29, 30 } }, { 150, { 29, 30 } }, { 110, { 29, 30 } },
                      { 100, { 79, 80 } }, { 60, { 79, 80 } }, { 6, { 79, 80 } } } },
        TraceCase { "ZeroLiesOnTheBottomAxis",
                    { { 500, 0.0 }, { 200, 0.0 } },
                    { { 150, { 104, 105 } }, { 60, {} } } },
        TraceCase { "OneLiesOnTheTopMargin",
                    { { 900, 1.0 }, { 100, 1.0 } },
                    { { 150, { 4, 5 } }, { 30, { 4, 5 } } } },
        TraceCase { "OnlyTheFirstSampleBeyondTheWindowIsDrawn",
                    { { 3000, 0.1 }, { 1500, 0.9 }, { 500, 0.5 } },
                    { { 150, { 54, 55 } }, { 50, { 14, 15 } } } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (HistoryTrace, TheStepBetweenTwoValuesIsVerticalAtTheNewerSampleTime)
{
    HistoryRig history;
    const auto paintTime = history.now.load();
    history.send (paintTime - 2000, 0.25);
    history.send (paintTime - 500, 0.75);
    history.now = paintTime;

    mapped::HistoryComponent view (*history.chip);
    view.setSize (viewWidth, viewHeight);
    const auto image = render (view);

    // The two values lie at y = 30 and y = 80, so these rows touch neither horizontal part. An age
    // of 500 ms puts the step at x = 105, which covers columns 104 and 105.
    for (int y = 32; y <= 78; y += 2)
    {
        EXPECT_TRUE (isTrace (image, 104, y) && isTrace (image, 105, y)) << "row " << y;
        EXPECT_FALSE (isTrace (image, 102, y) || isTrace (image, 107, y)) << "row " << y;
    }
}

TEST (HistoryTrace, NoTraceWithFewerThanTwoSamples)
{
    HistoryRig history;
    mapped::HistoryComponent view (*history.chip);
    view.setSize (viewWidth, viewHeight);

    EXPECT_EQ (countTracePixels (render (view)), 0);

    // send sets the clock to the time it is given, so the next send counts from this moved clock:
    // the second sample comes 50 ms after the first.
    history.send (history.now - 100, 0.5);
    EXPECT_EQ (countTracePixels (render (view)), 0);

    history.send (history.now + 50, 0.5);
    EXPECT_GT (countTracePixels (render (view)), 0);
}

TEST (NormalHistoryChip, KeepsOnlyTheWindowAndOneOlderSample)
{
    HistoryRig history;
    const auto start = history.now.load();
    // The last value arrives at start + 9999. The window then holds 1001 samples, and one more,
    // 1001 ms old, makes 1002.
    for (int i = 0; i < 10'000; ++i)
        history.send (start + i, (i % 100) / 100.0);

    // The window holds the samples of the last 1000 ms, both ends included.
    EXPECT_EQ (history.chip->getNumSamples(), (size_t) mapped::NormalHistoryChip::windowMs + 2);

    std::vector<Sample> samples;
    history.chip->copyHistory (samples);
    EXPECT_EQ (samples.front().time, history.now - mapped::NormalHistoryChip::windowMs - 1);
    EXPECT_EQ (samples.back().time, history.now);
}

TEST (NormalHistoryChip, TrimmingLeavesTheDrawingUnchanged)
{
    HistoryRig history;
    mapped::HistoryComponent view (*history.chip);
    view.setSize (viewWidth, viewHeight);

    std::vector<Sample> everySample;
    // The fixed seed repeats the same sequence on each run. Steps of 0 to 39 ms also allow samples
    // that share a time.
    juce::Random random (17);
    auto time = history.now.load();
    for (int i = 0; i < 400; ++i)
    {
        time += random.nextInt (40);
        const auto value = random.nextInt (101) / 100.0;
        history.send (time, value);
        everySample.push_back ({ time, (float) value });

        if (i % 50 == 49)
        {
            // 999, 1000 and 1001 ms put the newest sample just inside, on and just beyond the far
            // edge of the window.
            for (auto later : { 0, 300, 999, 1000, 1001, 1500 })
            {
                history.now = time + later;
                ASSERT_TRUE (sameImage (render (view), renderReference (everySample, time + later))) << "sample " << i << ", " << later << " ms later";
            }
            history.now = time;
        }
    }
    // Shows that samples were dropped at all; otherwise the equal images would say nothing about
    // trimming.
    EXPECT_LT (history.chip->getNumSamples(), everySample.size());
}

TEST (NormalHistoryChip, DrawsWhatAnotherThreadRecordsWhileItRecords)
{
    constexpr int numSamples = 20'000;
    HistoryRig history;
    mapped::HistoryComponent view (*history.chip);
    view.setSize (viewWidth, viewHeight);

    std::vector<Sample> everySample;
    std::atomic<bool> finished { false };
    std::thread driver ([&] {
        const auto start = history.now.load();
        for (int i = 0; i < numSamples; ++i)
        {
            // Values run from 0 to 1 inclusive. Four samples share each millisecond, so the 20,000
            // span 5000 ms, several windows long.
            const auto value = (i % 37) / 36.0;
            const mapping::CircuitLock::ScopedLockType lock (history.chip->getCircuitLock());
            history.send (start + i / 4, value);
            everySample.push_back ({ start + i / 4, (float) value });
        }
        finished = true;
    });

    int paints = 0;
    EXPECT_TRUE (quelbrane_testing::waitUntil ([&] {
        render (view);
        ++paints;
        return finished.load();
    }));
    // Reached even when the wait above fails, as EXPECT does not return; destroying a joinable
    // thread would end the program. After the join everySample, until then touched by the driver
    // alone, can be read here.
    driver.join();

    EXPECT_GT (paints, 0);
    // At four samples per millisecond the window and one older sample come to 4 * 1001 + 1 = 4005,
    // within the bound of 4 * 1002 = 4008.
    EXPECT_LE (history.chip->getNumSamples(), 4u * (size_t) (mapped::NormalHistoryChip::windowMs + 2));
    EXPECT_TRUE (sameImage (render (view), renderReference (everySample, history.now)));
}
} // namespace normal_history_tests
