/*
 * Checks the built-in skin's file table against the skin folder on disk, then the source that
 * serves the table's files as text, drawables, streams and whole pages. The table tests fix the
 * rules that a lookup rests on: exact names with backslashes, one order and one hash. The page
 * tests work on the shared LayoutManager, so they delete it before and after, and they install the
 * widget plugins before they load a page. The last test covers the rectangle text, the form in
 * which a drawable carries its slice map.
 */
#include "resources/SkinTable.h"
#include "shell/SkinBinaryData.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutManager.h"
#include "skin/widgets/WidgetPlugins.h"

#include <gtest/gtest.h>

namespace
{
using quelbrane_program::SkinBinaryData;
namespace table = resources::skin_table;

// The macro must expand to the folder's path. The folder is read while the tests run, so it has to
// exist on the machine that runs them.
juce::File skinFolder() { return juce::File (QUELBRANE_SKIN_FOLDER); }

// Table names are relative to the folder and use backslashes: images/logo.svg is kept as
// images\logo.svg. Where paths have backslashes already, the replacement changes nothing.
juce::String tableNameOf (const juce::File& file)
{
    return file.getRelativePathFrom (skinFolder()).replaceCharacter ('/', '\\');
}

juce::Colour colourDrawnAt (juce::Drawable& drawable, int x, int y)
{
    // Cleared to transparent first, so a spot the drawable leaves empty can't pass for an opaque
    // colour.
    juce::Image image (juce::Image::ARGB, 96, 96, true);
    {
        // The inner block destroys the graphics context, and so finishes the drawing, before the
        // pixel is read.
        juce::Graphics g (image);
        drawable.draw (g, 1.0f);
    }
    return image.getPixelAt (x, y);
}

//==============================================================================
TEST (SkinTable, HoldsEveryFileOfTheFolderUnderItsNameWithItsBytes)
{
    // Searches the subfolders too and doesn't leave out hidden files, so a stray file in the
    // folder makes the counts differ.
    const auto files = skinFolder().findChildFiles (juce::File::findFiles, true, "*");
    ASSERT_FALSE (files.isEmpty());
    // Equal counts, with each file found below and no name twice (the order test proves that),
    // leave no room for an entry whose file is gone.
    EXPECT_EQ (table::fileCount, files.size());
    for (const auto& file : files)
    {
        juce::MemoryBlock expected;
        ASSERT_TRUE (file.loadFileAsData (expected));
        const auto name = tableNameOf (file);
        int size = -1;
        const auto* data = table::find (name.toRawUTF8(), size);
        ASSERT_NE (data, nullptr) << name;
        EXPECT_EQ (juce::MemoryBlock (data, (size_t) size), expected) << name;
        // Reads one byte past the counted size, so an entry has to hold size + 1 bytes.
        EXPECT_EQ (static_cast<const char*> (data)[size], 0) << "a zero byte follows the counted bytes";
    }
}

TEST (SkinTable, NamesAreInTheOrderOfTheirUpperCasedForm)
{
    ASSERT_GT (table::fileCount, 1);
    for (int i = 1; i < table::fileCount; ++i)
    {
        // The case matters for the order: "_" sorts after the capitals but before the small
        // letters, so AB comes before A_ while a_ comes before ab. The strict comparison also
        // forbids two names that differ only in case.
        const auto before = juce::String (table::getFileName (i - 1)).toUpperCase();
        const auto after = juce::String (table::getFileName (i)).toUpperCase();
        EXPECT_LT (std::strcmp (before.toRawUTF8(), after.toRawUTF8()), 0) << before << " / " << after;
    }
    // Both ends of the range: the index just past the last name and a negative one give null.
    EXPECT_EQ (table::getFileName (table::fileCount), nullptr);
    EXPECT_EQ (table::getFileName (-1), nullptr);
}

TEST (SkinTable, NameHashIsTheTextHashOfItsCodePoints)
{
    // The samples include characters of two, three and four UTF-8 bytes; each has to enter the
    // hash once, as a code point, not byte by byte. The cast lets the u8 literals reach a function
    // that takes plain chars, whichever type the language version gives them.
    for (const auto* name : { u8"", u8"application.xml", u8"images\\logo.svg", u8"slider_h_thumbAlpha.svg", u8"d\u00e9j\u00e0 vu \u20ac\U0001F3B9",
                              u8"a very long name that wraps the hash around many many times over.xml" })
        EXPECT_EQ (table::nameHash (name), juce::String::fromUTF8 (reinterpret_cast<const char*> (name)).hashCode())
            << reinterpret_cast<const char*> (name);
}

// Both sums are 3476 (31 * 109 + 97 and 31 * 110 + 66), and the rest of the two names is the same,
// so the full hashes stay equal.
TEST (SkinTable, RefusesMissingMisspelledAndCollidingNames)
{
    // "ma" and "nB" add the same to the hash (31 * 'm' + 'a' == 31 * 'n' + 'B'), so the
    // second name hits the first one's case and must still be refused.
    ASSERT_EQ (table::nameHash (u8"manifest.xml"), table::nameHash (u8"nBnifest.xml"));
    int size = 0;
    // The real name has to be found, or the refusal of its colliding twin would prove nothing
    // about the comparison of names.
    ASSERT_NE (table::find ("manifest.xml", size), nullptr);
    // In turn: a colliding hash, a wrong capital, a forward slash, an absent file and an empty
    // name.
    for (const auto* name : { "nBnifest.xml", "Application.xml", "images/logo.svg", "missing.xml", "" })
    {
        // Reset before each lookup, so that the 0 expected afterwards must have been written by
        // `find`.
        size = -1;
        EXPECT_EQ (table::find (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
    }
    size = -1;
    EXPECT_EQ (table::find (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

//==============================================================================
class BuiltInSkin : public ::testing::Test
{
protected:
    // Made anew for each test and owned by the fixture; the layout manager gets only a plain
    // pointer to it.
    std::unique_ptr<SkinBinaryData> source = quelbrane_program::createBuiltInSkinSource();
};

// The main page includes a module per area; each module brings its own style sheet beside
// the page's, and its elements land in the area that includes it.
TEST_F (BuiltInSkin, MainPageReadsEveryAreasModuleAndStyleSheet)
{
    // Drops whatever manager an earlier test left, so the page loads into a fresh one.
    sorvane::LayoutManager::deleteInstance();
    sorvane::installWidgetPlugins();
    auto& layout = sorvane::LayoutManager::getInstance();
    juce::StringArray problems;
    // Set before setUp and loadPage so that the messages of both are collected. Warnings count
    // here as well as errors.
    layout.setConsoleWriter ([&problems] (const juce::String& text, int severity) {
        if (severity >= sorvane::LayoutManager::warningSeverity)
            problems.add (text);
    });
    layout.setUp (nullptr, nullptr, 0, 0, false, false);
    // 0 is success; the checks that follow need a loaded page.
    ASSERT_EQ (layout.loadPage (source.get(), 0, true, false, true, nullptr), 0);
    EXPECT_TRUE (problems.isEmpty()) << "no unknown class, image or element: " << problems.joinIntoString ("\n");

    const auto sheets = layout.getStyleSources();
    for (const auto* sheet : { "styles/style.main.xml", "styles/topbar.xml" })
        EXPECT_TRUE (sheets.contains (sheet)) << sheet;
    for (const auto* area : { "topbar", "leftArea", "grid", "strips", "sidePanel", "padEditor", "masterStrip" })
        EXPECT_NE (layout.getComponent (area, false), nullptr) << area;
    auto* logo = layout.getComponent ("logo", false);
    ASSERT_NE (logo, nullptr);
    EXPECT_EQ (logo->getParentComponent(), layout.getComponent ("topbar", false)) << "the top bar's module fills the bar";
    // The manager goes while `problems`, which its console writer refers to, and the page's source
    // still exist.
    sorvane::LayoutManager::deleteInstance();
}

TEST_F (BuiltInSkin, ListsTheTableAndReadsItsManifest)
{
    juce::StringArray names;
    source->getFileList (names);
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ (names.size(), table::fileCount);
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (names[i], juce::String (table::getFileName (i)));

    ASSERT_EQ (source->getNumSkins(), 1);
    EXPECT_EQ (source->getSkin (0)->name, "Quelbrane");
    EXPECT_EQ (source->getMainPageName(), "application.xml");
    EXPECT_TRUE (source->getApplicationText().contains ("<application>"));
}

TEST_F (BuiltInSkin, SlashAndBackslashNameTheSameFileExceptForStreams)
{
    const auto text = source->getFileText ("images/logo.svg");
    EXPECT_TRUE (text.startsWith ("<svg"));
    EXPECT_EQ (source->getFileText ("images\\logo.svg"), text);

    auto forward = source->getDrawable ("images/logo.svg");
    auto backward = source->getDrawable ("images\\logo.svg");
    ASSERT_NE (forward, nullptr);
    ASSERT_NE (backward, nullptr);
    EXPECT_EQ (colourDrawnAt (*forward, 24, 9), juce::Colour (0xfff2a93b));
    EXPECT_EQ (colourDrawnAt (*backward, 24, 9), juce::Colour (0xfff2a93b));

    // A stream is found only under the table's own spelling, with the backslash; text and
    // drawables accept both.
    EXPECT_EQ (source->createInputStream ("images/logo.svg"), nullptr);
    auto stream = source->createInputStream ("images\\logo.svg");
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->readEntireStreamAsString(), text);
}

TEST_F (BuiltInSkin, DrawableRecolouredByEachQueryParameterKeepsItsSliceMap)
{
    auto plain = source->getDrawable ("images/pad.svg");
    ASSERT_NE (plain, nullptr);
    // The colours before the change, read at the two spots checked again below, so the later
    // values can only come from the query.
    EXPECT_EQ (colourDrawnAt (*plain, 4, 48), juce::Colour (0xfff2a93b));
    EXPECT_EQ (colourDrawnAt (*plain, 48, 48), juce::Colour (0xffd88a1e));

    // A "#" would start the address's fragment: skins write it escaped.
    auto recoloured = source->getDrawable ("images/pad.svg?%23f2a93b=%23102030&%23d88a1e=%23405060");
    ASSERT_NE (recoloured, nullptr);
    EXPECT_EQ (colourDrawnAt (*recoloured, 4, 48), juce::Colour (0xff102030));
    EXPECT_EQ (colourDrawnAt (*recoloured, 48, 48), juce::Colour (0xff405060));

    // Changing the colours must not lose the drawable's properties. The four numbers are x, y,
    // width and height: 12 + 72 = 84, which in a picture 96 wide leaves 12 on the far side too.
    const auto sliceMap = recoloured->getProperties()["slice-map"].toString();
    EXPECT_EQ (sliceMap, "12 12 72 72");
    EXPECT_EQ (quelbrane_program::parseRectangle (sliceMap), juce::Rectangle<int> (12, 12, 72, 72));
}

TEST_F (BuiltInSkin, UnknownOrMiscasedNamesGiveNothing)
{
    // An absent file, a wrong capital in the file's name and one in the folder's name. Each getter
    // has its own form of "nothing": empty text, an invalid image or null.
    for (const auto* name : { "images/none.svg", "Application.xml", "IMAGES/logo.svg" })
    {
        EXPECT_TRUE (source->getFileText (name).isEmpty()) << name;
        EXPECT_FALSE (source->getImage (name).isValid()) << name;
        EXPECT_EQ (source->getDrawable (name), nullptr) << name;
        EXPECT_EQ (source->createInputStream (name), nullptr) << name;
    }
}

TEST_F (BuiltInSkin, LoadsAsAPageWithItsPad)
{
    sorvane::LayoutManager::deleteInstance();
    sorvane::installWidgetPlugins();
    auto& layout = sorvane::LayoutManager::getInstance();
    juce::StringArray problems;
    layout.setConsoleWriter ([&problems] (const juce::String& text, int severity) {
        // Only errors count here; the test of the main page is the stricter one and takes warnings
        // too.
        if (severity >= sorvane::LayoutManager::errorSeverity)
            problems.add (text);
    });
    layout.setUp (nullptr, nullptr, 0, 0, false, false);
    ASSERT_EQ (layout.loadPage (source.get(), 0, true, false, true, nullptr), 0);
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
    // Pads are numbered from 1, so these two are opposite corners of the 10 by 10 grid.
    EXPECT_NE (layout.getComponent ("pad-1-1", false), nullptr);
    EXPECT_NE (layout.getComponent ("pad-10-10", false), nullptr);
    EXPECT_TRUE (layout.getStyleSources().contains ("styles/grid.xml")) << "the grid module brings its own sheet";
    EXPECT_NE (layout.getComponent ("logo", false), nullptr);
    EXPECT_TRUE (layout.getStyleSources().contains ("styles/style.main.xml"));
    sorvane::LayoutManager::deleteInstance();
}

//==============================================================================
struct RectangleCase
{
    const char* text;
    juce::Rectangle<int> expected;
};

TEST (RectangleText, ReadsFourPartsSplitAtEverySeparator)
{
    // Each separator ends a part, even an empty one, and an empty part reads as 0. Parts that are
    // missing are 0 and those after the fourth are dropped: "1\r\n2 3 4" splits into 1, nothing,
    // 2, 3, and the 4 is lost. Numbers too large for an int stop at its limits.
    const RectangleCase cases[] = {
        { "1 2 3 4", { 1, 2, 3, 4 } },
        { "1,2;3\t4", { 1, 2, 3, 4 } },
        { "1\r\n2 3 4", { 1, 0, 2, 3 } },      // two separators make an empty part between them
        { "1,,3,4", { 1, 0, 3, 4 } },
        { " 5 6 7 8", { 0, 5, 6, 7 } },        // a leading separator gives an empty first part
        { "-3 +4 12px 9.7", { -3, 4, 12, 9 } }, // atoi: a sign, then digits up to anything else
        { "x 2 y 4", { 0, 2, 0, 4 } },
        { "1 2", { 1, 2, 0, 0 } },
        { "1 2 3 4 5 6", { 1, 2, 3, 4 } },
        { "", { 0, 0, 0, 0 } },
        { "99999999999 -99999999999 0 1", { INT_MAX, INT_MIN, 0, 1 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (quelbrane_program::parseRectangle (c.text), c.expected) << "\"" << c.text << "\"";
}
} // namespace
