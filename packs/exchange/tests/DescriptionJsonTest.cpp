/*
 * Checks the JSON text that descriptions are written as, first in memory and then on disk. The
 * first group of tests builds values with objectWith, passes them to toDescriptionText or the two
 * number functions and compares the result character by character, line ends included. The number
 * tests run under a decimal-comma locale where the system has one, since a comma would break the
 * JSON. The second group hands the same kind of objects to writeDescriptionFile in a temporary
 * folder and looks at the bytes, the neighbouring files and the returned flag, for writes that
 * succeed and writes that fail.
 */
#include "database/tests/CollectionTestSupport.h"
#include "packs/exchange/DescriptionJson.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace description_json_test
{
using quelbrane_engine::descriptionNumberText;
using quelbrane_engine::shortNumberText;
using quelbrane_engine::toDescriptionText;

// Properties are set in the order of the list, and the tests rely on that order coming out again
// in the text.
juce::var objectWith (std::initializer_list<juce::NamedValueSet::NamedValue> values)
{
    auto* object = new juce::DynamicObject();
    for (const auto& v : values)
        object->setProperty (v.name, v.value);
    // The var takes a counted reference to the new object, so the object lives as long as some var
    // holds it and needs no delete.
    return juce::var (object);
}

/** Switches the C locale to one that writes a decimal comma, when the system has one. */
class ScopedCommaLocale
{
public:
    ScopedCommaLocale()
    {
        // Asking with a null name changes nothing and returns the current locale. The text is
        // copied into a string because a later setlocale call may overwrite the buffer it points
        // to.
        previous = std::setlocale (LC_ALL, nullptr);
        // The first name the system accepts wins. When none is installed the locale stays as it
        // was, and the tests still run, just without the comma.
        for (const auto* name : { "de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR" })
            if (std::setlocale (LC_ALL, name) != nullptr)
                return;
    }
    // Restores the whole process's locale, which would otherwise leak into the tests that run
    // afterwards.
    ~ScopedCommaLocale() { std::setlocale (LC_ALL, previous.c_str()); }

private:
    std::string previous;
};

TEST (DescriptionJson, NumbersHaveUpToTwentySignificantDigitsAndNoTrailingPointZero)
{
    struct Case
    {
        juce::var value;
        const char* text;
    };
    // Twenty significant digits show the double as it is stored, so 0.1 ends in 555 after its
    // zeros. 1.0e21 needs 22 digits and so takes the exponent form, while 120.0 loses its point
    // and -0.0 keeps its sign. JSON has no infinity or NaN, so both become null.
    const Case cases[] = {
        { 0.5, "0.5" },
        { 120.0, "120" },
        { -1.0, "-1" },
        { 0.1, "0.10000000000000000555" },
        { 1.0e-7, "9.9999999999999995475e-08" },
        { -0.0, "-0" },
        { 1.0e21, "1e+21" },
        { 0.25f, "0.25" },
        // 2^53 + 1 is no double: as a double it is 2^53, as a 64-bit integer it stays whole.
        { 9007199254740993.0, "9007199254740992" },
        { juce::var (static_cast<juce::int64> (9007199254740993LL)), "9007199254740993" },
        { 7, "7" },
        { -3, "-3" },
        { true, "true" },
        { false, "false" },
        { std::numeric_limits<double>::infinity(), "null" },
        { std::nan (""), "null" },
    };
    // Lives until the test ends, so the check of descriptionNumberText after the loop runs under
    // the same locale.
    const ScopedCommaLocale comma;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (toDescriptionText (c.value), c.text);
    }
    EXPECT_EQ (descriptionNumberText (2.5), "2.5");
}

TEST (DescriptionJson, NumbersInsideTextsHaveAtMostSixSignificantDigits)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // Six digits round 1234567 to 1.23457e+06, while 100000 just fits and stays plain. On the
    // small side 0.0001 is still written out and 0.00001 switches to an exponent.
    const Case cases[] = {
        { 4.0, "4" },          { 1.5, "1.5" },         { 8.0, "8" },       { 0.0, "0" },
        { -2.25, "-2.25" },    { 3.14159265, "3.14159" }, { 100000.0, "100000" }, { 1234567.0, "1.23457e+06" },
        { 0.0001, "0.0001" },  { 0.00001, "1e-05" },
    };
    const ScopedCommaLocale comma;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (shortNumberText (c.value), c.text);
    }
}

TEST (DescriptionJson, ObjectsAndArraysTakeOneLineEachIndentedByTwoWithCrLf)
{
    juce::Array<juce::var> pads;
    pads.add (objectWith ({ { "col", 1 }, { "gain", 0.5 } }));
    pads.add ("second");
    const auto grid = objectWith ({ { "grid_type", 0 }, { "pads", pads } });
    juce::Array<juce::var> grids;
    grids.add (grid);
    const auto session = objectWith ({ { "row_number", 4.0 }, { "grids", grids }, { "tracks", juce::Array<juce::var>() },
                                       { "empty", objectWith ({}) }, { "none", juce::var() } });

    // An empty array is written as null, but an empty object keeps its braces on two lines. A void
    // value is null as well, and no line end follows the last brace.
    EXPECT_EQ (toDescriptionText (session),
               "{\r\n"
               "  \"row_number\": 4,\r\n"
               "  \"grids\": [\r\n"
               "    {\r\n"
               "      \"grid_type\": 0,\r\n"
               "      \"pads\": [\r\n"
               "        {\r\n"
               "          \"col\": 1,\r\n"
               "          \"gain\": 0.5\r\n"
               "        },\r\n"
               "        \"second\"\r\n"
               "      ]\r\n"
               "    }\r\n"
               "  ],\r\n"
               "  \"tracks\": null,\r\n"
               "  \"empty\": {\r\n"
               "  },\r\n"
               "  \"none\": null\r\n"
               "}");
}

