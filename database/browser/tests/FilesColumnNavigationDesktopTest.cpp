/*
 * Drives a folder browser made of columns through a real page and window. The fixture writes a
 * small folder tree and page markup whose navigation step starts at it; once the widget shows, a
 * posted message builds the columns, so the tests pump messages before they look. Choosing a row
 * in one column then opens or refills the next, and root folder requests come in through the
 * layout's invokeMethod. The results are read from the column views, the sliding panel's titles
 * and the current column index.
 */
#include "database/browser/FilesColumnNavigationComponent.h"
#include "database/browser/tests/BrowserPageTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace files_navigation_test
{
using browser_testing::selectRow;
using quelbrane_testing::pumpFor;
using quelbrane_testing::pumpUntil;
using samples::FilesColumnNavigationComponent;

/** A folder browser over a small tree, on a page shown in a window that goes on the
    desktop only when the test says so (the columns wait for that). */
class FilesNavigationPage : public browser_testing::BrowserPage
{
protected:
    void SetUp() override
    {
        // The base class goes first, since the temp folder used on the next line comes from it.
        BrowserPage::SetUp();
        root = temp.folder.getChildFile ("root");
        // Missing parents are made too, so root and A appear together with A/inner. The folder A
        // inside A gives two levels the same name, and B stays empty so that its title shows a
        // count of 0.
        for (auto* folder : { "A/inner", "A/A", "B" })
            ASSERT_TRUE (root.getChildFile (folder).createDirectory());
        for (auto* file : { "song.wav", "readme.txt", "A/x.wav" })
            ASSERT_TRUE (root.getChildFile (file).replaceWithText ("data"));

        window.setSize (400, 300);
        layout().setUp (&window, nullptr, 0, 0, false, false);
    }

    void TearDown() override
    {
        // The window leaves the desktop before the base class takes the page down. As a member it
        // still exists during that call, which matters because the layout was given its address in
        // SetUp.
        window.setVisible (false);
        window.removeFromDesktop();
        BrowserPage::TearDown();
    }

    /** A "filesColumnNavigation" over the root folder, listing its wave files. */
    juce::String browser (const juce::String& before = {}, const juce::String& after = {}) const
    {
        // The two texts land on either side of the step, so a test can put a parameter ahead of
        // the step or behind it.
        return "<filesColumnNavigation id=\"files\" class=\"sized\">" + before + step (root.getFullPathName()) + after
               + "</filesColumnNavigation>";
    }

    static juce::String step (const juce::String& rootText)
    {
        // The root text goes into a quoted attribute as it stands, so a double quote in it would
        // end the attribute early. The cell template is an empty block because these tests read
        // rows from the view, not from the screen.
        return "<navigationStep><param name=\"rootDirectory\" value=\"" + rootText + "\"/>"
               + "<param name=\"filesFilter\" value=\"*.wav\"/><cellTemplate><block/></cellTemplate></navigationStep>";
    }

    // Switches the widget from columns side by side to a sliding panel. A test that reads
    // getSlidingPanel has to pass this.
    static juce::String slider() { return R"x(<param name="displayStyle" value="slider"/>)x"; }

    void show()
    {
        // A component counts as showing when it is visible and its window is on the desktop, so
        // both calls are needed to start the build.
        window.addToDesktop();
        window.setVisible (true);
    }

    /** Loads the page, shows it and waits until the columns are built. */
    void loadShown (const juce::String& body)
    {
        // A failed ASSERT leaves this helper but not the test that called it. The widget is
        // checked for null while pumping, before it is asked about its steps.
        ASSERT_EQ (load (browser_testing::pageWithBody (body)), 0);
        show();
        ASSERT_TRUE (pumpUntil ([this] { return files() != nullptr && files()->areStepsBuilt(); }));
    }

    // Looked up by id on each call instead of being kept, so the result is null once the page has
    // been cleared.
    FilesColumnNavigationComponent* files() const { return widget<FilesColumnNavigationComponent> ("files"); }

    juce::StringArray fileNamesIn (int column) const
    {
        // Sorting makes the result independent of the order in which the file system lists
        // entries. It minds case, so capitals come first: A, B, song.wav. A column that does not
        // exist gives an empty array.
        juce::StringArray names;
        if (auto* c = files()->getColumn (column))
            for (int row = 0; row < c->view->getRowCount(); ++row)
                names.add (c->view->getValue (row, "fileName"));
        names.sort (false);
        return names;
    }

    void choose (int column, const juce::String& fileName)
    {
        auto* c = files()->getColumn (column);
        ASSERT_NE (c, nullptr);
        // The row is searched by name because its position is not fixed. The helper returns
        // together with the selection, so it reads no more rows after a choice that may have
        // started a navigation.
        for (int row = 0; row < c->view->getRowCount(); ++row)
            if (c->view->getValue (row, "fileName") == fileName)
                return selectRow (c->listBox.get(), row);
        FAIL() << "no row " << fileName;
    }

    juce::File root;
    // Created without title bar buttons and not yet on the desktop; show() puts it there.
    juce::DocumentWindow window { "files", juce::Colours::black, 0, false };
};

juce::StringArray texts (std::initializer_list<const char*> items)
{
    // The order given is kept, so callers write the names as fileNamesIn sorts them, capitals
    // before small letters.
    juce::StringArray array;
    for (auto* item : items)
        array.add (item);
    return array;
}

//==============================================================================
TEST_F (FilesNavigationPage, StepsWaitUntilTheWidgetShowsAndAreBuiltOnce)
{
    ASSERT_EQ (load (browser_testing::pageWithBody (browser())), 0);
    ASSERT_NE (files(), nullptr);
    // Pumping gives a build that was posted too early the chance to run, so zero columns below
    // mean that none was started.
    pumpFor (50);
    EXPECT_FALSE (files()->isShowing());
    EXPECT_EQ (files()->getNumColumns(), 0);
    EXPECT_EQ (files()->getNumPendingSteps(), 1);

    show();
    // Notifications before the build runs post no second one.
    window.setVisible (false);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([this] { return files()->getNumColumns() == 1; }));
    // A second build, had one been posted, would add its column during this wait; the count is
    // therefore checked again.
    pumpFor (20);
    EXPECT_EQ (files()->getNumColumns(), 1);
    EXPECT_TRUE (files()->areStepsBuilt());
    EXPECT_EQ (files()->getNumPendingSteps(), 0);
    EXPECT_EQ (fileNamesIn (0), texts ({ "A", "B", "song.wav" }));

    window.setVisible (false);
    window.setVisible (true);
    // No step is pending any more, so hiding and showing the window again must add nothing.
    pumpFor (50);
    EXPECT_EQ (files()->getNumColumns(), 1);
}

