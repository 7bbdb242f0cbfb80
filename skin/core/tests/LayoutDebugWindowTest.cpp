/*
 * Checks a proxy that shows a page it does not own and outlines the component under a given
 * position, and a window that lists a page's components as a tree of rows. Proxy tests pass a
 * component to setContent, then resize, move or delete it and look at parent, bounds and overlay;
 * with tracking on, a position goes in through trackPosition or a real mouse event and
 * getTrackedComponent tells what was hit. Window tests give a callback that returns the page's
 * root. Rows are a copy of the tree, so the page can change freely and the view follows at the
 * next refreshStructure.
 */
#include "skin/core/LayoutDebugWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace layout_debug_window_test
{
using sorvane::LayoutDebugBodyProxy;
using sorvane::LayoutDebugWindow;

/** A page stand-in that paints one flat colour and says when it is deleted. */
struct Block : juce::Component
{
    // The flag is optional and is written from the destructor, so it must outlive the block.
    explicit Block (juce::Colour colourToFill, bool* deletedFlag = nullptr) : colour (colourToFill), deleted (deletedFlag)
    {
        // Matches paint, which fills the whole area, so JUCE need not draw what lies behind.
        setOpaque (true);
    }
    ~Block() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }
    void paint (juce::Graphics& g) override { g.fillAll (colour); }

    juce::Colour colour;
    bool* deleted;
};

// Images of different size are reported but not fatal. The loop then runs over the first image,
// and positions outside the second read as transparent.
int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    EXPECT_EQ (a.getBounds(), b.getBounds());
    int different = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++different;
    return different;
}

// The scale of 1 makes one image pixel equal one component unit, so tests can look up a pixel by
// its layout coordinates.
juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// JUCE keeps children from back to front, so the last one is in front. The count is tested first
// because an empty parent has no last index.
bool isFrontmostChild (const juce::Component& parent, const juce::Component& child)
{
    const int count = parent.getNumChildComponents();
    return count > 0 && parent.getChildComponent (count - 1) == &child;
}

//==============================================================================
TEST (LayoutDebugBodyProxy, ShowsTheContentAsItsChildAndGivesItBackUndeletedWhenReplaced)
{
    // Declared before the blocks, whose destructors write to these flags at the end of the test.
    bool firstDeleted = false, secondDeleted = false;
    Block first (juce::Colours::red, &firstDeleted);
    Block second (juce::Colours::blue, &secondDeleted);
    // Starts hidden, so its visibility below can only come from setContent.
    first.setVisible (false);
    LayoutDebugBodyProxy proxy;

    proxy.setContent (&first);
    EXPECT_EQ (proxy.getContent(), &first);
    EXPECT_EQ (first.getParentComponent(), &proxy);
    EXPECT_TRUE (first.isVisible());

    proxy.setContent (&second);
    EXPECT_EQ (proxy.getContent(), &second);
    EXPECT_EQ (second.getParentComponent(), &proxy);
    EXPECT_EQ (first.getParentComponent(), nullptr);
    EXPECT_FALSE (firstDeleted);
    EXPECT_EQ (proxy.getIndexOfChildComponent (&first), -1);

    proxy.setContent (nullptr);
    EXPECT_EQ (proxy.getContent(), nullptr);
    EXPECT_EQ (second.getParentComponent(), nullptr);
    EXPECT_FALSE (secondDeleted);
    // The overlay is a permanent child of the proxy; with a content shown the count is 2.
    EXPECT_EQ (proxy.getNumChildComponents(), 1) << "only the overlay is left";
}

