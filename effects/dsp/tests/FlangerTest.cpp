/*
 * Tests mofx::Flanger directly, without the plug-in slots: delay sweep, LFO shapes, feedback loop,
 * the coupling of time and sweep, tempo sync and block handling. The helpers build the value array
 * for activate, adapt a flanger to renderInBlocks, let glides run out and record the delay frame
 * by frame, so a sweep can be checked apart from the audio. A flanger is activated before it
 * renders, and the random shape is seeded first so that runs repeat. Results are then compared
 * with figures worked out from the settings or with a second rendering.
 */
#include "effects/dsp/Flanger.h"
#include "effects/dsp/tests/FilterPluginSignals.h"
#include "testing/DenormalModeScope.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace
{
namespace sig = filterPluginSignals;

using FlangerValues = std::array<float, mofx::Flanger::numParameters>;

/** level, time ms, sweep ms, feedback %, shape, depth, period ms */
FlangerValues flangerValues (float level, float time, float sweep, float feedback, float shape, float depth, float speed)
{
    // Record 1 is fixed at 0, so the seven arguments fill records 0 and 2 to 7 in order. The last
    // is the LFO period in ms, so a larger speed value sweeps more slowly.
    return { level, 0.0f, time, sweep, feedback, shape, depth, speed };
}

// The lambda holds a reference, so the flanger has to outlive the returned processor.
sig::BlockProcessor flangerProcessor (mofx::Flanger& flanger)
{
    return [&flanger] (float* samples, int frames) { flanger.process (samples, frames); };
}

/** Renders silence in 512-frame blocks until the glides are over: level, feedback and speed
    take 10 ms, a new time takes as many ms as a block has frames. */
void flangerSettle (mofx::Flanger& flanger, int channels, double seconds = 0.05)
{
    // Zeros for rate x seconds frames per channel; at 44.1 kHz the default of 0.05 gives 2205
    // frames. Processing works in place, so the buffer ends up holding the echoes, which are
    // thrown away.
    std::vector<float> silence (static_cast<std::size_t> (channels * static_cast<int> (flanger.getSampleRate() * seconds)));
    sig::renderInBlocks (flangerProcessor (flanger), silence, channels);
}

/** The pair's delay in ms after each of `frames` one-frame blocks of silence. */
std::vector<float> flangerDelayTrace (mofx::Flanger& flanger, int frames)
{
    std::vector<float> trace;
    trace.reserve (static_cast<std::size_t> (frames));
    float frame[2] {};
    for (int i = 0; i < frames; ++i)
    {
        // Cleared for each frame, because process writes its output here and that would become the
        // next input. Two floats serve mono and stereo alike.
        frame[0] = frame[1] = 0.0f;
        flanger.process (frame, 1);
        trace.push_back (flanger.getDelayPair().getDelayMs());
    }
    return trace;
}
} // namespace

// The output is x + level x fb x y, so with fb at 0 the delayed part vanishes and the samples must
// equal the input exactly, even at full level and depth with a fast 50 ms period. Shape 0, outside
// the range of 1 to 5, is tried as well.
TEST (Flanger, FeedbackZeroGivesTheInputUnchangedForEveryShape)
{
    for (int channels : { 1, 2 })
        for (float shape : { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 0.0f })
        {
            mofx::Flanger flanger (44100.0, channels);
            flanger.seedRandomLfo (1);
            const auto values = flangerValues (1.0f, 5.0f, 5.0f, 0.0f, shape, 1.0f, 50.0f);
            flanger.activate (true, values.data());
            const auto input = sig::noise (44100, channels, 21);
            auto output = input;
            sig::renderInBlocks (flangerProcessor (flanger), output, channels, 441);
            EXPECT_EQ (output, input) << channels << " channels, shape " << shape;
        }
}

