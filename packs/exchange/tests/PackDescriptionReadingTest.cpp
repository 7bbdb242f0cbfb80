/*
 * Tests the helpers that read pack descriptions: turning JSON values into text and integers,
 * telling the kinds of description apart, stripping grid sizes from names, mapping beats to the
 * stored repeat field, and resolving file names inside a pack folder. The first four are table
 * tests, where a case struct holds the input and the expected result and one TEST_P body runs for
 * each row. FileNames works on real files and symlinks in a temp folder, and UserProductIds needs
 * a database for the generated ids.
 */
#include "packs/exchange/PackDescriptionReading.h"

#include "database/rows/SamplePack.h"
#include "engine/session/UserProductId.h"
#include "packs/exchange/tests/PackFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using namespace quelbrane_engine;
using pack_testing::object;

juce::var parsed (const juce::String& json)
{
    return juce::JSON::parse (json);
}

struct ConversionCase
{
    // The bare JSON text of one value, spliced in after the key `k`, so a string case carries its
    // own quotes.
    const char* json;
    juce::String text;
    std::int64_t integer;
    bool present;
};

class ValueConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P (ValueConversion, TextIntegerAndPresenceFollowTheReadingRules)
{
    const auto& c = GetParam();
    const auto value = parsed (juce::String ("{\"k\": ") + c.json + "}");
    EXPECT_EQ (descriptionText (value, "k"), c.text);
    EXPECT_EQ (descriptionInteger (value, "k"), c.integer);
    EXPECT_EQ (isPresent (value, "k"), c.present);
    // Absence is a void var, so the value itself and isPresent have to agree in each case.
    EXPECT_EQ (descriptionValue (value, "k").isVoid(), ! c.present);
}

// A fraction is cut toward zero: 2.9 gives 2 and -2.9 gives -2. The number 1e300 does not fit into
// 64 bits and gives 0, as do the text abc, the array and the object. A JSON null has its key in
// the file but counts as absent, while false and an empty object count as present.
INSTANTIATE_TEST_SUITE_P (Values, ValueConversion,
                          ::testing::Values (ConversionCase { "\"abc\"", "abc", 0, true },
                                             ConversionCase { "\"12\"", "12", 12, true },
                                             ConversionCase { "true", "1", 1, true },
                                             ConversionCase { "false", "0", 0, true },
                                             ConversionCase { "7", "7", 7, true },
                                             ConversionCase { "2.9", "2.9", 2, true },
                                             ConversionCase { "-2.9", "-2.9", -2, true },
                                             ConversionCase { "1e300", "1.0e300", 0, true },
                                             ConversionCase { "null", "", 0, false },
                                             ConversionCase { "[1]", "[1]", 0, true },
                                             ConversionCase { "{}", "{}", 0, true }));

TEST (ValueConversion, AnAbsentKeyIsEmptyZeroAndNoValue)
{
    const auto value = parsed ("{}");
    EXPECT_EQ (descriptionText (value, "k"), "");
    EXPECT_EQ (descriptionInteger (value, "k"), 0);
    EXPECT_FALSE (isPresent (value, "k"));
    EXPECT_TRUE (descriptionValue (value, "k").isVoid());
    EXPECT_FALSE (isPresent (juce::var (5), "k")) << "no object, no keys";
}

struct KindCase
{
    const char* json;
    DescriptionKind kind;
};

class Recognition : public ::testing::TestWithParam<KindCase> {};

// The checks overlap, so their order decides. An object holding grids, attack and pads is a
// session file; without grids, the attack key makes it a sample description; after that pads
// counts, and it has to be an array to mean version 1. With pads null or an object the result is
// packVersion2, which is also what an object with just a name gives.
TEST_P (Recognition, TheKindFollowsTheStepsInOrder)
{
    EXPECT_EQ (recogniseDescription (parsed (GetParam().json)), GetParam().kind) << GetParam().json;
}

// The text `not json` fails to parse and reaches the function as a void var, so it lands in the
// same kind as an array or a number.
INSTANTIATE_TEST_SUITE_P (Kinds, Recognition,
                          ::testing::Values (KindCase { "[1, 2]", DescriptionKind::notAnObject },
                                             KindCase { "5", DescriptionKind::notAnObject },
                                             KindCase { "not json", DescriptionKind::notAnObject },
                                             KindCase { "{\"grids\": [], \"attack\": 1, \"pads\": []}", DescriptionKind::sessionFile },
                                             KindCase { "{\"attack\": 0.1, \"pads\": []}", DescriptionKind::sampleDescription },
                                             KindCase { "{\"pads\": []}", DescriptionKind::packVersion1 },
                                             KindCase { "{\"pads\": null}", DescriptionKind::packVersion2 },
                                             KindCase { "{\"pads\": {}}", DescriptionKind::packVersion2 },
                                             KindCase { "{\"name\": \"x\"}", DescriptionKind::packVersion2 }));

