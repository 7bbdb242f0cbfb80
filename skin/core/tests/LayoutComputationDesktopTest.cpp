/*
 * Checks components that leave the page for a desktop window of their own, using real JUCE
 * windows. Each test lays out a page whose panel declares a desktop mode, then inspects the
 * panel's window and the layout's list of desktop components. Mode 1 puts the window back at its
 * declared place on the next pass, while mode 2 keeps the place it was moved to and writes that
 * into the declared style. Successive passes get increasing numbers.
 */
#include "skin/core/LayoutComputation.h"

#include "skin/core/tests/LayoutComputationTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace layout_computation_desktop_test
{
using layout_computation_test::inPreOrder;
using layout_computation_test::makeBody;
using sorvane::LayoutComponent;
using sorvane::LayoutComputation;
using Rect = juce::Rectangle<int>;

/** Counts the moves and resizes of the components it listens to. */
struct MoveCounter : juce::ComponentListener
{
    void componentMovedOrResized (juce::Component&, bool, bool) override { ++moves; }
    int moves = 0;
};

/** A page whose one panel goes on the desktop in the given mode; the panel leaves the body
    for a window of its own, so the page deletes it itself. */
class DesktopPage
{
public:
    explicit DesktopPage (const char* mode, const char* flags = nullptr)
    {
        layout_computation_test::Properties panelStyle { { "isOnDesktop", mode }, { "x", "50" }, { "y", "60" },
                                                         { "width", "200" }, { "height", "100" } };
        // Without flags the property is left out altogether, which is what makes the layout fall
        // back on its default window flags.
        if (flags != nullptr)
            panelStyle.push_back ({ "desktopFlags", flags });
        body = makeBody (layout, 800, 600, {}, { { panelStyle, { { { { "width", "50%" }, { "height", "10" } } } } } });
        // Looked up before the first layout, while the panel and its child are still below the
        // body; afterwards the panel has no parent and a walk from the body would miss them.
        panel = inPreOrder (*body)[0];
        child = inPreOrder (*body)[1];
        layout.desktopListener = &counter;
    }

    ~DesktopPage()
    {
        // The layout must drop the panel while it still exists. The members are destroyed after
        // this body, so the layout and the counter are both still alive when the panel is deleted.
        layout.forgetDesktopComponent (panel);
        delete panel.getComponent();
    }

    MoveCounter counter;
    LayoutComputation layout;
    std::unique_ptr<LayoutComponent> body;
    juce::Component::SafePointer<LayoutComponent> panel;
    LayoutComponent* child = nullptr;
};

TEST (LayoutComputationDesktop, AComponentForTheDesktopGetsAWindowAtItsDeclaredPlaceAndIsListed)
{
    DesktopPage page ("1");
    page.layout.updateWholeLayout (1, false);

    // Must be an ASSERT: without a window getPeer() returns null, and the flags are read through
    // it below.
    ASSERT_TRUE (page.panel->isOnDesktop());
    EXPECT_EQ (page.panel->getParentComponent(), nullptr);
    EXPECT_EQ (page.panel->getBounds(), Rect (50, 60, 200, 100));
    const int flags = page.panel->getPeer()->getStyleFlags();
    // Masked with the defaults, so further flags on the window don't fail the test.
    EXPECT_EQ (flags & LayoutComputation::defaultDesktopFlags, LayoutComputation::defaultDesktopFlags)
        << "a style without window flags gets the default ones";
    EXPECT_EQ (page.panel->displayedStyle.isOnDesktop.getValue(), 1);
    ASSERT_EQ (page.layout.getDesktopComponents().size(), 1u);
    EXPECT_EQ (page.layout.getDesktopComponents()[0].getComponent(), page.panel.getComponent());
    EXPECT_EQ (page.layout.getDesktopParents()[0].getComponent(), page.body.get());
    // The width of 50% is taken from the window's 200 pixels, not the body's 800, and the position
    // is relative to the panel.
    EXPECT_EQ (page.child->getBounds(), Rect (0, 0, 100, 10)) << "its children are laid out inside its window";

    const int movesBefore = page.counter.moves;
    page.panel->setBounds (70, 80, 210, 110);
    // Compared with the count just before, since the first layout may already have caused moves,
    // and only an increase is required as one change may be reported more than once.
    EXPECT_GT (page.counter.moves, movesBefore) << "the desktop listener hears the window's moves";

    page.layout.updateWholeLayout (2, false);
    EXPECT_EQ (page.panel->getBounds(), Rect (50, 60, 200, 100)) << "mode 1 keeps the window at its declared place";
    EXPECT_EQ (page.layout.getDesktopComponents().size(), 1u) << "listed once";
}

TEST (LayoutComputationDesktop, DeclaredWindowFlagsReplaceTheDefaultOnes)
{
    // The text "2" is the bit of JUCE's windowIsTemporary, so that flag must be set and the title
    // bar flag must not.
    DesktopPage page ("1", "2");
    page.layout.updateWholeLayout (1, false);
    ASSERT_TRUE (page.panel->isOnDesktop());
    const int flags = page.panel->getPeer()->getStyleFlags();
    EXPECT_NE (flags & juce::ComponentPeer::windowIsTemporary, 0);
    EXPECT_EQ (flags & juce::ComponentPeer::windowHasTitleBar, 0);
}

TEST (LayoutComputationDesktop, AWindowTheUserPlacesIsLeftWhereItIsAndItsPlaceRemembered)
{
    DesktopPage page ("2");
    page.layout.updateWholeLayout (1, false);
    ASSERT_TRUE (page.panel->isOnDesktop());

    // Plays the part of the user dragging and resizing the window between two passes.
    page.panel->setBounds (70, 80, 210, 110);
    page.layout.updateWholeLayout (2, false);

    EXPECT_EQ (page.panel->getBounds(), Rect (70, 80, 210, 110));
    auto& style = page.panel->describedStyle;
    // All four declared values have changed from 50, 60, 200, 100, so later passes start from the
    // user's choice.
    EXPECT_EQ (Rect (style.x.getValue(), style.y.getValue(), style.width.getValue(), style.height.getValue()),
               Rect (70, 80, 210, 110));
}
} // namespace layout_computation_desktop_test