// The proxy keeps only a borrowed pointer, so deletion by the owner has to clear the content and
// the tracked component and bring the overlay back to the proxy's full area.
TEST (LayoutDebugBodyProxy, ContentDeletedElsewhereIsForgottenAndAnotherCanBeShown)
{
    LayoutDebugBodyProxy proxy;
    proxy.setSize (100, 80);
    // Held by a unique_ptr so that it can be deleted in the middle of the test, while it is still
    // being shown and tracked.
    auto doomed = std::make_unique<Block> (juce::Colours::red);
    doomed->setBounds (0, 0, 60, 40);
    proxy.setContent (doomed.get());
    proxy.setTracking (true);
    proxy.trackPosition ({ 10, 10 });
    ASSERT_EQ (proxy.getTrackedComponent(), doomed.get());
    // The overlay covers the content's 60 by 40 and not the proxy's 100 by 80, which makes its
    // return to full size visible after the deletion.
    ASSERT_EQ (proxy.getTrackingOverlay().getBounds(), doomed->getBounds());

    doomed.reset();
    EXPECT_EQ (proxy.getContent(), nullptr);
    EXPECT_EQ (proxy.getTrackedComponent(), nullptr);
    EXPECT_EQ (proxy.getTrackingOverlay().getBounds(), proxy.getLocalBounds()) << "nothing left to follow";

    // Declared after the proxy and so destroyed before it, which runs the deletion path once more
    // as the test ends.
    Block next (juce::Colours::blue);
    proxy.setContent (&next);
    EXPECT_EQ (proxy.getContent(), &next);
    EXPECT_EQ (proxy.getNumChildComponents(), 2);
    // The replacement must be fully connected, not just stored: it has to follow a resize of the
    // proxy as the first content would.
    proxy.setSize (120, 90);
    EXPECT_EQ (next.getBounds(), proxy.getLocalBounds());
}

TEST (LayoutDebugBodyProxy, ContentMovedIntoAnotherParentIsNoLongerItsContent)
{
    LayoutDebugBodyProxy proxy;
    juce::Component elsewhere;
    Block body (juce::Colours::red);
    proxy.setContent (&body);

    // Adding a component to a new parent removes it from the old one, so the proxy learns of the
    // loss without a call to setContent.
    elsewhere.addAndMakeVisible (body);
    EXPECT_EQ (proxy.getContent(), nullptr);

    proxy.setSize (50, 50);
    EXPECT_EQ (body.getParentComponent(), &elsewhere);
    // The body was given no size, so its bounds are still empty and differ from the proxy's 50 by
    // 50.
    EXPECT_NE (body.getBounds(), proxy.getLocalBounds()) << "no longer sized by the proxy";
}

// The inner scope ends the proxy's life before the body's, the reverse of the other lifetime
// tests.
TEST (LayoutDebugBodyProxy, ContentOutlivingTheProxyIsLeftParentlessAndUnheard)
{
    Block body (juce::Colours::red);
    {
        LayoutDebugBodyProxy proxy;
        proxy.setContent (&body);
    }
    EXPECT_EQ (body.getParentComponent(), nullptr);
    // Moving it tells its listeners; a proxy left among them would be called after its death.
    body.setBounds (1, 2, 30, 40);
    EXPECT_EQ (body.getBounds(), juce::Rectangle<int> (1, 2, 30, 40));
}

// Setting a content leaves its size alone, since the caller may want to read it; from the first
// resize on, the content takes the proxy's size.
TEST (LayoutDebugBodyProxy, ShownContentKeepsItsSizeUntilTheProxyIsResizedThenFillsIt)
{
    LayoutDebugBodyProxy proxy;
    // Much smaller than the body, so a proxy that fitted its content at once would shrink it to 10
    // by 10.
    proxy.setSize (10, 10);
    Block body (juce::Colours::red);
    body.setBounds (0, 0, 300, 200);

    proxy.setContent (&body);
    EXPECT_EQ (body.getBounds(), juce::Rectangle<int> (0, 0, 300, 200)) << "the caller sizes the proxy from it";

    proxy.setBounds (body.getBounds());
    // The size differs from the body's 300 by 200, so the content and the overlay both have to
    // change to match.
    proxy.setSize (400, 250);
    EXPECT_EQ (body.getBounds(), proxy.getLocalBounds());
    EXPECT_EQ (proxy.getTrackingOverlay().getBounds(), proxy.getLocalBounds());
}

TEST (LayoutDebugBodyProxy, TheOverlayFollowsTheContentsBounds)
{
    LayoutDebugBodyProxy proxy;
    proxy.setSize (200, 200);
    Block body (juce::Colours::red);
    proxy.setContent (&body);
    proxy.setTracking (true);

    // The content is moved directly and the proxy is not called, so the overlay has to react to
    // the content's own change.
    body.setBounds (10, 20, 50, 60);
    EXPECT_EQ (proxy.getTrackingOverlay().getBounds(), body.getBounds());
}

