// Where the skin source's and the look-and-feel catalogue's problems go once the layout
// manager that loaded a page is gone: both outlive it (the source belongs to whoever made
// it, the catalogue is process-wide), so they must not write through the deleted manager.

#include "skin/core/DataSourceRegistry.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/LookAndFeelCache.h"
#include "skin/core/SkinSourceFile.h"
#include "testing/CapturedLog.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace layout_manager_console_test
{
using sorvane::LayoutManager;
using sorvane::LookAndFeelCache;

// Each test starts after a page has been loaded and its manager deleted, so only the source and
// the catalogue are left, with whatever they kept from that load.
class LayoutManagerConsole : public ::testing::Test
{
protected:
    void SetUp() override
    {
        temp.file ("manifest.xml").replaceWithText ("<manifest default=\"true\"><name>T</name></manifest>");
        // The page names a look-and-feel file so that the load brings the catalogue into being;
        // without one the last tests would have nothing to ask.
        temp.file ("application.xml").replaceWithText (R"(<page><head><lookAndFeel source="look.xml"/></head></page>)");
        temp.file ("look.xml").replaceWithText (R"(<looks><lookAndFeel name="plain" id="p"/></looks>)");
        source = std::make_unique<sorvane::SkinSourceFile> (temp.folder.getFullPathName(), 0);

        // Starting with no singletons means the catalogue found below can only have been made by
        // this load.
        deleteAll();
        auto& layout = LayoutManager::getInstance();
        // The fixture owns the list this writer fills, so a message sent through the deleted
        // manager would show up there. The tests expect it to be empty, which also means the load
        // itself must report nothing.
        layout.setConsoleWriter ([this] (const juce::String& text, int) { managerConsole.add (text); });
        ASSERT_EQ (layout.loadPage (source.get(), 0, true, false, true, nullptr), 0);
        ASSERT_NE (LookAndFeelCache::getInstanceWithoutCreating(), nullptr);
        LayoutManager::deleteInstance();
    }

    void TearDown() override
    {
        source.reset();
        deleteAll();
    }

    // Run at both ends of a test, so that none inherits another's process-wide objects.
    static void deleteAll()
    {
        LayoutManager::deleteInstance();
        sorvane::DataSourceRegistry::deleteInstance();
        LookAndFeelCache::deleteInstance();
    }

    quelbrane_testing::TempFolder temp;
    std::unique_ptr<sorvane::SkinSourceFile> source;
    juce::StringArray managerConsole;
};

TEST_F (LayoutManagerConsole, SkinSourceReportsToTheLogOnceItsManagerIsGone)
{
    quelbrane_testing::CapturedLog log;
    // SetUp writes three files and this is none of them, so the read comes back empty and has to
    // be reported.
    EXPECT_TRUE (source->readFile ("absent.xml").isEmpty());
    EXPECT_TRUE (managerConsole.isEmpty());
    EXPECT_EQ (log.lines, juce::StringArray ("Element not found: absent.xml does not exist."));
}

TEST_F (LayoutManagerConsole, SkinSourceReportsToTheManagerThatExistsNow)
{
    juce::StringArray laterConsole;
    // The source is never loaded by this new manager. The message can reach it only if the source
    // looks for the current manager at the moment it reports.
    LayoutManager::getInstance().setConsoleWriter ([&laterConsole] (const juce::String& text, int) { laterConsole.add (text); });
    EXPECT_TRUE (source->readFile ("absent.xml").isEmpty());
    EXPECT_TRUE (managerConsole.isEmpty());
    EXPECT_EQ (laterConsole, juce::StringArray ("Element not found: absent.xml does not exist."));
}

TEST_F (LayoutManagerConsole, CatalogueReportsToTheLogOnceTheManagerIsGone)
{
    quelbrane_testing::CapturedLog log;
    // This is still the catalogue made in SetUp. An unknown name gives opaque black.
    const auto colour = LookAndFeelCache::getInstance().getColorDefinition ({}, "colorDefinitions:gone");
    EXPECT_EQ (colour, juce::Colour (0xff000000));
    EXPECT_TRUE (managerConsole.isEmpty());
    EXPECT_EQ (log.lines, juce::StringArray ("Unknown color definition: colorDefinitions:gone"));
}
} // namespace layout_manager_console_test
