#include "skin/core/LayoutManager.h"

#include <gtest/gtest.h>

namespace sorvane_layout_test
{
using sorvane::LayoutManager;

TEST (LayoutManagerNamedComponents, RegisteredComponentsAreFoundByIdUntilTheyGo)
{
    LayoutManager::deleteInstance();
    EXPECT_EQ (LayoutManager::getInstanceWithoutCreating(), nullptr);
    auto& layout = LayoutManager::getInstance();
    EXPECT_EQ (layout.getRootComponent(), nullptr);

    juce::Component kept;
    auto deleted = std::make_unique<juce::Component>();
    layout.registerNamedComponent (&kept, "focusedloopPadTimeline");
    layout.registerNamedComponent (deleted.get(), "focuseddrumPadTimeline");
    layout.registerNamedComponent (nullptr, "nothing");
    EXPECT_EQ (layout.getNamedComponent ("focusedloopPadTimeline"), &kept);
    EXPECT_EQ (layout.getNamedComponent ("focuseddrumPadTimeline"), deleted.get());
    EXPECT_EQ (layout.getNamedComponent ("nothing"), nullptr);

    deleted.reset();
    EXPECT_EQ (layout.getNamedComponent ("focuseddrumPadTimeline"), nullptr);

    layout.unregisterNamedComponent (&kept);
    EXPECT_EQ (layout.getNamedComponent ("focusedloopPadTimeline"), nullptr);
    LayoutManager::deleteInstance();
}
} // namespace sorvane_layout_test
