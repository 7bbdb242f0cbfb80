/*
 * Writes one pack from the test database as description files in format versions 1 and 2 and
 * compares them byte for byte with stored golden folders. SetUp adds the pack rows and keeps the
 * pack's id, writeVersion writes into a subfolder of the temp folder, and expectSameFiles compares
 * the lists of file names, then the contents. The last test parses the JSON instead, so that a
 * change in list order shows up as such.
 */
#include "packs/exchange/tests/GoldenPackRows.h"

#include <gtest/gtest.h>

namespace pack_description_golden_test
{
using namespace quelbrane_engine;

using pack_exchange_testing::bytesOf;
using pack_exchange_testing::filesBelow;

class PackDescriptionGoldenTest : public pack_exchange_testing::GoldenPackFixture
{
protected:
    void writeVersion (int version, const juce::File& folder) { writeDescriptionFiles (version, packId, folder); }

    void expectSameFiles (const juce::File& golden, const juce::File& written)
    {
        // A fatal ASSERT leaves this helper but not the calling test. It keeps a missing golden
        // folder from passing as an empty list with nothing to compare.
        ASSERT_TRUE (golden.isDirectory()) << golden.getFullPathName();
        EXPECT_EQ (filesBelow (written), filesBelow (golden));
        for (const auto& name : filesBelow (golden))
        {
            SCOPED_TRACE (name);
            const auto writtenFile = written.getChildFile (name);
            // EXPECT_TRUE on the comparison, instead of EXPECT_EQ, keeps the byte values out of
            // the failure message, which shows the written text.
            EXPECT_TRUE (bytesOf (writtenFile) == bytesOf (golden.getChildFile (name))) << writtenFile.loadFileAsString();
        }
    }

    void SetUp() override
    {
        SampleRowsFixture::SetUp();
        packId = addGoldenPack();
        ASSERT_GE (packId, 0);
    }

    int64_t packId = -1;
};

TEST_F (PackDescriptionGoldenTest, Version2FilesAreTheGoldenTextsByteForByte)
{
    const auto folder = temp.folder.getChildFile ("version2");
    writeVersion (2, folder);
    expectSameFiles (pack_exchange_testing::goldenFolder (2), folder);
}

TEST_F (PackDescriptionGoldenTest, Version1FilesAreTheGoldenTextsByteForByte)
{
    const auto folder = temp.folder.getChildFile ("version1");
    writeVersion (1, folder);
    expectSameFiles (pack_exchange_testing::goldenFolder (1), folder);
}

TEST_F (PackDescriptionGoldenTest, ThePackFileListsTheSessionFilesInDatabaseOrderAndEachSampleOnce)
{
    const auto folder = temp.folder.getChildFile ("version2");
    writeVersion (2, folder);
    const auto packFile = juce::JSON::parse (folder.getChildFile ("Golden Pack.json"));
    EXPECT_EQ (juce::JSON::toString (packFile["sessions"], true), "[\"4x4.json\", \"8x6.json\"]");
    EXPECT_EQ (juce::JSON::toString (packFile["samples"], true),
               "[\"Kick 01.wav\", \"clip(2).wav\", \"clip.mp4\", \"my.loop.wav\", \"my(2).take.wav\"]");

    // Version 1: the second session's file also lists the first session's samples, and
    // only its own file name carries the grid size.
    const auto second = juce::JSON::parse (pack_exchange_testing::goldenFolder (1).getChildFile ("Golden Pack 8x6.json"));
    // `second` is read from the golden folder, not from a fresh write. Its order differs from
    // version 2: my(2).take.wav stands before my.loop.wav here.
    EXPECT_EQ (juce::JSON::toString (second["samples"], true),
               "[\"Kick 01.wav\", \"clip(2).wav\", \"clip.mp4\", \"my(2).take.wav\", \"my.loop.wav\"]");
    EXPECT_EQ (second["name"].toString(), "Golden: Pack 8x6");
    EXPECT_EQ (packFile["name"].toString(), "Golden: Pack");
}
} // namespace pack_description_golden_test
