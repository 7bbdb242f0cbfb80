/*
 * Checks that a holder shows one component at a time at its own full size, lets go of it when
 * another replaces it or the holder dies, and drops its pointer when the owner deletes the
 * component.
 */
#include "shell/ComponentHolder.h"

#include <gtest/gtest.h>

using quelbrane_program::ComponentHolder;

TEST (ComponentHolder, ShowsItsComponentFullSizeAndNeverDeletesIt)
{
    // Declared outside the inner scope so that they outlive the holder and can be checked after
    // its destruction.
    juce::Component first, second;
    {
        ComponentHolder holder;
        EXPECT_EQ (holder.getName(), "ComponentHolder");
        holder.setSize (300, 200);
        holder.setComponent (&first);
        EXPECT_EQ (first.getParentComponent(), &holder);
        EXPECT_TRUE (first.isVisible());
        EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (0, 0, 300, 200));

        holder.setComponent (&second);
        EXPECT_EQ (first.getParentComponent(), nullptr) << "an earlier one is taken off";
        EXPECT_EQ (holder.getComponent(), &second);
        holder.setSize (400, 100);
        EXPECT_EQ (second.getBounds(), juce::Rectangle<int> (0, 0, 400, 100));
    }
    // Both still belong to the test (a delete by the holder would crash here).
    EXPECT_EQ (second.getParentComponent(), nullptr);
    EXPECT_EQ (first.getParentComponent(), nullptr);
}

TEST (ComponentHolder, AHeldComponentDeletedByItsOwnerIsForgotten)
{
    ComponentHolder holder;
    auto owned = std::make_unique<juce::Component>();
    holder.setComponent (owned.get());
    owned.reset();
    EXPECT_EQ (holder.getComponent(), nullptr);
    // A pointer kept past the deletion would be used here, by the resize and by the removal.
    holder.setSize (10, 10);
    holder.setComponent (nullptr);
    EXPECT_EQ (holder.getNumChildComponents(), 0);
}
