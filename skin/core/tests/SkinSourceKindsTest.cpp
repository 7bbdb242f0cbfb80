/*
 * Checks that a skin is served alike from a folder, a single XML file, a zip archive and a
 * compiled-in table, then tests what is special to the zip and compiled-in sources. SkinKinds
 * writes one set of files in all these forms, opens the form its parameter names and runs the same
 * requests against it. The zip tests build small archives in the temporary folder and cover image
 * caching, damaged pictures, entries that lead outside the archive and a file that is no archive.
 * An archive has to be written and closed before a source opens it.
 */
#include "skin/core/SkinSourceBinaryData.h"
#include "skin/core/SkinSourceFile.h"
#include "skin/core/SkinSourceZip.h"

#include "foundation/platform/tests/DamagedPictures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sorvane_skin_source_kinds_test
{
using sorvane::SkinSource;

using Files = std::vector<std::pair<std::string, std::string>>;

// Two image names whose 64-bit string hashes are equal (the characters 'a', U+016B and 'b',
// U+0106 weigh the same under the multiplier 101), with pictures of different widths.
const char* const firstImage = "img/xa\xc5\xab.png";
// 97 * 101 + 363 and 98 * 101 + 262 both give 10160, so a cache keyed by the hash alone would mix
// up the two pictures.
const char* const secondImage = "img/xb\xc4\x86.png";
constexpr int firstWidth = 3, secondWidth = 5;

std::string pngOfWidth (int width)
{
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::ARGB, width, 2, true), png);
    // The size is passed along because PNG data holds zero bytes. The string is a copy, so it
    // outlives the stream.
    return { static_cast<const char*> (png.getData()), png.getDataSize() };
}

const Files& skinFiles()
{
    // Built once and shared by the runs of all kinds. {{bg}} is filled from a keyword, {{t}} and
    // {{w}} from a request's parameters, 1+1 shows how a plus is escaped, and broken.txt ends in a
    // cut UTF-8 sequence. Its literal is split before b, which would otherwise count as a hex
    // digit.
    static const Files files {
        { "application.xml", "<application><include src=\"parts/row.xml?{{t}}=Hi\"/>{{bg}}</application>" },
        { "parts/row.xml", "<row title=\"{{t}}\" n=\"1+1\"/>" },
        { "img/knob.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="{{w}}" height="10" fill="{{bg}}"/><tarnweld-data slice-map="4 4 4 4"/></svg>)" },
        { "broken.txt", "a\xff" "b\xe2\x82" },
        { firstImage, pngOfWidth (firstWidth) },
        { secondImage, pngOfWidth (secondWidth) },
    };
    return files;
}

/** The same skin made into each kind of source. */
struct SkinKinds : public ::testing::TestWithParam<const char*>
{
    void SetUp() override
    {
        top = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("skinkinds", "", false);
        const auto folder = top.getChildFile ("skin");
        juce::ZipFile::Builder builder;
        for (const auto& [name, text] : skinFiles())
        {
            auto f = folder.getChildFile (juce::String::fromUTF8 (name.c_str()));
            f.getParentDirectory().createDirectory();
            ASSERT_TRUE (f.replaceWithData (text.data(), text.size()));
            // The builder notes the file and reads it when the archive is written, so the folder's
            // files must still be there at writeToStream.
            builder.addFile (f, 6, juce::String::fromUTF8 (name.c_str()));
            // The compiled-in source looks names up with backslashes, so parts/row.xml is stored
            // here as parts\row.xml.
            table[juce::String::fromUTF8 (name.c_str()).replaceCharacter ('/', '\\')] = text;
        }
        const auto zip = top.getChildFile ("skin.zip");
        {
            // The enclosing block closes the stream, so the archive is complete on disk before a
            // source opens it.
            juce::FileOutputStream out (zip);
            ASSERT_TRUE (builder.writeToStream (out, nullptr));
        }

        const std::string kind = GetParam();
        if (kind == "Folder")
            source = std::make_unique<sorvane::SkinSourceFile> (folder.getFullPathName(), -1);
        else if (kind == "SingleXml")
            source = std::make_unique<sorvane::SkinSourceFile> (folder.getChildFile ("application.xml").getFullPathName(), -1);
        else if (kind == "Zip")
            source = std::make_unique<sorvane::SkinSourceZip> (zip.getFullPathName(), -1);
        else
            source = std::make_unique<sorvane::SkinSourceBinaryData> ("", [this] (const juce::String& name, int& size) -> const void* {
                // The pointer handed back leads into the table's own string, so the table must
                // stay alive and unchanged while the source may read from it. As a member declared
                // before source, it is destroyed after it.
                auto found = table.find (name);
                if (found == table.end())
                    return nullptr;
                size = (int) found->second.size();
                return found->second.data();
            });
        source->setConsole ([] (int, const juce::String&) {});
        source->setKeyword ("{{bg}}", "#00ff00");
    }
    void TearDown() override { top.deleteRecursively (false); }

