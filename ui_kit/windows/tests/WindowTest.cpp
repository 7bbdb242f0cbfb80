/*
 * Checks how the kit's Window lays out and owns its title bar component, and pins the defaults of
 * WindowOptions. The windows are never put on the desktop, so layout is read straight from
 * component bounds and no display is needed. The strip is handed over as a raw pointer that the
 * window then owns, and its size feeds into the menu bar's width and the content's border.
 */
#include "ui_kit/windows/Window.h"
#include "ui_kit/tests/KitTestSupport.h"

#include <gtest/gtest.h>

using kit_testing::DeletionWatch;

namespace
{
struct EmptyMenu : juce::MenuBarModel
{
    juce::StringArray getMenuBarNames() override { return { "File" }; }
    juce::PopupMenu getMenuForIndex (int, const juce::String&) override { return {}; }
    void menuItemSelected (int, int) override {}
};

// A window with JUCE's own title bar and a 4-pixel resizable border.
std::unique_ptr<kelt::Window> makeBorderedWindow (int width, int height)
{
    auto w = std::make_unique<kelt::Window> ("t", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    w->setUsingNativeTitleBar (false);
    // A border resizer rather than a corner one: its thickness is the 4 that the layout sums below
    // start from.
    w->setResizable (true, false);
    w->setSize (width, height);
    return w;
}
} // namespace

TEST (KitWindow, ZeroSizesGiveAHundredWideComponentAtTheMenuBarHeight)
{
    kelt::Window window ("t", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    window.setSize (400, 300);
    auto* strip = new juce::Component();
    // Each zero selects a fallback: 100 for the width, and the look-and-feel's default menu bar
    // height for the height.
    window.setTitleBarComponent (strip, 0, 0);
    EXPECT_EQ (strip->getWidth(), 100);
    EXPECT_EQ (strip->getHeight(), window.getLookAndFeel().getDefaultMenuBarHeight());
    EXPECT_EQ (strip->getParentComponent(), &window);
    EXPECT_TRUE (strip->isVisible());
}

TEST (KitWindow, TheStripSharesTheMenuBarRowAtTheRightEnd)
{
    EmptyMenu menu; // outlives the window, whose menu bar listens to it
    auto window = makeBorderedWindow (1000, 600);
    window->setMenuBar (&menu, 0);
    auto* strip = new juce::Component();
    window->setTitleBarComponent (strip, 209, 0);

    ASSERT_EQ (window->getBorderThickness().getLeft(), 4);
    auto* bar = window->getMenuBarComponent();
    ASSERT_NE (bar, nullptr);
    // The two 4-pixel borders leave 992 of the 1000 pixels, and the strip takes 209 of them, so
    // the bar gets 783. The strip then starts at 4 + 783 = 787.
    EXPECT_EQ (bar->getWidth(), 783);
    EXPECT_EQ (strip->getX(), 787);
    EXPECT_EQ (strip->getY(), 4 + window->getTitleBarHeight());
    EXPECT_EQ (strip->getY(), bar->getY());
}

TEST (KitWindow, ContentSitsBelowTheTallerOfMenuBarAndStrip)
{
    auto window = makeBorderedWindow (600, 400);
    auto* content = new juce::Component();
    window->setContentOwned (content, false);
    window->setTitleBarComponent (new juce::Component(), 50, 40);

    // No menu bar is set here, so the strip's 40 pixels alone decide the row's height, added to
    // the top border and the title bar.
    const int top = 4 + 40 + window->getTitleBarHeight();
    EXPECT_EQ (window->getContentComponentBorder(), juce::BorderSize<int> (top, 4, 4, 4));
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (4, top, 592, 400 - top - 4));
}

TEST (KitWindow, ReplacingOrDestroyingDeletesTheStripAndTheSameOneIsKept)
{
    bool firstGone = false, secondGone = false;
    {
        kelt::Window window ("t", juce::Colours::black, 0, false);
        auto* first = new DeletionWatch (firstGone);
        window.setTitleBarComponent (first, 30, 10);
        // Passing the current strip again must change nothing: it is neither deleted nor resized,
        // so its width stays 30 and does not become 99.
        window.setTitleBarComponent (first, 99, 99);
        EXPECT_FALSE (firstGone);
        EXPECT_EQ (first->getWidth(), 30);

        window.setTitleBarComponent (new DeletionWatch (secondGone), 30, 10);
        EXPECT_TRUE (firstGone);
        // Null removes the strip and deletes it, without putting another in its place.
        window.setTitleBarComponent (nullptr, 0, 0);
        EXPECT_TRUE (secondGone);
        EXPECT_EQ (window.getTitleBarComponent(), nullptr);

        // Reset so that the check after the block can only pass through the window's own
        // destructor.
        secondGone = false;
        window.setTitleBarComponent (new DeletionWatch (secondGone), 30, 10);
    }
    EXPECT_TRUE (secondGone);
}

TEST (KitWindow, DefaultOptionsAreThoseOfTheMainWindow)
{
    const kelt::WindowOptions o;
    EXPECT_TRUE (o.resizable);
    EXPECT_FALSE (o.startMaximised);
    EXPECT_TRUE (o.nativeTitleBar);
    EXPECT_TRUE (o.titleTextCentred);
    // Opaque black: the alpha byte is 0xff, so a transparent black would fail.
    EXPECT_EQ (o.backgroundColour.getARGB(), 0xff000000u);
    EXPECT_EQ (std::make_pair (o.width, o.height), std::make_pair (1280, 720));
    EXPECT_EQ (std::make_pair (o.maximumWidth, o.maximumHeight), std::make_pair (2048, 2048));
    EXPECT_EQ (std::make_pair (o.defaultX, o.defaultY), std::make_pair (100, 100));
    EXPECT_EQ (std::make_pair (o.defaultWidth, o.defaultHeight), std::make_pair (1280, 720));
}

