/*
 * Drives a StorePackList over a real store whose catalogue comes from a local HTTP server, and
 * checks its rows, footer, layout and retry states. A catalogue cycle run through loadCatalogue or
 * failCatalogue queues one reply, refreshes, waits for the result and flushes the posted messages,
 * so the list has heard the outcome when the call returns. Time passes when a test advances the
 * manual timers, so the countdown needs no real seconds. The list is built on the fixture's store,
 * so it is created after the store and destroyed before it.
 */
#include "packs/storeui/ListFooter.h"
#include "packs/storeui/StorePackList.h"
#include "packs/storeui/StorePackListCell.h"
#include "packs/storeui/tests/StoreUiTestSupport.h"

using quelbrane_engine::StoreListComponent;
using quelbrane_engine::StorePackList;
using quelbrane_engine::StorePackListCell;

namespace
{
class StorePackListTest : public storeui_testing::StoreUiFixture
{
protected:
    void SetUp() override
    {
        // The base goes first because it makes the store that the next line dereferences.
        StoreUiFixture::SetUp();
        list = std::make_unique<StorePackList> (&owner, *store, &preview);
        list->setSize (600, 640);
    }
    void TearDown() override
    {
        // The base's TearDown destroys the store the list was built on, so the list has to go
        // before it.
        list.reset();
        StoreUiFixture::TearDown();
    }

    /** The row's component as the list box would ask for it. */
    std::unique_ptr<juce::Component> row (int index, juce::Component* existing = nullptr)
    {
        // The list box contract hands over ownership both ways: the component passed in belongs to
        // the list, and the one returned belongs to the caller. A test that reuses a component
        // must release its own pointer first, or it would be deleted twice.
        return std::unique_ptr<juce::Component> (list->refreshComponentForRow (index, false, existing));
    }

    juce::Component owner;
    storeui_testing::FakePreview preview;
    std::unique_ptr<StorePackList> list;
};

TEST_F (StorePackListTest, TheRowsAreTheCataloguesAudioPacksFilledFromEachProduct)
{
    EXPECT_EQ (list->getNumRows(), 0);
    EXPECT_EQ (list->getTitleLabel().getText(), "SAMPLE PACKS");
    EXPECT_EQ (list->getSubtitleLabel().getText(), "Play with more music");
    EXPECT_EQ (list->getOwner(), &owner);

    // The document holds five entries, but "pack_video" and "bundle" give no row, so the three of
    // type "pack" remain.
    ASSERT_TRUE (loadCatalogue (storeui_testing::threePacks));
    EXPECT_EQ (list->getNumRows(), 3);
    EXPECT_EQ (list->getListBox().getModel()->getNumRows(), 3);

    auto first = row (0);
    auto* cell = dynamic_cast<StorePackListCell*> (first.get());
    ASSERT_NE (cell, nullptr);
    EXPECT_EQ (cell->getProductId(), "com.tarnweld.quelbrane.deep");
    EXPECT_EQ (cell->getTitleLabel().getText(), "Deep Space");
    EXPECT_EQ (cell->getDescriptionLabel().getText(), "Pads from far away");
    EXPECT_EQ (cell->getTempoLabel().getText(), "120");
    EXPECT_EQ (cell->getKeyLabel().getText(), "Am");
    EXPECT_EQ (cell->getArtwork().getURL().toString (true), "http://127.0.0.1:1/a.png");
    EXPECT_EQ (cell->getActionButton().getButtonText(), "DOWNLOAD");

    // The same component is reused for another row and filled anew.
    auto* raw = first.release();
    auto third = row (2, raw);
    EXPECT_EQ (third.get(), raw);
    EXPECT_EQ (cell->getProductId(), "odd");
    // The document's 128.1234567 is shown with three decimals. This entry has no key, so the
    // reused cell must lose the "Am" it showed for row 0.
    EXPECT_EQ (cell->getTempoLabel().getText(), "128.123");
    EXPECT_EQ (cell->getKeyLabel().getText(), "");

    // No component beyond the rows (the one given is deleted by the list).
    EXPECT_EQ (row (3, third.release()), nullptr);
    // Another kind of component is replaced by a cell.
    auto other = row (1, new juce::Component());
    EXPECT_NE (dynamic_cast<StorePackListCell*> (other.get()), nullptr);
}

TEST_F (StorePackListTest, TheFooterTellsTheLastUpdateOnceTheCatalogueLoaded)
{
    auto* footer = dynamic_cast<quelbrane_engine::ListFooter*> (list->getFooter());
    ASSERT_NE (footer, nullptr);
    EXPECT_EQ (footer->getHeight(), StorePackList::footerHeight);
    EXPECT_FALSE (footer->getLabel().isVisible());

    // A failed cycle brings no update time, so the label stays hidden until a load succeeds.
    ASSERT_TRUE (failCatalogue());
    EXPECT_FALSE (footer->getLabel().isVisible());

    ASSERT_TRUE (loadCatalogue (storeui_testing::threePacks));
    EXPECT_TRUE (footer->getLabel().isVisible());
    EXPECT_EQ (footer->getLabel().getText(), "Last store update: 2026-12-01 10:00");
    EXPECT_EQ (footer->getLabel().getBounds(), footer->getLocalBounds());

    // A footer button replaces the previous one and sits at the right end.
    struct Clicks : juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override { ++count; }
        int count = 0;
    } clicks;
    list->setFooterButton ("One", &clicks);
    auto* button = list->setFooterButton ("Two", &clicks);
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (footer->getButton(), button);
    EXPECT_EQ (button->getButtonText(), "Two");
    // The list is 600 wide, so the button starts at 480. In the 40 high footer, a margin of 10
    // above and below leaves it 20 high.
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (600 - 120, 10, 120, StorePackList::footerHeight - 20));
    // The label and one button are left, which shows that "One" was taken out of the footer and
    // not merely covered.
    EXPECT_EQ (footer->getNumChildComponents(), 2);
}