TEST_F (FilesNavigationPage, ARootFolderAskedBeforeTheColumnsExistIsAppliedAfterThem)
{
    ASSERT_EQ (load (browser_testing::pageWithBody (browser (slider()))), 0);
    const auto folderB = root.getChildFile ("B").getFullPathName();
    // No column exists yet to take the folder, so the request has to be remembered. After the
    // build the column must show B and not the root named by its step.
    EXPECT_TRUE (layout().invokeMethod ("files", "setRootFolder", folderB, false));
    EXPECT_EQ (files()->getNumColumns(), 0);

    show();
    ASSERT_TRUE (pumpUntil ([this] { return files()->getNumColumns() == 1; }));
    EXPECT_EQ (files()->getColumn (0)->view->getRootFolder(), folderB);
    EXPECT_EQ (files()->getSlidingPanel()->getPanelTitle (0), "B (0)");
    EXPECT_EQ (files()->getCurrentColumn(), 0);
}

TEST_F (FilesNavigationPage, AWidgetAddedToAShownPageIsBuiltToo)
{
    ASSERT_EQ (load (browser_testing::pageWithBody (R"x(<block id="main" class="sized"/>)x")), 0);
    show();
    pumpFor (20);
    // The window is already visible, so no change of its visibility follows. Being added to a
    // shown page must be enough to start the build.
    layout().appendChild ("main", browser());
    ASSERT_NE (files(), nullptr);
    ASSERT_TRUE (pumpUntil ([this] { return files()->getNumColumns() == 1; }));
}

