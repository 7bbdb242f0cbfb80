/*
 * Exercises the list box that shows a files view, over real files in a temporary folder. makeBox
 * points the view at the folder, attaches a box and flushes the posted update, after which the
 * tests read rows, click, drag and select. The skin's host records what the row scripts pass on,
 * which shows how file names arrive in a script.
 */
#include "database/browser/FilesViewListBoxComponent.h"
#include "database/browser/tests/ListBoxTestSupport.h"
#include "testing/TempFolder.h"

namespace
{
using samples::FilesViewListBoxComponent;
using list_box_testing::shownText;
using quelbrane_testing::flushPostedMessages;
using quelbrane_testing::pumpUntil;

// The click script has the file name inside quotes and the double-click script has the path bare,
// so both ways of putting a value into a script are covered.
const juce::String fileRow = R"x(<label class="h24" onClick="select('{{fileName}}')" onDblClick="select({{filePath}})">{{fileName}}</label>)x";

struct FileSelectionRecorder : FilesViewListBoxComponent::Listener
{
    // Notes the file name selected at the moment of the call; an empty entry means that no row was
    // selected.
    void selectionChanged (FilesViewListBoxComponent* box) override { heard.add (box->getSelectedValue ("fileName")); }
    juce::StringArray heard;
};

class FilesViewListBoxTest : public ::testing::Test
{
protected:
    void addFile (const juce::String& name) { ASSERT_TRUE (temp.file (name).replaceWithText ("x")); }
    void addFolder (const juce::String& name) { ASSERT_TRUE (temp.file (name).createDirectory()); }

    void makeBox (const juce::String& filter = "*.wav")
    {
        view.setup (temp.folder.getFullPathName(), filter, {}, true, false);
        box = std::make_unique<FilesViewListBoxComponent> (view);
        box->setBounds (0, 0, 300, 200);
        box->setCellTemplate (fileRow);
        box->setHeaderVisible (false);
        box->registerWithView();
        // The rows are filled by a posted update, so it is delivered before a test reads them.
        ASSERT_TRUE (flushPostedMessages());
    }

    juce::StringArray shownRows()
    {
        // The number of rows comes from the model and the texts from the row components. The two
        // can disagree until the list's update has run.
        juce::StringArray shown;
        for (int row = 0; row < box->getList().getModel()->getNumRows(); ++row)
            shown.add (shownText (box->getList().getComponentForRowNumber (row)));
        return shown;
    }