// The overlay must be in front of the page to be seen, yet let mouse clicks through to it. Both a
// new content and a reordering of the children could put it behind.
TEST (LayoutDebugBodyProxy, TrackingShowsTheOverlayInFrontOfTheContentAndHidesItAgain)
{
    LayoutDebugBodyProxy proxy;
    proxy.setSize (100, 100);
    auto& overlay = proxy.getTrackingOverlay();
    EXPECT_FALSE (proxy.isTracking());
    EXPECT_FALSE (overlay.isVisible());
    // Both start as true, so the false expected below has to come from the overlay.
    bool overlayClicks = true, overlayChildClicks = true;
    overlay.getInterceptsMouseClicks (overlayClicks, overlayChildClicks);
    EXPECT_FALSE (overlayClicks) << "the page under it keeps its mouse";

    proxy.setTracking (true);
    EXPECT_TRUE (proxy.isTracking());
    EXPECT_TRUE (overlay.isVisible());

    // Set after tracking was turned on, so adding it could cover an overlay that is already
    // showing.
    Block body (juce::Colours::red);
    proxy.setContent (&body);
    EXPECT_TRUE (isFrontmostChild (proxy, overlay)) << "a content shown while tracking goes below the overlay";

    // Reorders the proxy's children from outside. The false argument leaves the keyboard focus
    // where it is.
    body.toFront (false);
    EXPECT_TRUE (isFrontmostChild (proxy, overlay)) << "the content brought to the front stays below the overlay";

    proxy.setTracking (false);
    EXPECT_FALSE (proxy.isTracking());
    EXPECT_FALSE (overlay.isVisible());
}

/** A 100 × 80 body with a 40 × 30 child at (20, 20), itself holding a 10 × 10 grandchild. */
struct TrackedPage
{
    // The body already has the proxy's size, so filling it changes nothing. In body coordinates
    // the child covers 20 to 59 across and 20 to 49 down, and the grandchild 25 to 34 both ways.
    TrackedPage()
    {
        proxy.setSize (100, 80);
        body.setBounds (0, 0, 100, 80);
        child.setBounds (20, 20, 40, 30);
        grandchild.setBounds (5, 5, 10, 10);
        body.setName ("body");
        child.setName ("child");
        grandchild.setName ("grandchild");
        body.addAndMakeVisible (child);
        child.addAndMakeVisible (grandchild);
        proxy.setContent (&body);
    }

    // Declared first and so destroyed last: the borrowed components go before the proxy that shows
    // them.
    LayoutDebugBodyProxy proxy;
    Block body { juce::Colours::darkgrey };
    Block child { juce::Colours::green };
    Block grandchild { juce::Colours::yellow };
};

// Compares whole pictures with one of the body alone, so any trace of the overlay while tracking
// is off counts as a difference.
TEST (LayoutDebugBodyProxy, TheOverlayDrawsOverTheContentOnlyWhileTracking)
{
    TrackedPage page;
    const auto pageAlone = snapshot (page.body);

    // The position is given while tracking is off. It draws nothing yet, but it is the one the
    // outline below is based on once tracking starts.
    page.proxy.trackPosition ({ 50, 40 });
    EXPECT_EQ (countDifferentPixels (snapshot (page.proxy), pageAlone), 0) << "not tracking: the page as it is";

    page.proxy.setTracking (true);
    const auto tracked = snapshot (page.proxy);
    EXPECT_GT (countDifferentPixels (tracked, pageAlone), 0);
    // The first and last pixel of the child: its corner at (20, 20), and (59, 49) from 20 + 40 - 1
    // and 20 + 30 - 1.
    EXPECT_NE (tracked.getPixelAt (20, 20), pageAlone.getPixelAt (20, 20)) << "the outline of the child";
    EXPECT_NE (tracked.getPixelAt (59, 49), pageAlone.getPixelAt (59, 49)) << "the outline of the child";

    page.proxy.setTracking (false);
    EXPECT_EQ (countDifferentPixels (snapshot (page.proxy), pageAlone), 0);
}

