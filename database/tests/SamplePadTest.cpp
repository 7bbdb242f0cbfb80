/*
 * Tests a sample pad as an object over one database row: its change detection, delayed saving,
 * copying, removal and JSON description. The plain tests use a pad without a row and need no
 * database. The fixture tests insert a track, a grid and a pad, act on the pad through an object
 * made by padRow, and then check a newly loaded object or the tables themselves. Delayed saves run
 * on the fixture's manual timer, so a change made with the save-later flag reaches the row only
 * when a test advances the time, flushes the pending save or saves at once.
 */
#include "database/rows/SamplePad.h"
#include "database/rows/SampleTrack.h"
#include "database/tests/SampleRowsFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sample_pad_tests
{
using rows_testing::id64;
using samples::SamplePad;

class SamplePadTest : public rows_testing::SampleRowsFixture
{
protected:
    // There is no null check here, so callers pass ids of rows they have just inserted. Each call
    // makes a separate object, which lets a test read back what another object wrote.
    std::unique_ptr<SamplePad> padRow (int64_t id) { return std::make_unique<SamplePad> (db().getPadItem (id)); }

    bool trackExists (int64_t id) { return db().getTrackItem (id) != nullptr; }
};

//==============================================================================
struct RepeatCase
{
    // Kept as a float because the index depends on the product with ten being rounded in single
    // precision.
    float repeat;
    int index;
    // Length in the description, or -1 for no repeat. From index 1 on it doubles each step: 0.0625
    // at 1, 1 at 5, 16 at 9.
    double beats;
};

TEST (SamplePadRepeat, TenthsSelectTheRepeatLengthInSinglePrecision)
{
    // The index is the product with ten, truncated and held to 0..9. 0.7f is slightly below 0.7,
    // but 0.7f * 10 rounds to exactly 7 in single precision, so index 7 and 4 beats follow. 0.95f
    // gives 9.5 and so 9, 7.5f gives 75 and is held at 9, while negative values and NaN fall to 0.
    const RepeatCase cases[] = {
        { 0.0f, 0, -1.0 },  { 0.1f, 1, 0.0625 }, { 0.2f, 2, 0.125 }, { 0.3f, 3, 0.25 }, { 0.4f, 4, 0.5 },
        { 0.5f, 5, 1.0 },   { 0.6f, 6, 2.0 },    { 0.7f, 7, 4.0 },   { 0.8f, 8, 8.0 },  { 0.9f, 9, 16.0 },
        { 0.95f, 9, 16.0 }, { 1.0f, 9, 16.0 },   { 7.5f, 9, 16.0 },  { -0.3f, 0, -1.0 },
        { std::numeric_limits<float>::quiet_NaN(), 0, -1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.repeat);
        EXPECT_EQ (SamplePad::repeatIndexOf (c.repeat), c.index);

        // The description works without a row, so the whole way from the float to the beats is
        // checked with no database.
        SamplePad pad;
        pad.setRepeat (c.repeat, false);
        EXPECT_EQ (static_cast<double> (pad.toDescription()["repeat"]), c.beats);
    }
    // The same products in double would truncate to 6 and 8.
    EXPECT_EQ (std::trunc (static_cast<double> (0.7f) * 10.0), 6.0);
    EXPECT_EQ (std::trunc (static_cast<double> (0.9f) * 10.0), 8.0);
}

TEST (SamplePadRepeat, IndexesOutsideTheTableMeanNoRepeat)
{
    // One step outside each end of the table: the index is checked at both edges before an entry
    // is read.
    EXPECT_EQ (SamplePad::repeatBeatsAt (-1), -1.0);
    EXPECT_EQ (SamplePad::repeatBeatsAt (SamplePad::repeatEntryCount), -1.0);
}

TEST (SamplePadWithoutRow, HoldsTheConstructionDefaultsAndWritesNothing)
{
    // In this object -1 marks an id, place or time that is not set. A few fields start from a
    // usable value instead, such as gain 1.0 and the middle pan 0.5.
    SamplePad pad;
    EXPECT_EQ (pad.getSampleTrackId(), -1);
    EXPECT_EQ (pad.getSampleGridId(), -1);
    EXPECT_EQ (pad.getColumnNo(), -1);
    EXPECT_EQ (pad.getRowNo(), -1);
    EXPECT_EQ (pad.getGain(), 1.0);
    EXPECT_EQ (pad.getPlayModeId(), 1);
    EXPECT_EQ (pad.getQuantize(), -1.0);
    EXPECT_EQ (pad.getRepeat(), 0.0f);
    EXPECT_EQ (pad.getPan(), 0.5);
    EXPECT_EQ (pad.getTimeStretch(), 1);
    EXPECT_EQ (pad.getTempoFollow(), 1);
    EXPECT_EQ (pad.getSpeedFactor(), 1.0);
    EXPECT_EQ (pad.getAudioSubstituteSampleTrackId(), -1);
    EXPECT_EQ (pad.getLegacyColorId(), -1);
    EXPECT_EQ (pad.getMixerChannel(), -1);
    EXPECT_EQ (pad.getReplaySequenceQuantize(), -1.0);
    EXPECT_EQ (pad.getStart(), -1.0);
    EXPECT_EQ (pad.getRelease(), -1.0);
    EXPECT_EQ (pad.getChokeGroup(), 0);

    // The setter reports a changed value even though there is no row to save it to. Only the calls
    // that need a row fail, with false or with -1 for a copy.
    EXPECT_TRUE (pad.setGain (0.5, true));
    EXPECT_FALSE (pad.save());
    EXPECT_EQ (pad.duplicatePad ({}), -1);
    EXPECT_FALSE (pad.removeWith (true, true));
    EXPECT_FALSE (pad.remove());
    EXPECT_EQ (pad.uniqueKey(), juce::String());
}

TEST (SamplePadGenerator, StateParsesAsJsonOrGivesVoid)
{
    SamplePad pad;
    pad.setGeneratorState ("{\"steps\": [1, 0, 1]}", false);
    EXPECT_EQ (pad.getGeneratorStateValue()["steps"].size(), 3);
    // Text that does not parse is still kept as it is. Only the parsed view turns void, so the
    // stored state is not lost.
    pad.setGeneratorState ("{steps", false);
    EXPECT_TRUE (pad.getGeneratorStateValue().isVoid());
    EXPECT_EQ (pad.getGeneratorState(), "{steps");
}

// A pack from another machine may hold any text here: a nesting deep enough to overflow
// a recursive parser is refused, not followed.
TEST (SamplePadGenerator, ADeeplyNestedStateGivesVoid)
{
    SamplePad pad;
    // The brackets are never closed, so the text is invalid in any case. The point is that the
    // call returns at all: a parser using a stack frame per bracket would run out of stack on two
    // million of them.
    pad.setGeneratorState (juce::String::repeatedString ("[", 2000000), false);
    EXPECT_TRUE (pad.getGeneratorStateValue().isVoid());
}

//==============================================================================
struct SetterCase
{
    const char* what;
    std::function<bool (SamplePad&)> set;
    // Expected both as the setter's result and as the presence of a pending save, which must
    // agree.
    bool changes;
};

TEST_F (SamplePadTest, EqualValuesScheduleNoSave)
{
    // The row stores 0.3 as a double while the first case sets 0.3f. They count as equal only
    // because the comparison is made in single precision.
    const auto padId = addPad (addTrack ("/media/a.wav"), addGrid(), 0, 0, { { "repeat", 0.3 }, { "gain", 1.0 } });
    // Doubles next to 1.0 are 2^-52 apart, about 2.2e-16. Adding 1e-17 therefore gives 1.0 again,
    // and the next double, one step away, still counts as equal. Adding 1e-15 lands five steps
    // away and is a change.
    const SetterCase cases[] = {
        { "same single float repeat", [] (SamplePad& p) { return p.setRepeat (0.3f, true); }, false },
        { "other repeat", [] (SamplePad& p) { return p.setRepeat (0.4f, true); }, true },
        { "gain + 1e-17", [] (SamplePad& p) { return p.setGain (1.0 + 1e-17, true); }, false },
        { "gain next double", [] (SamplePad& p) { return p.setGain (std::nextafter (1.0, 2.0), true); }, false },
        { "gain + 1e-15", [] (SamplePad& p) { return p.setGain (1.0 + 1e-15, true); }, true },
        { "same column", [] (SamplePad& p) { return p.setColumnNo (0, true); }, false },
        { "same text", [] (SamplePad& p) { return p.setGeneratorState ({}, true); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto pad = padRow (padId);
        EXPECT_EQ (c.set (*pad), c.changes);
        EXPECT_EQ (pad->hasPendingSave(), c.changes);
        // Flushing succeeds with nothing pending as well, so the cases without a change pass here
        // too.
        EXPECT_TRUE (pad->flushPendingSave());
        // Puts the starting values back for the next case. The setters are told not to schedule a
        // save, so saveNow has to write them.
        pad->setRepeat (0.3f, false);
        pad->setGain (1.0, false);
        pad->saveNow();
    }
}

TEST_F (SamplePadTest, EveryColumnSurvivesASaveAndARead)
{
    const auto grid = addGrid();
    const auto track = addTrack ("/media/a.wav");
    // The pad starts on another track and grid, so that both ids really change below.
    const auto padId = addPad (addTrack ("/media/b.wav"), addGrid(), 0, 0);
    // 2^40 does not fit in 32 bits, so an id narrowed to int on the way would come back different.
    // It need not name an existing track, because the substitute column has no foreign key.
    const int64_t farSubstitute = int64_t { 1 } << 40;
    {
        // The writing object lives only in this block, so the checks below cannot read its members
        // by mistake.
        auto pad = padRow (padId);
        pad->setSampleTrackId (track, true);
        pad->setSampleGridId (grid, true);
        pad->setColumnNo (3, true);
        pad->setRowNo (5, true);
        pad->setGain (0.75, true);
        pad->setPlayModeId (2, true);
        pad->setQuantize (0.25, true);
        pad->setRepeat (0.7f, true);
        pad->setReverse (1, true);
        pad->setPan (0.2, true);
        pad->setPitch (-3.5, true);
        pad->setTimeStretch (0, true);
        pad->setTempoFollow (0, true);
        pad->setSpeedFactor (2.0, true);
        pad->setMuteAudio (1, true);
        pad->setAudioSubstituteSampleTrackId (farSubstitute, true);
        pad->setMixerChannel (7, true);
        pad->setReplaySequenceQuantize (1.5, true);
        pad->setGeneratorState ("{\"a\":1}", true);
        pad->setStart (0.1, true);
        pad->setEnd (0.9, true);
        pad->setAttack (0.01, true);
        pad->setDecay (0.2, true);
        pad->setSustain (0.8, true);
        pad->setRelease (0.3, true);
        pad->setLinkGroup (4, true);
        pad->setLinkLauncher (1, true);
        pad->setChokeGroup (2, true);
        // No time passes between the setters, so one step of the full delay is enough to write all
        // the changes.
        timers.advance (SamplePad::defaultSaveDelayMs);
        EXPECT_FALSE (pad->hasPendingSave());
    }

    // A new object gives the stored values. The doubles are compared exactly, so they must survive
    // the round trip without any rounding.
    const auto pad = padRow (padId);
    EXPECT_EQ (pad->getSampleTrackId(), track);
    EXPECT_EQ (pad->getSampleGridId(), grid);
    EXPECT_EQ (pad->getColumnNo(), 3);
    EXPECT_EQ (pad->getRowNo(), 5);
    EXPECT_EQ (pad->getGain(), 0.75);
    EXPECT_EQ (pad->getPlayModeId(), 2);
    EXPECT_EQ (pad->getQuantize(), 0.25);
    EXPECT_EQ (pad->getRepeat(), 0.7f);
    EXPECT_EQ (pad->getReverse(), 1);
    EXPECT_EQ (pad->getPan(), 0.2);
    EXPECT_EQ (pad->getPitch(), -3.5);
    EXPECT_EQ (pad->getTimeStretch(), 0);
    EXPECT_EQ (pad->getTempoFollow(), 0);
    EXPECT_EQ (pad->getSpeedFactor(), 2.0);
    EXPECT_EQ (pad->getMuteAudio(), 1);
    EXPECT_EQ (pad->getAudioSubstituteSampleTrackId(), farSubstitute);
    EXPECT_EQ (pad->getMixerChannel(), 7);
    EXPECT_EQ (pad->getReplaySequenceQuantize(), 1.5);
    EXPECT_EQ (pad->getGeneratorState(), "{\"a\":1}");
    EXPECT_EQ (pad->getStart(), 0.1);
    EXPECT_EQ (pad->getEnd(), 0.9);
    EXPECT_EQ (pad->getAttack(), 0.01);
    EXPECT_EQ (pad->getDecay(), 0.2);
    EXPECT_EQ (pad->getSustain(), 0.8);
    EXPECT_EQ (pad->getRelease(), 0.3);
    EXPECT_EQ (pad->getLinkGroup(), 4);
    EXPECT_EQ (pad->getLinkLauncher(), 1);
    EXPECT_EQ (pad->getChokeGroup(), 2);
    // Nothing above sets this value. Read from a row it is 0, whereas a pad without a row gives
    // -1.
    EXPECT_EQ (pad->getLegacyColorId(), 0);
}

TEST_F (SamplePadTest, ACopyTakesTheOverridesAndOnePlaceHoldsOnePad)
{
    const auto track = addTrack ("/media/a.wav");
    const auto grid = addGrid();
    const auto otherGrid = addGrid();
    const auto padId = addPad (track, grid, 2, 1, { { "gain", 0.6 }, { "generatorState", "{}" } });

    auto pad = padRow (padId);
    // The copy keeps column 2 and row 1, which the original occupies in its own grid, so it needs
    // another grid to fit.
    const auto copyId = pad->duplicatePad ({ { "sampleGridId", id64 (otherGrid) } });
    ASSERT_GT (copyId, padId);
    const auto copy = padRow (copyId);
    EXPECT_EQ (copy->getSampleGridId(), otherGrid);
    EXPECT_EQ (copy->getSampleTrackId(), track);
    EXPECT_EQ (copy->getColumnNo(), 2);
    EXPECT_EQ (copy->getRowNo(), 1);
    EXPECT_EQ (copy->getGain(), 0.6);
    EXPECT_EQ (copy->getGeneratorState(), "{}");

    // The first copy now holds column 2, row 1 of the other grid, and the original holds it in its
    // own. Both attempts are refused and must add no row, so two pads remain.
    EXPECT_EQ (pad->duplicatePad ({ { "sampleGridId", id64 (otherGrid) } }), -1);
    EXPECT_EQ (pad->duplicatePad ({}), -1);
    EXPECT_EQ (queryValue ("SELECT count(*) FROM samplePads"), "2");
}

TEST_F (SamplePadTest, SavedValuesNeverIncludeTheLegacyColour)
{
    const auto padId = addPad (addTrack ("/media/a.wav"), addGrid(), 0, 0);
    auto pad = padRow (padId);
    pad->setGain (0.5, false);
    ASSERT_TRUE (pad->saveNow());
    // The new row number is needed to give the copy a free place; otherwise the place rule would
    // refuse it.
    const auto copyId = pad->duplicatePad ({ { "rowNo", 1 } });
    ASSERT_GE (copyId, 0);
    // This checks for the key and not its value, so a stored colour of 0 would fail too.
    EXPECT_FALSE (db().getPadItem (copyId)->getValues().contains ("colorId"));
}

//==============================================================================
enum class OtherPad
{
    none,
    playsTheTrack,
    hasTheTrackAsSubstitute
};

struct RemovalCase
{
    const char* what;
    OtherPad otherPad;
    bool removeTracks;
    // Tells of the removed pad's own track only. Its substitute has no other user and follows
    // removeTracks alone.
    bool trackKept;
};

TEST_F (SamplePadTest, ATrackGoesOnlyWhenNoOtherPadUsesIt)
{
    const RemovalCase cases[] = {
        { "unused track", OtherPad::none, true, false },
        { "tracks kept on request", OtherPad::none, false, true },
        { "another pad plays it", OtherPad::playsTheTrack, true, true },
        { "another pad's substitute", OtherPad::hasTheTrackAsSubstitute, true, true },
    };
    // Numbers the file paths so that no two cases share a track; each case also gets its own grid,
    // which leaves the places free.
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto grid = addGrid();
        const auto track = addTrack ("/media/t" + juce::String (++n) + ".wav");
        const auto substitute = addTrack ("/media/s" + juce::String (n) + ".wav");
        const auto padId = addPad (track, grid, 0, 0, { { "audioSubstituteSampleTrackId", id64 (substitute) } });
        // Column 1, because the pad under test already holds column 0 of this grid.
        if (c.otherPad == OtherPad::playsTheTrack)
            addPad (track, grid, 1, 0);
        if (c.otherPad == OtherPad::hasTheTrackAsSubstitute)
            addPad (addTrack ("/media/o" + juce::String (n) + ".wav"), grid, 1, 0,
                    { { "audioSubstituteSampleTrackId", id64 (track) } });

        // The pad itself goes in each case, even when its track has to stay. With another pad
        // playing the track, for instance, the pad and its substitute track go and the track is
        // kept.
        EXPECT_TRUE (padRow (padId)->removeWith (c.removeTracks, false));
        EXPECT_EQ (db().getPadItem (padId), nullptr);
        EXPECT_EQ (trackExists (track), c.trackKept);
        EXPECT_EQ (trackExists (substitute), ! c.removeTracks);
    }
}

TEST_F (SamplePadTest, RemoveDeletesTheUnusedTrackWithItsFile)
{
    // The file lies inside the Samples folder and really exists, so its deletion can be seen on
    // disk.
    const auto media = makeFile (samplesFolder().getChildFile ("Pack").getChildFile ("loop.wav"));
    const auto padId = addPad (addTrack (media.getFullPathName()), addGrid(), 0, 0);
    // Unlike removeWith (true, false), the plain remove takes the media file along with the track
    // row.
    EXPECT_TRUE (padRow (padId)->remove());
    EXPECT_EQ (queryValue ("SELECT count(*) FROM sampleTracks"), "0");
    EXPECT_FALSE (media.exists());
}

TEST_F (SamplePadTest, RemovalWithoutFilesKeepsTheFile)
{
    const auto media = makeFile (samplesFolder().getChildFile ("Pack").getChildFile ("loop.wav"));
    const auto padId = addPad (addTrack (media.getFullPathName()), addGrid(), 0, 0);
    EXPECT_TRUE (padRow (padId)->removeWith (true, false));
    EXPECT_EQ (queryValue ("SELECT count(*) FROM sampleTracks"), "0");
    EXPECT_TRUE (media.existsAsFile());
}

TEST_F (SamplePadTest, DeletingTheGridOrTheTrackDeletesThePad)
{
    const auto grid = addGrid();
    const auto track = addTrack ("/media/a.wav");
    const auto first = addPad (track, grid, 0, 0);
    const auto second = addPad (addTrack ("/media/b.wav"), grid, 1, 0);
    // Deletes the row directly, without any pad object, so the foreign key's cascade alone must
    // take the pad away.
    ASSERT_TRUE (db().deleteRows ("sampleTracks", { { "id", id64 (track) } }));
    EXPECT_EQ (db().getPadItem (first), nullptr);
    // The second pad plays another track and must survive the first deletion. Otherwise its
    // absence after the grid is deleted would prove nothing.
    ASSERT_NE (db().getPadItem (second), nullptr);
    ASSERT_TRUE (db().deleteRows ("sampleGrids", { { "id", id64 (grid) } }));
    EXPECT_EQ (db().getPadItem (second), nullptr);
}

TEST_F (SamplePadTest, DescriptionKeysComeInTheDescriptionsOrder)
{
    const auto padId = addPad (addTrack ("/media/a.wav"), addGrid(), 4, 2, { { "repeat", 0.3 }, { "release", 0.25 } });
    const auto description = padRow (padId)->toDescription();
    juce::StringArray keys;
    // A DynamicObject keeps its properties in the order they were added, so this list shows the
    // order in which the description is built.
    for (const auto& property : description.getDynamicObject()->getProperties())
        keys.add (property.name.toString());
    // Comparing one joined string catches a missing, extra or misplaced key at once.
    EXPECT_EQ (keys.joinIntoString (","),
               "col,line,gain,playMode,quantize,reverse,pan,pitch,repeat,timeStretch,tempoFollow,speedFactor,muteAudio,"
               "mixerChannel,replaySequenceQuantize,generatorState,start,end,attack,decay,sustain,release,linkGroup,"
               "linkLauncher,chokeGroup");
    EXPECT_EQ (static_cast<int> (description["col"]), 4);
    EXPECT_EQ (static_cast<int> (description["line"]), 2);
    // The stored repeat 0.3 selects index 3, which is 0.25 beats. The release below is passed on
    // unchanged, so the two equal numbers come about differently.
    EXPECT_EQ (static_cast<double> (description["repeat"]), 0.25);
    EXPECT_EQ (static_cast<double> (description["release"]), 0.25);
}

TEST_F (SamplePadTest, TheNewTableHasItsThreeForeignKeysAndPlaceRule)
{
    EXPECT_EQ (query ("SELECT \"table\", \"from\", on_delete FROM pragma_foreign_key_list('samplePads') ORDER BY \"from\"")
                   .joinIntoString (";"),
               "samplePlayMode|playModeId|NO ACTION;sampleGrids|sampleGridId|CASCADE;sampleTracks|sampleTrackId|CASCADE");
    const auto grid = addGrid();
    EXPECT_GE (addPad (addTrack ("/media/a.wav"), grid, 0, 0), 0);
    // Another track does not help: a grid holds one pad at each column and row, and the refused
    // insert gives -1.
    EXPECT_EQ (addPad (addTrack ("/media/b.wav"), grid, 0, 0), -1);
}
} // namespace sample_pad_tests