    juce::File top;
    std::map<juce::String, std::string> table;
    std::unique_ptr<SkinSource> source;
};

TEST_P (SkinKinds, ServeTheSameSkinTheSameWay)
{
    EXPECT_EQ (source->getApplicationText(), "<application><include src=\"parts/row.xml?{{t}}=Hi\"/>#00ff00</application>");
    EXPECT_EQ (source->getFileTextWithParameters (juce::URL ("parts/row.xml").withParameter ("{{t}}", "%eval(2*3)%")),
               "<row title=\"6\" n=\"1%2B1\"/>");
    auto drawable = source->getDrawable ("img/knob.svg?{{w}}=5");
    ASSERT_NE (drawable, nullptr);
    EXPECT_EQ (drawable->getProperties()["slice-map"].toString(), "4 4 4 4");
    // The SVG declares a width of 10 and its rectangle takes {{w}}, so 5 shows that the request's
    // parameter reached the drawing and that the bounds follow the content.
    EXPECT_NEAR (drawable->getDrawableBounds().getWidth(), 5.0f, 0.01f);
    // Backslashes in a request work too. With no parameters given {{t}} stays as it is, while the
    // plus is still escaped.
    EXPECT_EQ (source->getFileText ("parts\\row.xml"), "<row title=\"{{t}}\" n=\"1%2B1\"/>");
    EXPECT_EQ (source->getFileTextWithParameters (juce::String ("parts/row.xml?{{t}}=%eval(2*3)%")), "<row title=\"6\" n=\"1%2B1\"/>");
    const auto replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);
    EXPECT_EQ (source->getFileText ("broken.txt"), "a" + replacement + "b" + replacement + replacement);

    const auto first = juce::String::fromUTF8 (firstImage), second = juce::String::fromUTF8 (secondImage);
    // The image checks below say something about equal hashes only while this holds, so the test
    // stops if it does not.
    ASSERT_EQ (first.hashCode64(), second.hashCode64());
    EXPECT_EQ (source->getImage (first).getWidth(), firstWidth);
    EXPECT_EQ (source->getImage (second).getWidth(), secondWidth);
    // Asked again after the second image, to show that the shared hash does not now bring back the
    // second picture for the first name.
    EXPECT_EQ (source->getImage (first).getWidth(), firstWidth);
    EXPECT_EQ (source->readFile ("missing.xml"), "");
    EXPECT_EQ (source->getDrawable ("missing.svg"), nullptr);
}

// SingleXml opens application.xml itself and still has to serve the files beside it. CompiledIn
// matches no comparison in SetUp and takes the last branch, as a misspelt name would.
INSTANTIATE_TEST_SUITE_P (Kinds, SkinKinds, ::testing::Values ("Folder", "SingleXml", "Zip", "CompiledIn"),
                          [] (const auto& info) { return std::string (info.param); });