// Without depth the LFO has no effect and the delay stays at time x rate / 1000 samples, for
// example 5 x 48 = 240. The cases give whole numbers, so an echo stays a single impulse instead of
// being spread by interpolation.
TEST (Flanger, DepthZeroIsAStaticCombAtTheCentreDelay)
{
    struct Case
    {
        double rate;
        float timeMs;
        int delaySamples;
    };
    // 48 samples per ms at 48 kHz, and the same rule at the other rates.
    for (const auto& c : { Case { 48000.0, 5.0f, 240 }, Case { 48000.0, 1.0f, 48 }, Case { 48000.0, 15.0f, 720 },
                           Case { 32000.0, 5.0f, 160 }, Case { 44100.0, 10.0f, 441 }, Case { 96000.0, 2.0f, 192 },
                           Case { 192000.0, 1.0f, 192 } })
    {
        mofx::Flanger flanger (c.rate, 2);
        const auto values = flangerValues (0.5f, c.timeMs, 1.0f, 70.0f, 1.0f, 0.0f, 5000.0f);
        flanger.activate (true, values.data());
        flangerSettle (flanger, 2);
        EXPECT_FLOAT_EQ (flanger.getDelayPair().getDelaySamples(), static_cast<float> (c.delaySamples));

        // An impulse comes back every delay, scaled by the level and one more feedback each time.
        const int frames = c.delaySamples * 4 + 8;
        std::vector<float> block (static_cast<std::size_t> (frames * 2), 0.0f);
        // Opposite signs in the two channels make swapped lines or crosstalk visible.
        block[0] = 1.0f;
        block[1] = -1.0f;
        sig::renderInBlocks (flangerProcessor (flanger), block, 2, 64);
        const double fb = 0.7f;
        for (int n = 0; n < frames; ++n)
        {
            // With 240 samples of delay, frame 240 expects 0.5 x 0.7 = 0.35 and frame 480 expects
            // 0.5 x 0.49 = 0.245. Frames between echoes expect 0.
            double expected = n == 0 ? 1.0 : 0.0;
            if (n > 0 && n % c.delaySamples == 0)
                expected = 0.5 * std::pow (fb, n / c.delaySamples);
            EXPECT_NEAR (block[static_cast<std::size_t> (2 * n)], expected, 1.0e-6) << c.rate << " Hz, frame " << n;
            EXPECT_NEAR (block[static_cast<std::size_t> (2 * n + 1)], -expected, 1.0e-6) << c.rate << " Hz, frame " << n;
        }
    }
}

TEST (Flanger, TheRandomShapeChangesItsLevelOncePerPeriodAtHalfPhase)
{
    const double rate = 44100.0;
    mofx::Flanger flanger (rate, 2);
    flanger.seedRandomLfo (42);
    const auto values = flangerValues (1.0f, 10.0f, 10.0f, 50.0f, 5.0f, 1.0f, 100.0f);
    flanger.activate (true, values.data());

    const auto trace = flangerDelayTrace (flanger, static_cast<int> (rate * 2));
    std::vector<int> changes;
    // Plain inequality is enough, because the random level is held between draws and the delay is
    // constant until a new one comes in. Levels are thousandths, so two equal draws in a row would
    // hide a change; the fixed seed keeps the count repeatable.
    for (std::size_t i = 1; i < trace.size(); ++i)
        if (trace[i] != trace[i - 1])
            changes.push_back (static_cast<int> (i));

    // A 100 ms period: 20 periods, each changing when the phase reaches 0.5 (50 ms in).
    ASSERT_EQ (changes.size(), 20u);
    EXPECT_NEAR (changes.front(), 0.05 * rate, 1.0);
    for (std::size_t i = 1; i < changes.size(); ++i)
        EXPECT_NEAR (changes[i] - changes[i - 1], 0.1 * rate, 1.0) << "change " << i;
    // The level lies between 0 and 1 and moves the delay from time - sweep / 2 to time + sweep /
    // 2, here 10 - 5 to 10 + 5 ms.
    for (float ms : trace)
    {
        EXPECT_GE (ms, 5.0f);
        EXPECT_LE (ms, 15.0f);
    }
}