TEST (DescriptionJson, TextsAreEscapedAsJuceEscapesThem)
{
    struct Case
    {
        juce::String text;
        const char* json;
    };
    const Case cases[] = {
        { "plain", "\"plain\"" },
        { "quote \" and \\", "\"quote \\\" and \\\\\"" },
        { "tab\tline\r\nbell\a\b\f", "\"tab\\tline\\r\\nbell\\a\\b\\f\"" },
        { juce::String::fromUTF8 ("caf\xc3\xa9"), "\"caf\\u00e9\"" },
        { juce::String::charToString (0x1f600), "\"\\ud83d\\ude00\"" },
        { juce::String::charToString (0x7f), "\"\\u007f\"" },
        { juce::String::charToString (0x01), "\"\\u0001\"" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        EXPECT_EQ (toDescriptionText (c.text), c.json);
        // What JUCE's own writer makes of the text, so the two never part.
        EXPECT_EQ (toDescriptionText (c.text), juce::JSON::toString (c.text));
    }
    // Property names go through the same escaping as values.
    const auto key = objectWith ({ { "a\"b", 1 } });
    EXPECT_EQ (toDescriptionText (key), "{\r\n  \"a\\\"b\": 1\r\n}");
}

TEST (DescriptionJson, AKeySetAgainKeepsItsPlace)
{
    auto object = objectWith ({ { "name", "a" }, { "user", true } });
    // Setting an existing name replaces its value in place, so "name" stays ahead of "user", and a
    // new name goes to the end.
    object.getDynamicObject()->setProperty ("name", "b");
    object.getDynamicObject()->setProperty ("samples", juce::Array<juce::var> { "x.wav" });
    EXPECT_EQ (toDescriptionText (object), "{\r\n  \"name\": \"b\",\r\n  \"user\": true,\r\n  \"samples\": [\r\n    \"x.wav\"\r\n  ]\r\n}");
}

//==============================================================================
class DescriptionFileTest : public ::testing::Test
{
protected:
    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        // Raw bytes are read, with no decoding or line-end handling that could hide a difference.
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    // Lists folders as well as files, so a temporary file left beside the target would show up in
    // the comparison.
    juce::StringArray filesIn (const juce::File& folder) const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    quelbrane_testing::TempFolder temp;
};

TEST_F (DescriptionFileTest, WritesUtf8WithoutByteOrderMarkIntoNewFolders)
{
    const auto file = temp.file ("pack").getChildFile ("samples").getChildFile ("kick.json");
    const auto object = objectWith ({ { "name", juce::String::fromUTF8 ("K\xc3\xbc") }, { "bpm", 120.0 } });

    ASSERT_TRUE (quelbrane_engine::writeDescriptionFile (file, object));
    const auto bytes = bytesOf (file);
    const std::string expected = "{\r\n  \"name\": \"K\\u00fc\",\r\n  \"bpm\": 120\r\n}";
    EXPECT_EQ (bytes.toString().toStdString(), expected);
    // The size is compared too, because decoding to text can hide bytes, such as those after a
    // null.
    EXPECT_EQ (bytes.getSize(), expected.size());
    EXPECT_EQ (filesIn (file.getParentDirectory()), juce::StringArray ({ "kick.json" }));
}

TEST_F (DescriptionFileTest, ReplacesAnOldFileWhole)
{
    const auto file = temp.file ("4x4.json");
    // The old text is 1800 bytes and the new one 16, so writing over the start without cutting the
    // rest would leave an old tail.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old text ", 200)));

    ASSERT_TRUE (quelbrane_engine::writeDescriptionFile (file, objectWith ({ { "col", 1 } })));
    EXPECT_EQ (file.loadFileAsString(), "{\r\n  \"col\": 1\r\n}");
    EXPECT_EQ (filesIn (temp.folder), juce::StringArray ({ "4x4.json" }));
}

TEST_F (DescriptionFileTest, AFailedWriteLeavesTheOldFileAndReportsFalse)
{
    const auto file = temp.file ("pack.json");
    ASSERT_TRUE (file.replaceWithText ("old"));
    // 65536 characters are far more than the 4096 bytes allowed below, so the write has to fail
    // part of the way.
    const auto big = objectWith ({ { "image", juce::String::repeatedString ("A", 1 << 16) } });
    {
        // The inner block ends this object's life before the checks, which then read the folder
        // outside its scope.
        const collection_testing::ScopedFileSizeLimit limit (4096);
        EXPECT_FALSE (quelbrane_engine::writeDescriptionFile (file, big));
    }
    EXPECT_EQ (file.loadFileAsString(), "old");
    EXPECT_EQ (filesIn (temp.folder), juce::StringArray ({ "pack.json" }));
}

TEST_F (DescriptionFileTest, AFolderThatCannotBeMadeReportsFalse)
{
    // A plain file stands where the parent folder would have to be, so neither the folder nor the
    // child can be made.
    const auto blocker = temp.file ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file where a folder should be"));
    EXPECT_FALSE (quelbrane_engine::writeDescriptionFile (blocker.getChildFile ("x.json"), objectWith ({ { "a", 1 } })));
    EXPECT_EQ (blocker.loadFileAsString(), "a file where a folder should be");
}
} // namespace description_json_test
