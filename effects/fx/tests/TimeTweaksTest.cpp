/*
 * Exercises TimeTweaks, which gives each time parameter of an effect four beat-sync tweaks and
 * hands the resulting times to a wrapper. A synced time is beat multiple x division x beat period,
 * brought into the parameter's range; with sync off the free value is handed over instead.
 * RecordingWrapper logs each hand-over, so the tests can check the parameter, the value, the free
 * flag and the number of pushes. Many tests clear that log after their setup, so that only the
 * step under test is counted.
 */
#include "effects/fx/BeatFractions.h"
#include "effects/fx/TimeTweaks.h"
#include "effects/fx/tests/TweakTestDoubles.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace tweak_test_doubles;

namespace time_tweaks_test
{
/** A wrapper over three parameters: "Gain" (no time), "Rate" (10..2000 ms) and "Length"
    (10..6000 ms); records every time it is handed. */
class RecordingWrapper : public fx::ParametersWrapper
{
public:
    bool hasTimeParameters() const override { return true; }
    bool needsPolling() const override { return false; }
    int getNumParameters() const override { return (int) entries.size(); }
    void getParameterList (std::vector<fx::ParameterEntry>& list) const override { list = entries; }

    bool getTimeRange (int index, double& minMs, double& maxMs) const override
    {
        // A maximum of 0 or less counts as no range, which is how "Gain" reports none. The outputs
        // are left untouched when the answer is false.
        if (index < 0 || index >= (int) ranges.size() || ranges[(std::size_t) index].second <= 0.0)
            return false;
        minMs = ranges[(std::size_t) index].first;
        maxMs = ranges[(std::size_t) index].second;
        return true;
    }

    void setTimeParameter (int index, double value, bool isFreeValue) override { pushes.push_back ({ index, value, isFreeValue }); }

    struct Push
    {
        int index;
        double value;
        bool isFree;
    };

    // The middle number is 1 for the two time parameters. The last is the parameter's value, which
    // comes back as the default of its tweaks and as the free value until one is written.
    std::vector<fx::ParameterEntry> entries { { "Gain", 0, 0.3 }, { "Rate", 1, 0.25 }, { "Length", 1, 0.5 } };
    std::vector<std::pair<double, double>> ranges { { 0.0, 0.0 }, { 10.0, 2000.0 }, { 10.0, 6000.0 } };
    std::vector<Push> pushes;
};

/** The effect side: three parameters, then the time tweaks. */
struct TimeTweaksRig
{
    // The listener hangs on the effect, not on the time tweaks, so its count shows what is told
    // through the effect.
    TimeTweaksRig() : effect ({ "Gain", "Rate", "Length" }), tweaks (effect, wrapper) { effect.addListener (&listener); }
    // Members are destroyed in reverse order, so the listener goes before the effect. It has to be
    // unregistered first, because a Tweakable tells its listeners about its own deletion.
    ~TimeTweaksRig() { effect.removeListener (&listener); }

    void set (int i, double x) { tweaks.setTweak (i, fx::MultiTweak<1> (x)); }