struct SuffixCase
{
    const char* name;
    const char* expected;
};

class GridSizeSuffix : public ::testing::TestWithParam<SuffixCase> {};

TEST_P (GridSizeSuffix, SizesOfOneToTenAreRemovedExactly)
{
    EXPECT_EQ (samples::SamplePack::removeGridSizeSuffix (GetParam().name), juce::String (GetParam().expected));
}

// A size is removed together with the space before it, wherever it stands: `A 4x4 B 4x4` becomes
// `A B` and `A 4x4x` becomes `Ax`. A bare `4x4` has no such space and stays. Both numbers must be
// 1 to 10, so 12x4 and 4x45 stay whole instead of losing a part, and a capital X does not count.
INSTANTIATE_TEST_SUITE_P (Names, GridSizeSuffix,
                          ::testing::Values (SuffixCase { "My Pack 4x4", "My Pack" },
                                             SuffixCase { "My Pack 12x4", "My Pack 12x4" },
                                             SuffixCase { "My Pack 8x6", "My Pack" },
                                             SuffixCase { "A 4x4 B 4x4", "A B" },
                                             SuffixCase { "A 4X4", "A 4X4" },
                                             SuffixCase { "A 10x10", "A" },
                                             SuffixCase { "A 1x10", "A" },
                                             SuffixCase { "A 4x45", "A 4x45" },
                                             SuffixCase { "A 4x4x", "Ax" },
                                             SuffixCase { "A 4x4 8x8", "A" },
                                             SuffixCase { "4x4", "4x4" },
                                             SuffixCase { "", "" }));

struct RepeatCase
{
    double beats;
    float field;
};

class RepeatReading : public ::testing::TestWithParam<RepeatCase> {};

// The field is the place of the matching beats entry divided by ten. The entries are 0.0625,
// 0.125, 0.25, 0.5, 1, 2, 4, 8 and 16, so 3 beats fall back to the sixth entry, 2, and give 0.6.
// Zero and -1 lie below the first entry and give 0, and 1000 stays at the last entry with 0.9.
TEST_P (RepeatReading, TheLargestEntryNotAboveTheBeatsGivesTheTenths)
{
    EXPECT_FLOAT_EQ (repeatFieldForBeats (static_cast<float> (GetParam().beats)), GetParam().field) << GetParam().beats;
}

INSTANTIATE_TEST_SUITE_P (Beats, RepeatReading,
                          ::testing::Values (RepeatCase { -1.0, 0.0f }, RepeatCase { 0.0, 0.0f }, RepeatCase { 0.0625, 0.1f },
                                             RepeatCase { 0.1, 0.1f }, RepeatCase { 0.125, 0.2f }, RepeatCase { 0.25, 0.3f },
                                             RepeatCase { 0.5, 0.4f }, RepeatCase { 1.0, 0.5f }, RepeatCase { 2.0, 0.6f },
                                             RepeatCase { 3.0, 0.6f }, RepeatCase { 4.0, 0.7f }, RepeatCase { 8.0, 0.8f },
                                             RepeatCase { 16.0, 0.9f }, RepeatCase { 1000.0, 0.9f }));

// Sets up a pack folder with one real file and two symlinks: link.wav leads out of the folder to
// secret.wav, alias.wav leads to a.wav inside it. The pair shows that the target of a link
// decides, not the fact that it is a link.
class FileNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        inside.createDirectory();
        inside.getChildFile ("a.wav").replaceWithText ("x");
        temp.file ("secret.wav").replaceWithText ("x");
        ASSERT_EQ (symlink (temp.file ("secret.wav").getFullPathName().toRawUTF8(),
                            inside.getChildFile ("link.wav").getFullPathName().toRawUTF8()),
                   0);
        ASSERT_EQ (symlink (inside.getChildFile ("a.wav").getFullPathName().toRawUTF8(),
                            inside.getChildFile ("alias.wav").getFullPathName().toRawUTF8()),
                   0);
    }

    // Has to be declared before `inside`, whose initialiser uses it; members are initialised in
    // the order of their declaration.
    quelbrane_testing::TempFolder temp;
    juce::File inside = temp.file ("pack");
};

