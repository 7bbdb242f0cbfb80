// A copy of a placement (a duplicate through "MediaId", a loop pad sent to a drum pad)
// carries the source pad's live settings, edits still waiting for the delayed save included.

#include "engine/pads/tests/PadRowsTestSupport.h"

#include <cmath>

namespace pad_placement_copy_test
{
using quelbrane_engine::Pad;

// Places a sample on a loop pad, changes its gain and play mode without letting the delayed save
// run, copies it, and compares the live rows with what the database holds. Each case names a
// source and a target place, and the fixture picks the route: a duplicate is requested on the
// target, a send to a drum pad on the source. The order matters, since the stored gain must be
// read before the edit and shown to be stale before the copy, or the test could pass on old
// values.
struct CopyCase
{
    const char* label;
    int sourceColumn;
    int sourceRow;
    bool toDrumPad;
    int targetColumn;
    int targetRow;
};

class PadPlacementCopy : public pad_rows_test::PadRowsFixture, public ::testing::WithParamInterface<CopyCase>
{
protected:
    Pad& targetOf (const CopyCase& c) { return c.toDrumPad ? drum (c.targetColumn, c.targetRow) : loop (c.targetColumn, c.targetRow); }

    void copy (const CopyCase& c)
    {
        // The two routes spell a place differently. The drum target is packed with the column in
        // the upper bits, so column 1, row 2 becomes 65538. The duplicate text counts from one, so
        // source 0,0 is written "duplicate|1L1".
        auto& source = loop (c.sourceColumn, c.sourceRow);
        if (c.toDrumPad)
            source.sendToDrumPad ((c.targetColumn << 16) | c.targetRow);
        else
            targetOf (c).setMediaId ("duplicate|" + juce::String (c.sourceColumn + 1) + "L" + juce::String (c.sourceRow + 1));
    }

    // Reads the table and not the row object, so an edit that still waits for its save is not seen
    // here.
    double storedGain (std::int64_t padId) { return queryValue ("SELECT gain FROM samplePads WHERE id = " + juce::String (padId)).getDoubleValue(); }
    int storedMode (std::int64_t padId) { return queryValue ("SELECT playModeId FROM samplePads WHERE id = " + juce::String (padId)).getIntValue(); }
};

TEST_P (PadPlacementCopy, TheCopyTakesTheSourcesEditsNotYetSaved)
{
    const auto& c = GetParam();
    auto& source = loop (c.sourceColumn, c.sourceRow);
    const auto sourceRow = place (source, "source.wav");
    const auto storedBefore = storedGain (sourceRow);

    // Live edits: the row holds them and its delayed save has not run (the timers stand still).
    source.setGain (0.25);
    source.setPlayModeId (Pad::gateMode);
    ASSERT_NE (source.getPadRow(), nullptr);
    ASSERT_TRUE (source.getPadRow()->hasPendingSave());
    // The live values are read back and not assumed to equal what was asked, so the checks hold
    // whatever the pad makes of 0.25.
    const double liveGain = source.getPadRow()->getGain();
    const int liveMode = source.getPadRow()->getPlayModeId();
    // The gap of 0.01 is far wider than the 1e-9 tolerance used below, so a copy of the stale
    // stored gain cannot pass as a copy of the live one.
    ASSERT_GT (std::abs (liveGain - storedBefore), 0.01) << "the fixture needs an edit the database does not hold yet";
    ASSERT_EQ (storedGain (sourceRow), storedBefore);

    copy (c);

    auto& target = targetOf (c);
    ASSERT_NE (target.getPadRow(), nullptr);
    const auto copied = target.getPadRow()->getId();
    // The copy needs a row of its own; sharing the source's id would make the gain checks pass
    // without any copy.
    EXPECT_NE (copied, sourceRow);
    EXPECT_NEAR (storedGain (copied), liveGain, 1e-9);
    EXPECT_NEAR (target.getPadRow()->getGain(), liveGain, 1e-9);
    if (! c.toDrumPad)
    {
        EXPECT_EQ (storedMode (copied), liveMode) << "a drum pad clamps the mode into its own range";
    }
    // The source keeps its edits, now stored.
    EXPECT_NEAR (storedGain (sourceRow), liveGain, 1e-9);
    // The source must stay where it was: a copy that moved its row would give the target's place
    // here.
    EXPECT_EQ (placeOfRow (sourceRow), juce::String (c.sourceColumn) + "," + juce::String (c.sourceRow));
}

INSTANTIATE_TEST_SUITE_P (Copies, PadPlacementCopy,
                          ::testing::Values (CopyCase { "duplicateOntoAnEmptyLoopPad", 0, 0, false, 1, 0 },
                                             CopyCase { "duplicateWithinTheColumn", 0, 0, false, 0, 1 },
                                             CopyCase { "sendToDrumPad", 0, 1, true, 1, 2 }),
                          [] (const auto& info) { return std::string (info.param.label); });
} // namespace pad_placement_copy_test