TEST_F (FilesNavigationPage, AWidgetDeletedBeforeItsBuildRunsIsLeftAlone)
{
    ASSERT_EQ (load (browser_testing::pageWithBody (browser())), 0);
    show();
    // The build is posted; the page goes before it runs.
    layout().clearPage (true, true, true, false);
    // Delivers the posted build after its widget has gone. A message that still used a plain
    // pointer to the widget would reach freed memory here.
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (files(), nullptr);
}

TEST_F (FilesNavigationPage, AFolderChosenInTheLastColumnAddsAColumnAnEarlierOneReusesTheNext)
{
    loadShown (browser (slider()));
    auto* panel = files()->getSlidingPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getPanelName (0), "root");

    choose (0, "A");
    ASSERT_EQ (files()->getNumColumns(), 2);
    EXPECT_EQ (files()->getColumn (1)->view->getRootFolder(), root.getChildFile ("A").getFullPathName());
    // The second column has no step of its own in the markup, so it has to take over the filter of
    // the one it was opened from.
    EXPECT_EQ (files()->getColumn (1)->view->getFilesFilter(), "*.wav");
    // A holds the folders A and inner and the file x.wav, and these three rows make the title "A
    // (3)".
    EXPECT_EQ (fileNamesIn (1), texts ({ "A", "inner", "x.wav" }));
    EXPECT_EQ (panel->getPanelTitle (1), "A (3)");
    EXPECT_EQ (files()->getCurrentColumn(), 1);
    EXPECT_EQ (panel->getCurrentIndex(), 1);
    // No row stays selected after the navigation, so choosing the same folder later is a change of
    // selection again.
    EXPECT_EQ (browser_testing::selectedRow (files()->getColumnListBox (0)), -1);

    // Going back keeps the second column. Choosing B from the first then gives that column a new
    // root, and the count stays at 2 where a third could have been added.
    panel->getPreviousButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return files()->getCurrentColumn() == 0; }));
    choose (0, "B");
    EXPECT_EQ (files()->getNumColumns(), 2);
    EXPECT_EQ (files()->getColumn (1)->view->getRootFolder(), root.getChildFile ("B").getFullPathName());
    EXPECT_EQ (panel->getPanelTitle (1), "B (0)");
}

TEST_F (FilesNavigationPage, AStepWithoutACellTemplateOrWithAMissingFolderStillGetsItsColumn)
{
    // One step lacks a cell template; the other has a template without an element and a root that
    // does not exist. Neither fault may cost a step its column.
    const auto missing = root.getChildFile ("missing").getFullPathName();
    loadShown ("<filesColumnNavigation id=\"files\" class=\"sized\">"
               "<navigationStep><param name=\"rootDirectory\" value=\"" + root.getFullPathName() + "\"/></navigationStep>"
               "<navigationStep><param name=\"rootDirectory\" value=\"" + missing + "\"/>"
               "<cellTemplate>no element</cellTemplate></navigationStep></filesColumnNavigation>");
    ASSERT_EQ (files()->getNumColumns(), 2);
    // Without a files filter only the folders are listed.
    EXPECT_EQ (fileNamesIn (0), texts ({ "A", "B" }));
    EXPECT_EQ (files()->getColumn (1)->view->getRowCount(), 0);
    EXPECT_TRUE (files()->getColumn (1)->cellTemplate.isEmpty());
}

TEST_F (FilesNavigationPage, ChoosingAFileDoesNotNavigate)
{
    loadShown (browser());
    // A file is selected in the same way as a folder, so the widget has to tell them apart before
    // it opens a column.
    choose (0, "song.wav");
    EXPECT_EQ (files()->getNumColumns(), 1);
    EXPECT_EQ (files()->getCurrentColumn(), 0);
}