TEST_F (StorePackListTest, TheLayoutGivesTheHeaderTheListAndTheFooterTheirPlaces)
{
    ASSERT_NE (list->getHeader(), nullptr);
    // The header picture is three times as wide as high.
    const int a = 200;
    // A width of 600 gives a header height of 600 / 3 = 200, which the title and the subtitle
    // share as 100 each.
    EXPECT_EQ (list->getTitleLabel().getBounds(), juce::Rectangle<int> (0, 0, 600, a / 2));
    EXPECT_EQ (list->getSubtitleLabel().getBounds(), juce::Rectangle<int> (0, a / 2, 600, a / 2));
    // The list box gets what is left between header and footer: 640 - 40 - 200 = 400, from 200
    // down to 600.
    EXPECT_EQ (list->getListBox().getBounds(), juce::Rectangle<int> (0, a, 600, 640 - 40 - a));
    EXPECT_EQ (list->getFooter()->getBounds(), juce::Rectangle<int> (0, 600, 600, 40));
    EXPECT_EQ (list->getListBox().getRowHeight(), StoreListComponent::rowHeight);
}

//==============================================================================
// The retry states, driven through the catalogue the way the catalogue thread tells them.
TEST_F (StorePackListTest, ThreeFailuresThenASuccessShowTheListWithTheCountBackAtZero)
{
    for (int failure = 1; failure <= 3; ++failure)
    {
        ASSERT_TRUE (failCatalogue());
        EXPECT_EQ (list->getRetryCount(), failure);
        EXPECT_EQ (list->getRetryCountdown(), StoreListComponent::retrySeconds);
        EXPECT_TRUE (list->isTimerRunning (StoreListComponent::retryTimerId));
        EXPECT_TRUE (list->isTimerRunning (StoreListComponent::busyTimerId));
        EXPECT_FALSE (list->getListBox().isVisible());
        EXPECT_FALSE (list->getFooter()->isVisible());
        EXPECT_FALSE (list->getErrorLabel().isVisible());
    }
    ASSERT_TRUE (loadCatalogue (storeui_testing::threePacks));
    EXPECT_EQ (list->getRetryCount(), 0);
    EXPECT_FALSE (list->isTimerRunning (StoreListComponent::retryTimerId));
    EXPECT_FALSE (list->isTimerRunning (StoreListComponent::busyTimerId));
    EXPECT_TRUE (list->getListBox().isVisible());
    EXPECT_TRUE (list->getFooter()->isVisible());
    EXPECT_EQ (list->getNumRows(), 3);
}