TEST (Flanger, TheRandomShapeRepeatsForASeedAndLeavesTheCLibraryGeneratorAlone)
{
    const auto render = [] (std::uint32_t seed)
    {
        mofx::Flanger flanger (44100.0, 2);
        flanger.seedRandomLfo (seed);
        const auto values = flangerValues (0.8f, 8.0f, 12.0f, 60.0f, 5.0f, 1.0f, 60.0f);
        flanger.activate (true, values.data());
        auto signal = sig::noise (44100, 2, 3);
        sig::renderInBlocks (flangerProcessor (flanger), signal, 2);
        return signal;
    };

    // The C library's generator is seeded twice with the same value: once to learn its first
    // number, once more before rendering. Had rendering drawn from std::rand, the next number
    // would be a later one of the sequence.
    std::srand (1234);
    const int expectedFirst = std::rand();
    std::srand (1234);
    const auto first = render (7);
    EXPECT_EQ (std::rand(), expectedFirst);
    // An equal and a different seed are both tried, so a seed that had no effect would be noticed.
    EXPECT_EQ (render (7), first);
    EXPECT_NE (render (8), first);
}

// Steps the generator through phases by hand. It draws when the phase comes into the window from
// 0.5 to 0.6 and otherwise returns the held level; the phase has to leave the window before
// another draw can happen.
TEST (RandomLfoGenerator, DrawsOnlyWhenThePhaseEntersHalfAndRepeatsForASeed)
{
    mofx::RandomLfoGenerator a (99), b (99);
    EXPECT_EQ (a.getHeld(), b.getHeld());
    const double start = a.getHeld();
    EXPECT_GE (start, 0.0);
    EXPECT_LT (start, 1.0);

    // 0.49 and 0.61 lie just outside the window on either side, and neither may draw.
    for (double phase : { 0.0, 0.2, 0.49, 0.61, 0.9 })
        EXPECT_EQ (a.value (phase), start);
    const double drawn = a.value (0.5);
    for (double phase : { 0.55, 0.59 })
        EXPECT_EQ (a.value (phase), drawn) << "one draw per visit of 0.5..0.6";
    // Leaving at 0.7 makes the next draw possible. Entering again at 0.52 shows that the phase
    // need not hit 0.5 itself, which a stepped phase may jump over.
    a.value (0.7);
    const double next = a.value (0.52);

    // The second generator reaches its second draw through other phases and fewer calls and must
    // get the same level: the sequence depends on the number of draws, not of calls.
    b.value (0.5);
    b.value (0.8);
    EXPECT_EQ (b.value (0.5), next);
    EXPECT_EQ (std::round (next * 1000.0) / 1000.0, next) << "levels are thousandths";
}

