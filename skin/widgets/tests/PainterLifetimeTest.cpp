/*
 * Checks that each painter class's live count rises by one per object made and falls back once
 * they are destroyed, with one test body serving the four classes through type-erased functions.
 */
#include "skin/widgets/BackgroundPainter.h"
#include "skin/widgets/BorderPainter.h"
#include "skin/widgets/TextPainter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace painter_lifetime_test
{
struct CounterCase
{
    const char* name;
    std::function<int()> live;
    // A shared_ptr<void> made from a typed one keeps the original deleter, so the painter's own
    // destructor still runs.
    std::function<std::shared_ptr<void>()> make;
};

std::ostream& operator<< (std::ostream& out, const CounterCase& c) { return out << c.name; }

class LiveCount : public testing::TestWithParam<CounterCase>
{
};

TEST_P (LiveCount, FollowsConstructionAndDestruction)
{
    const auto& c = GetParam();
    // Compared against a starting value, so painters alive elsewhere do not matter.
    const auto before = c.live();
    {
        // Two at once show that the count follows objects and is not just a flag.
        auto first = c.make();
        auto second = c.make();
        EXPECT_EQ (c.live(), before + 2);
    }
    EXPECT_EQ (c.live(), before);
}

template <typename Painter>
CounterCase counterCase (const char* name)
{
    return { name, [] { return Painter::getLiveCount(); }, [] { return std::static_pointer_cast<void> (std::make_shared<Painter>()); } };
}

INSTANTIATE_TEST_SUITE_P (Cases, LiveCount,
                          testing::Values (counterCase<sorvane::BackgroundPainter> ("Background"),
                                           counterCase<sorvane::ButtonPainter> ("Button"),
                                           counterCase<sorvane::BorderPainter> ("Border"),
                                           counterCase<sorvane::TextPainter> ("Text")),
                          [] (const testing::TestParamInfo<CounterCase>& info) { return std::string (info.param.name); });
} // namespace painter_lifetime_test
