/*
 * Checks how layout changes are animated: moves, fades in and out, interrupted animations and the
 * ways to switch animation off. Each test builds a page with one element, changes its declared
 * style, runs a layout pass and then advances a manual clock, so positions and opacities can be
 * compared with computed values without waiting. Two states are told apart throughout: the
 * displayed style, which takes the target during the pass, and the component's real bounds, alpha
 * and visibility, which follow over 300 ms.
 */
#include "skin/core/LayoutComputation.h"

#include "foundation/core/TimerSource.h"
#include "skin/core/tests/LayoutComputationTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

namespace layout_computation_animation_test
{
using layout_computation_test::inPreOrder;
using layout_computation_test::makeBody;
using sorvane::LayoutComponent;
using sorvane::LayoutComputation;
using Rect = juce::Rectangle<int>;

/** A page with one element at x 100, laid out once without animation, on a clock that
    moves only when the test advances it. */
class AnimatedPage
{
public:
    AnimatedPage()
    {
        body = makeBody (layout, 500, 100, {}, { { { { "x", "100" }, { "width", "50" }, { "height", "20" } } } });
        element = inPreOrder (*body)[0];
        layout.updateWholeLayout (layout.now(), false);
    }

    /** Moves the element's declared x and lays the page out again, animated. */
    void moveTo (int x, bool animate = true)
    {
        element->describedStyle.x.setValue (x);
        layout.updateWholeLayout (layout.now(), animate);
    }