// Sets time (index 2) or sweep (index 3) and checks both. The shortest delay is time - sweep / 2
// and must be at least one sample. The value just set is kept and the other one gives way.
TEST (Flanger, SettingTimeOrSweepKeepsTheShortestDelayAtOneSample)
{
    struct Case
    {
        double rate;
        int index;
        float value;
        // What the other of the two parameters is activated with: the sweep when index is 2, the
        // time when it is 3.
        float otherBefore;
        float expectedTime;
        float expectedSweep;
    };
    // One sample in ms: 0.03125 at 32 kHz, about 0.02268 at 44.1 kHz. In the first case a time of
    // 1 therefore allows a sweep of 2 x (1 - 0.02268), about 1.9546.
    const auto c32 = 1000.0f / 32000.0f;
    const auto c44 = static_cast<float> (1000.0 / 44100.0);
    const auto c192 = static_cast<float> (1000.0 / 192000.0);
    for (const auto& c : {
             // Time below half the sweep plus one sample lowers the sweep.
             Case { 44100.0, 2, 1.0f, 5.0f, 1.0f, 2.0f * (1.0f - c44) },
             Case { 32000.0, 2, 2.0f, 15.0f, 2.0f, 2.0f * (2.0f - c32) },
             Case { 192000.0, 2, 3.0f, 10.0f, 3.0f, 2.0f * (3.0f - c192) },
             Case { 44100.0, 2, 10.0f, 5.0f, 10.0f, 5.0f },
             // Sweep above twice the time less one sample raises the time.
             Case { 44100.0, 3, 15.0f, 5.0f, 7.5f + c44, 15.0f },
             Case { 32000.0, 3, 4.0f, 1.0f, 2.0f + c32, 4.0f },
             Case { 44100.0, 3, 4.0f, 5.0f, 5.0f, 4.0f },
         })
    {
        mofx::Flanger flanger (c.rate, 2);
        auto values = flangerValues (0.5f, 5.0f, 5.0f, 70.0f, 1.0f, 1.0f, 5000.0f);
        // Activation applies the limit too: at 32 kHz a sweep of 15 with a time of 5 is already
        // cut to 9.9375. Setting the time to 2 then cuts it to 3.9375, so the expected result is
        // the same either way.
        values[c.index == 2 ? 3 : 2] = c.otherBefore;
        // A small starting sweep keeps activation from changing anything, so the setParameter call
        // under test is the one that triggers the rule.
        if (c.index == 3)
            values[3] = 1.0f;
        flanger.activate (true, values.data());
        flanger.setParameter (c.index, c.value);
        EXPECT_FLOAT_EQ (flanger.getParameter (2), c.expectedTime) << c.rate << " Hz, index " << c.index << " = " << c.value;
        EXPECT_FLOAT_EQ (flanger.getParameter (3), c.expectedSweep) << c.rate << " Hz, index " << c.index << " = " << c.value;

        // Rendered: over whole LFO periods the delay never falls below one sample, once the
        // time has glided to its new value.
        flanger.setParameter (7, 50.0f);
        // In 512-frame blocks a new time glides for 512 ms. The default 50 ms would stop in the
        // middle of that; 600 ms reach the end.
        flangerSettle (flanger, 2, 0.6);
        // Three periods of 50 ms, so the trace passes the lowest point of the sweep wherever the
        // LFO stands when it begins.
        const auto trace = flangerDelayTrace (flanger, static_cast<int> (c.rate * 0.05) * 3);
        float shortest = *std::min_element (trace.begin(), trace.end());
        EXPECT_GE (shortest * c.rate / 1000.0, 1.0 - 1.0e-3) << c.rate << " Hz, index " << c.index;
    }
}

// Activation settles the conflict in one direction: the time stays at 2 and the sweep falls from
// 15 to 2 x (2 - 0.02268), about 3.9546. Setting a sweep that is too large raises the time
// instead.
TEST (Flanger, ActivationLowersASweepThatWouldReachBelowOneSample)
{
    mofx::Flanger flanger (44100.0, 2);
    const auto values = flangerValues (0.5f, 2.0f, 15.0f, 70.0f, 1.0f, 1.0f, 5000.0f);
    flanger.activate (true, values.data());
    EXPECT_FLOAT_EQ (flanger.getParameter (3), 2.0f * (2.0f - static_cast<float> (1000.0 / 44100.0)));
    EXPECT_EQ (flanger.getParameter (2), 2.0f);
}

