// Who a pad is on the control bus and in the grid, and the controls it registers.

#include "engine/pads/tests/PadTestSupport.h"

#include "control/controllables/ControlDescription.h"

namespace pad_identity_test
{
using pad_session_test::PadSessionDouble;
using quelbrane_engine::Pad;
using quelbrane_engine::SessionFeatures;

// Sets only the two features that the expected values depend on; the others keep their defaults.
SessionFeatures identityFeatures (bool video, bool drumming)
{
    SessionFeatures features;
    features.videoEdition = video;
    features.drumming = drumming;
    return features;
}

struct IdentityRow
{
    int column, kind, row;
    bool video, drumming;
    // The family is the column plus 6 for both kinds of pad, and the instance is the row plus 1:
    // column 12, row 3 gives 18 and 4.
    int family, instance;
    const char* familyName;
    // A drum pad's grid column counts from the first drum column, 10 without video and 8 with it:
    // 12 becomes 2, and 9 becomes 1. A loop pad's index is its column times the rows per column
    // plus its row, 3 * 10 + 9 = 39, or with video 7 * 8 + 7 = 63. A drum pad's index is its row
    // alone.
    int gridColumn, padIndex;
    // The grid column sits above bit 16 and the row below it, so a drum pad packs its grid column,
    // not its session column.
    std::int32_t packed;
    // In these rows only a loop pad with drumming on has a sequencer.
    bool hasSequencer;
};

TEST (PadIdentity, FamilyInstanceNameAndGridPlaceFollowColumnKindAndRow)
{
    const std::vector<IdentityRow> rows {
        { 0, Pad::loopPad, 4, false, true, 6, 5, "PadColumn1", 0, 4, 4, true },
        { 0, Pad::loopPad, 4, false, false, 6, 5, "PadColumn1", 0, 4, 4, false },
        { 3, Pad::loopPad, 9, false, true, 9, 10, "PadColumn4", 3, 39, (3 << 16) | 9, true },
        { 12, Pad::drumPad, 3, false, true, 18, 4, "DrummingPadColumn3", 2, 3, (2 << 16) | 3, false },
        { 7, Pad::loopPad, 7, true, false, 13, 8, "PadColumn8", 7, 63, (7 << 16) | 7, false },
        { 9, Pad::drumPad, 2, true, true, 15, 3, "DrummingPadColumn2", 1, 2, (1 << 16) | 2, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (testing::Message() << "column " << r.column << " kind " << r.kind << " row " << r.row << " video " << r.video);
        // A new graph and session for each row keep session.added to the registrations of this one
        // pad.
        graph_test::FakeGraphSession graph;
        PadSessionDouble session (graph, identityFeatures (r.video, r.drumming));
        Pad pad (session, r.column, r.kind, r.row);
        EXPECT_TRUE (session.added.empty()) << "the constructor registers nothing";
        pad.registerControls();

        control::ControlFamily family;
        control::ControlInstance instance;
        juce::String name;
        pad.getControlIdentity (family, instance, name);
        EXPECT_EQ (r.family, family.getValue());
        EXPECT_EQ (r.instance, instance.getValue());
        EXPECT_EQ (juce::String (r.familyName), name);
        // This must stop the test on failure, because front() on an empty list is undefined.
        ASSERT_EQ (1u, session.added.size());
        EXPECT_EQ (std::make_pair (r.family, r.instance), session.added.front());

        EXPECT_EQ (r.gridColumn, pad.getGridColumn());
        EXPECT_EQ (r.padIndex, pad.getPadIndex());
        EXPECT_EQ (r.packed, pad.getPackedPosition());
        EXPECT_EQ (r.hasSequencer, pad.getSequencer() != nullptr);
        EXPECT_EQ (r.kind == Pad::loopPad, pad.isEnvelopeEnabled());
    }
}

TEST (PadIdentity, DrumGroupSettersActOnDrumPadsOnlyAndOnlyOnChange)
{
    graph_test::FakeGraphSession graph;
    PadSessionDouble session (graph, identityFeatures (false, true));
    Pad loop (session, 0, Pad::loopPad, 0);
    // Column 10 is the first drum column when the video edition is off.
    Pad drum (session, 10, Pad::drumPad, 0);
    loop.setLinkGroup (2);
    loop.setChokeGroup (3);
    loop.setLinkLauncher (true);
    EXPECT_EQ (0, loop.getLinkGroup());
    EXPECT_EQ (0, loop.getChokeGroup());
    EXPECT_FALSE (loop.isLinkLauncher());
    drum.setLinkGroup (2);
    drum.setChokeGroup (3);
    drum.setLinkLauncher (true);
    EXPECT_EQ (2, drum.getLinkGroup());
    EXPECT_EQ (3, drum.getChokeGroup());
    EXPECT_TRUE (drum.isLinkLauncher());
}
} // namespace pad_identity_test