TEST (LayoutDebugBodyProxy, TheOutlineMovesWithTheTrackedComponent)
{
    TrackedPage page;
    page.proxy.setTracking (true);
    page.proxy.trackPosition ({ 50, 40 });
    const auto before = snapshot (page.proxy);

    // Beyond the child, which ends at (59, 49), but still on the body, so the outline has to grow
    // to the whole page.
    page.proxy.trackPosition ({ 90, 70 });
    const auto onTheBody = snapshot (page.proxy);

    EXPECT_EQ (page.proxy.getTrackedComponent(), &page.body);
    EXPECT_GT (countDifferentPixels (before, onTheBody), 0);
}

// One position in proxy coordinates and the name of the component expected there.
struct PositionCase
{
    std::string name;
    juce::Point<int> position;
    const char* tracked; // component name, or null for none
};

// GoogleTest finds this function by the argument's namespace and uses it to print the parameter of
// a failing case.
void PrintTo (const PositionCase& c, std::ostream* os) { *os << c.name; }

class LayoutDebugBodyProxyTracking : public ::testing::TestWithParam<PositionCase>
{
};

// The hit is looked up among the content's descendants, and the innermost one wins over the
// parents that also contain the point.
TEST_P (LayoutDebugBodyProxyTracking, TracksTheDeepestContentComponentUnderThePosition)
{
    const auto& c = GetParam();
    TrackedPage page;
    page.proxy.setTracking (true);

    page.proxy.trackPosition (c.position);

    // Cases that expect a component compare names, with a placeholder for null, so a miss reads as
    // "(none)" in the failure instead of crashing the test.
    auto* tracked = page.proxy.getTrackedComponent();
    if (c.tracked == nullptr)
        EXPECT_EQ (tracked, nullptr);
    else
        EXPECT_EQ (tracked != nullptr ? tracked->getName() : juce::String ("(none)"), juce::String (c.tracked));
}

// Edges count as in a rectangle: the left and top are inside, the right and bottom are not. So
// (20, 20) hits the child, while x = 60, which is 20 + 40, already belongs to the body. Positions
// outside the proxy track nothing.
INSTANTIATE_TEST_SUITE_P (Positions,
                          LayoutDebugBodyProxyTracking,
                          ::testing::Values (PositionCase { "BodyOutsideItsChildren", { 5, 5 }, "body" },
                                             PositionCase { "Child", { 50, 40 }, "child" },
                                             PositionCase { "ChildTopLeftCorner", { 20, 20 }, "child" },
                                             PositionCase { "Grandchild", { 27, 27 }, "grandchild" },
                                             PositionCase { "PastTheChildsRightEdge", { 60, 30 }, "body" },
                                             PositionCase { "OutsideTheProxy", { 150, 30 }, nullptr },
                                             PositionCase { "AboveTheProxy", { 10, -1 }, nullptr }),
                          [] (const auto& info) { return info.param.name; });

// Tracking is on and the position lies inside the proxy, so the lack of a content is the one
// reason left for tracking nothing.
TEST (LayoutDebugBodyProxy, NothingIsTrackedWithoutContent)
{
    LayoutDebugBodyProxy proxy;
    proxy.setSize (100, 100);
    proxy.setTracking (true);
    proxy.trackPosition ({ 10, 10 });
    EXPECT_EQ (proxy.getTrackedComponent(), nullptr);
}

// Sends moves through the native window instead of calling trackPosition, which shows that the
// proxy hears the mouse even when it is over the page's nested components.
TEST (LayoutDebugBodyProxy, MouseMovesOverThePageOnTheDesktopMoveTheOutline)
{
    TrackedPage page;
    page.proxy.setTracking (true);
    // A component gets a native peer, the entry point for the raw events below, by being put on
    // the desktop.
    page.proxy.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    page.proxy.setVisible (true);
    auto* peer = page.proxy.getPeer();
    ASSERT_NE (peer, nullptr);
    auto time = juce::Time::currentTimeMillis();
    // Positions are relative to the window, which is the proxy itself. The time grows by 100 ms
    // for each event, so they arrive as separate moves in order.
    const auto moveTo = [&] (float x, float y)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { x, y }, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time += 100);
    };

    moveTo (27.0f, 27.0f);
    EXPECT_EQ (page.proxy.getTrackedComponent(), &page.grandchild);
    moveTo (50.0f, 40.0f);
    EXPECT_EQ (page.proxy.getTrackedComponent(), &page.child);
    moveTo (5.0f, 5.0f);
    EXPECT_EQ (page.proxy.getTrackedComponent(), &page.body);

    // JUCE's mouse source is shared by the whole process, so the pointer is taken off the 100 by
    // 80 page before its window goes away.
    moveTo (300.0f, 300.0f);
    page.proxy.removeFromDesktop();
}