TEST (Flanger, Speed5000IsAFiveSecondPeriod)
{
    const double rate = 44100.0;
    mofx::Flanger flanger (rate, 1);
    const auto values = flangerValues (0.5f, 10.0f, 10.0f, 70.0f, 3.0f, 1.0f, 5000.0f);
    flanger.activate (true, values.data());
    // Eleven seconds contain the ends of two periods, at 5 s and 10 s, which are frames 220500 and
    // 441000.
    const auto trace = flangerDelayTrace (flanger, static_cast<int> (rate * 11));
    EXPECT_DOUBLE_EQ (flanger.getLfoRateHz(), 0.2);

    // The sawtooth sweeps the delay up from its shortest and drops back once per period.
    std::vector<int> drops;
    // The delay swings over 5 to 15 ms, so a drop is close to 10 ms, while an ordinary step of the
    // ramp is tiny and goes up. Half the swing separates the two clearly.
    for (std::size_t i = 1; i < trace.size(); ++i)
        if (trace[i] < trace[i - 1] - 5.0f)
            drops.push_back (static_cast<int> (i));
    ASSERT_EQ (drops.size(), 2u);
    EXPECT_NEAR (drops[0], 5.0 * rate, 1.0);
    EXPECT_NEAR (drops[1] - drops[0], 5.0 * rate, 1.0);
}

TEST (Flanger, ShapesFollowTheirGeneratorsAcrossTheDelaySwing)
{
    struct Case
    {
        float shape;
        float atStart;
        float atQuarter;
        float atThreeQuarters;
    };
    // Time 10 ms, sweep 8 ms: the delay swings over 6..14 ms as the shape goes 0..1.
    const double rate = 48000.0;
    // The delay is 6 + 8 x the shape's value. Shapes 1 and 2 are half way at both points, hence 10
    // ms. The sawtooth has risen by 0.25 and 0.75, giving 8 and 12. The square is low at a quarter
    // and high at three quarters of the period.
    for (const auto& c : { Case { 1.0f, 6.0f, 10.0f, 10.0f }, Case { 2.0f, 6.0f, 10.0f, 10.0f }, Case { 3.0f, 6.0f, 8.0f, 12.0f },
                           Case { 4.0f, 6.0f, 6.0f, 14.0f } })
    {
        mofx::Flanger flanger (rate, 2);
        const auto values = flangerValues (0.5f, 10.0f, 8.0f, 70.0f, c.shape, 1.0f, 1000.0f);
        flanger.activate (true, values.data());
        // One second is exactly one period of 1000 ms, so index rate / 4 is a quarter of the
        // cycle.
        const auto trace = flangerDelayTrace (flanger, static_cast<int> (rate));
        EXPECT_NEAR (trace[0], c.atStart, 2.0e-3f) << "shape " << c.shape;
        EXPECT_NEAR (trace[static_cast<std::size_t> (rate / 4)], c.atQuarter, 2.0e-3f) << "shape " << c.shape;
        EXPECT_NEAR (trace[static_cast<std::size_t> (rate * 3 / 4)], c.atThreeQuarters, 2.0e-3f) << "shape " << c.shape;
        EXPECT_NEAR (*std::max_element (trace.begin(), trace.end()), 14.0f, 2.0e-3f) << "shape " << c.shape;
        EXPECT_NEAR (*std::min_element (trace.begin(), trace.end()), 6.0f, 2.0e-3f) << "shape " << c.shape;
    }
}