TEST_F (FileNames, NamesLeavingTheFolderNameNoFile)
{
    struct Case
    {
        juce::String name;
        bool named;
    };
    // A file need not exist for its name to be accepted, so missing.wav gives a path. Both slash
    // styles are refused, even though a backslash is an ordinary file name character on POSIX
    // systems, and so is an absolute path.
    const std::vector<Case> cases { { "a.wav", true },
                                    { "missing.wav", true },
                                    { "alias.wav", true },
                                    { "", false },
                                    { ".", false },
                                    { "..", false },
                                    { "../secret.wav", false },
                                    { "sub/a.wav", false },
                                    { "sub\\a.wav", false },
                                    { temp.file ("secret.wav").getFullPathName(), false },
                                    { "link.wav", false } };
    for (const auto& c : cases)
    {
        const auto file = fileNamedInFolder (inside, c.name);
        if (c.named)
        {
            // For alias.wav the result is the path of the link itself, not that of a.wav behind
            // it.
            EXPECT_EQ (file, inside.getChildFile (c.name)) << c.name;
        }
        else
        {
            // No file means a juce::File with an empty path, which a caller can tell from a file
            // that is merely missing.
            EXPECT_TRUE (file.getFullPathName().isEmpty()) << c.name;
            EXPECT_FALSE (file.exists()) << c.name;
        }
    }
}

TEST_F (FileNames, ADescriptionFileIsParsedOrGivesNothing)
{
    const auto good = temp.file ("good.json");
    good.replaceWithText ("{\"name\": \"x\"}");
    EXPECT_EQ (parseDescriptionFile (good)["name"].toString(), "x");

    // A hundred thousand open brackets would take a recursive parser just as many levels deep; the
    // result has to be nothing rather than a stack overflow.
    const auto deep = temp.file ("deep.json");
    deep.replaceWithText (juce::String::repeatedString ("[", 100000));
    const auto broken = temp.file ("broken.json");
    broken.replaceWithText ("{\"name\": ");
    // `inside` is a folder, so this also covers a path that exists but is not a file to parse.
    for (const auto& file : { deep, broken, temp.file ("absent.json"), inside })
        EXPECT_TRUE (parseDescriptionFile (file).isVoid()) << file.getFileName();
}

TEST (SampleStem, TheStemEndsAtTheFirstDot)
{
    // The first dot counts, not the last, so my.loop.wav would share its stem with my.wav. In
    // .hidden the first dot is the first character, which leaves an empty stem.
    EXPECT_EQ (sampleStemOf ("my.loop.wav"), "my");
    EXPECT_EQ (sampleStemOf ("kick"), "kick");
    EXPECT_EQ (sampleStemOf (".hidden"), "");
}

//==============================================================================
class UserProductIds : public rows_testing::SampleRowsFixture {};

TEST_F (UserProductIds, PrefixNameAndAVersionFourUuidWithoutTheUserName)
{
    const auto id = makeUserProductId (db(), "Night", "com.tarnweld.import.");
    const auto start = juce::String ("com.tarnweld.import.Night.");
    EXPECT_FALSE (id.contains (escapeProductIdText (juce::SystemStats::getLogonName()) + ".")) << id;
    ASSERT_TRUE (id.startsWith (start)) << id;
    // The ASSERT above makes sure of the prefix, so the rest is the UUID: 32 hex digits and 4
    // dashes. In the form xxxxxxxx-xxxx-Vxxx-Nxxx-xxxxxxxxxxxx the version digit is at index 14
    // and the variant digit at index 19.
    const auto uuid = id.substring (start.length());
    ASSERT_EQ (uuid.length(), 36) << uuid;
    EXPECT_EQ (uuid.substring (14, 15), "4") << "version 4";
    EXPECT_TRUE (uuid.substring (19, 20).containsAnyOf ("89ab")) << "RFC 4122 variant";
    EXPECT_TRUE (uuid.containsOnly ("0123456789abcdef-"));
    EXPECT_NE (makeUserProductId (db(), "Night", "com.tarnweld.import."), id) << "a new UUID each time";
}

// Escaping works on UTF-8 bytes, not on characters: the last string is one character of two bytes,
// C3 and A9, and becomes two escapes with upper-case hex digits.
TEST_F (UserProductIds, EveryByteButTheKeptCharactersIsEscaped)
{
    EXPECT_EQ (escapeProductIdText ("aZ09,$_-.*!'()"), "aZ09,$_-.*!'()");
    EXPECT_EQ (escapeProductIdText ("a b/c~\"%"), "a%20b%2Fc%7E%22%25");
    EXPECT_EQ (escapeProductIdText (juce::String::fromUTF8 ("\xc3\xa9")), "%C3%A9");
}

} // namespace
