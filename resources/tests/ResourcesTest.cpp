/*
 * Compares the compiled-in resource table with the source tree it was built from and checks the
 * lookup rules. Files copied as they are must match their source byte for byte; sheets, sounds and
 * pictures made at build time are left out of that comparison, and the sheets are instead decoded
 * record by record against their JSON. The name helpers decide which of these treatments an entry
 * gets. The tests read the source folder at run time, so it must still be where it was compiled.
 */
#include "resources/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace
{
juce::File sourceFolder()
{
    // The first step up leaves this file's name for tests/, the second leads to resources/.
    return juce::File (__FILE__).getParentDirectory().getParentDirectory();
}

/** The tweak sheets are compiled from a JSON source of the same name. */
bool isCompiledSheet (std::string_view name)
{
    return name.starts_with ("fx/") && name.ends_with (".fts");
}

/** The metronome's sounds are synthesised at build time; they have no source file. */
bool isSynthesisedSound (std::string_view name)
{
    return name.starts_with ("metronome/");
}

/** The pictures are drawn at build time; they have no source file either. */
bool isDrawnPicture (std::string_view name)
{
    return name.starts_with ("images/");
}

juce::File sheetSource (std::string_view name)
{
    // A sheet "fx/a.fts" maps to "fx/a.json" in the source folder.
    return sourceFolder().getChildFile (juce::String (std::string (name))).withFileExtension ("json");
}

std::uint32_t sheetWord (const char* data, std::size_t at)
{
    std::uint32_t v = 0;
    // Puts the lowest byte first, so 20 01 00 00 reads as 0x120. The cast to uint8 comes before
    // the widening, otherwise a byte from 0x80 up would sign-extend and spoil the higher bytes.
    for (std::size_t i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t> (static_cast<std::uint8_t> (data[at + i])) << (8 * i);
    return v;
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
        if (isCompiledSheet (name) || isSynthesisedSound (name) || isDrawnPicture (name))
            continue;
        const auto expected = sourceBytes (name);
        // A file that cannot be read leaves the block empty, so this also catches a missing
        // source.
        ASSERT_GT (expected.getSize(), 0u) << "the source file is missing or empty";

        const auto resource = resources::get (name);
        ASSERT_TRUE (resource.exists());
        ASSERT_EQ (resource.size, expected.getSize());
        EXPECT_EQ (std::memcmp (resource.data, expected.getData(), resource.size), 0);
        EXPECT_EQ (resource.data[resource.size], '\0');
        EXPECT_EQ (resources::getText (name), juce::String::createStringFromData (expected.getData(), (int) expected.getSize()));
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
    // Near misses of a real path: folders alone, a different case, a trailing space, a leading
    // slash. The check after the loop proves that the exact path is there.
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

TEST (CompiledInResources, TweakSheetsCarryTheRecordsOfTheirJsonSource)
{
    int sheets = 0;
    for (int i = 0; i < resources::getNumResources(); ++i)
    {
        const auto name = resources::getName (i);
        if (! isCompiledSheet (name))
            continue;
        SCOPED_TRACE (std::string (name));
        ++sheets;
        const auto json = juce::JSON::parse (sheetSource (name).loadFileAsString());
        ASSERT_TRUE (json.isObject());
        const auto sheet = resources::get (name);
        // The smallest sheet is a 24-byte head and an 8-byte tail without records. The head holds
        // the total size at 0, the tag at 12 and the record count at 16.
        ASSERT_GE (sheet.size, 32u);
        EXPECT_EQ (sheet.data[sheet.size], '\0');
        EXPECT_EQ (sheetWord (sheet.data, 0), sheet.size);
        EXPECT_EQ (sheetWord (sheet.data, 12), static_cast<std::uint32_t> (static_cast<int> (json["tag"])));

        std::size_t at = 24;
        std::uint32_t records = 0;
        auto expectRecord = [&] (const juce::String& tweak, std::uint32_t index, double value)
        {
            // A record takes 80 bytes: marker, index, a name field from 8 to 72, then a double. A
            // failed ASSERT leaves only the lambda, without advancing `at` or counting the record.
            ASSERT_LE (at + 80, sheet.size - 8);
            EXPECT_EQ (sheetWord (sheet.data, at), 0xDEADBEEFu);
            EXPECT_EQ (sheetWord (sheet.data, at + 4), index);
            EXPECT_EQ (juce::String::fromUTF8 (sheet.data + at + 8), tweak);
            double stored;
            std::memcpy (&stored, sheet.data + at + 72, sizeof (stored));
            EXPECT_EQ (stored, value) << tweak;
            at += 80;
            ++records;
        };
        for (const auto& tweak : *json["tweaks"].getArray())
        {
            // A single value makes one record with index 0; a pair makes two, with indexes 0 and
            // 1.
            if (tweak.hasProperty ("value"))
                expectRecord (tweak["name"], 0, tweak["value"]);
            else
                for (std::uint32_t j = 0; j < 2; ++j)
                    expectRecord (tweak["name"], j, tweak["values"][static_cast<int> (j)]);
        }
        EXPECT_EQ (sheetWord (sheet.data, 16), records);
        // Nothing but the tail may follow the last record: three records give 24 + 240 + 8 = 272
        // bytes.
        EXPECT_EQ (at + 8, sheet.size);
    }
    EXPECT_EQ (sheets, 75);
}
