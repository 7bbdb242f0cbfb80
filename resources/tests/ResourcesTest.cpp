#include "resources/Resources.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
juce::File sourceFolder()
{
    return juce::File (__FILE__).getParentDirectory().getParentDirectory();
}

juce::MemoryBlock sourceBytes (std::string_view name)
{
    juce::MemoryBlock bytes;
    sourceFolder().getChildFile (juce::String (std::string (name))).loadFileAsData (bytes);
    return bytes;
}
} // namespace

TEST (CompiledInResources, EveryListedFileCarriesTheBytesOfItsSourceFollowedByAZero)
{
    ASSERT_GT (resources::getNumResources(), 0);
    for (int i = 0; i < resources::getNumResources(); ++i)
    {
        const auto name = resources::getName (i);
        SCOPED_TRACE (std::string (name));
        const auto expected = sourceBytes (name);
        ASSERT_GT (expected.getSize(), 0u) << "the source file is missing or empty";

        const auto resource = resources::get (name);
        ASSERT_TRUE (resource.exists());
        ASSERT_EQ (resource.size, expected.getSize());
        EXPECT_EQ (std::memcmp (resource.data, expected.getData(), resource.size), 0);
        EXPECT_EQ (resource.data[resource.size], '\0');
        EXPECT_EQ (resources::getText (name), expected.toString());
    }
}

TEST (CompiledInResources, NamesAreUniquePathsBelowTheResourceFolder)
{
    std::set<std::string_view> seen;
    for (int i = 0; i < resources::getNumResources(); ++i)
    {
        const auto name = resources::getName (i);
        EXPECT_TRUE (seen.insert (name).second) << name;
        EXPECT_FALSE (name.empty());
        EXPECT_NE (name.front(), '/');
        EXPECT_EQ (name.find ('\\'), std::string_view::npos);
    }
}

TEST (CompiledInResources, UnknownNamesFindNothing)
{
    const char* unknown[] = { "", "keyboard", "keyboard/presets", "Keyboard/presets/trigger-button.xml",
                              "keyboard/presets/trigger-button.xml ", "/keyboard/presets/trigger-button.xml",
                              "keyboard/presets/no-such-preset.xml" };
    for (auto* name : unknown)
    {
        SCOPED_TRACE (name);
        const auto resource = resources::get (name);
        EXPECT_FALSE (resource.exists());
        EXPECT_EQ (resource.size, 0u);
        EXPECT_TRUE (resources::getText (name).isEmpty());
    }
    EXPECT_TRUE (resources::get ("keyboard/presets/trigger-button.xml").exists());
}

TEST (CompiledInResources, PositionsOutsideTheListGiveNoName)
{
    EXPECT_TRUE (resources::getName (-1).empty());
    EXPECT_TRUE (resources::getName (resources::getNumResources()).empty());
    EXPECT_FALSE (resources::getName (resources::getNumResources() - 1).empty());
}
