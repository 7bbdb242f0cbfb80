// Tempo following and loop alignment of the pad processor, rendered offline through the real
// processor and chain with the session's clock. Unless a test says otherwise the pads are
// resampling pads (the drum pads' chain), where positions are exact: the pad's reported
// position stays within the 0.05 ms nudge threshold of the clock, and what is heard wraps on
// the clock's beat sample plus the resampler's look-ahead (see lookAheadAllowance). The
// time-stretch pad is held to the stretcher's own tolerance.

#include "audio_engine/quantize/QuantizedActionTarget.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/graph/processors/tests/FakeGraphSession.h"
#include "engine/graph/processors/tests/FunctionReader.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace padtempo_test
{
using quelbrane_engine::PadAudioProcessor;

constexpr int blockSize = 512;
constexpr double positionScale = 1048576.0;

/** Media that tells where it is: channel 0 carries its own sample index (index / 2^20, exact
    in floats) and channel 1 a constant 1.0, so the ratio of the two is the media position
    each output sample plays, whatever gain, fade or speed-to-level curve the chain applies
    to both alike. Silent outside the media. */
class PositionReader : public graph_test::FunctionReader
{
public:
    PositionReader (juce::int64 length, double rate)
        : graph_test::FunctionReader ("Position", rate, length,
                                      graph_test::silentOutside (length, [] (int c, juce::int64 p)
                                                                 { return c == 0 ? static_cast<float> (static_cast<double> (p) / positionScale) : 1.0f; }))
    {
    }
};

/** A sine of one frequency on both channels, for pitch. */
class ToneReader : public graph_test::FunctionReader
{
public:
    ToneReader (juce::int64 length, double rate, double hz)
        : graph_test::FunctionReader ("Tone", rate, length, [rate, hz] (int, juce::int64 p)
                                      { return static_cast<float> (0.5 * std::sin (juce::MathConstants<double>::twoPi * hz * static_cast<double> (p) / rate)); })
    {
    }
};

/** One pad in a session with its clock, rendered block by block; remembers the media position
    of every output sample (NaN where the output is silent). */
struct TempoRig
{
    explicit TempoRig (bool timeStretch = false, double rate = 44100.0)
        : stretch (timeStretch), sampleRate (rate), pad ("Pad", timeStretch, session)
    {
        session.clock.prepare (rate);
        pad.prepareToPlay (rate, blockSize);
        positions.reserve (1 << 20);
    }

    ~TempoRig() { pad.releaseResources(); }

    double samplesOfBeats (double beats, double bpm) const { return beats * 60.0 / bpm * sampleRate; }
    double blockMs() const { return blockSize * 1000.0 / sampleRate; }

    void setClockTempo (double bpm)
    {
        session.clock.setTempo (bpm, false);
        pad.beatClockTempoChanged (session.clock, 0);
    }

    /** A media of mediaBeats beats at bpm, given with loopBeats beats, installed as the pad's
        loader does; one block lets the chain take it. */
    void load (double mediaBeats, double bpm, int loopBeats, std::unique_ptr<juce::AudioFormatReader> reader = nullptr)
    {
        const auto length = static_cast<juce::int64> (std::llround (samplesOfBeats (mediaBeats, bpm)));
        loadSamples (length, bpm, loopBeats, std::move (reader));
    }

    void loadSamples (juce::int64 length, double bpm, int loopBeats, std::unique_ptr<juce::AudioFormatReader> reader = nullptr)
    {
        if (reader == nullptr)
            reader = std::make_unique<PositionReader> (length, sampleRate);
        pad.setMedia (session.createMediaSource (std::move (reader)), stretch, bpm, loopBeats);
        render (1);
    }

    void setParameter (int index, float value) { pad.setParameterValue (index, value, false); }

    /** Starts the clock from 0 and the pad, synced, in the same (next) block: the loop's
        start and the clock's beat 0 both fall on that block's first sample. */
    void startTogether()
    {
        {
            const juce::ScopedLock lock (session.callbackLock);
            session.clock.start (0.0);
        }
        pad.start (true);
        startSample = static_cast<double> (positions.size());
    }

    /** Moves the running clock by realMs of real time, as a jump (not a seek), between blocks. */
    void jumpClock (double realMs)
    {
        const juce::ScopedLock lock (session.callbackLock);
        const double clockMs = realMs * session.clock.getRateFactor();
        session.clock.start (std::fmod (session.clock.getPosition() + clockMs + quelbrane_engine::BeatClock::periodMs, quelbrane_engine::BeatClock::periodMs));
    }

    void render (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            const bool ran = session.renderBlock (blockSize, [this] { pad.processBlock (out, midi); });
            ASSERT_TRUE (ran);
            for (int i = 0; i < blockSize; ++i)
            {
                const float level = out.getSample (1, i);
                positions.push_back (std::abs (level) > 1.0e-3f ? static_cast<double> (out.getSample (0, i)) / level * positionScale
                                                                 : std::numeric_limits<double>::quiet_NaN());
            }
        }
    }

    void renderSeconds (double seconds) { render (static_cast<int> (std::ceil (seconds * sampleRate / blockSize))); }

    /** The pad's drift from the clock as the test sees it, in media ms: where a loop of
        loopMs started with the clock at 0 should stand now, less where the pad stands.
        Between blocks the clock stands at the next block's start. */
    double driftMs (double effectiveBpm, double loopMs) const
    {
        const double clockBeats = session.clock.getPosition() / quelbrane_engine::BeatClock::beatMs;
        const double expected = std::fmod (clockBeats * 60000.0 / effectiveBpm, loopMs);
        double d = expected - std::fmod (pad.getPositionMs(), loopMs);
        if (d > loopMs / 2.0)
            d -= loopMs;
        else if (d < -loopMs / 2.0)
            d += loopMs;
        return d;
    }

    const bool stretch;
    const double sampleRate;
    graph_test::FakeGraphSession session;
    PadAudioProcessor pad;
    juce::AudioBuffer<float> out { 2, blockSize };
    juce::MidiBuffer midi;
    std::vector<double> positions;
    double startSample = 0.0;
};

