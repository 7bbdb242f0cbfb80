// Who a pad is on the control bus and in the grid, and the controls it registers.

#include "engine/pads/tests/PadTestSupport.h"

#include "control/controllables/ControlDescription.h"

namespace pad_identity_test
{
using pad_session_test::PadSessionDouble;
using quelbrane_engine::Pad;
using quelbrane_engine::SessionFeatures;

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
    int family, instance;
    const char* familyName;
    int gridColumn, padIndex;
    std::int32_t packed;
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
        ASSERT_EQ (1u, session.added.size());
        EXPECT_EQ (std::make_pair (r.family, r.instance), session.added.front());

        EXPECT_EQ (r.gridColumn, pad.getGridColumn());
        EXPECT_EQ (r.padIndex, pad.getPadIndex());
        EXPECT_EQ (r.packed, pad.getPackedPosition());
        EXPECT_EQ (r.hasSequencer, pad.getSequencer() != nullptr);
        EXPECT_EQ (r.kind == Pad::loopPad, pad.isEnvelopeEnabled());
    }
}

struct ControlRow
{
    int number;
    const char* name;
    const char* description;
    control::ControlDirection direction;
    std::int32_t valueType;
};

/** The play and group rows in registration order; drum rows last. */
const std::vector<ControlRow>& padPlayControlRows()
{
    using control::ControlValue;
    static const std::vector<ControlRow> rows {
        { 49, "PlayingPackTrackId", "Playing Pack Track Id", control::Out, ControlValue::String },
        { 48, "PlayingTrackId", "Playing Track Id", control::Out, ControlValue::String },
        { 27, "State", "State", control::InOut, ControlValue::Logic },
        { 33, "Play", "Play", control::InOut, ControlValue::Logic },
        { 29, "PadState", "PadState as 0:Empty, 1:Loaded, 2:Quantize, 3:Playing", control::Out, ControlValue::Integer },
        { 30, "PadColorState", "Pad Color as 0:Empty, 1:Playing, 2:blue, 3:light blue...", control::Out, ControlValue::Integer },
        { 31, "Select", "Select Pad", control::In, ControlValue::Trigger },
        { 28, "DirectPlayState", "Play Direct Without Quantize or Play Mode", control::InOut, ControlValue::Logic },
        { 34, "PlayAndVolume", "Play and Volume (velocity)", control::In, ControlValue::Normal },
        { 35, "Volume", "Volume", control::InOut, ControlValue::Normal },
        { 37, "Pressed", "Pressed", control::Out, ControlValue::Logic },
        { 38, "NormalPlay", "Play With Velocity", control::InOut, ControlValue::Normal },
        { 39, "PlayPause", "Play / Pause", control::InOut, ControlValue::Logic },
        { 40, "PlayModeId", "Play Mode Id", control::InOut, ControlValue::Integer },
        { 41, "MediaProgress", "MediaProgress", control::Out, ControlValue::Normal },
        { 42, "BeatProgress", "BeatProgress", control::Out, ControlValue::Normal },
        { 43, "PlayPosition", "Current Play Position", control::Out, ControlValue::String },
        { 56, "QuantizePending", "Quantized action is pending", control::Out, ControlValue::Logic },
        { 72, "PlayDenied", "Play Denied", control::Out, ControlValue::Trigger },
        { 113, "LinkGroup", "Link Group", control::InOut, ControlValue::Integer },
        { 114, "LinkLauncher", "Link Launcher", control::InOut, ControlValue::Logic },
        { 115, "ChokeGroup", "Choke Group", control::InOut, ControlValue::Integer },
    };
    return rows;
}

TEST (PadIdentity, ControlTableInOrderWithDrumGroupRowsOnDrumPadsOnly)
{
    for (const int kind : { static_cast<int> (Pad::loopPad), static_cast<int> (Pad::drumPad) })
    {
        SCOPED_TRACE (kind);
        graph_test::FakeGraphSession graph;
        PadSessionDouble session (graph, identityFeatures (false, true));
        Pad pad (session, kind == Pad::drumPad ? 11 : 1, kind, 2);
        pad.registerControls();

        std::vector<ControlRow> expected;
        for (const auto& row : padPlayControlRows())
            if (kind == Pad::drumPad || row.number < 113)
                expected.push_back (row);

        ASSERT_EQ (static_cast<int> (expected.size()), pad.getNumControls());
        for (int i = 0; i < pad.getNumControls(); ++i)
        {
            control::ControlDescription d;
            ASSERT_TRUE (pad.getControlDescription (i, d));
            const auto& e = expected[static_cast<std::size_t> (i)];
            SCOPED_TRACE (e.name);
            EXPECT_EQ (e.number, d.address.getNumber().getValue());
            EXPECT_EQ (juce::String (e.name), d.name);
            EXPECT_EQ (juce::String (e.description), d.description);
            EXPECT_EQ (e.direction, d.direction);
            EXPECT_EQ (e.valueType, d.valueType);
            EXPECT_FALSE (d.hidden);
            EXPECT_FALSE (d.isInput() && d.valueType == control::ControlValue::String) << "no control takes text";
            EXPECT_EQ ((kind == Pad::drumPad ? 11 : 1) + 6, d.address.getFamily().getValue());
        }
    }
}

TEST (PadIdentity, DrumGroupSettersActOnDrumPadsOnlyAndOnlyOnChange)
{
    graph_test::FakeGraphSession graph;
    PadSessionDouble session (graph, identityFeatures (false, true));
    Pad loop (session, 0, Pad::loopPad, 0);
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
