/*
 * Checks that copies of a counted reference share one drawable, which is destroyed with the last
 * of them, and that a null drawable is allowed.
 */
#include "skin/core/RefCountedDrawable.h"

#include <gtest/gtest.h>

#include <vector>

namespace sorvane_ref_counted_drawable_test
{
using sorvane::RefCountedDrawable;

struct CountedDrawable : juce::DrawableRectangle
{
    explicit CountedDrawable (int& liveCount) : live (liveCount) { ++live; }
    ~CountedDrawable() override { --live; }
    int& live;
};

TEST (RefCountedDrawable, EveryHolderDrawsTheOneDrawableUntilTheLastLetsGo)
{
    int live = 0;
    auto made = std::make_unique<CountedDrawable> (live);
    // Taken before the move below, which leaves made null.
    const juce::Drawable* loaded = made.get();

    std::vector<core::Ref<RefCountedDrawable>> holders;
    holders.emplace_back (new RefCountedDrawable (std::move (made)));
    const int users = 3;
    // Starts at 1 because the first holder is already in, giving three in all.
    for (int i = 1; i < users; ++i)
        holders.push_back (holders.front());

    for (const auto& holder : holders)
        EXPECT_EQ (holder->getDrawable(), loaded);

    while (! holders.empty())
    {
        // Checked at 3, 2 and 1 holders, before each is dropped.
        EXPECT_EQ (live, 1) << holders.size() << " holders left";
        holders.pop_back();
    }
    EXPECT_EQ (live, 0);
}

TEST (RefCountedDrawable, AHolderGivenNoDrawableHasNone)
{
    const core::Ref<RefCountedDrawable> holder (new RefCountedDrawable (nullptr));
    EXPECT_EQ (holder->getDrawable(), nullptr);
}
} // namespace sorvane_ref_counted_drawable_test