TEST_F (StorePackListTest, TheCountdownTicksEachSecondAndRetriesAtZero)
{
    ASSERT_TRUE (failCatalogue());
    EXPECT_EQ (list->getWaitText(), "Retrying in 5s");
    const auto requests = server.getRequests().size();

    timers.advance (1000.0);
    EXPECT_EQ (list->getRetryCountdown(), 4);
    EXPECT_EQ (list->getWaitText(), "Retrying in 4s");
    // The countdown has gone from 5 to 1. The retry belongs to zero, so the server must not have
    // seen another request yet.
    timers.advance (3000.0);
    EXPECT_EQ (list->getRetryCountdown(), 1);
    EXPECT_EQ (server.getRequests().size(), requests);

    // The retry's cycle fails again: the count goes on.
    server.queueReplies ({ quelbrane_testing::LocalHttpServer::Reply::status (500, "") });
    // Read before the timers move, because the tick starts a cycle whose result may be counted
    // before the wait below begins.
    const int before = results.results.load();
    timers.advance (1000.0);
    EXPECT_FALSE (list->isTimerRunning (StoreListComponent::retryTimerId));
    EXPECT_EQ (list->getWaitText(), "");
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return results.results.load() > before; }));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (server.getRequests().size(), requests + 1);
    EXPECT_EQ (list->getRetryCount(), 2);
    EXPECT_EQ (list->getRetryCountdown(), StoreListComponent::retrySeconds);
}

TEST_F (StorePackListTest, FiveFailuresShowTheErrorAndTheRetryButtonInPlaceOfTheList)
{
    for (int failure = 0; failure < 5; ++failure)
        ASSERT_TRUE (failCatalogue());
    EXPECT_EQ (list->getRetryCount(), 5);
    EXPECT_FALSE (list->isTimerRunning (StoreListComponent::retryTimerId));
    EXPECT_FALSE (list->isTimerRunning (StoreListComponent::busyTimerId));
    EXPECT_TRUE (list->getErrorLabel().isVisible());
    EXPECT_EQ (list->getErrorLabel().getText(), "Oops, something went wrong");
    EXPECT_EQ (list->getErrorLabel().getBounds(), juce::Rectangle<int> (0, 200, 600, 200));
    EXPECT_TRUE (list->getRetryButton().isVisible());
    // The button is a square of 100 in the middle of the component: (600 - 100) / 2 = 250 and (640
    // - 100) / 2 = 270.
    EXPECT_EQ (list->getRetryButton().getBounds(), juce::Rectangle<int> (250, 270, 100, 100));
    EXPECT_FALSE (list->getListBox().isVisible());
    EXPECT_FALSE (list->getFooter()->isVisible());

    // No automatic retry any more.
    const auto requests = server.getRequests().size();
    // Ten seconds is twice the countdown of five, so a retry still pending would show up as a
    // request.
    timers.advance (10000.0);
    EXPECT_EQ (server.getRequests().size(), requests);

    // The button starts again from zero.
    server.queueReplies ({ quelbrane_testing::LocalHttpServer::Reply::status (200, storeui_testing::threePacks) });
    const int before = results.results.load();
    list->getRetryButton().triggerClick();
    // triggerClick delivers the click asynchronously, so this wait has to pump messages for the
    // cycle to start at all.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return results.results.load() > before; }));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (list->getRetryCount(), 0);
    EXPECT_TRUE (list->getListBox().isVisible());
    EXPECT_EQ (list->getNumRows(), 3);
}

TEST_F (StorePackListTest, TheBusyAnimationsTickHidesTheErrorAndTheRetryButton)
{
    for (int failure = 0; failure < 5; ++failure)
    {
        // The listener methods are called directly, without a server cycle, so the error state is
        // reached with no result to wait for.
        list->catalogueLoadStarted();
        list->catalogueLoadFailed();
    }
    ASSERT_TRUE (list->getRetryButton().isVisible());
    list->catalogueLoadStarted();
    EXPECT_TRUE (list->isTimerRunning (StoreListComponent::busyTimerId));
    timers.advance (StoreListComponent::busyIntervalMs);
    EXPECT_FALSE (list->getErrorLabel().isVisible());
    EXPECT_FALSE (list->getRetryButton().isVisible());
    EXPECT_EQ (list->getWaitText(), "");
}

TEST_F (StorePackListTest, TheWaitAnimationIsDrawnInTheMiddleThirdWhileATimerRuns)
{
    // Calls the list's own paint on a transparent image, which leaves its child components out,
    // and counts the pixels that are no longer fully transparent.
    const auto darkPixelsIn = [this] (juce::Rectangle<int> area) {
        juce::Image image (juce::Image::ARGB, 600, 640, true);
        {
            juce::Graphics g (image);
            list->paint (g);
        }
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return count;
    };
    // The middle third of 600 by 640: x from 200 to 400, and y from 213 (640 / 3 rounded down) to
    // 427.
    const juce::Rectangle<int> middle (200, 213, 200, 214);
    EXPECT_EQ (darkPixelsIn ({ 0, 0, 600, 640 }), 0);
    list->catalogueLoadStarted();
    EXPECT_GT (darkPixelsIn (middle), 0);
    EXPECT_EQ (darkPixelsIn ({ 0, 0, 600, 200 }), 0);
}
} // namespace
