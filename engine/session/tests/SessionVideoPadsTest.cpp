// The video edition's video object follows the loop pads' media.

#include "engine/pads/Pad.h"
#include "engine/session/tests/SessionTestRig.h"

#include <gtest/gtest.h>

// Every loop pad tells the video object of its media changes; drum pads do not.
TEST (SessionVideoPads, TheVideoObjectHearsEveryLoopPadAndNoDrumPad)
{
    session_rig::SessionTestRig rig (session_rig::videoEdition (true));
    auto& session = *rig.session;
    auto* video = rig.parts.video;
    ASSERT_NE (video, nullptr);
    const int n = session.getFeatures().getGridSize();

    const std::vector<std::pair<int, int>> loopPads { { 0, 0 }, { n - 1, n - 1 }, { 3, 5 } };
    for (const auto& [column, row] : loopPads)
        ASSERT_NE (rig.loadPadWav (column, row, 0.25f, 0.25), nullptr);
    ASSERT_NE (rig.loadPadWav (n, 1, 0.25f, 0.25), nullptr);

    std::set<quelbrane_engine::Pad*> expected;
    for (const auto& [column, row] : loopPads)
        expected.insert (session.getPad (column, row));
    EXPECT_EQ (video->padsWithMediaChanges, expected);
}
