#include "skin/core/LayoutComputation.h"

#include "skin/core/tests/LayoutComputationTestSupport.h"

#include <gtest/gtest.h>

namespace layout_computation_deep_test
{
using layout_computation_test::makeBody;
using sorvane::LayoutComponent;
using sorvane::LayoutComputation;

/** A chain of elements each filling its parent inside a one-pixel left padding, so the
    element at depth d is as wide as the body less d pixels. */
class DeepPage
{
public:
    static constexpr int depth = 10000;
    static constexpr int bodyWidth = 20000;

    explicit DeepPage (LayoutComputation& layout) : body (makeBody (layout, bodyWidth, 100, { { "padding-left", "1" } }))
    {
        LayoutComponent* parent = body.get();
        for (int d = 1; d <= depth; ++d)
        {
            sorvane::LayoutComponentStyle style;
            style.width.setFromText ("100%");
            style.height.setFromText ("100%");
            style.paddingLeft.setValue (1);
            auto* child = new LayoutComponent (nullptr, &style, nullptr, false);
            parent->addAndMakeVisible (child);
            chain.push_back (child);
            parent = child;
        }
    }

    ~DeepPage()
    {
        // Taken apart from the bottom: deleting the top would delete the chain recursively.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            delete *it;
    }

    std::unique_ptr<LayoutComponent> body;
    std::vector<LayoutComponent*> chain;
};

TEST (LayoutComputationDeepTree, TenThousandNestedElementsAreLaidOutAndMeasuredWithoutExhaustingTheStack)
{
    LayoutComputation layout;
    DeepPage page (layout);

    layout.updateWholeLayout (1, false);
    for (int d : { 1, 2, 5000, DeepPage::depth })
    {
        auto* element = page.chain[(size_t) d - 1];
        EXPECT_EQ (element->getWidth(), DeepPage::bodyWidth - d) << "depth " << d;
        EXPECT_EQ (element->getX(), 1) << "depth " << d;
    }

    // A later pass from the deepest element's parent finds every ancestor unmeasured in
    // its pass and walks all the way up; measured without paddings, each fills the body.
    auto* deepest = page.chain.back();
    layout.updateLayout (deepest->getParentComponent(), false, false, false, 2);
    EXPECT_EQ (deepest->displayedStyle.width.time, 2u);
    EXPECT_EQ (layout.computeWidth (page.chain[DeepPage::depth / 2], 3), DeepPage::bodyWidth);
    EXPECT_EQ (layout.computeHeight (deepest, 4), 100);
}
} // namespace layout_computation_deep_test