TEST (Flanger, StaysFiniteAndBoundedAtEveryRateAndLeavesNoSubnormalEchoes)
{
    // Has to stay in scope for the whole test. If the processor flushed subnormals to zero by
    // itself, the search further down would find none whatever the flanger did.
    const quelbrane_testing::DenormalModeScope denormals (quelbrane_testing::DenormalModeScope::denormalsKept);
    for (double rate : sig::allRates)
        for (float shape : { 1.0f, 3.0f, 4.0f, 5.0f })
        {
            mofx::Flanger flanger (rate, 2);
            flanger.seedRandomLfo (5);
            // With feedback 70 % the echo loop gains at most 0.7 x 1.25 (the largest sum of
            // the cubic read's tap magnitudes) per pass, so |y| <= 1.25 / (1 - 0.875) and
            // the output, x + level fb y, stays within 1 + 0.7 x 10.
            const auto values = flangerValues (1.0f, 15.0f, 15.0f, 70.0f, shape, 1.0f, 50.0f);
            flanger.activate (true, values.data());
            auto loud = sig::noise (static_cast<int> (rate), 2, 31);
            // 1000 / 15 Hz has a period of 15 ms, the centre delay, so echoes at that delay line
            // up with the input and add to it.
            auto tone = sig::sine (rate, 1000.0 / 15.0, 1.0, static_cast<int> (rate), 2);
            loud.insert (loud.end(), tone.begin(), tone.end());
            sig::renderInBlocks (flangerProcessor (flanger), loud, 2);
            EXPECT_TRUE (sig::allFinite (loud)) << rate << " Hz, shape " << shape;
            EXPECT_LE (sig::peak (loud), 8.0f) << rate << " Hz, shape " << shape;

            // Full feedback: the loop gain is 0.999; the echoes stay finite and die away.
            flanger.setParameter (4, 100.0f);
            // The bound of 8 was worked out for 70 % feedback and does not apply here, so just
            // finiteness is asserted.
            auto resonant = sig::sine (rate, 1000.0 / 15.0, 1.0, static_cast<int> (rate * 2), 2);
            sig::renderInBlocks (flangerProcessor (flanger), resonant, 2);
            EXPECT_TRUE (sig::allFinite (resonant)) << rate << " Hz, shape " << shape;

            // Halving the feedback makes the stored echoes shrink faster during the four seconds
            // of silence that follow.
            flanger.setParameter (4, 50.0f);
            bool subnormal = false;
            std::vector<float> silence (static_cast<std::size_t> (512 * 2));
            for (int block = 0; block < static_cast<int> (4 * rate / 512); ++block)
            {
                // Without this the output of one block would be the input of the next, and the
                // line would not be fed silence.
                std::fill (silence.begin(), silence.end(), 0.0f);
                flanger.process (silence.data(), 512);
                for (float s : silence)
                    subnormal = subnormal || sig::isSubnormal (s);
            }
            // The stored samples are searched as well as the output, since a subnormal left in the
            // line would be read and fed back on later passes.
            const auto& line = flanger.getDelayPair().left;
            for (int i = 0; i < line.getLength(); ++i)
                subnormal = subnormal || sig::isSubnormal (line.sampleAt (i));
            EXPECT_FALSE (subnormal) << rate << " Hz, shape " << shape;
            // Exactly zero in the last block, not merely small: the echoes must have ended.
            EXPECT_EQ (sig::peak (silence), 0.0f) << rate << " Hz, shape " << shape;
        }
}

TEST (Flanger, DeactivationFadesLevelAndFeedbackToTheDrySignal)
{
    mofx::Flanger flanger (44100.0, 2);
    const auto values = flangerValues (1.0f, 5.0f, 5.0f, 90.0f, 1.0f, 1.0f, 500.0f);
    flanger.activate (true, values.data());
    auto signal = sig::noise (4410, 2, 6);
    sig::renderInBlocks (flangerProcessor (flanger), signal, 2);

    // isActive turns false at once, while the sound still needs further process calls in which
    // level and feedback glide to 0.
    flanger.activate (false, values.data());
    EXPECT_FALSE (flanger.isActive());
    // 441 frames are 10 ms at 44.1 kHz, the length of these glides. Everything rendered after them
    // has to equal its input exactly, although the delay line was full of loud echoes before.
    auto fade = sig::noise (441, 2, 7);
    sig::renderInBlocks (flangerProcessor (flanger), fade, 2);
    const auto input = sig::noise (4410, 2, 8);
    auto output = input;
    sig::renderInBlocks (flangerProcessor (flanger), output, 2);
    EXPECT_EQ (output, input);
}

