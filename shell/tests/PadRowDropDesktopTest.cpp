// Rows of the page's lists dragged onto a pad of the grid in the running program: a pad or a
// track of the collection loads on the pad it was dropped on, a file of the files list that
// cannot be read is a notice with the load error's text while the pad stays as it was, and
// anything else (a pack, a session, a made-up description) is no drop for a pad.

#include "database/core/Collection.h"
#include "database/core/Database.h"
#include "database/rows/SamplePad.h"
#include "database/rows/SampleTrack.h"
#include "engine/pads/Pad.h"
#include "engine/session/Session.h"
#include "framework/program/tests/ProgramFixtures.h"
#include "shell/tests/ProgramTestSupport.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutManager.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

namespace pad_row_drop_desktop_test
{
using quelbrane_engine::Pad;

sorvane::LayoutComponent* find (const juce::String& id)
{
    return dynamic_cast<sorvane::LayoutComponent*> (sorvane::LayoutManager::getInstance().getComponent (id, false));
}

juce::DragAndDropTarget::SourceDetails dragOf (const juce::String& description)
{
    return { juce::var (description), nullptr, { 5, 5 } };
}

std::int64_t trackOf (const Pad& pad)
{
    return pad.getTrackRow() != nullptr ? pad.getTrackRow()->getId() : -1;
}

class PadRowDrop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (application.start());
        ASSERT_TRUE (sorvane::LayoutManager::getInstance().isPageLoaded());
        session = quelbrane_engine::Session::getInstance();
        ASSERT_NE (session, nullptr);
        // The starter pack fills the grid first; a drop before it lands would be replaced.
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return trackOf (*session->getPad (1, 0)) >= 0; }, 10000));
        auto* collection = samples::Collection::getInstanceWithoutCreating();
        ASSERT_NE (collection, nullptr);
        database = collection->getDatabase();
        ASSERT_NE (database, nullptr);
    }

    void TearDown() override { EXPECT_EQ (application.stop(), 0); }

    /** The first pad row of the collection whose track is not `track`: (pad row, its track). */
    std::pair<std::int64_t, std::int64_t> padRowWithTrackOtherThan (std::int64_t track)
    {
        for (const auto& item : database->selectItems ("samplePads", {}, "id"))
        {
            const auto other = static_cast<std::int64_t> ((juce::int64) item->getValue ("sampleTrackId"));
            if (other > 0 && other != track)
                return { item->getId(), other };
        }
        return { -1, -1 };
    }

    /** The track the database holds for a pad row. */
    std::int64_t storedTrackOf (std::int64_t padRow) const
    {
        auto item = database->getPadItem (padRow);
        return item != nullptr ? static_cast<std::int64_t> ((juce::int64) item->getValue ("sampleTrackId")) : -1;
    }

    bool shows (const juce::String& id) const
    {
        auto* c = find (id);
        return c != nullptr && c->isShowing();
    }

    quelbrane_testing::TempFolder temp;
    shell_testing::TestedProgram program { temp.folder };
    program_testing::InProcessApplication application { program };
    quelbrane_engine::Session* session = nullptr;
    samples::Database* database = nullptr;
};