//==============================================================================
struct ZipSkin : public ::testing::Test
{
    // Writes the archive that the test then opens. The builder takes over the streams, and true
    // makes them copy the bytes. Call it once per test, because FileOutputStream appends to a file
    // that already exists.
    void write (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& entries)
    {
        juce::ZipFile::Builder builder;
        for (const auto& [name, bytes] : entries)
            builder.addEntry (new juce::MemoryInputStream (bytes, true), 6, name, juce::Time::getCurrentTime());
        juce::FileOutputStream out (zip);
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }
    static juce::MemoryBlock text (const char* t) { return juce::MemoryBlock (t, std::strlen (t)); }
    void TearDown() override { zip.deleteFile(); }

    juce::File zip = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("skin", ".zip", false);
};

// Without a manifest there are no skins, so the file list is empty and copying skin 0 fails, yet
// the application at the top of the archive can still be read.
TEST_F (ZipSkin, ApplicationAtTheTopLoadsWithoutSkins)
{
    write ({ { "application.xml", text ("<application/>") } });
    sorvane::SkinSourceZip source (zip.getFullPathName(), -1);
    EXPECT_EQ (source.getNumSkins(), 0);
    EXPECT_EQ (source.getApplicationEntry(), 0);
    EXPECT_EQ (source.getApplicationText(), "<application/>");
    juce::StringArray list;
    source.getFileList (list);
    EXPECT_TRUE (list.isEmpty());
    EXPECT_TRUE (source.copySkinFiles (0, zip.getSiblingFile ("none")) == false);
}

TEST_F (ZipSkin, SecondImageRequestReturnsTheSameImage)
{
    juce::Image image (juce::Image::ARGB, 4, 3, true);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);
    write ({ { "a.png", png.getMemoryBlock() } });
    sorvane::SkinSourceZip source (zip.getFullPathName(), -1);
    const auto first = source.getImage ("a.png");
    ASSERT_EQ (first.getWidth(), 4);
    zip.deleteFile(); // a second read of the archive would find nothing
    // juce::Image compares by shared pixel data, not by pixel values, so equality means that the
    // very same picture came back.
    EXPECT_EQ (source.getImage ("a.png"), first);
}

// huge.png declares 2^30 by 2^30 pixels, which at four bytes each would need 2^62 bytes, so it has
// to fail without that much memory being obtained. good.png is asked for last, from the same
// source, to show that the three failures leave it usable.
TEST_F (ZipSkin, DamagedPngsGiveNoImageAndTheGoodOneStillLoads)
{
    using namespace damaged_pictures;
    const auto good = pngOf (juce::Image (juce::Image::ARGB, 4, 3, true));
    const auto block = [] (const Bytes& bytes) { return juce::MemoryBlock (bytes.data(), bytes.size()); };
    write ({ { "cut.png", block (cutInImageData (good)) },
             { "damaged.png", block (withDamagedImageData (good)) },
             { "huge.png", block (withDeclaredSize (good, 1u << 30, 1u << 30)) },
             { "good.png", block (good) } });
    sorvane::SkinSourceZip source (zip.getFullPathName(), -1);
    for (const auto* name : { "cut.png", "damaged.png", "huge.png" })
        EXPECT_FALSE (source.getImage (name).isValid()) << name;
    EXPECT_EQ (source.getImage ("good.png").getWidth(), 4);
}

struct UnsafeEntry
{
    const char* name;
    const char* entry;
    bool storedAsLink; // the entry is a symbolic link to a file outside the archive
};

/** Names the case, not its bytes. */
void PrintTo (const UnsafeEntry& c, std::ostream* os) { *os << c.name; }

class ZipUnsafeEntries : public ::testing::TestWithParam<UnsafeEntry>
{
protected:
    void TearDown() override { top.deleteRecursively (false); }

    const juce::File top = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("skinzip", "", false);
};

