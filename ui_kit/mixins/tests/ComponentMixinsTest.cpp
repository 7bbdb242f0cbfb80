/*
 * Checks when the component mixins recompute their state and how often they lay the component out.
 * The panels count calls, because a double registration or a needless layout could leave the final
 * state right and show only in the counts. Each panel derives from juce::Component first and from
 * the mixin second, so the mixin is destroyed first, while the component it registered with still
 * exists.
 */
#include "ui_kit/mixins/ComponentMixins.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct RockingPanel : juce::Component, trelm::Rocking
{
    void resized() override { ++layouts; }
    int layouts = 0;
};

struct OrientablePanel : juce::Component, trelm::Orientable
{
    void resized() override { ++layouts; }
    int layouts = 0;
};

} // namespace

TEST (Rocking, TheStateFollowsTheAspectRatioOnceActive)
{
    RockingPanel panel;
    panel.setSize (200, 100);
    panel.setSize (100, 100); // inactive: nothing happens
    EXPECT_EQ (panel.getState(), 0);
    panel.setSize (200, 100);
    panel.layouts = 0;

    panel.setActive (true);
    EXPECT_EQ (panel.getState(), 0);
    EXPECT_EQ (panel.layouts, 0); // already 0: no change, no layout

    // A ratio of exactly 1.0 is not above 1, so a square counts as tall.
    panel.setSize (100, 100);
    EXPECT_EQ (panel.getState(), 1);
    EXPECT_EQ (panel.layouts, 2); // JUCE's resized plus the mixin's
    EXPECT_TRUE (panel.isPortraitUninverted());

    panel.setTopLeftPosition (30, 40); // a move alone changes nothing
    EXPECT_EQ (panel.layouts, 2);

    // Switching off freezes the last state: 300 x 100 would give 0 if it were still heard.
    panel.setActive (false);
    panel.setSize (300, 100);
    EXPECT_EQ (panel.getState(), 1);
}

TEST (Rocking, InvertingTellsOnceAndLeavesTheStateForTheNextResize)
{
    RockingPanel panel;
    panel.setSize (100, 200);
    panel.setActive (true);
    panel.setActive (true);
    ASSERT_EQ (panel.getState(), 1);
    panel.layouts = 0;

    panel.invert();
    EXPECT_EQ (panel.layouts, 1);
    EXPECT_EQ (panel.getState(), 1);
    // The state is 1 and inverted is true, so (state == 1) != inverted is false although the panel
    // is still 100 x 200.
    EXPECT_FALSE (panel.isPortrait());
    panel.invert();
    EXPECT_EQ (panel.layouts, 1);

    // One pixel is enough, but the size must really change: JUCE reports nothing when the bounds
    // stay the same.
    panel.setSize (100, 201);
    EXPECT_EQ (panel.getState(), 0); // inverted: taller now reads 0
    EXPECT_TRUE (panel.isPortrait());
    // Rocking does not unregister itself when destroyed, and a component still calls its listeners
    // while it is being deleted, so the panel has to be switched off first.
    panel.setActive (false);
}

TEST (Orientable, SideOfTheReferenceComesFromScreenCentres)
{
    juce::Component parent;
    OrientablePanel panel;
    juce::Component reference;
    parent.addAndMakeVisible (panel);
    parent.addAndMakeVisible (reference);

    // Both components are 100 wide, so 50 and 250 give centres 100 and 300 and the result 1;
    // swapped, they give 0. Equal centres, 150 and 150, give 0 because neither is left of the
    // other.
    struct Case { int ownX, referenceX; int expected; };
    const Case cases[] = { { 50, 250, 1 }, { 250, 50, 0 }, { 100, 100, 0 } };
    for (const auto& c : cases)
    {
        panel.setBounds (c.ownX, 0, 100, 10);
        reference.setBounds (c.referenceX, 0, 100, 10);
        panel.setReferenceComponent (nullptr);
        // Starts from the opposite value, and with no reference set, since orientationChanged
        // would otherwise correct it at once. The expected value can then only come from setting
        // the reference.
        panel.setOrientation (c.expected == 1 ? 0 : 1);
        panel.setReferenceComponent (&reference);
        EXPECT_EQ (panel.getOrientation(), c.expected) << c.ownX << " vs " << c.referenceX;
    }
}

namespace
{
// Counts what the mixins hear as component listeners.
struct CountingRockingPanel : juce::Component, trelm::Rocking
{
    void componentMovedOrResized (juce::Component& c, bool moved, bool resized) override
    {
        ++heard;
        trelm::Rocking::componentMovedOrResized (c, moved, resized);
    }
    // The mixin calls this virtually, so computations from setActive and from resizes are both
    // counted.
    int computeState() override
    {
        ++computed;
        return trelm::Rocking::computeState();
    }
    int heard = 0, computed = 0;
};

struct CountingOrientablePanel : juce::Component, trelm::Orientable
{
    void componentMovedOrResized (juce::Component&, bool, bool) override { ++heard; }
    int heard = 0;
};
} // namespace

TEST (Rocking, SwitchingOnTwiceListensOnceAndComputesOnce)
{
    CountingRockingPanel panel;
    panel.setSize (200, 100);
    panel.setActive (true);
    panel.setActive (true);
    EXPECT_EQ (panel.computed, 1);
    panel.setSize (100, 100);
    EXPECT_EQ (panel.heard, 1); // one registration, one call
    EXPECT_EQ (panel.getState(), 1);

    panel.setActive (false);
    panel.setSize (300, 100);
    EXPECT_EQ (panel.heard, 1);
}

TEST (Orientable, TheReferenceAndTheOwnComponentAreHeardUntilTheReferenceIsCleared)
{
    juce::Component parent, reference;
    CountingOrientablePanel panel;
    parent.addAndMakeVisible (panel);
    parent.addAndMakeVisible (reference);
    panel.setBounds (0, 0, 10, 10);
    reference.setBounds (100, 0, 10, 10);

    panel.setReferenceComponent (&reference);
    panel.setReferenceComponent (&reference);
    EXPECT_EQ (panel.getOrientation(), 1);
    panel.setBounds (0, 0, 20, 10);
    reference.setBounds (100, 0, 20, 10);
    EXPECT_EQ (panel.heard, 2); // each once: its own component and the reference
    // Moves are heard but not acted on: the orientation is re-evaluated only on demand.
    panel.setTopLeftPosition (500, 0);
    // The centres are now 510 and 110, which would give 0 if they were compared again.
    EXPECT_EQ (panel.getOrientation(), 1);

    panel.setReferenceComponent (nullptr);
    EXPECT_EQ (panel.getReferenceComponent(), nullptr);
    panel.setBounds (0, 0, 30, 10);
    reference.setBounds (100, 0, 30, 10);
    EXPECT_EQ (panel.heard, 3); // only the move above
}

TEST (Orientable, AReferenceDeletedFirstIsLetGo)
{
    juce::Component parent;
    CountingOrientablePanel panel;
    auto reference = std::make_unique<juce::Component>();
    parent.addAndMakeVisible (panel);
    parent.addAndMakeVisible (*reference);
    panel.setReferenceComponent (reference.get());
    ASSERT_EQ (panel.getReferenceComponent(), reference.get());

    // Deleting the reference calls componentBeingDeleted, which clears the pointer and takes the
    // panel off its own listener list.
    reference.reset();
    EXPECT_EQ (panel.getReferenceComponent(), nullptr);
    panel.setBounds (0, 0, 30, 10); // let go of as when cleared: its own moves are not heard either
    EXPECT_EQ (panel.heard, 0);
}
