/*
 * Checks layout manager calls on components that are desktop windows of their own. Such a
 * component is no JUCE child of the one it is laid out under, so removing a subtree has to find it
 * through the layout tree. The second test counts live components, JUCE's desktop components and
 * the layout pass's own lists to show that none is left behind.
 */
#include "skin/core/LayoutComputation.h"
#include "skin/core/tests/LayoutScriptOpsTestSupport.h"

namespace sorvane_page_test
{
TEST_F (LayoutScriptOps, IsMouseOverHoldsForTheFrontmostDesktopComponent)
{
    EXPECT_FALSE (layout().isMouseOver ("missing"));
    EXPECT_FALSE (layout().isMouseOver ("c")) << "not showing, so not under the mouse";

    auto* c = find ("c");
    c->addToDesktop (0);
    EXPECT_TRUE (layout().isMouseOver ("c"));
    c->removeFromDesktop();
    // Going on the desktop took it out of its parent: nothing else would delete it.
    layout().deleteComponent (c, 0);
}

TEST_F (LayoutScriptOps, RemovingAComponentTakesTheDesktopComponentsLaidOutUnderIt)
{
    layout().appendContent ("box", R"x(<block id="holder" class="narrow"><block id="inner" class="narrow"><block id="pop" class="floating"/></block></block>)x");
    auto* pop = find ("pop");
    ASSERT_NE (pop, nullptr);
    ASSERT_TRUE (pop->isOnDesktop());
    ASSERT_EQ (layout().getLayoutComputation().getDesktopComponents().size(), 1u);
    const int desktopBefore = juce::Desktop::getInstance().getNumComponents();
    const int live = LayoutComponent::getNumLive();

    layout().removeComponent ("holder", 0);
    // Holder, inner and pop make three, but just pop was on the desktop, so that count falls by
    // one.
    EXPECT_EQ (LayoutComponent::getNumLive(), live - 3);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopBefore - 1);
    EXPECT_TRUE (layout().getLayoutComputation().getDesktopComponents().empty());
    EXPECT_TRUE (layout().getLayoutComputation().getDesktopParents().empty());
    EXPECT_EQ (find ("pop"), nullptr);
}
} // namespace sorvane_page_test