TEST_P (ZipUnsafeEntries, AreRefusedWithAConsoleLine)
{
    const auto& c = GetParam();
    ASSERT_TRUE (top.createDirectory());
    // Both this file and the plain entry hold a well-formed SVG, so a null drawable cannot be put
    // down to bad content.
    const auto outside = top.getChildFile ("secret.svg");
    ASSERT_TRUE (outside.replaceWithText (R"(<svg xmlns="http://www.w3.org/2000/svg" width="2" height="2"/>)"));
    const auto entryFile = top.getChildFile ("entry");
    if (c.storedAsLink)
        ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), entryFile.getFullPathName().toRawUTF8()), 0);
    else
        ASSERT_TRUE (entryFile.replaceWithText (R"(<svg xmlns="http://www.w3.org/2000/svg" width="2" height="2"/>)"));
    // A sound entry in the same archive shows that the archive opens and reads, so the refusals
    // concern the other entry alone.
    const auto okFile = top.getChildFile ("ok");
    ASSERT_TRUE (okFile.replaceWithText ("<ok/>"));

    const auto zip = top.getChildFile ("skin.zip");
    {
        juce::ZipFile::Builder builder;
        builder.addFile (entryFile, 0, c.entry);
        builder.addFile (okFile, 0, "ok.xml");
        juce::FileOutputStream out (zip);
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }
    sorvane::SkinSourceZip source (zip.getFullPathName(), -1);
    juce::StringArray lines;
    source.setConsole ([&] (int severity, const juce::String& line) { lines.add (juce::String (severity) + " " + line); });

    EXPECT_EQ (source.readFile ("ok.xml"), "<ok/>");
    EXPECT_TRUE (lines.isEmpty());
    EXPECT_EQ (source.readFile (c.entry), "");
    EXPECT_EQ (source.getDrawable (c.entry), nullptr);
    EXPECT_FALSE (source.getImage (c.entry).isValid());
    // One line per request: readFile, getDrawable and getImage each report the refusal, not just
    // the first of them.
    ASSERT_EQ (lines.size(), 3);
    for (const auto& line : lines)
        EXPECT_TRUE (line.startsWith ("4 Skin file refused: ")) << line;
}

// sub/../../evil.svg enters one folder and leaves two, ending one above the root, which a look at
// the start of the name alone would miss. C:/evil.svg is refused although POSIX systems take it
// for an ordinary relative name.
INSTANTIATE_TEST_SUITE_P (Entries, ZipUnsafeEntries,
                          ::testing::Values (UnsafeEntry { "Parent", "../evil.svg", false },
                                             UnsafeEntry { "ParentAfterFolder", "sub/../../evil.svg", false },
                                             UnsafeEntry { "BackslashParent", "..\\evil.svg", false },
                                             UnsafeEntry { "Absolute", "/evil.svg", false },
                                             UnsafeEntry { "DriveLetter", "C:/evil.svg", false },
                                             UnsafeEntry { "LinkOutside", "link.svg", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Construction must get through a file with no archive structure; reads then give an empty text
// and an invalid image.
TEST_F (ZipSkin, ArchiveThatCannotBeOpenedReadsNothing)
{
    zip.replaceWithText ("not a zip");
    sorvane::SkinSourceZip source (zip.getFullPathName(), -1);
    EXPECT_EQ (source.getApplicationText(), "");
    EXPECT_FALSE (source.getImage ("a.png").isValid());
}

TEST (SkinSourceBinaryData, FindsSlashNamesUnderBackslashNames)
{
    std::map<juce::String, std::string> table { { "manifest.xml", "<manifest default=\"true\"><name>Engine</name></manifest>" },
                                                { "pages\\debug.xml", "<application/>" } };
    // The keys use backslashes while the requests use slashes, so the source has to convert a name
    // before it calls this.
    sorvane::SkinSourceBinaryData source ("", [&] (const juce::String& name, int& size) -> const void* {
        auto found = table.find (name);
        if (found == table.end())
            return nullptr;
        size = (int) found->second.size();
        return found->second.data();
    });
    EXPECT_TRUE (source.isEmbedded());
    ASSERT_EQ (source.getNumSkins(), 1);
    EXPECT_EQ (source.getSkin (0)->name, "Engine");
    EXPECT_EQ (source.getFileText ("pages/debug.xml"), "<application/>");
    EXPECT_EQ (source.readFile ("pages/none.xml"), "");
}

} // namespace sorvane_skin_source_kinds_test