TEST_F (FilesNavigationPage, InTheColumnsStyleTheColumnsShareTheWidth)
{
    loadShown (browser());
    choose (0, "A");
    ASSERT_EQ (files()->getNumColumns(), 2);
    // A width of 300 shared by two columns gives 150 each, so the second starts at x = 150.
    files()->setSize (300, 200);
    EXPECT_EQ (files()->getColumnListBox (0)->getBounds(), juce::Rectangle<int> (0, 0, 150, 200));
    EXPECT_EQ (files()->getColumnListBox (1)->getBounds(), juce::Rectangle<int> (150, 0, 150, 200));
    // The list box's name joins the widget's id and the full path of the folder it shows.
    EXPECT_EQ (files()->getColumnListBox (1)->getName(), "files-" + root.getChildFile ("A").getFullPathName());
}

TEST_F (FilesNavigationPage, AFolderNamedLikeAnOpenPanelGetsNoPanelOfItsOwn)
{
    loadShown (browser (slider()));
    choose (0, "A");
    // This A lies inside the first one, and a panel named A is already open. The third column is
    // made and becomes current, but the panels stay at two, so its list box does not show. Column
    // and panel indexes can therefore differ: column 2 has no panel 2.
    choose (1, "A");
    EXPECT_EQ (files()->getNumColumns(), 3);
    EXPECT_EQ (files()->getSlidingPanel()->getNumPanels(), 2);
    EXPECT_EQ (files()->getCurrentColumn(), 2);
    EXPECT_FALSE (files()->getColumnListBox (2)->isShowing());
}

TEST_F (FilesNavigationPage, TheDrivesTitleTheFirstPanelThisPc)
{
    loadShown (browser (slider()));
    auto& firstView = *files()->getColumn (0)->view;

    for (auto* rootText : { "%THIS_PC%", "{{APP_computerDrives}}" })
    {
        // Returning to the test folder first makes the second text prove its own effect; otherwise
        // the view would still hold the drives from the first round.
        layout().invokeMethod ("files", "setRootFolder", root.getFullPathName(), false);
        layout().invokeMethod ("files", "setRootFolder", rootText, false);
        EXPECT_EQ (firstView.getRootFolder(), samples::FilesView::thisPC) << rootText;
        EXPECT_GT (firstView.getRowCount(), 0);
        EXPECT_EQ (files()->getSlidingPanel()->getPanelTitle (0), "This PC (" + juce::String (firstView.getRowCount()) + ")");
    }
}

TEST_F (FilesNavigationPage, ChoosingAFileSystemRootTitlesTheNextPanelWithAnEmptyName)
{
    loadShown (browser (slider()));
    layout().invokeMethod ("files", "setRootFolder", "%THIS_PC%", false);
    auto& drives = *files()->getColumn (0)->view;
    // The row is searched by its path, since the file name of "/" is empty.
    int rootRow = -1;
    for (int row = 0; row < drives.getRowCount(); ++row)
        if (drives.getValue (row, "filePath") == "/")
            rootRow = row;
    ASSERT_GE (rootRow, 0);

    selectRow (files()->getColumnListBox (0), rootRow);
    ASSERT_EQ (files()->getNumColumns(), 2);
    // The next panel is titled with the file name of the chosen folder. For "/" that is empty,
    // which leaves a blank and the count.
    EXPECT_EQ (files()->getSlidingPanel()->getPanelTitle (1),
               " (" + juce::String (files()->getColumn (1)->view->getRowCount()) + ")");
}

TEST_F (FilesNavigationPage, AFileSystemRootTitlesTheFirstPanelWithASlash)
{
    loadShown (browser (slider()));
    layout().invokeMethod ("files", "setRootFolder", "/", false);
    // When "/" is set as the root directly, the title shows the slash, unlike the title of a panel
    // opened by choosing it.
    EXPECT_EQ (files()->getSlidingPanel()->getPanelTitle (0),
               "/ (" + juce::String (files()->getColumn (0)->view->getRowCount()) + ")");
}

