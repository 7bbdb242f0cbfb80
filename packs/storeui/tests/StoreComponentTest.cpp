/*
 * Checks the catalogue panel as a frame around its pack list: the list fills it at every size
 * tried, and the panel keeps the page and the player given to it. The second test destroys panels
 * at different moments of a catalogue refresh, which reports from another thread.
 */
#include "packs/storeui/StoreComponent.h"
#include "packs/storeui/tests/StoreUiTestSupport.h"

namespace
{
class StoreComponentTest : public storeui_testing::StoreUiFixture
{
};

TEST_F (StoreComponentTest, ThePanelIsFilledByThePackListAndKeepsThePageAskedFor)
{
    auto fake = std::make_unique<storeui_testing::FakePreview>();
    // Taken before the move, which leaves fake empty; the panel owns the player from then on.
    auto* preview = fake.get();
    quelbrane_engine::StoreComponent panel (*store, std::move (fake));
    EXPECT_EQ (panel.getWidth(), 600);
    EXPECT_EQ (panel.getHeight(), 640);
    EXPECT_EQ (panel.getPreview(), preview);
    EXPECT_EQ (panel.getNumChildComponents(), 1);
    EXPECT_EQ (panel.getChildComponent (0), &panel.getPackList());
    EXPECT_TRUE (panel.getPackList().isVisible());
    EXPECT_EQ (panel.getPackList().getBounds(), panel.getLocalBounds());
    EXPECT_EQ (panel.getPackList().getOwner(), &panel);

    panel.setSize (800, 500);
    EXPECT_EQ (panel.getPackList().getBounds(), juce::Rectangle<int> (0, 0, 800, 500));

    EXPECT_EQ (panel.getPage(), 0);
    panel.showItem (3);
    EXPECT_EQ (panel.getPage(), 3);
    panel.showItem (3);
    EXPECT_EQ (panel.getPage(), 3);

    // The list inside hears the catalogue.
    ASSERT_TRUE (loadCatalogue (storeui_testing::threePacks));
    EXPECT_EQ (panel.getPackList().getListBox().getModel()->getNumRows(), 3);
}

TEST_F (StoreComponentTest, APanelGoesWhileTheCatalogueCycleRunsOnItsThread)
{
    for (int round = 0; round < 20; ++round)
    {
        server.queueReplies ({ quelbrane_testing::LocalHttpServer::Reply::status (200, storeui_testing::threePacks) });
        auto panel = std::make_unique<quelbrane_engine::StoreComponent> (*store, nullptr);
        // Read before the refresh starts, so a result that arrives at once still counts as new.
        const int before = results.results.load();
        store->refreshCatalogue();
        if (round % 2 == 0)
            panel.reset();
        ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return results.results.load() > before; }));
        // Does nothing in even rounds, where the panel went while the refresh was under way. In
        // odd rounds the panel has lived through the result.
        panel.reset();
        // Messages posted towards the destroyed panel are run here, where a stale pointer would
        // show.
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    }
    EXPECT_EQ (store->getCatalogue().getNumPacks(), 3);
}
} // namespace
