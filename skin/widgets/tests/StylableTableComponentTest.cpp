// The "table" on a page: columns from the first entry's keys, rows alternately white and
// black, cells from the entries' values in key order, and a header whose sorting and a
// selection change nothing of what the rows show.

#include "StagePageTestSupport.h"

#include "skin/core/DataSource.h"
#include "skin/core/DataSourceRegistry.h"
#include "skin/widgets/StylableTableComponent.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace stylable_table_component_test
{
using quelbrane_testing::flushPostedMessages;
using sorvane::DataSource;
using sorvane::DataSourceRegistry;
using sorvane::StylableTableComponent;
using stage_page_test::PageHarness;
using stage_page_test::SkinOnTheFly;

constexpr const char* uri = "data://test/tableRows";
// These heights go into the page's head and cell classes and into the pixel arithmetic of rowArea,
// so the two stay in step.
constexpr int headerHeight = 20, rowHeight = 16;
// Must stay equal to the color attribute in tablePage, since the drawing tests look for this exact
// value.
const auto cellColour = juce::Colour (0xffff0000);

using Entry = std::vector<std::pair<const char*, const char*>>;

// Keys keep the order they are set in, which gives the columns their order.
juce::NamedValueSet entryOf (const Entry& values)
{
    juce::NamedValueSet entry;
    for (const auto& [key, value] : values)
        entry.set (key, value);
    return entry;
}

juce::String tablePage (const juce::String& dataSourceUri)
{
    return R"(<application><head><style><box width="300" height="200"/><grid width="300" height="120"/>)"
           R"(<head height=")" + juce::String (headerHeight) + R"("/>)"
           R"(<cell height=")" + juce::String (rowHeight) + R"(" color="ffff0000" font-height="12" text-align="left center"/>)"
           R"(</style></head><body class="box"><table id="grid" class="grid" dataSource=")" + dataSourceUri + R"(">)"
           R"(<param name="headerClass" value="head"/><param name="cellClass" value="cell"/><param name="other" value="x"/>)"
           R"(</table></body></application>)";
}

/** A page with one table bound to a registered source that the test fills. */
class TablePage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registered before a test loads the page, so that the URI in its dataSource attribute
        // already names a source.
        ASSERT_TRUE (DataSourceRegistry::getInstance().registerDataSource (*rows));
        source = PageHarness::openSkin (skin.folder.folder);
    }

    void TearDown() override
    {
        // The page goes first, so the table is gone while its source still exists. The source may
        // be null here, because one test unregisters and deletes it itself.
        harness.reset();
        if (rows != nullptr)
            DataSourceRegistry::getInstance().unregisterSource (*rows);
        flushPostedMessages();
    }

    // Fills the source before the page is loaded, so the table is built with these entries already
    // there.
    void load (std::initializer_list<Entry> entries)
    {
        for (const auto& entry : entries)
            rows->addEntry (entryOf (entry));
        ASSERT_EQ (harness->load (*source), 0);
        auto* wrapper = harness->find ("grid");
        ASSERT_NE (wrapper, nullptr);
        table = dynamic_cast<StylableTableComponent*> (wrapper->getContent());
        ASSERT_NE (table, nullptr);
        ASSERT_NE (table->getTableBox(), nullptr);
    }

    /** The source's entries become these, announced as one change. */
    void replaceEntries (std::initializer_list<Entry> entries)
    {
        rows->clearEntries (false);
        for (const auto& entry : entries)
            rows->addEntry (entryOf (entry));
        // Announced after the last entry is in; pumping then delivers the change to the table
        // before the test looks.
        rows->postDataChanged();
        flushPostedMessages();
    }

    juce::TableHeaderComponent& header() { return table->getTableBox()->getHeader(); }

    juce::StringArray columnNames()
    {
        juce::StringArray names;
        for (int i = 0; i < header().getNumColumns (false); ++i)
            names.add (header().getColumnName (header().getColumnIdOfIndex (i, false)));
        return names;
    }

    juce::Image paint()
    {
        // The image starts out transparent, and painting the component with its children needs no
        // window.
        juce::Image image (juce::Image::ARGB, table->getWidth(), table->getHeight(), true);
        juce::Graphics g (image);
        table->paintEntireComponent (g, false);
        return image;
    }

    /** The area of a row below the header, in the table's coordinates. */
    static juce::Rectangle<int> rowArea (int row, int width = 300)
    {
        // Row 1, for example, starts at 20 + 16 = 36 and ends before 52.
        return { 0, headerHeight + row * rowHeight, width, rowHeight };
    }

    // The match is exact: the blended pixels at the edge of a glyph do not count, so it takes one
    // pixel fully covered by text.
    static bool holdsColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour wanted)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y) == wanted)
                    return true;
        return false;
    }

    static bool sameArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    // Held by pointer so that a test can delete it early, and declared before the harness so that
    // it is destroyed after it.
    std::unique_ptr<DataSource> rows = std::make_unique<DataSource> (uri, DataSource::singleSelection, DataSource::allAvailable);
    std::unique_ptr<PageHarness> harness = std::make_unique<PageHarness>();
    SkinOnTheFly skin { { { "application.xml", tablePage (uri) } } };
    std::unique_ptr<sorvane::SkinSourceFile> source;
    // Owned by the page, so it dangles once the harness is reset.
    StylableTableComponent* table = nullptr;
};

