/*
 * Checks one row of the catalogue list: its texts and layout, its action button, and its play
 * button with the preview's progress. The rows work on a real store from the fixture and on a fake
 * player, which the tests drive by setting its fields or sending its reports. Store reports reach
 * a row from another thread and take effect once posted messages have run, so tests flush or pump
 * before they look. Several tests put two rows on the same player, since a row knows its own
 * preview by the address alone.
 */
#include "packs/storeui/StorePackListCell.h"
#include "packs/storeui/tests/StoreUiTestSupport.h"
#include "packs/exchange/ImportContext.h"

#include <thread>

using quelbrane_engine::Inapplist;
using quelbrane_engine::StorePackListCell;
using Display = quelbrane_engine::StorePackListCell::DownloadDisplay;

namespace
{
Inapplist::Product product (const juce::String& id, const juce::String& previewUrl = "https://cdn.example.com/" )
{
    Inapplist::Product p;
    p.type = "pack";
    p.productId = id;
    p.title = "Title " + id;
    p.shortDescription = "About " + id;
    p.key = "F";
    p.bpm = 100.0;
    // The id is part of the address, so products with different ids have different previews.
    p.preview = previewUrl + id + ".mp3";
    return p;
}

class StorePackListCellTest : public storeui_testing::StoreUiFixture
{
protected:
    std::unique_ptr<StorePackListCell> makeCell (const Inapplist::Product& p)
    {
        // The row keeps a pointer to the fixture's player. Rows are locals of the test bodies and
        // are gone before the fixture's members.
        auto cell = std::make_unique<StorePackListCell> (*store, &preview);
        cell->setSize (600, 80);
        cell->setProduct (p);
        return cell;
    }

    /** A report of the store as its pool thread gives it, delivered to the row. */
    void report (StorePackListCell& cell, const juce::String& id, double value)
    {
        // The captures by reference are sound because the thread is joined before this function
        // returns. The flush after it delivers what the row posted to the message thread.
        std::thread pool ([&] { cell.downloadStateChanged (*store, id, value); });
        pool.join();
        // A failed assertion leaves this helper but not the calling test, which goes on with its
        // own checks.
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    }

