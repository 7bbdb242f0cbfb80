/*
 * Checks the parameter table that the shell registers with the host: its length, its order, and
 * the names, ids and defaults in it. One test looks at both ends of the list for each edition, the
 * other at all five entries of a single column.
 */
#include "plugin/PluginIdentity.h"

#include <gtest/gtest.h>

namespace
{
using quelbrane_plugin::parameterDescriptions;

TEST (PluginIdentity, ParametersInHostOrderForBothEditions)
{
    struct Case
    {
        bool videoEdition;
        size_t count;
        const char* lastName;
        const char* lastId;
    };
    // The counts are one master plus five per column: 1 + 5 * 10 = 51, and 1 + 5 * 8 = 41 for the
    // video edition.
    for (const auto& c : { Case { false, 51, "Filter 10", "filter10" }, Case { true, 41, "Filter 8", "filter8" } })
    {
        const auto descriptions = parameterDescriptions (quelbrane_plugin::parameterColumnCount (c.videoEdition));
        // An assertion rather than an expectation, so that front() and back() are not reached on
        // an empty list.
        ASSERT_EQ (descriptions.size(), c.count);
        EXPECT_EQ (descriptions.front().name, "Master Volume");
        EXPECT_EQ (descriptions.front().id, "masterVolume");
        EXPECT_EQ (descriptions.front().defaultValue, 1.0f);
        EXPECT_EQ (descriptions.back().name, c.lastName);
        EXPECT_EQ (descriptions.back().id, c.lastId);
    }
}

TEST (PluginIdentity, EachColumnHasItsFiveParametersWithTheirDefaults)
{
    const auto descriptions = parameterDescriptions (10);
    // Column 3: host indices 11 to 15.
    const char* names[] = { "Volume 3", "Eq Hi 3", "Eq Mid 3", "Eq Low 3", "Filter 3" };
    const char* ids[] = { "volume3", "eqHi3", "eqMid3", "eqLow3", "filter3" };
    for (int i = 0; i < 5; ++i)
    {
        // The 1 skips the master volume and 5 * 2 skips columns 1 and 2.
        const auto& description = descriptions[(size_t) (1 + 5 * 2 + i)];
        EXPECT_EQ (description.name, names[i]);
        EXPECT_EQ (description.id, ids[i]);
        EXPECT_EQ (description.defaultValue, i == 0 ? 0.7f : 0.5f) << names[i];
    }
}
} // namespace
