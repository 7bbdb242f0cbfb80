// Pages in real windows: the stage laid out again when its window is resized and shown, and
// a page with a block the style puts on the desktop, in a window of its own: where it goes,
// how its children lay out inside it, and that reloading or clearing the page takes it away.

#include "StagePageTestSupport.h"

#include <gtest/gtest.h>

namespace stage_page_test
{
using sorvane::LayoutComponent;
using sorvane::LayoutManager;

TEST (StageInAWindow, ResizedWindowLaysThePageOutAgainOnceItShows)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "no display";
    PageHarness harness;
    auto skin = PageHarness::openSkin (stageFolder());
    ASSERT_EQ (harness.load (*skin), 0);
    const auto bounds = [&harness] (const char* id) { return harness.find (id)->getBounds(); };

    auto& window = harness.window;
    const auto border = window.getContentComponentBorder();
    window.setSize (600 + border.getLeftAndRight(), 400 + border.getTopAndBottom());
    ASSERT_EQ (harness.manager().getRootComponent()->getLocalBounds(), juce::Rectangle<int> (0, 0, 600, 400));
    // The program's main window is not showing: the page waits, as laid out for 480.
    EXPECT_EQ (bounds ("flowA"), juce::Rectangle<int> (0, 0, 190, 40));

    window.addToDesktop();
    window.setVisible (true);
    ASSERT_TRUE (window.isShowing());

    // The body is now 600 wide. Two autos beside 100 share 500: 250 each.
    EXPECT_EQ (bounds ("flowRow"), juce::Rectangle<int> (0, 0, 600, 40));
    EXPECT_EQ (bounds ("flowA"), juce::Rectangle<int> (0, 0, 250, 40));
    EXPECT_EQ (bounds ("flowB"), juce::Rectangle<int> (250, 0, 100, 40));
    EXPECT_EQ (bounds ("flowC"), juce::Rectangle<int> (350, 0, 250, 40));
    // 10% of 600 is 60, still raised to 80; share (600 - 80) / 2 = 260 > 50, so the capped
    // one settles at 50 and the other takes 600 - 80 - 50 = 470.
    EXPECT_EQ (bounds ("limitB"), juce::Rectangle<int> (50, 0, 470, 30));
    EXPECT_EQ (bounds ("limitC"), juce::Rectangle<int> (520, 0, 80, 30));
    // 5% and 25% of 600 are 30 and 150; the centre is at 300; the right edge at 600.
    EXPECT_EQ (bounds ("svgStripes"), juce::Rectangle<int> (30, 10, 150, 80));
    EXPECT_EQ (bounds ("svgDot"), juce::Rectangle<int> (270, 20, 60, 60));
    EXPECT_EQ (bounds ("svgCorner"), juce::Rectangle<int> (568, 68, 24, 24));
    // Pixel places stay.
    EXPECT_EQ (bounds ("anchorBox"), juce::Rectangle<int> (200, 70, 280, 100));

    // Shown, a resize lays the page out at once: back to 480, as first loaded.
    window.setSize (480 + border.getLeftAndRight(), 320 + border.getTopAndBottom());
    EXPECT_EQ (bounds ("flowA"), juce::Rectangle<int> (0, 0, 190, 40));
    EXPECT_EQ (bounds ("svgCorner"), juce::Rectangle<int> (448, 68, 24, 24));
    window.removeFromDesktop();
}

class StageDesktopPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        windowsBefore = juce::Desktop::getInstance().getNumComponents();
        liveBefore = LayoutComponent::getNumLive();
        harness = std::make_unique<PageHarness>();
        fly = std::make_unique<SkinOnTheFly> (std::map<juce::String, juce::String> { { "application.xml", page } });
        source = PageHarness::openSkin (fly->folder.folder);
        ASSERT_EQ (harness->load (*source), 0);
    }

    void TearDown() override
    {
        harness.reset();
        if (liveBefore >= 0)
        {
            EXPECT_EQ (LayoutComponent::getNumLive(), liveBefore);
            EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
        }
    }

    const juce::String page = R"(<application><head><style>
          <box width="200" height="100"/>
          <floating isOnDesktop="1" x="100" y="120" width="150" height="90" background-color="ff224466"/>
          <inside x="10%" y="0" width="50%" height="100%" background-color="ffaa8844"/>
          <grounded isOnDesktop="0" x="5" y="5" width="20" height="20"/>
        </style></head>
        <body class="box">
          <block id="floating" class="floating"><block id="inside" class="inside"/></block>
          <block id="grounded" class="grounded"/>
        </body></application>)";

    int windowsBefore = 0, liveBefore = -1;
    std::unique_ptr<PageHarness> harness;
    std::unique_ptr<SkinOnTheFly> fly;
    std::unique_ptr<sorvane::SkinSourceFile> source;
};

TEST_F (StageDesktopPage, DesktopBlockIsAWindowWhereItsStyleSays)
{
    auto* floating = harness->find ("floating");
    ASSERT_NE (floating, nullptr);
    EXPECT_TRUE (floating->isOnDesktop());
    EXPECT_EQ (floating->getParentComponent(), nullptr);
    // On the desktop, the declared x, y, width and height are screen pixels.
    EXPECT_EQ (floating->getBounds(), juce::Rectangle<int> (100, 120, 150, 90));
}

TEST_F (StageDesktopPage, ChildrenOfADesktopBlockLayOutInsideIt)
{
    // 10% and 50% of the window's 150 are 15 and 75; 100% of 90 is 90.
    auto* inside = harness->find ("inside");
    ASSERT_NE (inside, nullptr);
    EXPECT_EQ (inside->getParentComponent(), harness->find ("floating"));
    EXPECT_EQ (inside->getBounds(), juce::Rectangle<int> (15, 0, 75, 90));
}

TEST_F (StageDesktopPage, BlockWithDesktopModeZeroIsNeitherLaidOutNorOnTheDesktop)
{
    auto* grounded = harness->find ("grounded");
    ASSERT_NE (grounded, nullptr);
    EXPECT_FALSE (grounded->isOnDesktop());
    EXPECT_TRUE (grounded->getBounds().isEmpty());
}

TEST_F (StageDesktopPage, ReloadsReplaceTheDesktopWindowWithoutKeepingTheOldOne)
{
    const int live = LayoutComponent::getNumLive();
    const int windows = juce::Desktop::getInstance().getNumComponents();
    for (int reload = 0; reload < 3; ++reload)
    {
        ASSERT_FALSE (harness->manager().reloadSkin (true, false, true));
        EXPECT_EQ (LayoutComponent::getNumLive(), live) << "reload " << reload;
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windows) << "reload " << reload;
        ASSERT_NE (harness->find ("floating"), nullptr);
        EXPECT_TRUE (harness->find ("floating")->isOnDesktop());
    }
}

TEST_F (StageDesktopPage, ClearingThePageTakesTheDesktopWindowAway)
{
    harness->manager().clearPage (true, true, true, false);
    EXPECT_EQ (harness->find ("floating"), nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
}
} // namespace stage_page_test
