/*
 * Checks how a file-name template turns into a name and then into a claimed file. Names are built
 * from one fixed start time, so the expected texts are constants in a table. Claiming runs in
 * temporary folders and pins down two rules: a name already taken leads to the next number, and
 * the file lands directly in the template's folder.
 */
#include "audio_engine/recorder/FileNameTemplate.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
// Months count from zero here, so 2 is March. The last argument makes the fields local time, so
// the expected hours hold in any time zone.
const juce::Time fntStartTime (2024, 2, 5, 14, 7, 9, 0, true); // 5 March 2024, 14:07:09 local

struct FntCase
{
    const char* pattern;
    const char* suffix;
    const char* extension;
    const char* expected;
};

class FileNameTemplateNames : public ::testing::TestWithParam<FntCase>
{
};

TEST_P (FileNameTemplateNames, ExpandsThePattern)
{
    vorx::FileNameTemplate t;
    t.pattern = GetParam().pattern;
    t.suffix = GetParam().suffix;
    t.extension = GetParam().extension;
    EXPECT_EQ (t.buildName (fntStartTime, juce::StringPairArray (false)), juce::String (GetParam().expected));
}

// Percent signs pair up from the left: in "%%%Y" the first two give "%" and the remaining "%Y"
// gives 2024, while "%%Y" stays a literal "%Y". An extension gets a dot if it lacks one, even when
// empty, hence the trailing dot in the last two rows.
INSTANTIATE_TEST_SUITE_P (
    Patterns, FileNameTemplateNames,
    ::testing::Values (FntCase { "%Y %m %D - ", " Channel A", ".wav", "2024 March 05 -  Channel A.wav" },
                       FntCase { "%y-%M %{month}", "", ".wav", "24-03 March.wav" },
                       FntCase { "100%%", "", "flac", "100%.flac" },
                       FntCase { "100%% %%Y %%%Y %%{year}", "", ".wav", "100% %Y %2024 %{year}.wav" },
                       FntCase { "%{year}%{shortyear}%{monthnum}%{daynum}", "", ".wav", "2024240305.wav" },
                       FntCase { "%d %H %h %i %s", "", ".aif", "Tuesday 14 02 07 09.aif" },
                       FntCase { "%{day} %{hour24} %{hour} %{minute} %{second}", "", ".ogg", "Tuesday 14 02 07 09.ogg" },
                       FntCase { "../../etc/passwd", "", "", "....etcpasswd." },
                       FntCase { "..", "", "", "Recording..." }));

TEST (FileNameTemplate, ReplacesMetadataTagsInBothCases)
{
    vorx::FileNameTemplate t;
    t.pattern = "%{artist} - %{ARTIST} - %{album}";
    t.extension = ".wav";
    juce::StringPairArray metadata (false);
    // "%{ARTIST}" finds the same entry and upper-cases its value; an empty value counts as
    // unknown.
    metadata.set ("Artist", "Tam");
    metadata.set ("Album", "");
    EXPECT_EQ (t.buildName (fntStartTime, metadata), "Tam - TAM - Unknown Album.wav");
}

TEST (FileNameTemplate, AnExistingNameGetsTheNextFreeNumberAndIsNeverOverwritten)
{
    quelbrane_testing::TempFolder temp;
    vorx::FileNameTemplate t;
    t.folder = temp.folder;
    t.pattern = "take";
    t.extension = ".wav";
    ASSERT_TRUE (temp.file ("take.wav").replaceWithText ("keep me"));

    juce::File second, third;
    auto a = t.claimFile (fntStartTime, juce::StringPairArray (false), 1024, second);
    // The first stream is still open, so the second claim must respect a number whose file has no
    // content from the test yet.
    auto b = t.claimFile (fntStartTime, juce::StringPairArray (false), 1024, third);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (second.getFullPathName(), temp.file ("take (2).wav").getFullPathName());
    EXPECT_EQ (third.getFullPathName(), temp.file ("take (3).wav").getFullPathName());
    EXPECT_EQ (temp.file ("take.wav").loadFileAsString(), "keep me");
}

TEST (FileNameTemplate, NamesThatTryToLeaveTheFolderStayInside)
{
    quelbrane_testing::TempFolder temp;
    const auto folder = temp.file ("recordings");
    for (const char* pattern : { "../escape", "/tmp/abs", "..", "sub/dir/x", "a\\b" })
    {
        vorx::FileNameTemplate t;
        t.folder = folder;
        t.pattern = pattern;
        t.extension = "";
        juce::File claimed;
        auto stream = t.claimFile (fntStartTime, juce::StringPairArray (false), 1024, claimed);
        ASSERT_NE (stream, nullptr) << pattern;
        // Comparing the parent also rejects subfolders: "sub/dir/x" has to become a plain name.
        EXPECT_EQ (claimed.getParentDirectory(), folder) << pattern;
    }
}
} // namespace