TEST_F (FilesNavigationPage, ASetRootFolderLeavesTheLaterColumnsAndMakesTheFirstCurrent)
{
    loadShown (browser (slider()));
    choose (0, "A");
    ASSERT_EQ (files()->getCurrentColumn(), 1);

    // The first column moves from root to A, while the second keeps the A it was showing, so both
    // now have the same root. The current index goes back from 1 to 0.
    layout().invokeMethod ("files", "setRootFolder", root.getChildFile ("A").getFullPathName(), false);
    EXPECT_EQ (files()->getCurrentColumn(), 0);
    EXPECT_EQ (files()->getSlidingPanel()->getPanelTitle (0), "A (3)");
    EXPECT_EQ (files()->getColumn (1)->view->getRootFolder(), root.getChildFile ("A").getFullPathName());
    // An unknown method name must change nothing. Had it been taken for a root change, the first
    // column would now show "/".
    layout().invokeMethod ("files", "somethingElse", "/", false);
    EXPECT_EQ (files()->getColumn (0)->view->getRootFolder(), root.getChildFile ("A").getFullPathName());
}

TEST_F (FilesNavigationPage, ARootFolderAskedFromAnotherThreadIsSetOnTheMessageThread)
{
    loadShown (browser());
    const auto folderA = root.getChildFile ("A").getFullPathName();
    // As the script thread asks: the request is posted, then performed here.
    std::thread script ([folderA] { sorvane::LayoutManager::getInstance().invokeMethod ("files", "setRootFolder", folderA, true); });
    script.join();
    // After join the request has merely been posted. The folder changes while this thread pumps
    // messages, so the new root is waited for.
    ASSERT_TRUE (pumpUntil ([&] { return files()->getColumn (0)->view->getRootFolder() == folderA; }));
    EXPECT_EQ (fileNamesIn (0), texts ({ "A", "inner", "x.wav" }));
}

TEST_F (FilesNavigationPage, TheSliderKeepsItsTitleRowAndHidesButtonsThatDoNotApply)
{
    loadShown (browser (slider()));
    auto* panel = files()->getSlidingPanel();
    ASSERT_EQ (panel->getNumPanels(), 1);
    EXPECT_TRUE (panel->getTitleLabel().isVisible());
    // With a single panel there is nothing to go back to, so the button is hidden while the title
    // stays.
    EXPECT_FALSE (panel->getPreviousButton().isVisible());
}

// Says where the slider parameter stands: ahead of the accessory, behind the step, or nowhere. The
// name becomes part of the test's name, so it has to keep to letters, digits and underscores.
struct AccessoryCase
{
    const char* name;
    bool sliderFirst, sliderAfter;
    bool shown;
};

class FilesNavigationAccessory : public FilesNavigationPage, public ::testing::WithParamInterface<AccessoryCase>
{
};

TEST_P (FilesNavigationAccessory, GoesIntoTheSlidingPanelsTitleRowWhenThereIsOne)
{
    const auto& c = GetParam();
    const juce::String accessory = R"x(<accessoryComponent><block id="home"/></accessoryComponent>)x";
    loadShown (browser ((c.sliderFirst ? slider() : juce::String()) + accessory, c.sliderAfter ? slider() : juce::String()));
    auto* home = find ("home");
    // Plain columns have no title row to hold the accessory, so its block is not even created.
    if (! c.shown)
    {
        EXPECT_EQ (home, nullptr);
        return;
    }
    ASSERT_NE (home, nullptr);
    ASSERT_NE (files()->getSlidingPanel(), nullptr);
    EXPECT_TRUE (files()->getSlidingPanel()->isParentOf (home));
}

INSTANTIATE_TEST_SUITE_P (Orders, FilesNavigationAccessory,
                          ::testing::Values (AccessoryCase { "SliderFirst", true, false, true },
                                             AccessoryCase { "SliderAfter", false, true, true },
                                             AccessoryCase { "Columns", false, false, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (FilesNavigationPage, AnAccessoryWithoutAChildElementIsIgnored)
{
    // The accessory holds text but no element, so there is nothing to place; the column and its
    // panel must be built all the same.
    loadShown (browser (slider() + "<accessoryComponent>text</accessoryComponent>"));
    EXPECT_EQ (files()->getNumColumns(), 1);
    EXPECT_EQ (files()->getSlidingPanel()->getNumPanels(), 1);
}
} // namespace files_navigation_test