/** The output times (samples counted from from) at which the media position passes through
    the loop's far end (the end playing forwards, the start in reverse): for each whole pass
    before a wrap, the straight line its positions follow away from the loop's fades, carried
    to that end. A wrap is a fall of more than half the loop below the pass's highest position
    (a rise above its lowest in reverse), so a cross-fade's values in between do not hide it. */
std::vector<double> wrapTimes (const std::vector<double>& positions, double from, double loopStart, double loopEnd, bool reverse)
{
    const double loop = loopEnd - loopStart;
    const double margin = 2000.0;
    std::vector<double> times;
    double sk = 0, sp = 0, skk = 0, skp = 0;
    int n = 0;
    double extreme = std::numeric_limits<double>::quiet_NaN();
    for (auto k = static_cast<std::size_t> (from); k < positions.size(); ++k)
    {
        const double p = positions[k];
        if (std::isnan (p))
            continue;
        const bool wrapped = ! std::isnan (extreme) && (reverse ? p - extreme > loop / 2.0 : extreme - p > loop / 2.0);
        if (wrapped && n > 100)
        {
            const double slope = (n * skp - sk * sp) / (n * skk - sk * sk);
            const double intercept = (sp - slope * sk) / n;
            times.push_back (((reverse ? loopStart : loopEnd) - intercept) / slope - from);
        }
        if (wrapped)
        {
            sk = sp = skk = skp = 0, n = 0;
            extreme = p;
        }
        extreme = std::isnan (extreme) ? p : reverse ? std::min (extreme, p) : std::max (extreme, p);
        if (p > loopStart + margin && p < loopEnd - margin)
        {
            const auto x = static_cast<double> (k);
            sk += x, sp += p, skk += x * x, skp += x * p, ++n;
        }
    }
    return times;
}

/** The resampling stage reports the position it has read, which runs ahead of what is heard
    by its interpolator's look-ahead (5 to 7 samples at these speeds); the alignment keeps the
    reported position on the clock (within its 0.05 ms nudge threshold), so what is heard
    wraps that look-ahead after the beat, never before it. */
constexpr double lookAheadAllowance = 12.0;

void expectOnTheBeat (double heardSample, double beatSample, const char* what, std::size_t index)
{
    EXPECT_GE (heardSample, beatSample - 1.0) << what << " " << index;
    EXPECT_LE (heardSample, beatSample + lookAheadAllowance) << what << " " << index;
}

/** The highest media position heard from output sample from on. */
double highestPosition (const std::vector<double>& positions, std::size_t from)
{
    double highest = -1.0;
    for (auto k = from; k < positions.size(); ++k)
        if (! std::isnan (positions[k]))
            highest = std::max (highest, positions[k]);
    return highest;
}

//==============================================================================
struct WrapCase
{
    const char* name;
    int loopBeats;
    double mediaBpm;
    double clockBpm;
    double sampleRate;
    float speedFactor;
    double clockBeatsPerPass;
    bool reverse;
};

void PrintTo (const WrapCase& c, std::ostream* os) { *os << c.name; }

class PadLoopWrap : public ::testing::TestWithParam<WrapCase>
{
};