//==============================================================================
/** A small page: a body holding a named button, a component known only by its id and an
    anonymous label; the button holds a named icon. */
struct SmallPage
{
    // Covers the three ways a row gets its label: by name, by component ID when there is no name,
    // and by class when there is neither.
    SmallPage()
    {
        body.setName ("body");
        body.setBounds (0, 0, 200, 100);
        play.setName ("play");
        play.setBounds (10, 20, 80, 30);
        meter.setComponentID ("meter");
        meter.setBounds (100, 20, 20, 60);
        caption.setBounds (130, 5, 60, 15);
        icon.setName ("icon");
        icon.setBounds (2, 3, 16, 16);
        body.addAndMakeVisible (play);
        body.addAndMakeVisible (meter);
        body.addAndMakeVisible (caption);
        play.addAndMakeVisible (icon);
    }

    // The page owns all its components as members, so resetting a page destroys the whole tree at
    // once.
    juce::Component body, play, meter, icon;
    juce::Label caption;
};

// Reads a row's text through its accessibility name. A null item gives a placeholder, so a missing
// row fails as a readable comparison.
juce::String rowText (juce::TreeViewItem* item)
{
    return item != nullptr ? item->getAccessibilityName() : juce::String ("(missing row)");
}

// Builds the text a row should have from the component's current bounds: the play button gives
// "play 10,20 80x30". The position is relative to the component's parent.
juce::String describedAs (const juce::String& label, const juce::Component& c)
{
    return label + " " + juce::String (c.getX()) + "," + juce::String (c.getY()) + " " + juce::String (c.getWidth()) + "x"
           + juce::String (c.getHeight());
}

TEST (LayoutDebugWindow, IsASmallHiddenResizableWindowTitledLayoutAndOffTheDesktop)
{
    // Neither a command manager nor a root is needed to construct the window; the callback may
    // return null.
    LayoutDebugWindow window (nullptr, [] { return nullptr; });
    EXPECT_EQ (window.getName(), "Layout");
    EXPECT_TRUE (window.isResizable());
    EXPECT_FALSE (window.isVisible());
    EXPECT_FALSE (window.isOnDesktop());
    EXPECT_LE (window.getWidth(), 640);
    EXPECT_LE (window.getHeight(), 640);
    EXPECT_EQ (window.getContentComponent(), &window.getStructureView());
}

// Constructing the window does not read the page. The refresh builds the rows, which follow the
// order and nesting of the children.
TEST (LayoutDebugWindow, TheStructureViewListsThePageTreeOnlyOnceRefreshed)
{
    SmallPage page;
    LayoutDebugWindow window (nullptr, [&page] { return &page.body; });
    auto& view = window.getStructureView();
    EXPECT_EQ (view.getRootItem(), nullptr);

    window.refreshStructure();

    auto* root = view.getRootItem();
    ASSERT_NE (root, nullptr);
    // The root of the tree is the page's body itself, not its first child.
    EXPECT_EQ (rowText (root), describedAs ("body", page.body));
    ASSERT_EQ (root->getNumSubItems(), 3);
    EXPECT_EQ (rowText (root->getSubItem (0)), describedAs ("play", page.play));
    EXPECT_EQ (rowText (root->getSubItem (1)), describedAs ("meter", page.meter)) << "no name: its id";
    EXPECT_EQ (rowText (root->getSubItem (2)), describedAs ("juce::Label", page.caption)) << "neither: its class";
    ASSERT_EQ (root->getSubItem (0)->getNumSubItems(), 1);
    EXPECT_EQ (rowText (root->getSubItem (0)->getSubItem (0)), describedAs ("icon", page.icon));
    EXPECT_EQ (root->getSubItem (1)->getNumSubItems(), 0);
    // The root row has to be open, or the rows below it would exist without being seen.
    EXPECT_TRUE (root->isOpen());
}