    storeui_testing::FakePreview preview;
};

//==============================================================================
struct TempoCase
{
    double bpm;
    const char* text;
};

class TempoText : public ::testing::TestWithParam<TempoCase>
{
};

TEST_P (TempoText, IsWrittenWithSixSignificantDigitsAndNoTrailingZeros)
{
    EXPECT_EQ (StorePackListCell::formatTempo (GetParam().bpm), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P (StorePackListCell, TempoText,
                          ::testing::Values (TempoCase { 120.0, "120" }, TempoCase { 92.5, "92.5" }, TempoCase { 128.1234567, "128.123" },
                                             TempoCase { 0.0, "0" }, TempoCase { 174.0001, "174" }, TempoCase { 99.95, "99.95" }));

struct PreviewAddressCase
{
    const char* preview;
    const char* id;
    const char* address;
};

class PreviewAddress : public ::testing::TestWithParam<PreviewAddressCase>
{
};

TEST_P (PreviewAddress, AppendsTheEscapedProductIdAsAQueryValue)
{
    EXPECT_EQ (StorePackListCell::makePreviewAddress (GetParam().preview, GetParam().id), GetParam().address);
}

// The id is joined with "?" or, when the address has a query already, with "&". Characters such as
// "&", "=" and "#" are escaped because they would otherwise end the value early, and a space
// becomes %20. An empty preview still yields a bare query.
INSTANTIATE_TEST_SUITE_P (
    StorePackListCell, PreviewAddress,
    ::testing::Values (PreviewAddressCase { "https://cdn.example.com/deep.mp3", "com.tarnweld.quelbrane.deep",
                                            "https://cdn.example.com/deep.mp3?productID=com.tarnweld.quelbrane.deep" },
                       PreviewAddressCase { "https://cdn.example.com/p?x=1", "half", "https://cdn.example.com/p?x=1&productID=half" },
                       PreviewAddressCase { "https://cdn.example.com/p.mp3", "a&b=c#d e", "https://cdn.example.com/p.mp3?productID=a%26b%3Dc%23d%20e" },
                       PreviewAddressCase { "", "x", "?productID=x" }));

//==============================================================================
struct StateCase
{
    const char* name;
    // Given to a fresh row in this order. A progress of -1 means that the button shows no
    // fraction.
    std::vector<double> reports;
    Display display;
    const char* text;
    double progress;
};

// Takes the parameter interface alone, because TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class DownloadStates : public StorePackListCellTest, public ::testing::WithParamInterface<StateCase>
{
};

TEST_P (DownloadStates, TheActionButtonFollowsTheStoresStates)
{
    auto cell = makeCell (product ("p"));
    for (const auto value : GetParam().reports)
        report (*cell, "p", value);
    EXPECT_EQ (cell->getDownloadDisplay(), GetParam().display);
    EXPECT_EQ (cell->getActionButton().getButtonText(), GetParam().text);
    EXPECT_DOUBLE_EQ (cell->getActionButton().getProgress(), GetParam().progress);
    // Another product's reports do not touch the row.
    report (*cell, "other", 0.5);
    EXPECT_EQ (cell->getActionButton().getButtonText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P (
    StorePackListCell, DownloadStates,
    ::testing::Values (StateCase { "none", {}, Display::download, "DOWNLOAD", -1.0 },
                       StateCase { "queued", { -3.0 }, Display::queued, "QUEUED", -1.0 },
                       StateCase { "started", { 0.0 }, Display::progress, "0%", 0.0 },
                       StateCase { "fraction", { 0.0, 0.25 }, Display::progress, "25%", 0.25 },
                       StateCase { "lastFraction", { 0.5, 1.0 }, Display::progress, "100%", 1.0 },
                       StateCase { "importing", { 0.5, 1.0, -2.0 }, Display::importing, "IMPORTING", -1.0 },
                       StateCase { "imported", { 0.5, 1.0, -2.0, 1.0 }, Display::installed, "OPEN", -1.0 },
                       StateCase { "installed", { 1.0 }, Display::installed, "OPEN", -1.0 },
                       StateCase { "failed", { 0.3, -1.0 }, Display::download, "DOWNLOAD", -1.0 },
                       StateCase { "failedImport", { 1.0, -2.0, -1.0 }, Display::download, "DOWNLOAD", -1.0 },
                       StateCase { "again", { 0.3, -1.0, 0.0, 0.1 }, Display::progress, "10%", 0.1 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (StorePackListCellTest, APackInTheLibraryShowsAsInstalledWhenTheRowIsFilled)
{
    // Inserted before the row is made, because no report is sent here: the row has to find the
    // pack in the library while it is being filled.
    db().insertOrFail ("samplePacks", { { "name", "Deep" }, { "productId", "com.tarnweld.quelbrane.deep" } });
    auto cell = makeCell (product ("com.tarnweld.quelbrane.deep"));
    EXPECT_EQ (cell->getDownloadDisplay(), Display::installed);
    EXPECT_EQ (cell->getActionButton().getButtonText(), "OPEN");
}

TEST_F (StorePackListCellTest, TheTooltipTellsTheTimeLeftFromTheAverageRate)
{
    auto cell = makeCell (product ("p"));
    // The first report starts the timing. It has no earlier one to be measured against, so there
    // is no rate and no tooltip.
    report (*cell, "p", 0.0);
    EXPECT_EQ (cell->getActionButton().getTooltip(), "");
    // No progress yet: no estimate.
    timers.advance (1000.0);
    report (*cell, "p", 0.0);
    EXPECT_EQ (cell->getActionButton().getTooltip(), "");
    // Rates 0.0 and 0.2 per second average 0.1: 0.8 left takes 8 seconds.
    timers.advance (1000.0);
    report (*cell, "p", 0.2);
    // The expected text comes from the same JUCE call, so the test does not depend on its wording.
    // "Waiting" is what that call returns for a time of zero.
    EXPECT_EQ (cell->getActionButton().getTooltip(), juce::RelativeTime::seconds (8.0).getDescription ("Waiting") + " remaining");
    EXPECT_TRUE (cell->getActionButton().getTooltip().endsWith (" remaining"));
    // The end of the download clears it.
    report (*cell, "p", -2.0);
    EXPECT_EQ (cell->getActionButton().getTooltip(), "");
}

TEST_F (StorePackListCellTest, OnlyTheLastTenRatesCount)
{
    auto cell = makeCell (product ("p"));
    double fraction = 0.0;
    report (*cell, "p", fraction);
    // Ten fast seconds, then ten slow ones: only the slow ones remain in the average.
    // (Binary fractions, so the sums are exact: 0.609375 left at 1/128 a second is 78 s.)
    for (int i = 0; i < 10; ++i)
    {
        timers.advance (1000.0);
        // The fraction is raised first and then reported, so the rates are 1/32 and later 1/128 a
        // second.
        report (*cell, "p", fraction += 1.0 / 32.0);
    }
    for (int i = 0; i < 10; ++i)
    {
        timers.advance (1000.0);
        report (*cell, "p", fraction += 1.0 / 128.0);
    }
    // The fraction is now 10/32 + 10/128 = 0.390625. Had all twenty rates counted, their average
    // would be 0.01953125 and the estimate 31.2 seconds instead of 78.
    EXPECT_EQ (cell->getActionButton().getTooltip(), juce::RelativeTime::seconds (78.0).getDescription ("Waiting") + " remaining");
}

TEST_F (StorePackListCellTest, TheActionButtonOpensAnInstalledPack)
{
    juce::StringArray opened;
    store->setPackLoader ([&] (const juce::String& id) { opened.add (id); });
    db().insertOrFail ("samplePacks", { { "name", "Deep" }, { "productId", "deep" } });
    auto cell = makeCell (product ("deep"));
    // triggerClick() posts the click instead of calling the handler, so the messages have to run
    // before the result can be seen.
    cell->getActionButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (opened, juce::StringArray ("deep"));
}

TEST_F (StorePackListCellTest, TheActionButtonDownloadsAndTheRowFollowsTheDownloadToItsEnd)
{
    const juce::String id = "com.tarnweld.quelbrane.deep";
    // The product's resource link points at the local test server, so the download needs no
    // outside network.
    ASSERT_TRUE (loadCatalogue (R"({"inapp":[{"type":"pack","title":"Deep","inapplink":")" + id + R"(","resourcelink":")"
                                + server.getAddress() + R"(/deep.zip"}]})"));
    std::atomic<int> imports { 0 };
    // Plays the part of a successful import: it removes the archive, adds the pack to the library
    // and returns true. The row should then end as installed.
    store->setArchiveImporter ([&] (quelbrane_engine::ImportContext&, const juce::File& archive) {
        ++imports;
        archive.deleteFile();
        samples::Collection::getInstance().getDatabase()->insertOrFail ("samplePacks", { { "name", "Deep" }, { "productId", id } });
        return true;
    });
    quelbrane_testing::LocalHttpServer::Reply archive;
    archive.how = quelbrane_testing::LocalHttpServer::Answer::resource;
    // 16 characters repeated 8192 times make an archive of 131072 bytes.
    archive.body = juce::String::repeatedString ("0123456789abcdef", 8 * 1024);
    server.queueReplies ({ archive });

    auto cell = makeCell (store->getCatalogue().getPack (0));
    ASSERT_EQ (cell->getProductId(), id);
    cell->getActionButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return cell->getDownloadDisplay() == Display::installed; }, 20000));
    EXPECT_EQ (imports.load(), 1);
    EXPECT_EQ (cell->getActionButton().getButtonText(), "OPEN");
    EXPECT_EQ (server.getRequests().back().path, "/deep.zip");
}

//==============================================================================
TEST_F (StorePackListCellTest, TheSameProductAgainChangesNothingAndAnEmptyOneLeavesANewRowEmpty)
{
    auto cell = makeCell (product ("p"));
    // A marker: filling the row again would overwrite it with the product's title.
    cell->getTitleLabel().setText ("changed", juce::dontSendNotification);
    cell->setProduct (product ("p"));
    EXPECT_EQ (cell->getTitleLabel().getText(), "changed");

    auto empty = makeCell (Inapplist::Product());
    EXPECT_EQ (empty->getProductId(), "");
    // An empty preview and id would still make the bare query "?productID=", so this shows that
    // the row does not hold such an address.
    EXPECT_EQ (empty->getPreviewAddress(), "");
    EXPECT_EQ (empty->getTitleLabel().getText(), "");
    EXPECT_EQ (empty->getTempoLabel().getText(), "");
    EXPECT_FALSE (empty->getPlayButton().isEnabled());
}

TEST_F (StorePackListCellTest, PicturesAndPreviewsComeOnlyFromAcceptableAddresses)
{
    auto p = product ("p", "http://example.com/");
    // Neither the http preview nor the ftp picture is taken, while the https address of the row
    // made last is.
    p.artwork272 = "ftp://example.com/a.png";
    auto cell = makeCell (p);
    EXPECT_FALSE (cell->getPlayButton().isEnabled());
    EXPECT_TRUE (cell->getArtwork().getURL().isEmpty());
    // Clicked although disabled, to show that no load reaches the player this way either.
    cell->getPlayButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_TRUE (preview.loads.isEmpty());

    auto good = makeCell (product ("q"));
    EXPECT_TRUE (good->getPlayButton().isEnabled());
}

TEST_F (StorePackListCellTest, PlayingAnotherRowsPreviewStopsTheFirstAndAClickAgainToggles)
{
    auto a = makeCell (product ("a"));
    auto b = makeCell (product ("b"));
    b->getPlayButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    ASSERT_EQ (preview.loads, juce::StringArray (b->getPreviewAddress()));
    EXPECT_TRUE (b->isShowingStop());
    EXPECT_FALSE (a->isShowingStop());

    a->getPlayButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    // The player holds one medium at a time. Loading a's address is enough to turn b's button
    // back, with no separate call to stop b.
    EXPECT_EQ (preview.loads, juce::StringArray (b->getPreviewAddress(), a->getPreviewAddress()));
    EXPECT_TRUE (a->isShowingStop());
    EXPECT_FALSE (b->isShowingStop());

    // The playing row's button again stops the preview without loading it anew.
    a->getPlayButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (preview.loads.size(), 2);
    // The single call is the pause. Starting a preview goes through loadAndPlay(), which the fake
    // records in loads.
    EXPECT_EQ (preview.playCalls, std::vector<bool> { false });
    EXPECT_FALSE (a->isShowingStop());
}

TEST_F (StorePackListCellTest, ThePositionMovesOnlyTheRowOfTheMediaAndAnotherMediaResetsIt)
{
    auto a = makeCell (product ("a"));
    auto b = makeCell (product ("b"));
    a->getPlayButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    preview.reportPosition (0.5);
    EXPECT_DOUBLE_EQ (a->getPreviewProgress(), 0.5);
    EXPECT_DOUBLE_EQ (b->getPreviewProgress(), 0.0);

    // Changed behind the rows' backs. The next report carries a position for an address that
    // neither row has, so a drops to 0 instead of staying at 0.5.
    preview.media = "https://cdn.example.com/elsewhere.mp3";
    preview.reportPosition (0.7);
    EXPECT_DOUBLE_EQ (a->getPreviewProgress(), 0.0);
}

TEST_F (StorePackListCellTest, LoadingTheRowsPreviewHidesThePlayButtonAndAnimates)
{
    auto a = makeCell (product ("a"));
    auto b = makeCell (product ("b"));
    // Set directly instead of by a click, so a can recognise the loading just by comparing
    // addresses.
    preview.media = a->getPreviewAddress();
    preview.reportLoading (true);
    EXPECT_TRUE (a->isPreviewLoading());
    EXPECT_FALSE (a->getPlayButton().isVisible());
    EXPECT_FALSE (b->isPreviewLoading());
    EXPECT_TRUE (b->getPlayButton().isVisible());

    // The spinner is drawn where the button was.
    juce::Image image (juce::Image::ARGB, 600, 80, true);
    {
        juce::Graphics g (image);
        // paint() draws the row itself without its child components, so white pixels in this area
        // cannot come from the play button.
        a->paint (g);
    }
    int white = 0;
    const auto area = a->getPlayButton().getBounds();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            white += image.getPixelAt (x, y).getBrightness() > 0.5f && image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (white, 0);

    preview.reportLoading (false);
    EXPECT_FALSE (a->isPreviewLoading());
    EXPECT_TRUE (a->getPlayButton().isVisible());
}

TEST_F (StorePackListCellTest, ARowFilledWithThePlayingProductShowsStopAndItsProgressAtOnce)
{
    const auto p = product ("p");
    // The player is already on this address before the row exists. The row hears no report and has
    // to ask the player for its state while it is filled.
    preview.media = StorePackListCell::makePreviewAddress (p.preview, p.productId);
    preview.playing = true;
    preview.progress = 0.4;
    auto cell = makeCell (p);
    EXPECT_TRUE (cell->isShowingStop());
    EXPECT_DOUBLE_EQ (cell->getPreviewProgress(), 0.4);

    juce::Image image (juce::Image::ARGB, 600, 80, true);
    {
        juce::Graphics g (image);
        cell->paint (g);
    }
    // The bar is 0.4 * 600 = 240 pixels wide: 239 is its last column and 241 is clear of it.
    // Column 240 on the edge is left out.
    EXPECT_EQ (image.getPixelAt (100, 78), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (239, 78), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (241, 78).getAlpha(), 0);
    // The separator on the last pixel row: dark grey at 30 %.
    EXPECT_EQ (image.getPixelAt (300, 79).getAlpha(), juce::Colour (StorePackListCell::lineColour).withAlpha (0.3f).getAlpha());

    auto other = makeCell (product ("other"));
    EXPECT_FALSE (other->isShowingStop());
    EXPECT_DOUBLE_EQ (other->getPreviewProgress(), 0.0);
}

TEST_F (StorePackListCellTest, ARowThatGoesStopsItsOwnPreviewOnly)
{
    auto a = makeCell (product ("a"));
    auto b = makeCell (product ("b"));
    a->getPlayButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    // The player holds a's address at this point, so b must leave it alone as it goes. A row that
    // stopped the player regardless would silence another row's preview.
    b.reset();
    EXPECT_TRUE (preview.playCalls.empty());
    a.reset();
    EXPECT_EQ (preview.playCalls, std::vector<bool> { false });
}

TEST_F (StorePackListCellTest, TheRowIsLaidOutAsItsMeasuresSay)
{
    auto cell = makeCell (product ("p"));
    // h 80: c 50, d 25, f 17, W 520, x0 110, x1 410.
    EXPECT_EQ (cell->getPlayButton().getBounds(), juce::Rectangle<int> (15, 15, 25, 50));
    // 80 less a margin of 15 above and below leaves 50, the side of the square picture. It ends at
    // 100, and the texts start 10 further on.
    EXPECT_EQ (cell->getArtwork().getBounds(), juce::Rectangle<int> (50, 15, 50, 50));
    EXPECT_EQ (cell->getTitleLabel().getBounds(), juce::Rectangle<int> (110, 15, 300, 17));
    EXPECT_EQ (cell->getTempoIconArea(), juce::Rectangle<int> (410, 15, 20, 15));
    EXPECT_EQ (cell->getTempoLabel().getBounds(), juce::Rectangle<int> (430, 15, 35, 17));
    EXPECT_EQ (cell->getKeyIconArea(), juce::Rectangle<int> (465, 15, 20, 15));
    // The title row is filled without gaps: the title ends at 410, the tempo icon at 430, its
    // label at 465, the key icon at 485 and this label at 520.
    EXPECT_EQ (cell->getKeyLabel().getBounds(), juce::Rectangle<int> (485, 15, 35, 17));
    // Lies under the title, 15 + 17 = 32, takes the remaining 50 - 17 = 33 and spans 110 to 520,
    // the width of the whole title row.
    EXPECT_EQ (cell->getDescriptionLabel().getBounds(), juce::Rectangle<int> (110, 32, 410, 33));
    const auto button = cell->getActionButton().getBounds();
    EXPECT_EQ (button.getRight(), 580);
    EXPECT_EQ (button.getY(), 30);
    EXPECT_EQ (button.getHeight(), 20);
    // The right edge stays 20 from the row's end, so a longer text makes the button grow to the
    // left. It is at least 50 wide.
    EXPECT_EQ (button.getWidth(), juce::jmax (50, cell->getActionButton().getPreferredWidth()));
    EXPECT_EQ (cell->getDescriptionLabel().findColour (juce::Label::textColourId), juce::Colour (StorePackListCell::greyText));
    EXPECT_EQ (cell->getTitleLabel().findColour (juce::Label::textColourId), juce::Colours::white);
}
} // namespace

namespace
{
TEST_F (StorePackListCellTest, RowsComeAndGoWhileTheStoreReportsFromItsThreads)
{
    const juce::String id = "p";
    ASSERT_TRUE (loadCatalogue (R"({"inapp":[{"type":"pack","title":"P","inapplink":"p","resourcelink":")" + server.getAddress()
                                + R"(/p.zip"}]})"));
    std::atomic<int> imports { 0 };
    // Returning false makes the import fail, so the product does not become installed and the next
    // round can request it again.
    store->setArchiveImporter ([&] (quelbrane_engine::ImportContext&, const juce::File& archive) {
        ++imports;
        archive.deleteFile();
        return false;
    });
    constexpr int rounds = 8;
    std::vector<quelbrane_testing::LocalHttpServer::Reply> archives (rounds);
    for (auto& archive : archives)
    {
        archive.how = quelbrane_testing::LocalHttpServer::Answer::resource;
        archive.body = juce::String::repeatedString ("0123456789abcdef", 8 * 1024);
    }
    server.queueReplies (archives);

    const auto p = store->getCatalogue().getPack (0);
    // Lives through the rounds beside the short-lived rows, to show that reports still arrive
    // after other rows have gone.
    auto survivor = makeCell (p);
    for (int round = 0; round < rounds; ++round)
    {
        store->requestProduct (id);
        // Rows are made, filled and deleted on the message thread while the pool thread reports.
        for (int made = 0; made < 2000 && (store->isDownloading (id) || store->isQueued (id)); ++made)
        {
            // Destroyed at the end of the pass after a very short run of the message loop, so
            // reports may still be on their way to it.
            auto passing = makeCell (p);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        // Waits for the importer's count, the store and the surviving row together. The next
        // request then starts from an idle store and a row that shows DOWNLOAD again.
        ASSERT_TRUE (quelbrane_testing::pumpUntil (
            [&] { return imports.load() == round + 1 && ! store->isDownloading (id) && survivor->getDownloadDisplay() == Display::download; },
            20000));
    }
    EXPECT_EQ (imports.load(), rounds);
}
} // namespace
