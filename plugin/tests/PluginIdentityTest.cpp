#include "plugin/PluginIdentity.h"

#include <gtest/gtest.h>

namespace
{
using quelbrane_plugin::parameterSpecs;

TEST (PluginIdentity, ParametersInHostOrderForBothEditions)
{
    struct Case
    {
        bool videoEdition;
        size_t count;
        const char* lastName;
        const char* lastId;
    };
    for (const auto& c : { Case { false, 51, "Filter 10", "filter10" }, Case { true, 41, "Filter 8", "filter8" } })
    {
        const auto specs = parameterSpecs (quelbrane_plugin::parameterColumnCount (c.videoEdition));
        ASSERT_EQ (specs.size(), c.count);
        EXPECT_EQ (specs.front().name, "Master Volume");
        EXPECT_EQ (specs.front().id, "masterVolume");
        EXPECT_EQ (specs.front().defaultValue, 1.0f);
        EXPECT_EQ (specs.back().name, c.lastName);
        EXPECT_EQ (specs.back().id, c.lastId);
    }
}

TEST (PluginIdentity, EachColumnHasItsFiveParametersWithTheirDefaults)
{
    const auto specs = parameterSpecs (10);
    // Column 3: host indices 11 to 15.
    const char* names[] = { "Volume 3", "Eq Hi 3", "Eq Mid 3", "Eq Low 3", "Filter 3" };
    const char* ids[] = { "volume3", "eqHi3", "eqMid3", "eqLow3", "filter3" };
    for (int i = 0; i < 5; ++i)
    {
        const auto& spec = specs[(size_t) (1 + 5 * 2 + i)];
        EXPECT_EQ (spec.name, names[i]);
        EXPECT_EQ (spec.id, ids[i]);
        EXPECT_EQ (spec.defaultValue, i == 0 ? 0.7f : 0.5f) << names[i];
    }
}
} // namespace