    // The order of these members matters. The clock is in place before the layout is constructed,
    // and on destruction the body goes first, then the layout, and the clock last.
    core::ManualTimerSource clock { 1000.0 };
    core::ScopedTimerSource scopedClock { clock };
    LayoutComputation layout;
    std::unique_ptr<LayoutComponent> body;
    LayoutComponent* element = nullptr;
};

struct Moment
{
    double elapsedMs;
    int x;
};

// GoogleTest prints the parameter of a failing case with this operator, and finds it because it is
// in the same namespace as Moment.
std::ostream& operator<< (std::ostream& out, const Moment& m) { return out << m.elapsedMs << " ms"; }

// Only the TEST_P below uses this fixture. The plain tests share its name without clashing, as the
// instantiated suite is registered with the prefix "Moments/".
class LayoutComputationAnimation : public ::testing::TestWithParam<Moment>
{
};

// The move is linear from 100 to 40, that is 60 pixels in 300 ms: after 60 ms x is 100 - 60 * 60 /
// 300 = 88, after 240 ms it is 52. At exactly 300 ms the animation already counts as finished.
TEST_P (LayoutComputationAnimation, AnimatedChangesMoveEvenlyOver300Milliseconds)
{
    AnimatedPage page;
    page.moveTo (40);
    EXPECT_EQ (page.element->displayedStyle.xPosition.getValue(), 40) << "the displayed style holds the target at once";

    page.clock.advance (GetParam().elapsedMs);
    EXPECT_EQ (page.element->getX(), GetParam().x);
    EXPECT_EQ (page.layout.getAnimator().isAnimating (*page.element), GetParam().elapsedMs < 300.0);
}

// The names must be unique and may not contain a dot, hence the cast to int. Moments that differ
// only in the fraction of a millisecond would get the same name.
INSTANTIATE_TEST_SUITE_P (Moments, LayoutComputationAnimation,
                          ::testing::Values (Moment { 0.0, 100 }, Moment { 60.0, 88 }, Moment { 150.0, 70 },
                                             Moment { 240.0, 52 }, Moment { 300.0, 40 }, Moment { 900.0, 40 }),
                          [] (const auto& info) { return std::to_string ((int) info.param.elapsedMs) + "ms"; });

TEST (LayoutComputationAnimation, StoppingOrALayoutWithoutAnimationJumpsToTheTarget)
{
    AnimatedPage page;
    page.moveTo (40);
    page.clock.advance (60.0);
    page.layout.stopAnimations (page.body.get(), true);
    EXPECT_EQ (page.element->getX(), 40) << "stopped with the subtree";
    EXPECT_FALSE (page.layout.getAnimator().isAnimating (*page.element));

    page.moveTo (400);
    page.clock.advance (60.0);
    // The declared x is unchanged since the last pass. Left running, the move from 40 to 400 would
    // have reached 112 by now.
    page.layout.updateWholeLayout (page.layout.now(), false);
    EXPECT_EQ (page.element->getX(), 400) << "a pass without animation ends the running ones first";
    EXPECT_EQ (page.layout.getAnimator().getNumAnimating(), 0);
}

// The switch on the layout overrides the argument of the pass: a move and a hide both take effect
// immediately although animation is requested.
TEST (LayoutComputationAnimation, WithAnimationSwitchedOffNothingAnimatesWhateverCallersAsk)
{
    AnimatedPage page;
    page.layout.animateLayout = false;
    page.moveTo (40, true);
    EXPECT_EQ (page.element->getX(), 40);
    page.element->describedStyle.visible.setValue (false);
    page.layout.updateWholeLayout (page.layout.now(), true);
    EXPECT_FALSE (page.element->isVisible());
    EXPECT_EQ (page.layout.getAnimator().getNumAnimating(), 0);
}

TEST (LayoutComputationAnimation, AShownComponentIsPlacedAtOnceAndFadesIn)
{
    AnimatedPage page;
    page.element->describedStyle.visible.setValue (false);
    page.layout.updateWholeLayout (page.layout.now(), false);
    ASSERT_FALSE (page.element->isVisible());

    page.element->describedStyle.visible.setValue (true);
    // This one pass both shows the element and changes its x, so it would slide from 100 to 250 if
    // showing did not take precedence over moving.
    page.moveTo (250);
    EXPECT_EQ (page.element->getX(), 250) << "placed without moving";
    EXPECT_TRUE (page.element->isVisible());
    EXPECT_FLOAT_EQ (page.element->getAlpha(), 0.0f);

    page.clock.advance (150.0);
    // JUCE stores a component's alpha in eight bits, so half opacity is not exact and needs a
    // tolerance.
    EXPECT_NEAR (page.element->getAlpha(), 0.5f, 0.02f);
    page.clock.advance (150.0);
    EXPECT_FLOAT_EQ (page.element->getAlpha(), 1.0f);
}

TEST (LayoutComputationAnimation, AHiddenComponentFadesOutAndIsHiddenAtTheEnd)
{
    AnimatedPage page;
    page.element->describedStyle.visible.setValue (false);
    page.layout.updateWholeLayout (page.layout.now(), true);
    // The component has to stay visible while it fades, as a hidden one would not be painted;
    // visibility is dropped only once the 300 ms are over.
    EXPECT_TRUE (page.element->isVisible());

    page.clock.advance (150.0);
    EXPECT_NEAR (page.element->getAlpha(), 0.5f, 0.02f);
    EXPECT_TRUE (page.element->isVisible());
    page.clock.advance (150.0);
    EXPECT_FALSE (page.element->isVisible());
}

TEST (LayoutComputationAnimation, ANewTargetWhileMovingStartsFromWhereTheComponentIsForTheWholeDuration)
{
    AnimatedPage page;
    page.moveTo (40);
    page.clock.advance (150.0);
    ASSERT_EQ (page.element->getX(), 70);

    // Turns back at x 70 with a fresh 300 ms: halfway it is at 70 + 30 / 2 = 85. Had the remaining
    // 150 ms of the first move been kept, it would be at 100 by then.
    page.moveTo (100);
    page.clock.advance (150.0);
    EXPECT_EQ (page.element->getX(), 85);
    page.clock.advance (150.0);
    EXPECT_EQ (page.element->getX(), 100);
}

TEST (LayoutComputationAnimation, AComponentDeletedWhileItMovesIsDropped)
{
    AnimatedPage page;
    page.moveTo (40);
    page.clock.advance (60.0);
    // JUCE's destructor takes the element out of its parent, so the body no longer refers to it.
    // Only 120 of 300 ms have passed at the check, so the count is zero because of the deletion,
    // not because the move ended.
    delete page.element;
    page.clock.advance (60.0);
    EXPECT_EQ (page.layout.getAnimator().getNumAnimating(), 0);
}

TEST (LayoutComputationAnimation, TheChildrenOfAComponentThatFadesInArePlacedWithoutMoving)
{
    AnimatedPage page;
    auto* child = new LayoutComponent (nullptr, nullptr, nullptr, false);
    child->describedStyle.width.setValue (10);
    child->describedStyle.height.setValue (10);
    page.element->addAndMakeVisible (child);
    page.element->describedStyle.visible.setValue (false);
    page.layout.updateWholeLayout (page.layout.now(), false);

    page.element->describedStyle.visible.setValue (true);
    // Changed in the same pass that shows the parent. The child jumps to 30, and as JUCE applies a
    // parent's alpha to its children too, it appears together with the parent.
    child->describedStyle.x.setValue (30);
    page.layout.updateWholeLayout (page.layout.now(), true);

    EXPECT_EQ (child->getX(), 30);
    EXPECT_FALSE (page.layout.getAnimator().isAnimating (*child));
    EXPECT_TRUE (page.layout.getAnimator().isAnimating (*page.element)) << "the parent fades in";
}

TEST (LayoutComputationAnimation, AFrozenLayoutComputesButLeavesTheComponentsAlone)
{
    AnimatedPage page;
    page.layout.applyFrozen = true;
    // Animation is off here because an animated move would also still be at 100 when no time has
    // passed, and the test could not tell the two apart.
    page.moveTo (40, false);
    EXPECT_EQ (page.element->displayedStyle.xPosition.getValue(), 40);
    EXPECT_EQ (page.element->getX(), 100);
}
} // namespace layout_computation_animation_test