TEST_F (PadRowDrop, APadOrATrackOfTheCollectionLoadsOnThePadDroppedOn)
{
    auto* pad = session->getPad (1, 0);
    auto* below = session->getPad (1, 1);
    const auto belowTrack = trackOf (*below);
    auto* target = find ("pad-2-1");
    ASSERT_NE (target, nullptr);

    const auto found = padRowWithTrackOtherThan (trackOf (*pad));
    const auto padRow = found.first, padRowTrack = found.second;
    ASSERT_GT (padRow, 0) << "the starter pack has pads of more than one track";
    // The track of the pad row found is now the pad's: the next one is another.
    const auto otherTrack = padRowWithTrackOtherThan (padRowTrack).second;
    ASSERT_GT (otherTrack, 0);

    struct Drop
    {
        juce::String description;
        std::int64_t track;
    };
    // A list drags every selected row; the first is the one that loads.
    const Drop drops[] = {
        { "samplePads|" + juce::String (padRow), padRowTrack },
        { "sampleTracks|" + juce::String (otherTrack) + ", " + juce::String (padRowTrack), otherTrack },
    };
    for (const auto& drop : drops)
    {
        const auto& description = drop.description;
        const auto track = drop.track;
        ASSERT_NE (trackOf (*pad), track) << description;
        const auto drag = dragOf (description);
        EXPECT_TRUE (target->isInterestedInDragSource (drag)) << description;
        target->itemDropped (drag);
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return trackOf (*pad) == track; }, 10000))
            << description << ": the pad holds track " << trackOf (*pad);
        // The pad's place in the loaded grid comes to hold the track (its row saves a
        // moment later), so the pack keeps it.
        ASSERT_NE (pad->getPadRow(), nullptr) << description;
        const auto place = pad->getPadRow()->getId();
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return storedTrackOf (place) == track; }, 15000))
            << description << ": the pad's row holds track " << storedTrackOf (place);
    }
    EXPECT_EQ (trackOf (*below), belowTrack) << "only the pad dropped on";
}

TEST_F (PadRowDrop, AFileOfTheFilesListThatCannotBeReadIsANoticeAndThePadStays)
{
    const auto broken = temp.folder.getChildFile ("broken.wav");
    ASSERT_TRUE (broken.replaceWithText (juce::String::repeatedString ("not a sound\n", 86)));
    auto* pad = session->getPad (1, 0);
    const auto before = trackOf (*pad);
    auto* target = find ("pad-2-1");
    ASSERT_NE (target, nullptr);

    // As the files list describes its rows: the paths as a JSON list.
    const auto drag = dragOf ("filesystem|" + sorvane::LayoutComponent::filePathsText ({ broken.getFullPathName() }));
    EXPECT_TRUE (target->isInterestedInDragSource (drag));
    EXPECT_FALSE (shows ("notice-1"));
    target->itemDropped (drag);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return shows ("notice-1"); }, 10000));
    EXPECT_EQ ("Cannot load broken.wav", find ("notice-1-title")->getText());
    EXPECT_EQ ("Unknown Format", find ("notice-1-text")->getText());
    quelbrane_testing::pumpFor (200);
    EXPECT_EQ (trackOf (*pad), before);
}

TEST_F (PadRowDrop, OtherDragsAreNoDropForAPad)
{
    auto* pad = session->getPad (1, 0);
    const auto before = trackOf (*pad);
    const auto found = padRowWithTrackOtherThan (before);
    const auto padRow = found.first, padRowTrack = found.second;
    ASSERT_GT (padRow, 0);
    auto* target = find ("pad-2-1");
    ASSERT_NE (target, nullptr);

    const auto row = juce::String (padRow);
    const juce::String refused[] = {
        "samplePacks|1",
        "sampleSessions|1",
        "sampleGrids|1",
        "sessionRecordings|1",
        "move|1,1",
        "duplicate|1,1",
        "samplePads|",
        "samplePads|x" + row,
        "samplePads|-" + row,
        "samplePads|" + row + " OR 1=1",
        "samplePads|" + row + "');dropOnPad(2,1,'samplePads|" + row,
        "samplePads" + row,
        "toString|" + row,
        "filesystem|",
        "filesystem|[]",
        "filesystem|[1]",
        "filesystem|{\"0\":\"/tmp/a.wav\"}",
        "filesystem|not a list",
        "",
    };
    for (const auto& description : refused)
    {
        const auto drag = dragOf (description);
        EXPECT_FALSE (target->isInterestedInDragSource (drag)) << description;
        // Dropped all the same, it changes nothing.
        target->itemDropped (drag);
    }
    quelbrane_testing::pumpFor (500);
    EXPECT_EQ (trackOf (*pad), before);
    EXPECT_FALSE (shows ("notice-1"));

    // The same pad row in the form the collection drags takes (the refusals were not the pad's).
    target->itemDropped (dragOf ("samplePads|" + row));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return trackOf (*pad) == padRowTrack; }, 10000));
}
} // namespace pad_row_drop_desktop_test
