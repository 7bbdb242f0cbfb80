#include "packs/exchange/PackDescriptionReading.h"
#include "packs/exchange/PackImport.h"
#include "packs/exchange/tests/GoldenPackRows.h"

#include <gtest/gtest.h>

namespace pack_description_round_trip_test
{
using namespace quelbrane_engine;
using pack_exchange_testing::bytesOf;
using pack_exchange_testing::filesBelow;

/** Sets every value under one of `keys`, at any depth, to one marker text. */
void maskKeys (const juce::var& value, const juce::StringArray& keys)
{
    if (auto* array = value.getArray())
        for (const auto& element : *array)
            maskKeys (element, keys);
    if (auto* object = value.getDynamicObject())
    {
        auto& properties = object->getProperties();
        for (int i = 0; i < properties.size(); ++i)
        {
            if (keys.contains (properties.getName (i).toString()))
                properties.set (properties.getName (i), "(not read)");
            else
                maskKeys (properties.getValueAt (i), keys);
        }
    }
}

/** A golden folder is imported into a fresh database of the same editions and the pack is
    written back in the same version.

    Keys that by the reading rules cannot come back are compared masked, everything else
    byte for byte: a sample's "artworkId" (the reader makes a new artwork id from the
    picture), "partialStart" and "partialLength" (not read, so they come back at their
    defaults), a sample's "user" (not read: a sample is a user sample only by its type),
    and in version 1 a column's "colorId" (a version-1 reader takes it from the pads of
    line 0, which carry none here, so -1). */
class PackDescriptionRoundTripTest : public pack_exchange_testing::GoldenPackFixture
{
protected:
    void SetUp() override
    {
        SampleRowsFixture::SetUp();
        recreate (goldenEdition());
        // The program's effect names are in the library before any pack comes in.
        addEffects();
    }

    /** A copy of the golden folder with the media files and artwork pictures its
        descriptions name, as an exported archive holds them. */
    juce::File packFolderOf (int version)
    {
        const auto folder = temp.folder.getChildFile ("import" + juce::String (version));
        EXPECT_TRUE (pack_exchange_testing::goldenFolder (version).copyDirectoryTo (folder));
        const auto picture = pictureBytes (juce::Colours::teal);
        for (const auto& description : folder.getChildFile ("samples").findChildFiles (juce::File::findFiles, false, "*.json"))
        {
            const auto object = juce::JSON::parse (description);
            makeFile (description.getSiblingFile (object["name"].toString()));
            const auto artworks = folder.getChildFile ("artworks");
            artworks.createDirectory();
            const auto artworkId = object["artworkId"].toString();
            artworks.getChildFile (artworkId + ".png").replaceWithData (picture.getData(), picture.getSize());
            artworks.getChildFile (artworkId + "_thumb.png").replaceWithData (picture.getData(), picture.getSize());
        }
        return folder;
    }

    int64_t import (const juce::File& file)
    {
        ImportContext context;
        const auto packId = importPackDescription (context, parseDescriptionFile (file), file);
        EXPECT_GE (packId, 0) << file.getFileName();
        return packId;
    }

    static juce::String maskedText (const juce::File& file, const juce::StringArray& keys)
    {
        const auto object = juce::JSON::parse (file);
        maskKeys (object, keys);
        return toDescriptionText (object);
    }

    void expectWrittenBack (int version, const juce::File& written, const juce::StringArray& maskedInDescriptions)
    {
        const auto golden = pack_exchange_testing::goldenFolder (version);
        EXPECT_EQ (filesBelow (written), filesBelow (golden));
        for (const auto& name : filesBelow (golden))
        {
            SCOPED_TRACE (name);
            const auto keys = name.startsWith ("samples") ? juce::StringArray { "artworkId", "partialStart", "partialLength", "user" }
                                                          : maskedInDescriptions;
            const auto goldenFile = golden.getChildFile (name);
            const auto writtenFile = written.getChildFile (name);
            if (keys.isEmpty())
            {
                EXPECT_TRUE (bytesOf (writtenFile) == bytesOf (goldenFile)) << writtenFile.loadFileAsString();
            }
            else
            {
                EXPECT_EQ (maskedText (writtenFile, keys), maskedText (goldenFile, keys));
            }
        }
    }
};

TEST_F (PackDescriptionRoundTripTest, AVersion2FolderImportedAndWrittenBackGivesTheGoldenTexts)
{
    const auto folder = packFolderOf (2);
    const auto packId = import (folder.getChildFile ("Golden Pack.json"));
    ASSERT_GE (packId, 0);

    const auto written = temp.folder.getChildFile ("written2");
    writeDescriptionFiles (2, packId, written);
    expectWrittenBack (2, written, {});
}

TEST_F (PackDescriptionRoundTripTest, TwoVersion1FilesImportedAndWrittenBackGiveTheGoldenTexts)
{
    const auto folder = packFolderOf (1);
    const auto packId = import (folder.getChildFile ("Golden Pack 4x4.json"));
    ASSERT_GE (packId, 0);
    EXPECT_EQ (import (folder.getChildFile ("Golden Pack 8x6.json")), packId);

    const auto written = temp.folder.getChildFile ("written1");
    writeDescriptionFiles (1, packId, written);
    expectWrittenBack (1, written, { "colorId" });
}
} // namespace pack_description_round_trip_test