TEST_F (TablePage, ColumnsAreTheKeysOfTheFirstEntryEachAHundredPixelsWide)
{
    load ({ { { "name", "kick" }, { "size", "12" } }, { { "name", "snare" }, { "size", "9" } },
            { { "name", "hat" }, { "size", "3" } } });

    EXPECT_EQ (table->getTypeName(), "table");
    EXPECT_EQ (columnNames(), juce::StringArray ({ "name", "size" }));
    // Column ids start at 1, because JUCE uses 0 for no column; the sort id of 0 below means that
    // nothing is sorted.
    EXPECT_EQ (header().getColumnIdOfIndex (0, false), 1);
    EXPECT_EQ (header().getColumnIdOfIndex (1, false), 2);
    for (int id : { 1, 2 })
        EXPECT_EQ (header().getColumnWidth (id), StylableTableComponent::columnWidth);
    EXPECT_EQ (header().getSortColumnId(), 0);
    EXPECT_EQ (table->getTableBox()->getHeaderHeight(), headerHeight);
    EXPECT_EQ (table->getTableBox()->getRowHeight(), rowHeight);
    EXPECT_EQ (table->getNumRows(), 3);
    EXPECT_EQ (table->getTableBox()->getBounds(), table->getLocalBounds());
}

TEST_F (TablePage, RowsAlternateWhiteAndBlackAndCellsDrawTheirValues)
{
    load ({ { { "name", "kick" }, { "size", "12" } }, { { "name", "snare" }, { "size", "9" } },
            { { "name", "hat" }, { "size", "3" } } });
    const auto image = paint();

    for (int row = 0; row < 3; ++row)
    {
        // The two columns end at 2 * 100 = 200, so x = 250 is past them in the 300 wide table,
        // while the search for text stops at 200.
        const auto background = row % 2 == 0 ? juce::Colours::white : juce::Colours::black;
        // Right of the two columns only the row background is drawn.
        EXPECT_EQ (image.getPixelAt (250, rowArea (row).getCentreY()), background) << "row " << row;
        // The cell text, in the cell style's colour.
        EXPECT_TRUE (holdsColour (image, rowArea (row, 200), cellColour)) << "row " << row;
    }
}

// Rows count from 0 and column ids from 1, so row 0 with column 2 is the second value of the first
// entry.
struct CellCase
{
    const char* name;
    int row, columnId;
    const char* text;
};

// Adds parameters to the existing fixture, which already derives from Test; TestWithParam would
// bring in a second Test base.
class TableCells : public TablePage, public ::testing::WithParamInterface<CellCase>
{
};

TEST_P (TableCells, ValueAtTheColumnsPositionInTheEntry)
{
    // The first entry alone fixes the columns, and the others fill them by position: the second
    // entry is one value short, the third has one too many.
    load ({ { { "name", "kick" }, { "size", "12" } }, { { "name", "snare" } },
            { { "name", "hat" }, { "size", "3" }, { "colour", "blue" } } });

    EXPECT_EQ (columnNames(), juce::StringArray ({ "name", "size" }));
    EXPECT_EQ (table->getCellText (GetParam().row, GetParam().columnId), GetParam().text);
}

