// The length-to-tempo rules shared by the import analyser and the pads, one table each.

#include "engine/pads/BeatEstimate.h"
#include "engine/pads/tests/ColumnsPadSession.h"

#include <gtest/gtest.h>

#include <limits>

namespace beat_estimate_test
{
using namespace quelbrane_engine;

/** Registers a session double as the pack-tempo session for one test. */
struct PackTempo
{
    // The tempo is stored before the session is registered, so a lookup through the registration
    // cannot meet the default of 0.
    explicit PackTempo (double bpm)
    {
        session.packBpm.store (bpm);
        setPackTempoSession (&session);
    }
    // Runs before the session member is destroyed, so the registration does not outlast the object
    // it points to.
    ~PackTempo() { clearPackTempoSession (&session); }

    columns_test::ColumnsPadSession session;
};

struct EstimateCase
{
    const char* label;
    double seconds;
    // Goes in as the hint and comes back as the estimate through the same variable; 0 means that
    // there is no hint.
    double bpmIn;
    int beatsIn;
    // The expected return value: false when tempo and beats both come out as they went in.
    bool changed;
    double bpmOut;
    int beatsOut;
};

// Beats double from 1 until the tempo passes 85: 2 s gives 30, 60, then 120 at 4 beats, and 45 s
// needs 64 beats for 85.33. Past 64 beats at 85, about 45.18 s, no estimate fits and the beats are
// counted at the hint: 45.2 s at 97 is 73.07, so 73. With hint 55, 0.5 s is estimated at 120 with
// 1 beat, then halved to 60, whose half beat rounds to 0.
TEST (EstimateBeats, TakesThePowerOfTwoBeatsAbove85BpmAndFollowsTheHint)
{
    const EstimateCase cases[] {
        { "2 s loop", 2.0, 0.0, 0, true, 120.0, 4 },
        { "one-shot of 0.3 s", 0.3, 0.0, 0, true, 0.0, 1 },
        { "one-shot drops its tempo", 0.3, 120.0, 4, true, 0.0, 1 },
        { "exactly half a beat at 85", beat_estimate::shortestSeconds, 0.0, 0, true, 170.0, 1 },
        { "0.75 s", 0.75, 0.0, 0, true, 160.0, 2 },
        { "45 s: 64 beats", 45.0, 0.0, 0, true, 85.33333333333333, 64 },
        { "exactly 64 beats at 85: nothing fits", beat_estimate::longestSeconds, 0.0, 0, true, 0.0, 1 },
        { "60 s without a pack: counted at 120", 60.0, 0.0, 0, true, 0.0, 120 },
        { "long media keep the hint", 45.2, 97.0, 7, true, 97.0, 73 },
        { "long media already counted", 60.0, 97.0, 97, false, 97.0, 97 },
        { "hint 70, estimate 140: halved", 60.0 * 4 / 140.0, 70.0, 4, true, 70.0, 2 },
        { "hint 174, estimate 87: doubled", 60.0 * 16 / 87.0, 174.0, 0, true, 174.0, 32 },
        { "hint equal to the estimate", 2.0, 120.0, 4, false, 120.0, 4 },
        { "beats halved to 0 are counted at the hint", 0.5, 55.0, 0, true, 60.0, 0 },
        { "no length", 0.0, 0.0, 0, true, 0.0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        double bpm = c.bpmIn;
        int beats = c.beatsIn;
        EXPECT_EQ (c.changed, estimateBeats (c.seconds, bpm, beats));
        EXPECT_NEAR (c.bpmOut, bpm, 1.0e-9);
        EXPECT_EQ (c.beatsOut, beats);
    }
}

// At 60 s no power of two fits, so the count is 60 s at 100, which is 100 beats. The tempo stays
// 0: the pack's tempo serves the count and is not written back as the media's own.
TEST (EstimateBeats, CountsLongMediaAtThePackTempoWhenThereIsNoHint)
{
    const PackTempo pack (100.0);
    double bpm = 0.0;
    int beats = 0;
    EXPECT_TRUE (estimateBeats (60.0, bpm, beats));
    EXPECT_EQ (0.0, bpm);
    EXPECT_EQ (100, beats);
}

struct AdjustCase
{
    const char* label;
    double hint;
    double bpmIn;
    int beatsIn;
    double bpmOut;
    int beatsOut;
};

// Both ends of the range, 50 and 300, are allowed here, whereas validBpmOrZero turns them into 0.
// With hint 90, tempo 120 and its half 60 are both 30 away, and the unhalved tempo stays. Halved
// beats round half to even: 5 gives 2.5 and then 2, 7 gives 3.5 and then 4.
TEST (AdjustBpmToHint, PicksTheNearestOfOneHalfAndDoubleInsideTheRange)
{
    const AdjustCase cases[] {
        { "factor 1", 120.0, 120.0, 4, 120.0, 4 },
        { "factor 0.5", 70.0, 140.0, 4, 70.0, 2 },
        { "factor 2", 250.0, 120.0, 4, 240.0, 8 },
        { "double above 300 is not considered", 300.0, 160.0, 4, 160.0, 4 },
        { "300 itself is allowed", 300.0, 150.0, 4, 300.0, 8 },
        { "half below 50 is not considered", 10.0, 90.0, 4, 90.0, 4 },
        { "50 itself is allowed", 10.0, 100.0, 4, 50.0, 2 },
        { "tie keeps the earlier factor", 90.0, 120.0, 4, 120.0, 4 },
        { "nothing in range: unchanged", 120.0, 0.0, 1, 0.0, 1 },
        { "half of 1 beat rounds to 0", 60.0, 120.0, 1, 60.0, 0 },
        { "half of 3 beats rounds to 2", 60.0, 120.0, 3, 60.0, 2 },
        { "half of 5 beats rounds to 2", 60.0, 120.0, 5, 60.0, 2 },
        { "half of 7 beats rounds to 4", 60.0, 120.0, 7, 60.0, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        double bpm = c.bpmIn;
        int beats = c.beatsIn;
        adjustBpmToHint (c.hint, bpm, beats);
        // Halving and doubling are exact in binary floating point, so this needs no tolerance like
        // the 1e-9 used for the divided estimates.
        EXPECT_DOUBLE_EQ (c.bpmOut, bpm);
        EXPECT_EQ (c.beatsOut, beats);
    }
}

struct AtTempoCase
{
    const char* label;
    // Separates having no session registered from having one whose pack tempo is 0; both have to
    // end at 120.
    bool withSession;
    double packBpm;
    double tempo;
    double seconds;
    int beats;
};

// Beats are tempo times seconds over 60: 128 over 10 s is 21.33, which gives 21. The last case
// reaches 2e12, beyond int, where an unclamped conversion would be undefined.
TEST (BeatsAtTempo, FallsBackOnThePackTempoThenOn120)
{
    const AtTempoCase cases[] {
        { "own tempo", false, 0.0, 120.0, 2.0, 4 },
        { "truncated toward zero", false, 0.0, 128.0, 10.0, 21 },
        { "no tempo, no session: 120", false, 0.0, 0.0, 60.0, 120 },
        { "negative tempo, no session: 120", false, 0.0, -1.0, 60.0, 120 },
        { "no tempo: the pack's", true, 100.0, 0.0, 60.0, 100 },
        { "no tempo, session without a pack: 120", true, 0.0, 0.0, 60.0, 120 },
        { "own tempo wins over the pack's", true, 100.0, 90.0, 60.0, 90 },
        { "beyond int: clamped", false, 0.0, 120.0, 1.0e12, std::numeric_limits<int>::max() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Destroyed at the end of each pass, which unregisters the session so that the next case
        // starts without one.
        std::unique_ptr<PackTempo> pack;
        if (c.withSession)
            pack = std::make_unique<PackTempo> (c.packBpm);
        EXPECT_EQ (c.beats, beatsAtTempo (c.tempo, c.seconds));
    }
}

// A session that goes away after another has registered must not take the newer one's tempo with
// it.
TEST (BeatsAtTempo, ForgetsASessionOnlyWhenThatSessionClearsItself)
{
    const PackTempo pack (100.0);
    columns_test::ColumnsPadSession other;
    clearPackTempoSession (&other);
    EXPECT_EQ (100, beatsAtTempo (0.0, 60.0));
}

TEST (ValidBpmOrZero, KeepsTempiStrictlyBetween50And300)
{
    const std::pair<double, double> cases[] {
        { 50.0, 0.0 }, { 50.0001, 50.0001 }, { 120.0, 120.0 }, { 299.999, 299.999 }, { 300.0, 0.0 }, { -1.0, 0.0 }, { 0.0, 0.0 },
    };
    for (const auto& [in, out] : cases)
    {
        SCOPED_TRACE (in);
        EXPECT_EQ (out, validBpmOrZero (in));
    }
}

// Rounding halves away from zero would give 1 for 0.5 and 3 for 2.5; here they give 0 and 2, while
// 1.5 and 3.5 go up to 2 and 4.
TEST (RoundHalfToEven, RoundsHalvesToTheEvenNeighbour)
{
    const std::pair<double, int> cases[] {
        { 0.5, 0 }, { 1.5, 2 }, { 2.5, 2 }, { 3.5, 4 }, { -0.5, 0 }, { -1.5, -2 }, { 2.4, 2 }, { 2.6, 3 }, { 7.0, 7 },
    };
    for (const auto& [in, out] : cases)
    {
        SCOPED_TRACE (in);
        EXPECT_EQ (out, roundHalfToEven (in));
    }
}
} // namespace beat_estimate_test