TEST (Flanger, BeatsSetThePeriodAtTheTempo)
{
    mofx::Flanger flanger (44100.0, 2, 120.0f);
    const auto values = flangerValues (0.5f, 5.0f, 5.0f, 70.0f, 1.0f, 1.0f, 5000.0f);
    flanger.activate (true, values.data());
    // The period is beats x 60000 / tempo: 4 beats at 120 last 2000 ms. The beats are remembered,
    // so the change to 60 recomputes the period as 4000 ms.
    flanger.setBeats (4.0f);
    EXPECT_FLOAT_EQ (flanger.getParameter (7), 2000.0f);
    EXPECT_EQ (flanger.getBeats(), 4.0f);
    flanger.setTempo (60.0f);
    EXPECT_FLOAT_EQ (flanger.getParameter (7), 4000.0f);
    // A new time forgets the beats; a tempo change then leaves the period alone.
    flanger.setParameter (2, 6.0f);
    EXPECT_EQ (flanger.getBeats(), 0.0f);
    // Four beats at 90 would be about 2666.7 ms; a period still at 4000 shows that the beats no
    // longer count.
    flanger.setTempo (90.0f);
    EXPECT_FLOAT_EQ (flanger.getParameter (7), 4000.0f);
}

TEST (Flanger, ActivationStartsTheLfoAtTheActivatedSpeed)
{
    // An instance made for a new sample rate is activated with the user's period and runs
    // at it from its first sample.
    mofx::Flanger flanger (96000.0, 2);
    const auto values = flangerValues (0.5f, 5.0f, 5.0f, 70.0f, 1.0f, 1.0f, 800.0f);
    flanger.activate (true, values.data());
    float frame[2] {};
    // A single frame is too short for a glide, so a rate that crept in from another period would
    // not have arrived yet. 1000 / 800 = 1.25 Hz has to hold at once.
    flanger.process (frame, 1);
    EXPECT_DOUBLE_EQ (flanger.getLfoRateHz(), 1000.0 / 800.0);
}

TEST (Flanger, LargeBlocksSweepAsFrameByFrameBlocksDo)
{
    // Frame by frame, every frame reads its LFO from the clock; in large blocks the phase is
    // stepped from slice to slice. Both must give the same delay at every frame, steps of
    // the square, sawtooth and random shapes included, with the speed steady and gliding.
    for (double rate : { 32000.0, 44100.0, 192000.0 })
        for (float shape : { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f })
        {
            // Uses the same seeds, settings and noise on each call, so for a given rate and shape
            // the block size is the one thing that differs between two renderings.
            const auto render = [rate, shape] (int blockFrames)
            {
                mofx::Flanger flanger (rate, 2);
                flanger.seedRandomLfo (11);
                // A time of 8 allows a sweep of nearly 16, so the 14 is kept and the delay swings
                // over 1 to 15 ms.
                const auto values = flangerValues (1.0f, 8.0f, 14.0f, 60.0f, shape, 1.0f, 50.0f);
                flanger.activate (true, values.data());
                const int frames = static_cast<int> (rate * 0.4);
                auto signal = sig::noise (2 * frames, 2, 17);
                // The noise has 2 x frames stereo frames, that is 4 x frames floats. The second
                // half must be copied out before resize cuts the signal down to the first.
                std::vector<float> second (signal.begin() + 2 * frames, signal.end());
                signal.resize (static_cast<std::size_t> (2 * frames));
                sig::renderInBlocks (flangerProcessor (flanger), signal, 2, blockFrames);
                // The change falls on the same frame for either block size, and the second half
                // then covers the glide from a period of 50 ms to 130 ms.
                flanger.setParameter (7, 130.0f);
                sig::renderInBlocks (flangerProcessor (flanger), second, 2, blockFrames);
                signal.insert (signal.end(), second.begin(), second.end());
                return signal;
            };
            const auto byFrame = render (1);
            const auto byBlock = render (512);
            ASSERT_EQ (byFrame.size(), byBlock.size());
            double largest = 0.0;
            for (std::size_t i = 0; i < byFrame.size(); ++i)
                largest = std::max (largest, static_cast<double> (std::abs (byFrame[i] - byBlock[i])));
            // A tolerance, because reading the phase from the clock and stepping it can round
            // differently. A jump of the delay that came at the wrong frame would read an
            // unrelated part of the noise and differ by far more.
            EXPECT_LT (largest, 1.0e-4) << rate << " Hz, shape " << shape;
        }
}