    LeafTweakable effect;
    RecordingWrapper wrapper;
    CountingListener listener;
    // Comes after the effect and the wrapper because it is constructed from both and must be gone
    // before they are.
    fx::TimeTweaks tweaks;
};

// The effect's own tweaks take indexes 0 to 2. "Rate" is the first time parameter and gets 3 to 6,
// "Length" gets 7 to 10, and "Gain" gets none.
constexpr int rateSync = 3, rateDiscard = 4, rateDivisions = 5, rateContinuous = 6;
constexpr int lengthSync = 7, lengthDiscard = 8, lengthDivisions = 9;

TEST (BeatFractionTables, EntriesLabelsAndPositions)
{
    const auto& full = fx::BeatFractionTable::full();
    const auto& even = fx::BeatFractionTable::even();
    // Positions 0.25 and 0.75 of the full table and 0.5 of the even one fall exactly
    // between two entries: the even entry wins.
    EXPECT_EQ (full.size(), 15);
    EXPECT_EQ (even.size(), 10);

    struct Case
    {
        const fx::BeatFractionTable* table;
        double position;
        const char* label;
        double value;
    };
    // Entries are evenly spaced, so a position p picks the entry nearest to p x (size - 1). In the
    // full table 0.75 x 14 = 10.5 lies between entries 10 and 11, and entry 10, "5", is taken.
    // Positions outside 0 to 1 give the first or last entry.
    const Case cases[] = {
        { &full, 0.0, "1/32", 1.0 / 32.0 }, { &full, 1.0, "16", 16.0 }, { &full, 6.0 / 14.0, "1", 1.0 },
        { &full, 4.0 / 14.0, "1/3", 1.0 / 3.0 }, { &full, 8.0 / 14.0, "3", 3.0 }, { &full, 0.25, "1/3", 1.0 / 3.0 },
        { &full, 0.75, "5", 5.0 }, { &full, -0.5, "1/32", 1.0 / 32.0 }, { &full, 7.0, "16", 16.0 },
        { &even, 0.0, "1/16", 1.0 / 16.0 }, { &even, 5.0 / 9.0, "1", 1.0 }, { &even, 2.0 / 9.0, "1/4", 0.25 },
        { &even, 7.0 / 9.0, "4", 4.0 }, { &even, 0.5, "1/2", 0.5 }, { &even, 1.0, "16", 16.0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ (c.table->labelOf (c.position), c.label) << c.position;
        EXPECT_EQ (c.table->valueOf (c.position), c.value) << c.position;
    }

    // positionOf goes the other way and gives -1 when no entry is close enough. 0.335 is about
    // 0.002 from 1/3 and is accepted, while 0.02 is about 0.011 from the smallest entry, 1/32, and
    // is not. The even table has no 3.
    EXPECT_DOUBLE_EQ (full.positionOf (3.0), 8.0 / 14.0);
    EXPECT_EQ (even.positionOf (3.0), -1.0);
    EXPECT_DOUBLE_EQ (even.positionOf (0.335), 3.0 / 9.0);
    EXPECT_EQ (full.positionOf (0.02), -1.0);
}

TEST (TimeTweaks, FourTweaksPerTimeParameterAfterTheEffectsOwn)
{
    TimeTweaksRig rig;
    // The count covers the time tweaks alone, yet their indexes continue after the effect's three,
    // so valid indexes run from 3 to 10.
    ASSERT_EQ (rig.tweaks.getNumTweaks(), 8);
    EXPECT_EQ (rig.tweaks.getParameterCount(), 3);
    struct Row
    {
        const char* name;
        std::int32_t type;
        double defaultValue;
    };
    // The four descriptors of a parameter share its value as their default, switches included. The
    // values the tweaks really start with are checked further down and differ from it.
    const Row rows[] = { { "RateSyncOnBeat", 0, 0.25 }, { "RateDiscardOddBeats", 0, 0.25 }, { "RateBeatDivisions", 1, 0.25 },
                         { "RateSyncOnBeatContinuous", 0, 0.25 }, { "LengthSyncOnBeat", 0, 0.5 }, { "LengthDiscardOddBeats", 0, 0.5 },
                         { "LengthBeatDivisions", 1, 0.5 }, { "LengthSyncOnBeatContinuous", 0, 0.5 } };
    for (int k = 0; k < 8; ++k)
    {
        const auto& d = rig.tweaks.getTweakDescriptor (3 + k);
        EXPECT_EQ (d.name, rows[k].name);
        EXPECT_EQ (d.type, rows[k].type) << rows[k].name;
        EXPECT_EQ (d.defaultValue, rows[k].defaultValue) << rows[k].name;
        EXPECT_EQ (d.timeRelated, 1);
        EXPECT_EQ (d.style, 3);
        EXPECT_EQ (d.valueCount, 0);
    }
    // Out of range, a descriptor request throws while getTweak answers with the shared invalid
    // tweak. Index 11 is one past the end and 2 still belongs to the effect.
    EXPECT_THROW (rig.tweaks.getTweakDescriptor (11), std::out_of_range);
    EXPECT_THROW (rig.tweaks.getTweakDescriptor (2), std::out_of_range);
    EXPECT_EQ (&rig.tweaks.getTweak (11), &fx::InvalidTweak::instance());
    EXPECT_EQ (&rig.tweaks.getTweak (0), &fx::InvalidTweak::instance());

    // Sync off, odd beats discarded, first division, continuous on.
    EXPECT_EQ (rig.tweaks.getTweak (rateSync).getDouble(), 0.0);
    EXPECT_EQ (rig.tweaks.getTweak (rateDiscard).getDouble(), 1.0);
    EXPECT_EQ (rig.tweaks.getTweak (rateDivisions).getDouble(), 0.0);
    EXPECT_EQ (rig.tweaks.getTweak (rateContinuous).getDouble(), 1.0);

    // Takes a parameter index and gives the index of its divisions tweak, or -1 for a parameter
    // without a time or an index out of range.
    EXPECT_EQ (rig.tweaks.getBeatDivisionsTweak (0), -1);
    EXPECT_EQ (rig.tweaks.getBeatDivisionsTweak (1), 5);
    EXPECT_EQ (rig.tweaks.getBeatDivisionsTweak (2), 9);
    EXPECT_EQ (rig.tweaks.getBeatDivisionsTweak (3), -1);
    EXPECT_EQ (rig.tweaks.getBeatDivisionsTweak (-1), -1);
    EXPECT_TRUE (rig.wrapper.pushes.empty());
}

TEST (TimeTweaks, OneBeatTimesAQuarterAt120Bpm)
{
    TimeTweaksRig rig;
    rig.tweaks.setBeatMultiple (1.0);
    // Discarding odd beats is on at the start, so the position is read in the even table: 2/9 is
    // entry 2, "1/4". The time is then 1 x 1/4 x 500 ms = 125 ms.
    rig.set (rateDivisions, 2.0 / 9.0);
    EXPECT_TRUE (rig.wrapper.pushes.empty()) << "divisions alone push nothing while sync is off";
    rig.set (rateSync, 1.0);

    ASSERT_EQ (rig.wrapper.pushes.size(), 1u);
    EXPECT_EQ (rig.wrapper.pushes[0].index, 1);
    EXPECT_DOUBLE_EQ (rig.wrapper.pushes[0].value, 125.0);
    EXPECT_FALSE (rig.wrapper.pushes[0].isFree);
    EXPECT_EQ (rig.tweaks.getTweakText (rateDivisions, 0), "1 x 1/4");
    EXPECT_EQ (rig.tweaks.getTweakText (rateSync, 0), "On");
    EXPECT_EQ (rig.tweaks.getTweakText (lengthSync, 0), "Off");
    EXPECT_EQ (rig.tweaks.getTweakText (rateDiscard, 0), "On");
    EXPECT_EQ (rig.tweaks.getTweakText (rateContinuous, 0), "On");
    EXPECT_EQ (rig.tweaks.getTweakText (20, 0), "");
}

TEST (TimeTweaks, PeriodsAtOrBelowZeroMeanHalfASecond)
{
    for (double period : { 0.0, -10.0 })
    {
        TimeTweaksRig rig;
        // Moves the period away from its starting 500 first, so that the 500 expected below must
        // come from the call under test.
        rig.tweaks.setBeatPeriod (250.0, false);
        rig.tweaks.setBeatPeriod (period, false);
        EXPECT_EQ (rig.tweaks.getBeatPeriod (false), 500.0);
        // Setting the first period also sets the second. The reverse does not hold.
        EXPECT_EQ (rig.tweaks.getBeatPeriod (true), 500.0);
        rig.tweaks.setBeatPeriod (period, true);
        EXPECT_EQ (rig.tweaks.getBeatPeriod (true), 500.0);
    }
}

TEST (TimeTweaks, APeriodWithinAThousandthPushesNothing)
{
    TimeTweaksRig rig;
    rig.set (rateSync, 1.0);
    rig.wrapper.pushes.clear();

    rig.tweaks.setBeatPeriod (500.0009, false);
    rig.tweaks.setBeatPeriod (500.0004, true);
    EXPECT_TRUE (rig.wrapper.pushes.empty());
    // The count is not reset after the setup, so 0 also shows that switching sync on did not
    // notify the effect's listeners.
    EXPECT_EQ (rig.listener.changed, 0);

    rig.tweaks.setBeatPeriod (400.0, false);
    EXPECT_EQ (rig.wrapper.pushes.size(), 1u);
    EXPECT_EQ (rig.tweaks.getBeatPeriod (false), 400.0);
    EXPECT_EQ (rig.tweaks.getBeatPeriod (true), 400.0);
    EXPECT_EQ (rig.listener.changed, 1);
}

TEST (TimeTweaks, BeatMultipleMissingFromTheEvenTableGivesItsFirstEntry)
{
    TimeTweaksRig rig;
    // "Length" now reads its positions and multiples in the full table, while "Gain" and "Rate"
    // stay on the even one. Each parameter looks the multiple up in its own table, and
    // getBeatMultiple() answers from record 0.
    rig.set (lengthDiscard, 0.0);
    rig.tweaks.setBeatMultiple (3.0);
    // Record 0 ("Gain") discards odd beats: 3 is not in its table, so it gets "1/16".
    EXPECT_EQ (rig.tweaks.getBeatMultiple(), 1.0 / 16.0);

    // Position 6/14 is "1" in the full table. In the even one it would fall on entry 4, "1/2", and
    // give 750 ms.
    rig.set (lengthDivisions, 6.0 / 14.0);
    rig.set (lengthSync, 1.0);
    ASSERT_FALSE (rig.wrapper.pushes.empty());
    // The last push is checked because the discard switch has already pushed a free value.
    EXPECT_DOUBLE_EQ (rig.wrapper.pushes.back().value, 1500.0) << "3 beats x 1 at 500 ms";
    EXPECT_EQ (rig.tweaks.getTweakText (lengthDivisions, 0), "3 x 1");
}

TEST (TimeTweaks, LoopRollLengthIsWalkedDownIntoItsRange)
{
    TimeTweaksRig rig;
    rig.tweaks.setBeatMultiple (16.0);
    rig.set (lengthDivisions, 1.0);
    rig.set (lengthSync, 1.0);
    ASSERT_EQ (rig.wrapper.pushes.size(), 1u);
    // 16 x 16 x 500 ms is 128000 ms, far above the maximum of 6000. The multiple steps down
    // through the table: 1 still gives 8000 ms, and 1/2 gives 4000 ms, the first that fits.
    EXPECT_DOUBLE_EQ (rig.wrapper.pushes[0].value, 4000.0);
    EXPECT_DOUBLE_EQ (rig.tweaks.getSyncedTime (2, false), 4000.0);
}

TEST (TimeTweaks, ShortTimesAreWalkedUpAndClampedToTheRange)
{
    struct Case
    {
        double period, minMs, maxMs;
        double multiplePosition, divisionPosition;
        double expected;
    };
    // In the first case a multiple of 1/4 still gives only 7.8 ms, so the walk goes on to 1/3. In
    // the third even 16 x 1/16 x 1 ms is just 1 ms, so the clamp decides.
    const Case cases[] = {
        // 1/16 x 1/16 x 500 = 1.95 ms: up the multiples to 1/3 (10.4 ms).
        { 500.0, 10.0, 6000.0, 0.0, 0.0, 500.0 / 3.0 / 16.0 },
        // Even 16 x 16 beats never fit 0.5 ms: the walk stops at 1/16 and the maximum wins.
        { 500.0, 0.1, 0.5, 1.0, 1.0, 0.5 },
        // No multiple reaches the minimum: the minimum wins.
        { 1.0, 5000.0, 6000.0, 0.0, 0.0, 5000.0 },
        // No range reported: 0.
        { 500.0, 0.0, 0.0, 5.0 / 9.0, 5.0 / 9.0, 0.0 },
        // Already inside: unchanged.
        { 500.0, 10.0, 6000.0, 6.0 / 9.0, 5.0 / 9.0, 1000.0 },
    };
    for (const auto& c : cases)
    {
        TimeTweaksRig rig;
        // Replaced after the tweaks were constructed, so the range has to be asked for when a time
        // is computed, not remembered from the start.
        rig.wrapper.ranges[2] = { c.minMs, c.maxMs };
        rig.tweaks.setBeatPeriod (c.period, false);
        // The multiple is passed as a number of beats but a division as a table position, hence
        // the conversion for the multiple alone.
        rig.tweaks.setBeatMultiple (fx::BeatFractionTable::even().valueOf (c.multiplePosition));
        rig.set (lengthDivisions, c.divisionPosition);
        // Sync is still off here: getSyncedTime() computes the time whether or not it is in use.
        EXPECT_NEAR (rig.tweaks.getSyncedTime (2, false), c.expected, 1e-9) << c.period << " " << c.minMs;
    }
}

TEST (TimeTweaks, SwitchingSyncOffPushesTheFreeValue)
{
    TimeTweaksRig rig;
    rig.set (rateSync, 1.0);
    rig.set (rateSync, 0.0);
    ASSERT_EQ (rig.wrapper.pushes.size(), 2u);
    EXPECT_TRUE (rig.wrapper.pushes[1].isFree);
    EXPECT_EQ (rig.wrapper.pushes[1].value, 0.25) << "the wrapper's value until a free value is written";

    rig.tweaks.setFreeValue (1, 0.8);
    rig.set (rateSync, 1.0);
    rig.set (rateSync, 0.0);
    EXPECT_EQ (rig.wrapper.pushes.back().value, 0.8);

    // The same switch again changes nothing and pushes nothing.
    const auto before = rig.wrapper.pushes.size();
    rig.set (rateSync, 0.0);
    // Only exactly 1 counts as on, so 0.5 is still off and there is no change to push.
    rig.set (rateSync, 0.5);
    EXPECT_EQ (rig.wrapper.pushes.size(), before);
}

TEST (TimeTweaks, TempoChangesMoveOnlyTimesThatFollowTheBeat)
{
    TimeTweaksRig rig;
    rig.tweaks.setBeatMultiple (1.0);
    rig.set (rateDivisions, 2.0 / 9.0);
    rig.set (lengthDivisions, 5.0 / 9.0);
    rig.set (rateSync, 1.0);
    rig.wrapper.pushes.clear();

    // 120 -> 240 bpm: only Rate follows.
    rig.tweaks.setBeatPeriod (250.0, false);
    ASSERT_EQ (rig.wrapper.pushes.size(), 1u);
    EXPECT_EQ (rig.wrapper.pushes[0].index, 1);
    // 1 x 1/4 x 250 ms. "Length" has a division too, but without sync it stays out.
    EXPECT_DOUBLE_EQ (rig.wrapper.pushes[0].value, 62.5);
    EXPECT_EQ (rig.listener.changed, 1);

    // Length joins when its sync goes on, at the current tempo, and follows from then on.
    rig.set (lengthSync, 1.0);
    EXPECT_DOUBLE_EQ (rig.wrapper.pushes.back().value, 250.0);
    rig.wrapper.pushes.clear();
    rig.tweaks.setBeatPeriod (1000.0, false);
    ASSERT_EQ (rig.wrapper.pushes.size(), 2u);
    // Pushes come in parameter order: "Rate" with 1/4 of 1000 ms, then "Length" with the whole
    // beat.
    EXPECT_DOUBLE_EQ (rig.wrapper.pushes[0].value, 250.0);
    EXPECT_DOUBLE_EQ (rig.wrapper.pushes[1].value, 1000.0);

    // With both off, a tempo change leaves the free times alone and tells nobody.
    rig.set (rateSync, 0.0);
    rig.set (lengthSync, 0.0);
    // Switching sync off has just pushed the free values, so the log is emptied before the tempo
    // changes.
    rig.wrapper.pushes.clear();
    const int told = rig.listener.changed;
    rig.tweaks.setBeatPeriod (300.0, false);
    rig.tweaks.setBeatPeriod (200.0, true);
    rig.tweaks.applyBeatPeriod (false);
    EXPECT_TRUE (rig.wrapper.pushes.empty());
    EXPECT_EQ (rig.listener.changed, told);
}

TEST (TimeTweaks, TheSecondPeriodDrivesTheAltApplication)
{
    TimeTweaksRig rig;
    rig.tweaks.setBeatMultiple (1.0);
    rig.set (rateDivisions, 5.0 / 9.0);
    rig.set (rateSync, 1.0);
    rig.wrapper.pushes.clear();

    rig.tweaks.setBeatPeriod (300.0, true);
    ASSERT_EQ (rig.wrapper.pushes.size(), 1u);
    EXPECT_DOUBLE_EQ (rig.wrapper.pushes[0].value, 300.0);
    // Writing the second period leaves the first alone, so the two now differ and the pushed 300
    // can only come from the second.
    EXPECT_EQ (rig.tweaks.getBeatPeriod (false), 500.0);

    // A beat multiple change re-applies with the second period.
    rig.tweaks.setBeatMultiple (2.0);
    // 2 x 1 x 300 ms = 600 ms. The first period would have given 1000.
    EXPECT_DOUBLE_EQ (rig.wrapper.pushes.back().value, 600.0);
    EXPECT_EQ (rig.tweaks.getBeatMultiple(), 2.0);
}

TEST (TimeTweaks, DivisionChangesPushOnlySyncedParameters)
{
    TimeTweaksRig rig;
    rig.tweaks.setBeatMultiple (1.0);
    rig.set (rateSync, 1.0);
    rig.wrapper.pushes.clear();

    rig.set (rateDivisions, 5.0 / 9.0);
    ASSERT_EQ (rig.wrapper.pushes.size(), 1u);
    EXPECT_EQ (rig.wrapper.pushes[0].index, 1);
    EXPECT_DOUBLE_EQ (rig.wrapper.pushes[0].value, 500.0);

    rig.set (lengthSync, 1.0);
    rig.wrapper.pushes.clear();
    rig.set (rateDivisions, 6.0 / 9.0);
    ASSERT_EQ (rig.wrapper.pushes.size(), 2u) << "every synced parameter is pushed again";
    EXPECT_EQ (rig.wrapper.pushes[1].index, 2);

    // A change within the tolerance does nothing.
    rig.wrapper.pushes.clear();
    // The sum is the next double above 6/9, so an exact comparison would take it for a change and
    // push.
    rig.set (rateDivisions, 6.0 / 9.0 + 1e-16);
    EXPECT_TRUE (rig.wrapper.pushes.empty());
    // With Rate's sync off its divisions push nothing.
    rig.set (rateSync, 0.0);
    // Turning sync off pushes the free value, which must not be counted against the division
    // change below.
    rig.wrapper.pushes.clear();
    rig.set (rateDivisions, 0.0);
    EXPECT_TRUE (rig.wrapper.pushes.empty());
}

TEST (TimeTweaks, DiscardingOddBeatsPushesSyncedOrFreeTime)
{
    TimeTweaksRig rig;
    rig.set (rateDiscard, 0.0);
    // With sync off the switch still pushes, but the free value. Writing the same state again is
    // no change and adds nothing.
    ASSERT_EQ (rig.wrapper.pushes.size(), 1u);
    EXPECT_TRUE (rig.wrapper.pushes[0].isFree);
    rig.set (rateDiscard, 0.0);
    EXPECT_EQ (rig.wrapper.pushes.size(), 1u);

    rig.set (rateSync, 1.0);
    rig.set (rateDiscard, 1.0);
    EXPECT_FALSE (rig.wrapper.pushes.back().isFree);
    EXPECT_EQ (rig.tweaks.getTweak (rateDiscard).getDouble(), 1.0);
}

TEST (TimeTweaks, ContinuousSwitchIsOnlyStored)
{
    TimeTweaksRig rig;
    rig.set (rateSync, 1.0);
    rig.wrapper.pushes.clear();
    // The switch starts on, so this is a real change and not a repeated value that would be
    // ignored anyway.
    rig.set (rateContinuous, 0.0);
    EXPECT_EQ (rig.tweaks.getTweak (rateContinuous).getDouble(), 0.0);
    EXPECT_EQ (rig.tweaks.getTweakText (rateContinuous, 0), "Off");
    EXPECT_TRUE (rig.wrapper.pushes.empty());
}

TEST (TimeTweaks, NoParametersMeansNoBeatMultiple)
{
    LeafTweakable effect ({});
    RecordingWrapper wrapper;
    // The ranges stay filled, but the parameter count comes from the entries alone. With no record
    // 0 to read, getBeatMultiple() gives -1, and the setters below find nothing to push.
    wrapper.entries.clear();
    fx::TimeTweaks tweaks (effect, wrapper);
    EXPECT_EQ (tweaks.getNumTweaks(), 0);
    EXPECT_EQ (tweaks.getBeatMultiple(), -1.0);
    tweaks.setBeatMultiple (2.0);
    tweaks.setBeatPeriod (100.0, false);
    EXPECT_TRUE (wrapper.pushes.empty());
}

TEST (TimeTweaks, ATempoChangeOffTheMessageThreadIsToldOnIt)
{
    TimeTweaksRig rig;
    rig.set (rateSync, 1.0);
    const int before = rig.listener.changed;

    std::thread audio ([&rig] { rig.tweaks.setBeatPeriod (250.0, false); });
    // Joining first means the log and the count are read without a race. The message loop has not
    // run yet, so the notification must still be waiting.
    audio.join();
    EXPECT_EQ (rig.listener.changed, before) << "listeners never run on the audio thread";
    // One push from switching sync on and one from the tempo change: the time reaches the wrapper
    // at once on the calling thread, and only the notification is deferred.
    ASSERT_EQ (rig.wrapper.pushes.size(), 2u);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&rig, before] { return rig.listener.changed == before + 1; }));
}
} // namespace time_tweaks_test