// Changes a name, a position and the set of children at two depths, so the second refresh cannot
// get by with updating texts alone.
TEST (LayoutDebugWindow, ASecondRefreshFollowsTheChangedTree)
{
    SmallPage page;
    LayoutDebugWindow window (nullptr, [&page] { return &page.body; });
    window.refreshStructure();
    // Keeps the text and not the item, since a refresh may replace the rows.
    const auto firstRow = rowText (window.getStructureView().getRootItem()->getSubItem (0));

    page.play.setName ("stop");
    page.play.setTopLeftPosition (15, 25);
    page.body.removeChildComponent (&page.meter);
    // Declared after the page, so it is destroyed first and takes itself out of the icon.
    juce::Component added;
    added.setName ("added");
    page.icon.addAndMakeVisible (added);
    EXPECT_EQ (rowText (window.getStructureView().getRootItem()->getSubItem (0)), firstRow) << "unchanged until refreshed";

    window.refreshStructure();

    auto* root = window.getStructureView().getRootItem();
    ASSERT_NE (root, nullptr);
    ASSERT_EQ (root->getNumSubItems(), 2);
    EXPECT_EQ (rowText (root->getSubItem (0)), describedAs ("stop", page.play));
    EXPECT_EQ (rowText (root->getSubItem (1)), describedAs ("juce::Label", page.caption));
    // The path goes through the renamed button to the icon, which had no children at the first
    // refresh.
    auto* icon = root->getSubItem (0)->getSubItem (0);
    ASSERT_NE (icon, nullptr);
    ASSERT_EQ (icon->getNumSubItems(), 1);
    EXPECT_EQ (rowText (icon->getSubItem (0)), describedAs ("added", added));
}

// Which rows are open is the user's choice and must survive the refresh, even though the rows
// follow the page anew.
TEST (LayoutDebugWindow, ARowClosedByTheDeveloperStaysClosedOverARefresh)
{
    SmallPage page;
    LayoutDebugWindow window (nullptr, [&page] { return &page.body; });
    window.refreshStructure();
    // This row has a child, the icon, so closing it really hides something.
    window.getStructureView().getRootItem()->getSubItem (0)->setOpen (false);

    window.refreshStructure();

    auto* root = window.getStructureView().getRootItem();
    EXPECT_TRUE (root->isOpen());
    EXPECT_FALSE (root->getSubItem (0)->isOpen());
}

// A page may be gone by the time of a refresh. The window then has to clear its old rows without
// touching the components they described.
TEST (LayoutDebugWindow, WithoutARootTheStructureViewIsEmpty)
{
    auto page = std::make_unique<SmallPage>();
    juce::Component* root = &page->body;
    // The pointer is captured by reference, so setting it to null below changes what the callback
    // returns next time.
    LayoutDebugWindow window (nullptr, [&root] { return root; });
    window.refreshStructure();
    ASSERT_NE (window.getStructureView().getRootItem(), nullptr);

    // Cleared before the page is deleted, so the callback has no moment at which it could hand out
    // a dead component.
    root = nullptr;
    page.reset();
    window.refreshStructure();
    EXPECT_EQ (window.getStructureView().getRootItem(), nullptr);
}

// A single chain of 5000 nested components checks that a very deep tree is neither cut short nor
// too much for the refresh.
TEST (LayoutDebugWindow, ADeepPageIsListedToItsLastLevel)
{
    const int depth = 5000;
    juce::OwnedArray<juce::Component> chain;
    chain.add (new juce::Component ("level 0"));
    for (int i = 1; i < depth; ++i)
    {
        chain.add (new juce::Component ("level " + juce::String (i)));
        // Hangs each component in the one before it; level 0 is added outside the loop because it
        // has no predecessor.
        chain[i - 1]->addAndMakeVisible (chain[i]);
    }
    LayoutDebugWindow window (nullptr, [&chain] { return chain[0]; });

    window.refreshStructure();

    auto* item = window.getStructureView().getRootItem();
    int levels = 0;
    // Walks down without recursion and counts the steps between levels. 5000 rows have 4999 steps,
    // so the item left at the end must be "level 4999".
    for (; item != nullptr && item->getNumSubItems() > 0; item = item->getSubItem (0))
        ++levels;
    EXPECT_EQ (levels, depth - 1);
    EXPECT_EQ (rowText (item), describedAs ("level " + juce::String (depth - 1), *chain.getLast()));

}