// A loop of N beats recorded at one tempo and played at another clock tempo ends on its N-th
// beat: every wrap lands on the clock's beat sample (where the metronome clicks), pass after
// pass, at any tempo, sample rate, speed ratio and direction.
TEST_P (PadLoopWrap, LandsOnTheClocksBeat)
{
    const auto& c = GetParam();
    TempoRig rig (false, c.sampleRate);
    rig.setClockTempo (c.clockBpm);
    rig.setParameter (PadAudioProcessor::speedFactorParameter, c.speedFactor);
    rig.setParameter (PadAudioProcessor::reverseParameter, c.reverse ? 1.0f : 0.0f);
    rig.load (c.loopBeats, c.mediaBpm, c.loopBeats);
    rig.startTogether();
    const double pass = rig.samplesOfBeats (c.clockBeatsPerPass, c.clockBpm);
    rig.render (static_cast<int> (std::ceil (3.3 * pass / blockSize)));

    const double loopEnd = std::round (rig.samplesOfBeats (c.loopBeats, c.mediaBpm));
    const auto times = wrapTimes (rig.positions, rig.startSample, 0.0, loopEnd, c.reverse);
    ASSERT_GE (times.size(), 2u);
    // In reverse the loop starts on its wrap, so the first whole pass ends a pass later.
    for (std::size_t i = 0; i < times.size(); ++i)
        expectOnTheBeat (times[i], static_cast<double> (i + 1) * pass, "wrap", i + 1);

    if (! c.reverse)
    {
        const double effectiveBpm = c.mediaBpm * c.clockBeatsPerPass / c.loopBeats;
        const double loopMs = c.clockBeatsPerPass * 60000.0 / effectiveBpm;
        EXPECT_LT (std::abs (rig.driftMs (effectiveBpm, loopMs)), 0.05 + 1000.0 / c.sampleRate);
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          PadLoopWrap,
                          ::testing::Values (WrapCase { "FourBeatsFrom100At120", 4, 100.0, 120.0, 44100.0, 0.5f, 4.0, false },
                                             WrapCase { "FourBeatsFrom100At133", 4, 100.0, 133.0, 44100.0, 0.5f, 4.0, false },
                                             WrapCase { "FourBeatsFrom100At87_5", 4, 100.0, 87.5, 44100.0, 0.5f, 4.0, false },
                                             WrapCase { "TwoBeatsFrom100At133At48k", 2, 100.0, 133.0, 48000.0, 0.5f, 2.0, false },
                                             WrapCase { "EightBeatsFrom100At120At48k", 8, 100.0, 120.0, 48000.0, 0.5f, 8.0, false },
                                             WrapCase { "OneBeatFrom90At87_5", 1, 90.0, 87.5, 44100.0, 0.5f, 1.0, false },
                                             WrapCase { "FourBeatsAtTwiceTheSpeedIsTwoClockBeats", 4, 100.0, 120.0, 44100.0, 0.75f, 2.0, false },
                                             WrapCase { "FourBeatsAtHalfTheSpeedIsEightClockBeats", 4, 100.0, 133.0, 44100.0, 0.25f, 8.0, false },
                                             WrapCase { "FourBeatsReversedAt133", 4, 100.0, 133.0, 44100.0, 0.5f, 4.0, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The same with the time-stretch chain of a grid pad: the stretcher's splices place each
// wrap within its own tolerance (half a 512-frame block, as its duration test allows).
TEST (PadTempoFollowing, StretchedLoopWrapsOnTheClocksBeatWithinTheStretchersTolerance)
{
    TempoRig rig (true);
    rig.setClockTempo (133.0);
    rig.load (4, 100.0, 4);
    rig.startTogether();
    const double pass = rig.samplesOfBeats (4.0, 133.0);
    rig.render (static_cast<int> (std::ceil (3.3 * pass / blockSize)));

    const auto times = wrapTimes (rig.positions, rig.startSample, 0.0, std::round (rig.samplesOfBeats (4, 100.0)), false);
    ASSERT_GE (times.size(), 2u);
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR (times[i], static_cast<double> (i + 1) * pass, 256.0) << "wrap " << i + 1;
}

//==============================================================================
/** The pad's side of a quantised launch: starts its processor, synced, on the audio thread. */
struct PadTempoLauncher : vorx::QuantizedActionTarget
{
    explicit PadTempoLauncher (PadAudioProcessor& p) : pad (p) {}

    bool performQuantizedAction() override
    {
        pad.start (true);
        return true;
    }

    PadAudioProcessor& pad;
};

// A quantised launch starts the loop on its boundary's sample, inside a block; the loop then
// keeps the clock's beats from there: launched on the bar it wraps on the next bars, launched
// on a beat inside a bar it keeps that beat as its start.
TEST (PadTempoFollowing, ALaunchedLoopWrapsOnTheBeatsCountedFromItsLaunch)
{
    struct LaunchCase
    {
        int quantizeIndex;
        double launchBeat;
    };
    for (const auto& c : { LaunchCase { 6, 4.0 }, LaunchCase { 4, 2.0 } })
    {
        SCOPED_TRACE (c.quantizeIndex);
        TempoRig rig;
        rig.setClockTempo (133.0);
        rig.load (4, 100.0, 4);
        PadTempoLauncher launcher (rig.pad);
        rig.pad.createQuantizedAction (launcher);
        rig.pad.setLaunchQuantize (c.quantizeIndex);
        {
            const juce::ScopedLock lock (rig.session.callbackLock);
            rig.session.clock.start (0.0);
        }
        const auto clockStart = static_cast<double> (rig.positions.size());
        rig.render (60);
        ASSERT_FALSE (rig.pad.isPlaying());
        rig.pad.scheduleQuantizedStart (c.quantizeIndex, 0.0);
        while (! rig.pad.isPlaying())
            rig.render (1);
        // The launch block's alignment measures the clock where the launch started the pad,
        // so no nudge follows it: the next blocks play at the followed rate.
        for (int b = 0; b < 8; ++b)
        {
            const double from = rig.pad.getPositionMs();
            rig.render (1);
            EXPECT_NEAR ((rig.pad.getPositionMs() - from) / rig.blockMs(), 1.33, 2.0 / blockSize) << "block " << b;
        }
        const double beat = rig.samplesOfBeats (1, 133.0);
        rig.render (static_cast<int> (std::ceil (((c.launchBeat + 13.0) * beat + clockStart - static_cast<double> (rig.positions.size())) / blockSize)));

        const auto times = wrapTimes (rig.positions, clockStart, 0.0, std::round (rig.samplesOfBeats (4, 100.0)), false);
        ASSERT_GE (times.size(), 3u);
        for (std::size_t i = 0; i < times.size(); ++i)
            expectOnTheBeat (times[i], (c.launchBeat + 4.0 * static_cast<double> (i + 1)) * beat, "wrap", i + 1);
    }
}

//==============================================================================
struct DriftCase
{
    const char* name;
    double clockJumpMs; // real ms
    bool resyncs;
};

void PrintTo (const DriftCase& c, std::ostream* os) { *os << c.name; }

class PadDrift : public ::testing::TestWithParam<DriftCase>
{
};

// A pad that drifts from the clock (here: the clock jumps while the pad plays on) is nudged
// back by a speed change of ln(|drift| + 1) / 50 while the drift stays under the 50 ms
// tolerance, and moved to the clock's place at once from there.
TEST_P (PadDrift, IsNudgedBelowTheToleranceAndResyncedFromIt)
{
    const auto& c = GetParam();
    TempoRig rig;
    rig.setClockTempo (120.0);
    rig.load (4, 100.0, 4);
    rig.startTogether();
    rig.render (60);
    const double loopMs = 2400.0;
    const double rate = 1.2;
    ASSERT_LT (std::abs (rig.driftMs (100.0, loopMs)), 0.08);

    rig.jumpClock (c.clockJumpMs);
    const double drift = rig.driftMs (100.0, loopMs);
    ASSERT_NEAR (drift, c.clockJumpMs * rate, 0.08);
    const double before = rig.pad.getPositionMs();
    rig.render (1);
    const double moved = rig.pad.getPositionMs() - before;

    if (c.resyncs)
    {
        // Moved to where the clock stands at the block's start, then played the block.
        EXPECT_GT (std::abs (moved - rate * rig.blockMs()), 20.0);
        EXPECT_NEAR (rig.driftMs (100.0, loopMs), 0.0, 0.2);
        return;
    }

    // No jump: this block plays at the followed rate. From the next one the pad plays at rate
    // + sign(drift) ln(|drift| + 1) / 50: held at the same drift (the clock moved on by what
    // the pad caught up), its speed settles there once the glide of each new speed has run.
    EXPECT_NEAR (moved, rate * rig.blockMs(), 0.05);
    double settled = 0.0;
    for (int b = 0; b < 30; ++b)
    {
        const double from = rig.pad.getPositionMs();
        rig.render (1);
        if (b >= 25)
            settled += (rig.pad.getPositionMs() - from) / rig.blockMs() / 5.0;
        rig.jumpClock ((drift - rig.driftMs (100.0, loopMs)) / rate);
    }
    const double nudge = std::copysign (std::log (std::abs (drift) + 1.0), drift) / 50.0;
    EXPECT_NEAR (settled, rate + nudge, 0.03 * std::abs (nudge) + 0.002);

    // Left alone, the nudge brings the pad back into time.
    rig.render (200);
    EXPECT_LT (std::abs (rig.driftMs (100.0, loopMs)), 0.1);
}

INSTANTIATE_TEST_SUITE_P (Table,
                          PadDrift,
                          ::testing::Values (DriftCase { "SmallDriftIsNudged", 10.0, false },
                                             DriftCase { "NegativeDriftIsNudged", -20.0, false },
                                             DriftCase { "DriftJustUnderTheToleranceIsNudged", 38.0, false },
                                             DriftCase { "DriftOverTheToleranceIsResynced", 45.0, true },
                                             DriftCase { "NegativeDriftOverTheToleranceIsResynced", -80.0, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A new media tempo starts the loop again from its start, in time with the clock from there,
// and measures the block it happens in against where the pad stood before, with a tolerance
// of 500 ms: a pad 290 ms into its loop is nudged (not resynced) that once, one 700 ms in is
// resynced; both are in time a few blocks later.
TEST (PadTempoFollowing, WidensTheToleranceToHalfASecondAfterANewMediaTempo)
{
    for (const double intoLoopMs : { 290.0, 700.0 })
    {
        SCOPED_TRACE (intoLoopMs);
        TempoRig rig;
        rig.setClockTempo (120.0);
        rig.load (4, 100.0, 4);
        rig.startTogether();
        rig.render (static_cast<int> (intoLoopMs / 1.2 / rig.blockMs()));
        rig.pad.setPendingMediaTempo (100.0, 4);
        rig.render (1);
        // Started again from the loop's start: one block played since.
        EXPECT_NEAR (rig.pad.getPositionMs(), 1.2 * rig.blockMs(), 0.2);

        double slowest = 10.0;
        for (int b = 0; b < 5; ++b)
        {
            const double from = rig.pad.getPositionMs();
            rig.render (1);
            slowest = std::min (slowest, (rig.pad.getPositionMs() - from) / rig.blockMs());
        }
        // The nudge's glide turns back within a block or two, as the next block measures the
        // pad where it really is.
        if (intoLoopMs < 500.0)
        {
            EXPECT_LT (slowest, 1.19) << "nudged back by ln (|drift| + 1) / 50";
        }
        else
        {
            EXPECT_GT (slowest, 1.193) << "resynced, no nudge";
        }
    }
}

// A drift under 0.05 ms is left alone: once the pad is within it, it plays at the followed
// rate exactly, block after block, and stays within it.
TEST (PadTempoFollowing, LeavesADriftUnderFiveHundredthsOfAMillisecondAlone)
{
    TempoRig rig;
    rig.setClockTempo (120.0);
    rig.load (4, 100.0, 4);
    rig.startTogether();
    rig.render (60);
    const double from = rig.pad.getPositionMs();
    for (int b = 0; b < 50; ++b)
    {
        rig.render (1);
        ASSERT_LT (std::abs (rig.driftMs (100.0, 2400.0)), 0.05 + 1000.0 / 44100.0) << "block " << b;
    }
    // Whole samples: the total is within one of 50 blocks at exactly 1.2.
    EXPECT_NEAR (std::fmod (rig.pad.getPositionMs() - from + 2400.0, 2400.0), 50 * 1.2 * rig.blockMs(), 1000.0 / 44100.0);
}

// A loop longer than the 32-beat resync period is resynced within half a period (landing a
// whole period away from the clock's place when that is nearer), wrapped into its range, and
// then counts as in time: it is neither resynced again nor nudged.
TEST (PadTempoFollowing, ResyncsALongLoopWithinHalfThePeriodAndWrapsIntoTheRange)
{
    TempoRig rig;
    rig.setClockTempo (120.0);
    rig.load (64, 100.0, 64);
    rig.startTogether();
    rig.render (4);
    const double loopMs = 64 * 600.0;
    const double periodMs = 32 * 600.0;
    // 20 beats ahead: the clock's place is at beat 20 + a little; half a period is 16 beats,
    // so the pad goes back 12 beats from near 0, which wraps to beat 52 + a little.
    rig.jumpClock (20 * 500.0);
    rig.render (1);
    const double expected = std::fmod (rig.session.clock.getPosition() / 500.0 * 600.0 - periodMs + loopMs, loopMs);
    EXPECT_NEAR (rig.pad.getPositionMs(), expected, 0.2);
    EXPECT_GT (rig.pad.getPositionMs(), 52 * 600.0);

    for (int b = 0; b < 10; ++b)
    {
        const double from = rig.pad.getPositionMs();
        rig.render (1);
        EXPECT_NEAR (rig.pad.getPositionMs() - from, 1.2 * rig.blockMs(), 0.05) << "block " << b;
    }
}

//==============================================================================
// "Start Offset" moves the loop's start; the loop keeps the clock's beats from there.
TEST (PadTempoFollowing, PlaysTheLoopFromTheStartOffsetOnTheClocksBeats)
{
    TempoRig rig;
    rig.setClockTempo (133.0);
    rig.setParameter (PadAudioProcessor::startOffsetParameter, 0.5f);
    rig.load (8, 100.0, 4);
    rig.render (2);
    rig.startTogether();
    const double pass = rig.samplesOfBeats (4, 133.0);
    rig.render (static_cast<int> (std::ceil (3.3 * pass / blockSize)));

    const double loopStart = std::round (rig.samplesOfBeats (4, 100.0));
    const auto first = rig.positions[static_cast<std::size_t> (rig.startSample) + 1000];
    EXPECT_NEAR (first, loopStart + 1000 * 133.0 / 100.0, lookAheadAllowance);
    const auto times = wrapTimes (rig.positions, rig.startSample, loopStart, 2 * loopStart, false);
    ASSERT_GE (times.size(), 2u);
    for (std::size_t i = 0; i < times.size(); ++i)
        expectOnTheBeat (times[i], static_cast<double> (i + 1) * pass, "wrap", i + 1);
}

// A "Seek Request" puts a synced loop's start at that fraction of its range; the loop then
// stays there, half a loop from the clock's bar, and wraps half a loop after its start.
TEST (PadTempoFollowing, KeepsASyncedLoopWhereTheSeekRequestPutsItsStart)
{
    TempoRig rig;
    rig.setClockTempo (120.0);
    rig.setParameter (PadAudioProcessor::seekRequestParameter, 0.5f);
    rig.load (4, 100.0, 4);
    rig.startTogether();
    const double pass = rig.samplesOfBeats (4, 120.0);
    rig.render (static_cast<int> (std::ceil (3.3 * pass / blockSize)));

    const double loopEnd = std::round (rig.samplesOfBeats (4, 100.0));
    const auto times = wrapTimes (rig.positions, rig.startSample, 0.0, loopEnd, false);
    ASSERT_GE (times.size(), 2u);
    for (std::size_t i = 0; i < times.size(); ++i)
        expectOnTheBeat (times[i], (static_cast<double> (i) + 0.5) * pass, "wrap", i + 1);
}

// A seek made while a pad that follows no clock stands waits for its start, which plays from
// the sought place.
TEST (PadTempoFollowing, KeepsASeekMadeBeforeTheStartForTheStart)
{
    TempoRig rig;
    rig.setClockTempo (120.0);
    rig.setParameter (PadAudioProcessor::tempoFollowParameter, 0.0f);
    rig.load (4, 100.0, 4);
    rig.pad.seek (0.5);
    rig.render (3);
    EXPECT_FALSE (rig.pad.isPlaying());
    rig.startTogether();
    rig.render (2);
    const double half = rig.samplesOfBeats (2, 100.0);
    EXPECT_NEAR (rig.positions[static_cast<std::size_t> (rig.startSample) + 600], half + 600.0, lookAheadAllowance);
}

//==============================================================================
struct EndCase
{
    const char* name;
    double lengthMs;
    float startOffset;
    float endOffset;
    double mediaBpm;
    int beats;
    bool tempoless;
    double clockBpm;
    double expectedEndMs; // < 0: the start plus -expectedEndMs
};

void PrintTo (const EndCase& c, std::ostream* os) { *os << c.name; }

class PadEnd : public ::testing::TestWithParam<EndCase>
{
};

// The end of the play range: offsets that cut the loop's beats within 100 ms end on the
// beats; others end on "End Offset"; media without a tempo end the clock's beats after the
// start offset, which the end includes.
TEST_P (PadEnd, EndsOnTheBeatsOrOnTheEndOffset)
{
    const auto& c = GetParam();
    TempoRig rig;
    rig.setClockTempo (c.clockBpm);
    rig.pad.setTempoless (c.tempoless);
    rig.setParameter (PadAudioProcessor::startOffsetParameter, c.startOffset);
    rig.setParameter (PadAudioProcessor::endOffsetParameter, c.endOffset);
    rig.loadSamples (static_cast<juce::int64> (c.lengthMs * 44.1), c.mediaBpm, c.beats);
    rig.render (2);
    const double expected = c.expectedEndMs >= 0.0 ? c.expectedEndMs : rig.pad.getStartMs() - c.expectedEndMs;
    // The media tempo travels as "Media BPM" (bpm / 999.99 in a float): 120 comes back a
    // few millionths low, and the beats' length a ten-thousandth of a millisecond long.
    EXPECT_NEAR (rig.pad.getEndMs(), expected, 1.0e-3);
    EXPECT_NEAR (rig.pad.getEndMs(), expected, 1.0e-3) << "asked again";
}

INSTANTIATE_TEST_SUITE_P (Table,
                          PadEnd,
                          ::testing::Values (EndCase { "OffsetsSpan4150OfA4000MsLoop", 4150.0, 0.0f, 1.0f, 120.0, 8, false, 120.0, 4150.0 },
                                             EndCase { "OffsetsSpan4050OfA4000MsLoop", 4050.0, 0.0f, 1.0f, 120.0, 8, false, 120.0, 4000.0 },
                                             EndCase { "StartOffsetAndOffsetsSpan4050", 5400.0, 0.25f, 1.0f, 120.0, 8, false, 120.0, 1350.0 + 4000.0 },
                                             EndCase { "EndOffsetCutsAHalf", 8000.0, 0.0f, 0.5f, 120.0, 8, false, 133.0, 4000.0 },
                                             EndCase { "NoTempoEndsOnTheEndOffset", 4000.0, 0.0f, 0.75f, 0.0, 8, false, 120.0, 3000.0 },
                                             EndCase { "TempolessEndsTheClocksBeatsAfterTheStart", 4000.0, 0.0f, 1.0f, 0.0, 4, true, 120.0, -2000.0 },
                                             EndCase { "TempolessWithAStartOffset", 6000.0, 0.25f, 1.0f, 0.0, 4, true, 120.0, -2000.0 },
                                             EndCase { "TempolessWithoutAClockTempoEndsOnTheEndOffset", 4000.0, 0.0f, 0.5f, 0.0, 4, true, 0.0, 2000.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// "Repeat Freq" 0.5 (index 5) plays one beat from the start, over and over on the clock's
// beats; a play position past that beat is taken back inside it.
TEST (PadTempoFollowing, RepeatsOneBeatAndWrapsThePositionIntoIt)
{
    TempoRig rig;
    rig.setClockTempo (120.0);
    rig.load (4, 100.0, 4);
    rig.startTogether();
    rig.render (static_cast<int> (rig.samplesOfBeats (2.5, 120.0) / blockSize));
    ASSERT_GT (rig.pad.getPositionMs(), 2.4 * 600.0);

    rig.setParameter (PadAudioProcessor::repeatFreqParameter, 0.5f);
    // The range changes in the second block, which fades the old place out; from the third
    // block on the pad plays inside the first beat.
    rig.render (2);
    const auto from = rig.positions.size();
    rig.render (3);
    const double beatSamples = rig.samplesOfBeats (1, 100.0);
    EXPECT_LT (highestPosition (rig.positions, from), beatSamples + 2.0);

    const auto later = static_cast<double> (rig.positions.size());
    const double pass = rig.samplesOfBeats (1, 120.0);
    rig.render (static_cast<int> (std::ceil (4.3 * pass / blockSize)));
    const auto times = wrapTimes (rig.positions, later, 0.0, std::round (beatSamples), false);
    ASSERT_GE (times.size(), 3u);
    // Each wrap on a clock beat: a whole number of beats from the loop's start.
    for (std::size_t i = 0; i < times.size(); ++i)
    {
        const double fromStart = times[i] + later - rig.startSample;
        expectOnTheBeat (fromStart, std::round (fromStart / pass) * pass, "wrap", i + 1);
    }
}

// The repeat index is "Repeat Freq" x 10 cut to a whole number: the stored tenths give their
// own index (0.7 stored as a float is a hair below 0.7), so 0.7 repeats 4 beats.
TEST (PadTempoFollowing, RepeatFreqTenthsSelectTheirOwnRepeatLength)
{
    TempoRig rig;
    rig.setClockTempo (120.0);
    rig.load (16, 100.0, 16);
    rig.startTogether();
    rig.render (static_cast<int> (rig.samplesOfBeats (12.3, 120.0) / blockSize));
    rig.setParameter (PadAudioProcessor::repeatFreqParameter, 0.7f);
    rig.render (2);
    const auto from = rig.positions.size();
    rig.render (8);
    EXPECT_LT (highestPosition (rig.positions, from), rig.samplesOfBeats (4, 100.0) + 2.0);
}

//==============================================================================
struct RateCase
{
    const char* name;
    double clockBpm;
    float speedFactor;
    double expectedRate;
};

void PrintTo (const RateCase& c, std::ostream* os) { *os << c.name; }

class PadWithoutTimeStretch : public ::testing::TestWithParam<RateCase>
{
};

// With "TimeStretch" off the pad plays at its speed ratio alone, whatever the clock's tempo.
TEST_P (PadWithoutTimeStretch, PlaysAtTheSpeedRatioAlone)
{
    const auto& c = GetParam();
    TempoRig rig;
    rig.setClockTempo (c.clockBpm);
    rig.setParameter (PadAudioProcessor::timeStretchParameter, 0.0f);
    rig.setParameter (PadAudioProcessor::speedFactorParameter, c.speedFactor);
    rig.load (8, 100.0, 8);
    rig.startTogether();
    rig.render (3);
    for (int b = 0; b < 10; ++b)
    {
        const double from = rig.pad.getPositionMs();
        rig.render (1);
        EXPECT_NEAR (rig.pad.getPositionMs() - from, c.expectedRate * rig.blockMs(), 1.5 * 1000.0 / 44100.0) << "block " << b;
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          PadWithoutTimeStretch,
                          ::testing::Values (RateCase { "At133", 133.0, 0.5f, 1.0 },
                                             RateCase { "At87_5", 87.5, 0.5f, 1.0 },
                                             RateCase { "TwiceAt133", 133.0, 0.75f, 2.0 },
                                             RateCase { "HalfAt87_5", 87.5, 0.25f, 0.5 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A clock tempo of 0, or of 1000 bpm and more, is not followed: the pad plays at its speed
// ratio, and a jump of the clock does not move it.
TEST (PadTempoFollowing, DoesNotFollowOrAlignToAClockTempoOutsideItsRange)
{
    for (const double bpm : { 0.0, 1000.0, 1500.0 })
    {
        SCOPED_TRACE (bpm);
        TempoRig rig;
        rig.setClockTempo (bpm);
        rig.load (4, 100.0, 4);
        rig.startTogether();
        rig.render (3);
        rig.jumpClock (100.0);
        for (int b = 0; b < 5; ++b)
        {
            const double from = rig.pad.getPositionMs();
            rig.render (1);
            EXPECT_NEAR (rig.pad.getPositionMs() - from, rig.blockMs(), 1.5 * 1000.0 / 44100.0) << "block " << b;
        }
    }
}

// A pad started synced while the clock stands waits for it: speed 0, silent, in place; it
// plays from its start, in time, once the clock runs.
TEST (PadTempoFollowing, ASyncedStartWaitsForTheClock)
{
    TempoRig rig;
    rig.setClockTempo (120.0);
    rig.load (4, 100.0, 4);
    rig.pad.start (true);
    rig.render (2);
    const auto silentFrom = rig.positions.size();
    rig.render (4);
    EXPECT_EQ (rig.pad.getPositionMs(), 0.0);
    for (auto k = silentFrom; k < rig.positions.size(); ++k)
        ASSERT_TRUE (std::isnan (rig.positions[k])) << k;
    EXPECT_EQ (rig.out.getMagnitude (0, blockSize), 0.0f);

    {
        const juce::ScopedLock lock (rig.session.callbackLock);
        rig.session.clock.start (0.0);
    }
    rig.render (20);
    EXPECT_GT (rig.pad.getPositionMs(), 10 * 1.2 * rig.blockMs());
    EXPECT_NEAR (rig.driftMs (100.0, 2400.0), 0.0, 1.2 * rig.blockMs() + 0.05);
}

// "Transpose Key" of a resampling pad changes its speed (the pitch follows it); a stretching
// pad keeps its speed and hands the ratio to the stretcher's pitch.
TEST (PadTempoFollowing, TransposesByTheSpeedWhenResamplingAndByThePitchWhenStretching)
{
    {
        TempoRig rig;
        rig.setClockTempo (100.0);
        rig.setParameter (PadAudioProcessor::tempoFollowParameter, 0.0f);
        rig.pad.setTranspose (1.5);
        rig.load (8, 100.0, 8);
        rig.startTogether();
        rig.render (3);
        const double from = rig.pad.getPositionMs();
        rig.render (4);
        EXPECT_NEAR ((rig.pad.getPositionMs() - from) / (4 * rig.blockMs()), 1.5, 0.001);
    }

    const auto pitchOf = [] (double transpose) {
        TempoRig rig (true);
        rig.setClockTempo (100.0);
        rig.pad.setTranspose (transpose);
        const auto length = static_cast<juce::int64> (rig.samplesOfBeats (8, 100.0));
        rig.load (8, 100.0, 8, std::make_unique<ToneReader> (length, 44100.0, 441.0));
        rig.startTogether();
        rig.render (40);
        int crossings = 0;
        float last = 0.0f;
        for (int b = 0; b < 16; ++b)
        {
            rig.render (1);
            for (int i = 0; i < blockSize; ++i)
            {
                const float v = rig.out.getSample (0, i);
                crossings += (last < 0.0f && v >= 0.0f) ? 1 : 0;
                last = v;
            }
        }
        return std::pair { crossings / (16.0 * rig.blockMs() / 1000.0), rig.pad.getPositionMs() };
    };
    const auto [plain, plainPosition] = pitchOf (1.0);
    const auto [transposed, transposedPosition] = pitchOf (1.5);
    EXPECT_NEAR (plain, 441.0, 10.0);
    EXPECT_NEAR (transposed, 661.5, 15.0);
    EXPECT_NEAR (transposedPosition, plainPosition, 30.0);
}

// Following the clock, nudging and resyncing render without allocating.
TEST (PadTempoFollowing, FollowsNudgesAndResyncsWithoutAllocating)
{
    TempoRig rig;
    rig.setClockTempo (133.0);
    rig.load (4, 100.0, 4);
    rig.startTogether();
    rig.render (10);
    long allocations = 0;
    {
        const quelbrane_testing::AllocationCounter counter;
        rig.render (10);
        rig.jumpClock (20.0);
        rig.render (10);
        rig.jumpClock (300.0);
        rig.render (10);
        rig.setParameter (PadAudioProcessor::repeatFreqParameter, 0.5f);
        rig.render (10);
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
}
} // namespace padtempo_test