TEST (Flanger, StereoGivesEachChannelTheBitsOfAMonoFlanger)
{
    // The stereo flanger interpolates both lines at once; each channel must give what a mono
    // flanger gives for that channel alone, through sweeps, the time and feedback glides and
    // several wraps of the write index.
    for (float shape : { 1.0f, 3.0f })
    {
        const auto values = flangerValues (0.8f, 6.0f, 10.0f, 90.0f, shape, 1.0f, 300.0f);
        mofx::Flanger stereo (44100.0, 2);
        mofx::Flanger left (44100.0, 1);
        mofx::Flanger right (44100.0, 1);
        for (auto* flanger : { &stereo, &left, &right })
            flanger->activate (true, values.data());

        constexpr int blockFrames = 512;
        // Enough whole blocks for about three times the longest delay time.
        const int blocks = 3 * static_cast<int> (44100.0 * mofx::StereoDelay::maxTimeMs / 1000.0) / blockFrames;
        for (int block = 0; block < blocks; ++block)
        {
            // The block number is the seed, so blocks differ from each other but repeat from run
            // to run.
            const auto input = sig::noise (blockFrames, 2, static_cast<std::uint32_t> (block), 0.5);
            // Blocks 20, 100 and so on set 12 ms and 40 %; blocks 60, 140 and so on set 4 ms and
            // 99 %. A time of 4 also cuts the sweep of 10 to about 7.95 ms, in all three flangers
            // alike.
            if (block % 40 == 20)
                for (auto* flanger : { &stereo, &left, &right })
                {
                    flanger->setParameter (2, block % 80 == 20 ? 12.0f : 4.0f);
                    flanger->setParameter (4, block % 80 == 20 ? 40.0f : 99.0f);
                }
            std::vector<float> leftBlock (blockFrames), rightBlock (blockFrames);
            for (int i = 0; i < blockFrames; ++i)
            {
                leftBlock[static_cast<std::size_t> (i)] = input[static_cast<std::size_t> (2 * i)];
                rightBlock[static_cast<std::size_t> (i)] = input[static_cast<std::size_t> (2 * i + 1)];
            }
            auto stereoBlock = input;
            stereo.process (stereoBlock.data(), blockFrames);
            left.process (leftBlock.data(), blockFrames);
            right.process (rightBlock.data(), blockFrames);
            for (int i = 0; i < blockFrames; ++i)
            {
                // Exact and fatal: a differing sample feeds back into later ones, and the failures
                // that follow would bury the first.
                ASSERT_EQ (stereoBlock[static_cast<std::size_t> (2 * i)], leftBlock[static_cast<std::size_t> (i)])
                    << "shape " << shape << " block " << block << " frame " << i;
                ASSERT_EQ (stereoBlock[static_cast<std::size_t> (2 * i + 1)], rightBlock[static_cast<std::size_t> (i)])
                    << "shape " << shape << " block " << block << " frame " << i;
            }
        }
        const auto& lines = stereo.getDelayPair();
        // With equal write indexes, slot i has the same age in both lines, which the slot by slot
        // comparison below relies on.
        EXPECT_EQ (lines.left.getWriteIndex(), left.getDelayPair().left.getWriteIndex());
        for (int i = 0; i < lines.left.getLength(); ++i)
        {
            ASSERT_EQ (lines.left.sampleAt (i), left.getDelayPair().left.sampleAt (i));
            // A mono flanger keeps its channel in its left line, so the stereo right line is
            // compared with the left line of the right-hand mono flanger.
            ASSERT_EQ (lines.right.sampleAt (i), right.getDelayPair().left.sampleAt (i));
        }
    }
}