TEST (LayoutDebugWindow, ClosingOnlyHidesTheWindow)
{
    LayoutDebugWindow window (nullptr, [] { return nullptr; });
    // Showing the window is also what puts it on the desktop.
    window.setVisible (true);
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isVisible());

    // The call JUCE makes when the close button is pressed. It must leave the object alive, since
    // the caller still holds it and shows it again below.
    window.userTriedToCloseWindow();

    EXPECT_FALSE (window.isVisible());
    window.setVisible (true);
    EXPECT_TRUE (window.isVisible()) << "it can be shown again";
    window.setVisible (false);
}

/** One command bound to F5 that counts how often it runs. */
struct ReloadTarget : juce::ApplicationCommandTarget
{
    static constexpr juce::CommandID reload = 0x2001;

    // Ends the chain of targets here, so a command this one does not handle goes no further.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.add (reload); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        if (id == reload)
        {
            info.setInfo ("Reload layout and style", "Reload layout and style", "Layout", 0);
            // Registering the command turns this default key into its binding, so the test does
            // not have to map F5 itself.
            info.addDefaultKeypress (juce::KeyPress::F5Key, juce::ModifierKeys());
        }
    }
    // Counts only its own command and returns whether it was handled, which is how the manager
    // knows whether to look for another target.
    bool perform (const InvocationInfo& info) override
    {
        performed += info.commandID == reload ? 1 : 0;
        return info.commandID == reload;
    }

    int performed = 0;
};

struct KeyCase
{
    std::string name;
    bool withCommandManager;
    // How often the command must have run after a single key press.
    int performed;
};

void PrintTo (const KeyCase& c, std::ostream* os) { *os << c.name; }

class LayoutDebugWindowKeys : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P (LayoutDebugWindowKeys, TheCommandManagersKeysWorkInTheWindowWhenItHasOne)
{
    const auto& c = GetParam();
    ReloadTarget target;
    juce::ApplicationCommandManager commands;
    commands.registerAllCommandsForTarget (&target);
    // Names the target outright, because JUCE would otherwise look for one starting from the
    // component with the focus.
    commands.setFirstCommandTarget (&target);
    {
        // Lives in an inner scope, so the window is gone before the command manager it was given.
        LayoutDebugWindow window (c.withCommandManager ? &commands : nullptr, [] { return nullptr; });
        window.setVisible (true);
        // With nothing focused, the peer hands the key to the window itself, so the result does
        // not depend on what an earlier step left focused.
        juce::Component::unfocusAllComponents();
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);

        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::F5Key));
        window.setVisible (false);
    }
    EXPECT_EQ (target.performed, c.performed);
    // Makes the manager let go of the target before the locals are destroyed.
    commands.setFirstCommandTarget (nullptr);
}

INSTANTIATE_TEST_SUITE_P (Windows,
                          LayoutDebugWindowKeys,
                          ::testing::Values (KeyCase { "WithCommandManager", true, 1 },
                                             KeyCase { "WithoutCommandManager", false, 0 }),
                          [] (const auto& info) { return info.param.name; });

// The window hands out proxies without keeping them as its content: each one starts with tracking
// off, empty and without a parent, ready for the caller to place.
TEST (LayoutDebugWindow, MakesANewBodyProxyEachTimeForTheCallerToOwn)
{
    LayoutDebugWindow window (nullptr, [] { return nullptr; });
    auto first = window.makeBodyProxy();
    auto second = window.makeBodyProxy();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first.get(), second.get());
    EXPECT_FALSE (first->isTracking());
    EXPECT_EQ (first->getContent(), nullptr);
    EXPECT_EQ (first->getParentComponent(), nullptr);
}
} // namespace layout_debug_window_test