    quelbrane_testing::TempFolder temp;
    list_box_testing::SkinForRows skin;
    samples::FilesView view;
    // Declared last and so destroyed first, ahead of the view it was built on.
    std::unique_ptr<FilesViewListBoxComponent> box;
};

TEST_F (FilesViewListBoxTest, RowsShowTheFolderThenItsFilesThroughTheTemplate)
{
    addFolder ("loops");
    addFile ("kick.wav");
    addFile ("notes.txt");
    makeBox();

    EXPECT_EQ (shownRows(), juce::StringArray ("loops", "kick.wav"));
    // The height comes from the class h24 in the template.
    EXPECT_EQ (box->getList().getRowHeight(), 24);
}

TEST_F (FilesViewListBoxTest, ChangesOfTheViewReachTheListAfterOneUpdate)
{
    addFile ("a.wav");
    makeBox();
    EXPECT_EQ (shownRows(), juce::StringArray ("a.wav"));

    addFile ("b.wav");
    view.refresh (true, true);
    // The view counts at once; the rows on screen follow with the list's update.
    EXPECT_EQ (shownRows()[1], "{{fileName}}");
    ASSERT_TRUE (pumpUntil ([&] { return shownRows() == juce::StringArray (view.getValue (0, "fileName"), view.getValue (1, "fileName")); }));
    EXPECT_TRUE (shownRows().contains ("b.wav"));
}

TEST_F (FilesViewListBoxTest, ADragOfRowsReachesADropTargetsScriptWithThePathsAsAJsonArray)
{
    // Every plain separator can be part of a Linux file name.
    const juce::StringArray names { "x, y.wav", "p|q.wav", "line\nend.wav", "say \"hi\".wav",
                                    juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xf0\x9f\x8e\xb5.wav")) };
    for (const auto& name : names)
        addFile (name);
    makeBox();
    // Makes sure that each of the five odd names became a row before they are dragged together.
    ASSERT_EQ (box->getList().getModel()->getNumRows(), names.size());

    juce::SparseSet<int> rows;
    rows.addRange ({ 0, names.size() });
    sorvane::LayoutComponent target (nullptr, nullptr, nullptr, false);
    // With the host's select as the drop script, the recorder keeps the very text a script
    // receives.
    target.onDropped = "select";
    juce::Component source;
    target.itemDropped ({ box->getDragSourceDescription (rows), &source, {} });

    ASSERT_EQ (skin.host.selected.size(), 1);
    const auto dropped = skin.host.selected[0];
    ASSERT_TRUE (dropped.startsWith ("filesystem|["));
    // The cut is made at the first prefix, so the "|" in p|q.wav stays inside the array.
    const auto parsed = juce::JSON::parse (dropped.fromFirstOccurrenceOf ("filesystem|", false, false));
    ASSERT_TRUE (parsed.isArray());
    juce::StringArray paths;
    for (const auto& path : *parsed.getArray())
        paths.add (path.toString());
    juce::StringArray inRowOrder;
    for (int row = 0; row < names.size(); ++row)
        inRowOrder.add (view.getFilePath (row));
    EXPECT_EQ (paths, inRowOrder);
    for (const auto& name : names)
        EXPECT_TRUE (paths.contains (temp.file (name).getFullPathName())) << name;
}

TEST_F (FilesViewListBoxTest, ClickScriptsGetFileNamesOnlyAsLiterals)
{
    // The name holds both kinds of quotes, a backslash and a call of hack(). Pasted into the
    // script as it stands, it would end the literal and run that call; the counter must stay at 0.
    const juce::String name = "It's \"odd\" \\ <!--'); hack(); ('.wav";
    addFile (name);
    makeBox();

    auto click = list_box_testing::clickOn (*box);
    box->listBoxItemClicked (0, click);
    box->listBoxItemDoubleClicked (0, click);

    EXPECT_EQ (skin.host.sources, juce::StringArray ("FilesViewListBoxComponent", "FilesViewListBoxComponent"));
    EXPECT_EQ (skin.host.errors, juce::StringArray ("", ""));
    EXPECT_EQ (skin.host.selected, juce::StringArray (name, temp.file (name).getFullPathName()));
    EXPECT_EQ (skin.host.hacks, 0);
}

TEST_F (FilesViewListBoxTest, SelectionGivesTheRowsIdAndValues)
{
    addFile ("a.wav");
    addFile ("b.wav");
    makeBox();
    FileSelectionRecorder recorder;
    box->addListener (&recorder);
    // With nothing selected the id is -2, which no row's id can equal as long as ids are not
    // negative.
    EXPECT_EQ (box->getSelectedRowId(), -2);

    box->getList().selectRow (1);
    EXPECT_EQ (box->getSelectedValue ("filePath"), view.getFilePath (1));
    EXPECT_EQ (box->getSelectedRowId(), view.getValue (1, "id").getLargeIntValue());
    EXPECT_GT (box->getSelectedRowId(), 0);

    box->clearSelection();
    // The first empty entry was heard before a row was chosen, the last when the selection was
    // cleared.
    EXPECT_EQ (recorder.heard, juce::StringArray ("", view.getValue (1, "fileName"), ""));
}

TEST_F (FilesViewListBoxTest, HeaderChoicesAreWiderAndSearchTextIsNotApplied)
{
    addFile ("a.wav");
    addFile ("b.wav");
    makeBox();
    box->setSortColumns ({ "Name:fileName" });
    box->setUserFilterableColumns ({ "All" });
    box->setHeaderVisible (true);

    // Field and choices fill the width of 300 side by side: 80 + 110 + 110.
    EXPECT_EQ (box->getSearchField().getBounds(), juce::Rectangle<int> (0, 0, 80, 30));
    EXPECT_EQ (box->getSortChoice().getBounds(), juce::Rectangle<int> (80, 0, 110, 30));
    EXPECT_EQ (box->getUserFilterChoice().getBounds(), juce::Rectangle<int> (190, 0, 110, 30));
    ASSERT_TRUE (flushPostedMessages());
    // In "Name:fileName" the part behind the colon is the column to sort by.
    EXPECT_EQ (view.getSortColumn(), "fileName");
    EXPECT_TRUE (view.getSortAscending());

    box->getSearchField().setText ("a", true);
    ASSERT_TRUE (flushPostedMessages());
    // The timer's function is called directly, so the test need not wait for it. Both rows must
    // remain, although "a" does not occur in the stem of b.wav.
    box->timerCallback();
    EXPECT_EQ (view.getRowCount(), 2);
    EXPECT_EQ (shownRows().size(), 2);
}

TEST_F (FilesViewListBoxTest, AMissingFolderGivesAnEmptyList)
{
    view.setup (temp.file ("gone").getFullPathName(), "*.wav", {}, true, false);
    box = std::make_unique<FilesViewListBoxComponent> (view);
    box->setCellTemplate (fileRow);
    box->registerWithView();
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (box->getList().getModel()->getNumRows(), 0);
    // Dragging no rows still gives the prefix and an array, so a script can parse it like any
    // other drop.
    EXPECT_EQ (box->getDragSourceDescription ({}).toString(), "filesystem|[]");
}
} // namespace