// Row 3 is one past the three entries, and column 0 and row -1 lie before the first: each gives an
// empty text instead of a failure.
INSTANTIATE_TEST_SUITE_P (Entries, TableCells,
                          ::testing::Values (CellCase { "FirstValue", 0, 1, "kick" }, CellCase { "SecondValue", 0, 2, "12" },
                                             CellCase { "ShortEntryHasAnEmptyCell", 1, 2, "" },
                                             CellCase { "ShortEntryFirstValue", 1, 1, "snare" },
                                             CellCase { "LongEntryFirstValues", 2, 2, "3" },
                                             CellCase { "PastTheEntries", 3, 1, "" }, CellCase { "ColumnZero", 0, 0, "" },
                                             CellCase { "NegativeRow", -1, 1, "" }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (TablePage, ShortEntryDrawsNothingInItsMissingCellAndLongOneOnlyItsFirstValues)
{
    load ({ { { "name", "kick" }, { "size", "12" } }, { { "name", "snare" } },
            { { "name", "hat" }, { "size", "3" }, { "colour", "blue" } } });
    const auto image = paint();

    // The second column of row 1: x from 100 to 200, y from 36 to 52.
    const juce::Rectangle<int> missingCell { 100, rowArea (1).getY(), 100, rowHeight };
    EXPECT_FALSE (holdsColour (image, missingCell, cellColour));
    // The same row's first cell does hold the colour, so the empty cell is not just a row that was
    // never drawn.
    EXPECT_TRUE (holdsColour (image, rowArea (1, 100), cellColour));
    // The third value has no column: right of the two columns the row is plain.
    EXPECT_FALSE (holdsColour (image, { 200, rowArea (2).getY(), 100, rowHeight }, cellColour));
}

TEST_F (TablePage, SortingByAHeaderColumnKeepsTheRowsInEntryOrder)
{
    // The order b, c, a is neither ascending nor descending, so a sort in either direction would
    // move rows.
    load ({ { { "name", "b" } }, { { "name", "c" } }, { { "name", "a" } } });
    const auto before = paint();

    header().setSortColumnId (1, true);
    // The header reports a new sort order through a posted message, so the table has to receive it
    // before the second picture is taken.
    flushPostedMessages();
    const auto after = paint();

    EXPECT_EQ (header().getSortColumnId(), 1);
    EXPECT_EQ (table->getCellText (0, 1), "b");
    EXPECT_EQ (table->getCellText (2, 1), "a");
    // Only the rows are compared, since the header may draw an arrow for the sorted column.
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE (sameArea (before, after, rowArea (row))) << "row " << row;
}

TEST_F (TablePage, SelectedRowLooksLikeAnyOther)
{
    load ({ { { "name", "one" } }, { { "name", "two" } } });
    const auto before = paint();

    table->getTableBox()->selectRow (1);
    const auto after = paint();

    // Without this check, equal pictures could also mean that the selection never happened.
    EXPECT_TRUE (table->getTableBox()->isRowSelected (1));
    for (int row = 0; row < 2; ++row)
        EXPECT_TRUE (sameArea (before, after, rowArea (row))) << "row " << row;
}

TEST_F (TablePage, ColumnsFollowTheFirstEntryWhenItsKeysChange)
{
    load ({ { { "name", "kick" }, { "size", "12" } } });
    // A width other than the default marks the column: it survives if the columns are kept and is
    // lost if they are made anew.
    header().setColumnWidth (1, 150);

    replaceEntries ({ { { "name", "clap" }, { "size", "4" } }, { { "name", "tom" }, { "size", "7" } } });
    EXPECT_EQ (columnNames(), juce::StringArray ({ "name", "size" }));
    EXPECT_EQ (header().getColumnWidth (1), 150) << "the same keys keep the columns as the user left them";
    EXPECT_EQ (table->getTableBox()->getModel(), table);
    EXPECT_EQ (table->getNumRows(), 2);

    // Other keys replace the columns, so id 1 now belongs to "path" and is back to the default
    // width, and id 3 exists.
    replaceEntries ({ { { "path", "/a" }, { "bpm", "120" }, { "key", "C" } } });
    EXPECT_EQ (columnNames(), juce::StringArray ({ "path", "bpm", "key" }));
    EXPECT_EQ (header().getColumnWidth (1), StylableTableComponent::columnWidth);
    EXPECT_EQ (table->getCellText (0, 3), "C");
}

TEST_F (TablePage, EmptiedSourceLeavesNoColumnsAndNoRows)
{
    load ({ { { "name", "kick" }, { "size", "12" } } });

    replaceEntries ({});

    EXPECT_EQ (header().getNumColumns (false), 0);
    EXPECT_EQ (table->getNumRows(), 0);
    // Where the first row was, only the box's own background is drawn.
    EXPECT_NE (paint().getPixelAt (250, rowArea (0).getCentreY()), juce::Colours::white);
}

TEST_F (TablePage, SourceDeletedWhileShownTakesItsRowsAway)
{
    load ({ { { "name", "kick" } }, { { "name", "snare" } } });
    ASSERT_EQ (table->getDataSource(), rows.get());

    // Unregistered while it still exists, then deleted; rows is null afterwards, which TearDown
    // checks for.
    DataSourceRegistry::getInstance().unregisterSource (*rows);
    rows.reset();
    flushPostedMessages();

    EXPECT_EQ (table->getDataSource(), nullptr);
    EXPECT_EQ (table->getNumRows(), 0);
    EXPECT_EQ (table->getCellText (0, 1), "");
    // The picture is not examined; painting just has to work with no source behind the table.
    paint();
}

TEST (TableSources, TheSourceThatAnnouncedLastIsTheTablesSource)
{
    DataSource first ("test://first", DataSource::singleSelection, DataSource::allAvailable);
    DataSource second ("test://second", DataSource::singleSelection, DataSource::allAvailable);
    first.addEntry (entryOf ({ { "name", "a" } }));
    for (const char* name : { "x", "y", "z" })
        second.addEntry (entryOf ({ { "title", name }, { "bpm", "90" } }));

    StylableTableComponent table;
    table.initialiseFromElement ({}, {}, nullptr, nullptr, nullptr);
    first.addListener (table, true);
    second.addListener (table, true);
    // No messages have been pumped, yet the source added last is already in use, so adding with
    // true takes effect at once.
    ASSERT_EQ (table.getDataSource(), &second);
    EXPECT_EQ (table.getNumRows(), 3);

    first.postDataChanged();
    flushPostedMessages();
    // One announcement is enough to swap, even though the first source's entries have not changed:
    // its one row and one column replace three rows and two columns.
    EXPECT_EQ (table.getDataSource(), &first);
    EXPECT_EQ (table.getNumRows(), 1);
    EXPECT_EQ (table.getTableBox()->getHeader().getColumnName (1), "name");
    EXPECT_EQ (table.getTableBox()->getHeader().getNumColumns (false), 1);

    second.postDataChanged();
    flushPostedMessages();
    EXPECT_EQ (table.getDataSource(), &second);
    EXPECT_EQ (table.getCellText (2, 1), "z");
    // The table is destroyed before the two sources, so it leaves their lists while it still
    // exists.
    first.removeListener (table);
    second.removeListener (table);
}

TEST_F (TablePage, TableMadeWithoutAPageHasNoSourceAndNoRows)
{
    // Construction alone makes no table box; initialiseFromElement does, even with null arguments.
    StylableTableComponent alone;
    EXPECT_EQ (alone.getTableBox(), nullptr);
    EXPECT_EQ (alone.getNumRows(), 0);
    EXPECT_FALSE (alone.interceptsMouseClicks());

    alone.initialiseFromElement ({}, {}, nullptr, nullptr, nullptr);
    auto* box = alone.getTableBox();
    ASSERT_NE (box, nullptr);
    alone.initialiseFromElement ({}, {}, nullptr, nullptr, nullptr);
    EXPECT_EQ (alone.getTableBox(), box) << "the box is made once";
    EXPECT_EQ (box->getRowHeight(), 1) << "an unset row height is raised to one pixel";
    alone.setSize (100, 50);
    EXPECT_EQ (box->getBounds(), alone.getLocalBounds());
}
} // namespace stylable_table_component_test
