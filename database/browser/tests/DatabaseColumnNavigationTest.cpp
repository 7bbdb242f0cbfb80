/*
 * Loads small XML pages holding a database navigation element over a fresh sample database, then
 * reads back the columns, list boxes and panels the widget made of them. The fixture writes two
 * styles and three tracks before a page loads, so the column views have rows from the start. Most
 * tests then select a row by its name; the list reports the selection at once, and the next
 * column, the current column index and the panel title can be checked straight after. The first
 * group covers columns laid side by side, the second the slider style and the colours, where only
 * clicks on the back button need the message loop to run.
 */
#include "database/browser/DatabaseColumnNavigationComponent.h"
#include "database/browser/FilesColumnNavigationComponent.h"
#include "database/browser/tests/BrowserPageTestSupport.h"
#include "database/view/DatabaseView.h"
#include "skin/core/LayoutComponentFactory.h"

#include <gtest/gtest.h>

namespace database_navigation_test
{
using browser_testing::pageWithBody;
using browser_testing::selectedRow;
using browser_testing::selectRow;
using samples::DatabaseColumnNavigationComponent;

/** A step over the styles (the "None" row left out) and one over the tracks of a style. */
const juce::String stylesStep = R"x(<navigationStep>
        <param name="tableName" value="sampleStyle"/>
        <param name="filterColumn" value="name"/>
        <param name="whereQuery" value="id > 0"/>
        <cellTemplate><block/></cellTemplate>
    </navigationStep>)x";
// With "navigationColumn" set to "styleId", this column can be narrowed to the tracks of the style
// chosen in the column before it. It has no "whereQuery", so all three tracks show until a choice
// is made.
const juce::String tracksStep = R"x(<navigationStep>
        <param name="tableName" value="sampleTracks"/>
        <param name="navigationColumn" value="styleId"/>
        <param name="filterColumn" value="name"/>
        <cellTemplate><block/></cellTemplate>
    </navigationStep>)x";

// The id "nav" is what `nav()` looks up, and it also begins the name of each list box. A test that
// passes its own `classes` keeps "sized" among them, since that style gives the widget its 400 x
// 300 pixels.
juce::String browser (const juce::String& content, const juce::String& classes = "sized")
{
    return "<databaseColumnNavigation id=\"nav\" class=\"" + classes + "\">" + content + "</databaseColumnNavigation>";
}

// Where this stands among the steps matters, because the element's content is taken in order:
// steps after it go into the sliding panel, steps before it do not. The slider tests place it
// first, between two steps and last.
juce::String sliderParameter() { return R"x(<param name="displayStyle" value="slider"/>)x"; }

class DatabaseNavigationPage : public browser_testing::BrowserPage
{
protected:
    // The base class goes first, since it opens the database that `db()` refers to. The rows are
    // written here, before a test loads its page.
    void SetUp() override
    {
        BrowserPage::SetUp();
        house = addStyle ("House");
        techno = addStyle ("Techno");
        addTrack ("kick", house);
        addTrack ("bass", house);
        addTrack ("acid", techno);
    }

    // Gives back the new row's id, which the tracks store as their "styleId".
    int64_t addStyle (const juce::String& name) { return db().insertOrFail ("sampleStyle", { { "name", name } }); }

    void addTrack (const juce::String& name, int64_t styleId)
    {
        // The file path is made from the name, so tracks with different names also have different
        // paths.
        juce::NamedValueSet values;
        values.set ("name", name);
        values.set ("filePath", "/music/" + name + ".wav");
        // `juce::var` takes a `juce::int64`; where `int64_t` is another 64-bit type, such as
        // `long`, the conversion would be ambiguous without the cast.
        values.set ("styleId", (juce::int64) styleId);
        db().insertOrFail ("sampleTracks", values);
    }

    // Null when the page has no element "nav" or its widget is of another class. The helpers below
    // don't check for that, so a page must be loaded before they are used.
    DatabaseColumnNavigationComponent* nav() const { return widget<DatabaseColumnNavigationComponent> ("nav"); }

    /** The "name" of every row a column lists, in order. */
    juce::StringArray namesIn (int column) const
    {
        // Stays empty when there is no such column, so a missing column and one without rows look
        // the same here; tests that care check `getNumColumns` too.
        juce::StringArray names;
        if (auto* c = nav()->getColumn (column))
            for (int row = 0; row < c->view->getNumRows(); ++row)
                names.add (c->view->getValue (row, "name"));
        return names;
    }

    /** The row of a column that shows that name; -1 when none does. */
    int rowNamed (int column, const juce::String& name) const
    {
        // The null test sits in the loop condition, so a missing column falls through to -1 just
        // as an unknown name does.
        auto* c = nav()->getColumn (column);
        for (int row = 0; c != nullptr && row < c->view->getNumRows(); ++row)
            if (c->view->getValue (row, "name") == name)
                return row;
        return -1;
    }

    // The row is looked up at the time of the call, so the name is searched for among the rows the
    // column shows after earlier choices. The navigation has happened by the time this returns.
    void choose (int column, const juce::String& name) { selectRow (nav()->getColumnListBox (column), rowNamed (column, name)); }

    int64_t house = 0, techno = 0;
};

// The arrays compare by order as well as content, so tests that don't care about row order sort
// what they read before comparing.
juce::StringArray texts (std::initializer_list<const char*> items)
{
    juce::StringArray array;
    for (auto* item : items)
        array.add (item);
    return array;
}

//==============================================================================
TEST_F (DatabaseNavigationPage, RegistrationAppendsBothBrowserElementsToTheFactory)
{
    // `SetUp` has already registered the elements once, so `before` includes them. Registering
    // again adds two more plugins rather than replacing the first two.
    auto& factory = layout().getFactory();
    const int before = factory.getNumPlugins();
    samples::registerBrowserComponents();
    EXPECT_EQ (factory.getNumPlugins(), before + 2);

    std::unique_ptr<juce::Component> database (factory.createWidget ("databaseColumnNavigation"));
    std::unique_ptr<juce::Component> files (factory.createWidget ("filesColumnNavigation"));
    EXPECT_NE (dynamic_cast<DatabaseColumnNavigationComponent*> (database.get()), nullptr);
    EXPECT_NE (dynamic_cast<samples::FilesColumnNavigationComponent*> (files.get()), nullptr);

    // Unregistering leaves the plugins a factory already holds: the count stays at `before + 2`.
    samples::unregisterBrowserComponents();
    EXPECT_EQ (factory.getNumPlugins(), before + 2);
}

TEST_F (DatabaseNavigationPage, ThePluginsAnswerToTheElementNames)
{
    // These names must match the tags written in pages, such as the one `browser()` writes, or the
    // factory would find no widget for the element.
    sorvane::ComponentPluginImplementation<DatabaseColumnNavigationComponent> database;
    sorvane::ComponentPluginImplementation<samples::FilesColumnNavigationComponent> files;
    EXPECT_EQ (database.getTypeName(), "databaseColumnNavigation");
    EXPECT_EQ (files.getTypeName(), "filesColumnNavigation");
}

TEST_F (DatabaseNavigationPage, StepsBecomeColumnsSideBySide)
{
    ASSERT_EQ (load (pageWithBody (browser (stylesStep + tracksStep))), 0);
    ASSERT_NE (nav(), nullptr);
    ASSERT_EQ (nav()->getNumColumns(), 2);
    // No "displayStyle" was given, so this is the default: plain columns and no sliding panel.
    EXPECT_TRUE (nav()->isColumnsStyle());
    EXPECT_EQ (nav()->getSlidingPanel(), nullptr);
    EXPECT_EQ (nav()->getCurrentColumn(), 0);

    auto* styles = nav()->getColumnListBox (0);
    auto* tracks = nav()->getColumnListBox (1);
    // A list box is named after the element's id, a hyphen and the step's table.
    EXPECT_EQ (styles->getName(), "nav-sampleStyle");
    EXPECT_EQ (tracks->getName(), "nav-sampleTracks");
    EXPECT_EQ (styles->getParentComponent(), nav());
    EXPECT_TRUE (styles->isVisible());

    // An odd width shows the rounding: half of 401 is 200.5, and each column gets 201. The second
    // starts at 201 and so ends at 402, one pixel beyond the widget, rather than leaving a gap.
    nav()->setSize (401, 300);
    EXPECT_EQ (styles->getBounds(), juce::Rectangle<int> (0, 0, 201, 300));
    EXPECT_EQ (tracks->getBounds(), juce::Rectangle<int> (201, 0, 201, 300));
}

TEST_F (DatabaseNavigationPage, EachColumnListsItsQueryAndTheWhereQueryAppliesFromTheStart)
{
    ASSERT_EQ (load (pageWithBody (browser (stylesStep + tracksStep))), 0);
    EXPECT_EQ (namesIn (0), texts ({ "House", "Techno" }));
    // Nothing is chosen yet, so the tracks of both styles are listed: two of House and one of
    // Techno.
    EXPECT_EQ (namesIn (1).size(), 3);
}

TEST_F (DatabaseNavigationPage, ASelectionInTheFirstColumnFiltersTheSecond)
{
    ASSERT_EQ (load (pageWithBody (browser (stylesStep + tracksStep))), 0);
    // Selecting the row hands its id to the tracks' view as the wanted "styleId", makes column 1
    // current and then clears this selection. The clearing is itself a selection change, with no
    // row selected, and must not navigate again.
    choose (0, "House");

    auto shown = namesIn (1);
    shown.sort (false);
    EXPECT_EQ (shown, texts ({ "bass", "kick" }));
    EXPECT_EQ (nav()->getCurrentColumn(), 1);
    // The choice that navigated is cleared, and clearing it went nowhere.
    EXPECT_EQ (selectedRow (nav()->getColumnListBox (0)), -1);
    EXPECT_EQ (nav()->getCurrentColumn(), 1);
}

TEST_F (DatabaseNavigationPage, EachListBoxGetsTheStepsTemplateSortAndFilterChoicesAndHeader)
{
    // The extra parameters are slipped in ahead of the template. The "<" of the condition is
    // written as an entity because the page is parsed as XML.
    const auto choices = stylesStep.replace ("<cellTemplate>", R"x(<param name="sortColumns" value="Name:name,Id:id"/>
        <param name="userFilterableColumns" value="All,Short:length(name) &lt; 6"/><cellTemplate>)x");
    // This step lacks a "filterColumn", and its template takes its height from the "tall" style
    // given to the page.
    const auto noFilter = R"x(<navigationStep><param name="tableName" value="sampleTracks"/>
        <cellTemplate><block class="tall"/></cellTemplate></navigationStep>)x";
    ASSERT_EQ (load (pageWithBody (browser (choices + noFilter), R"x(<tall height="24"/>)x")), 0);
    auto* styles = dynamic_cast<samples::DatabaseViewListBoxComponent*> (nav()->getColumnListBox (0));
    auto* tracks = dynamic_cast<samples::DatabaseViewListBoxComponent*> (nav()->getColumnListBox (1));
    ASSERT_NE (styles, nullptr);
    ASSERT_NE (tracks, nullptr);

    EXPECT_NE (styles->getTemplateComponent(), nullptr);
    // The list box reads the column's own view and not a copy, so a filter set on the column shows
    // in the list.
    EXPECT_EQ (&styles->getView(), nav()->getColumn (0)->view);
    // Two sort columns with an ascending and a descending entry each make four. The entries of
    // "Name" take indexes 0 and 1, so "Id ASC" is at 2.
    EXPECT_EQ (styles->getSortChoice().getNumItems(), 4);
    EXPECT_EQ (styles->getSortChoice().getItemText (2), "Id ASC");
    EXPECT_EQ (styles->getUserFilterChoice().getNumItems(), 2);
    EXPECT_TRUE (styles->isHeaderVisible());

    // Without a filter column there is nothing to search: no header.
    EXPECT_FALSE (tracks->isHeaderVisible());
    // The 24 comes from the "tall" style of the template's outer element.
    EXPECT_EQ (tracks->getList().getRowHeight(), 24);
}

TEST_F (DatabaseNavigationPage, TheNextListShowsTheRowsOfTheChoice)
{
    ASSERT_EQ (load (pageWithBody (browser (stylesStep + tracksStep))), 0);
    auto* tracks = dynamic_cast<samples::DatabaseViewListBoxComponent*> (nav()->getColumnListBox (1));
    ASSERT_NE (tracks, nullptr);
    // Asking the model gives the row count the list works from, without waiting for the list to
    // draw: 3 before the choice and 1 after it.
    auto* model = tracks->getList().getModel();
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (model->getNumRows(), 3);

    choose (0, "Techno");
    EXPECT_EQ (model->getNumRows(), 1);
    EXPECT_EQ (tracks->getView().getValue (0, "name"), "acid");
}

TEST_F (DatabaseNavigationPage, InTheColumnsStyleASelectionInAColumnNoLongerCurrentDoesNothing)
{
    ASSERT_EQ (load (pageWithBody (browser (stylesStep + tracksStep))), 0);
    choose (0, "House");
    ASSERT_EQ (nav()->getCurrentColumn(), 1);

    // Column 1 is current after the first choice, so this one in column 0 is ignored and the
    // tracks of House stay listed. The slider style allows a second choice, but only after going
    // back.
    choose (0, "Techno");
    auto shown = namesIn (1);
    shown.sort (false);
    EXPECT_EQ (shown, texts ({ "bass", "kick" }));
    EXPECT_EQ (nav()->getCurrentColumn(), 1);
}

TEST_F (DatabaseNavigationPage, TheWildcardRowClearsTheNextColumnsNavigationTerms)
{
    // The wildcard is an extra row at the top of the styles, with an id of its own and the "text"
    // attribute as its name.
    const auto wildcardStyles = stylesStep.replace ("<cellTemplate>",
                                                    R"x(<param name="includeWildcardEntry" value="1" text="All styles"/><cellTemplate>)x");
    // The tracks start narrowed to one style, so the wildcard visibly widens them.
    const auto narrowedTracks = tracksStep.replace ("<cellTemplate>", "<param name=\"navigationTerm\" value=\"" + juce::String (techno)
                                                                          + "\"/><cellTemplate>");
    ASSERT_EQ (load (pageWithBody (browser (wildcardStyles + narrowedTracks))), 0);
    ASSERT_EQ (namesIn (1), texts ({ "acid" }));
    ASSERT_EQ (nav()->getColumn (0)->view->getRowId (0), samples::DatabaseView::wildcardRowId);
    EXPECT_EQ (nav()->getColumn (0)->view->getValue (0, "name"), "All styles");

    // Selected by index, since the wildcard is row 0. Its id is no style's id, so instead of
    // filtering by it the navigation drops the tracks' term, and the list grows from one track to
    // three.
    selectRow (nav()->getColumnListBox (0), 0);
    EXPECT_EQ (namesIn (1).size(), 3);
    EXPECT_EQ (nav()->getCurrentColumn(), 1);
}

TEST_F (DatabaseNavigationPage, WithOneColumnSelectionsNeverNavigate)
{
    ASSERT_EQ (load (pageWithBody (browser (stylesStep))), 0);
    choose (0, "House");
    EXPECT_EQ (nav()->getCurrentColumn(), 0);
    // With no next column the selection stays, whereas a choice that navigates is cleared.
    EXPECT_EQ (selectedRow (nav()->getColumnListBox (0)), rowNamed (0, "House"));
}

TEST_F (DatabaseNavigationPage, ASelectionInTheLastColumnDoesNothing)
{
    ASSERT_EQ (load (pageWithBody (browser (stylesStep + tracksStep))), 0);
    choose (0, "House");
    // "kick" is looked up among the two House tracks now listed. Column 1 is current but last, so
    // the row just stays selected.
    choose (1, "kick");
    EXPECT_EQ (nav()->getCurrentColumn(), 1);
    EXPECT_EQ (selectedRow (nav()->getColumnListBox (1)), rowNamed (1, "kick"));
}

TEST_F (DatabaseNavigationPage, NoSelectedRowDoesNotNavigate)
{
    ASSERT_EQ (load (pageWithBody (browser (stylesStep + tracksStep))), 0);
    auto* styles = dynamic_cast<samples::DatabaseViewListBoxComponent*> (nav()->getColumnListBox (0));
    ASSERT_NE (styles, nullptr);
    ASSERT_EQ (styles->getSelectedRowId(), samples::DatabaseView::noRowId);
    // Calls the listener directly with nothing selected, as happens when a selection is cleared.
    // Taking `noRowId` for a style's id would filter the tracks and move to column 1.
    nav()->selectionChanged (styles);
    EXPECT_EQ (nav()->getCurrentColumn(), 0);
    EXPECT_EQ (namesIn (1).size(), 3);
}

TEST_F (DatabaseNavigationPage, StepsWithoutACellTemplateAddNoColumnAndLaterStepsStillDo)
{
    const auto noTemplate = R"x(<navigationStep><param name="tableName" value="samplePacks"/></navigationStep>)x";
    // This step has a template, but with text only and no element to build rows from, so it counts
    // as having none.
    const auto emptyTemplate = R"x(<navigationStep><param name="tableName" value="sampleGrids"/><cellTemplate>text</cellTemplate></navigationStep>)x";
    ASSERT_EQ (load (pageWithBody (browser (noTemplate + stylesStep + emptyTemplate + tracksStep))), 0);
    ASSERT_EQ (nav()->getNumColumns(), 2);
    EXPECT_EQ (nav()->getColumnListBox (0)->getName(), "nav-sampleStyle");
    // Column indexes count the columns made, not the steps written: the tracks are the fourth step
    // but column 1.
    EXPECT_EQ (nav()->getColumnListBox (1)->getName(), "nav-sampleTracks");
}

TEST_F (DatabaseNavigationPage, WithoutAnOpenDatabaseNoColumnIsMade)
{
    // Closed before the page loads, because the columns are made during loading. The sliding panel
    // needs no database, so it still appears, with no panels in it.
    samples::Collection::getInstance().closeDatabase();
    ASSERT_EQ (load (pageWithBody (browser (sliderParameter() + stylesStep + tracksStep))), 0);
    ASSERT_NE (nav(), nullptr);
    EXPECT_EQ (nav()->getNumColumns(), 0);
    ASSERT_NE (nav()->getSlidingPanel(), nullptr);
    EXPECT_EQ (nav()->getSlidingPanel()->getNumPanels(), 0);
}

TEST_F (DatabaseNavigationPage, AParameterBehindASwitchThatIsOffKeepsItsDefault)
{
    // "MixPeaks" is off in this build: the step keeps its filter column, so its header shows.
    const auto gated = stylesStep.replace (R"x(<param name="whereQuery" value="id > 0"/>)x",
                                           R"x(<param name="whereQuery" value="id > 0"/><param name="whereQuery" value="id > 1" feature="MixPeaks"/>)x");
    // The step gives "whereQuery" twice. If the switched-off one were applied, "id > 1" would take
    // the place of "id > 0".
    ASSERT_EQ (load (pageWithBody (browser (gated))), 0);
    EXPECT_EQ (namesIn (0), texts ({ "House", "Techno" }));
}

//==============================================================================
TEST_F (DatabaseNavigationPage, TheSliderStyleStacksTheColumnsInASlidingPanel)
{
    // The slider parameter comes before both steps, so both list boxes go into the panel.
    ASSERT_EQ (load (pageWithBody (browser (sliderParameter() + stylesStep + tracksStep))), 0);
    EXPECT_FALSE (nav()->isColumnsStyle());
    auto* panel = nav()->getSlidingPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getParentComponent(), nav());
    EXPECT_TRUE (panel->isVisible());
    EXPECT_EQ (panel->getStyle(), kelt::SlidingPanelComponent::titleBarStyle);
    EXPECT_EQ (panel->getAnimationDuration(), 200);
    EXPECT_EQ (panel->getBounds(), nav()->getLocalBounds());

    ASSERT_EQ (panel->getNumPanels(), 2);
    // A panel's name and its first title are both the table name; navigating to the panel changes
    // the title.
    EXPECT_EQ (panel->getPanelName (0), "sampleStyle");
    EXPECT_EQ (panel->getPanelTitle (1), "sampleTracks");
    EXPECT_EQ (panel->getPanelComponent (0), nav()->getColumnListBox (0));
    EXPECT_EQ (panel->getCurrentIndex(), 0);
    EXPECT_EQ (nav()->getCurrentColumn(), 0);
    EXPECT_EQ (panel->getPreviousButton().getName(), "Previous");
    EXPECT_FLOAT_EQ (panel->getTitleLabel().getFont().getHeight(), 20.0f);
}

TEST_F (DatabaseNavigationPage, InTheSliderStyleNavigationTitlesAndShowsTheNextPanelAndBackReturns)
{
    ASSERT_EQ (load (pageWithBody (browser (sliderParameter() + stylesStep + tracksStep))), 0);
    auto* panel = nav()->getSlidingPanel();
    choose (0, "House");
    // The title is the chosen row's name followed by the number of rows the next column then
    // shows: House has two tracks, Techno one.
    EXPECT_EQ (panel->getPanelTitle (1), "House (2)");
    EXPECT_EQ (panel->getCurrentIndex(), 1);
    EXPECT_EQ (nav()->getCurrentColumn(), 1);

    // `triggerClick` only posts the click, so the message loop must run before column 0 is current
    // again. Until then a choice in column 0 would be ignored.
    panel->getPreviousButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return nav()->getCurrentColumn() == 0; }));
    choose (0, "Techno");
    EXPECT_EQ (panel->getPanelTitle (1), "Techno (1)");
    EXPECT_EQ (namesIn (1), texts ({ "acid" }));
}

TEST_F (DatabaseNavigationPage, ASecondSliderStyleReplacesTheFirstPanel)
{
    ASSERT_EQ (load (pageWithBody (browser (sliderParameter() + stylesStep + sliderParameter() + tracksStep))), 0);
    auto* panel = nav()->getSlidingPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (nav()->getNumChildComponents(), 1);
    // The first panel went with the styles' list box in it; the new one holds the tracks only.
    ASSERT_EQ (panel->getNumPanels(), 1);
    EXPECT_EQ (panel->getPanelName (0), "sampleTracks");
    // The columns are kept apart from the panel: the styles' column still counts, and its list box
    // still exists, though no panel shows it any more.
    EXPECT_EQ (nav()->getNumColumns(), 2);
    EXPECT_FALSE (nav()->getColumnListBox (0)->isShowing());
}

TEST_F (DatabaseNavigationPage, StepsBeforeTheSliderStyleArePlainChildrenTheSlidingPanelHides)
{
    ASSERT_EQ (load (pageWithBody (browser (stylesStep + tracksStep + sliderParameter()))), 0);
    auto* panel = nav()->getSlidingPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getNumPanels(), 0);
    EXPECT_EQ (nav()->getColumnListBox (0)->getParentComponent(), nav());
    EXPECT_EQ (panel->getBounds(), nav()->getLocalBounds());
    // The panel was added last, so it lies above them.
    EXPECT_EQ (nav()->getIndexOfChildComponent (panel), nav()->getNumChildComponents() - 1);
    // In the slider style the current column follows the panel's index, and a panel without pages
    // has none, hence -1 even though two columns exist.
    EXPECT_EQ (nav()->getCurrentColumn(), -1);
}

TEST_F (DatabaseNavigationPage, InTheSliderStyleTwoStepsOfOneTableShareAPanel)
{
    // Both steps read "sampleStyle", and the panel holds one page per table name, so the second
    // step adds a column but no page.
    const auto otherStyles = stylesStep.replace ("id > 0", "id > 1");
    ASSERT_EQ (load (pageWithBody (browser (sliderParameter() + stylesStep + otherStyles))), 0);
    auto* panel = nav()->getSlidingPanel();
    ASSERT_EQ (nav()->getNumColumns(), 2);
    ASSERT_EQ (panel->getNumPanels(), 1);

    choose (0, "House");
    // Column and page part ways here: the navigation moves on to column 1, while the panel has
    // only page 0 to show.
    EXPECT_EQ (nav()->getCurrentColumn(), 1);
    EXPECT_EQ (panel->getCurrentIndex(), 0);
    EXPECT_FALSE (nav()->getColumnListBox (1)->isShowing());
}

TEST_F (DatabaseNavigationPage, TheBackButtonShowsTheButtonNormalDrawable)
{
    // The image is put among the skin's files before the page loads, under the name the "back"
    // style refers to.
    skin.files["previous.svg"] = R"x(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#ff0000"/></svg>)x";
    ASSERT_EQ (load (pageWithBody (browser (sliderParameter() + stylesStep, "sized back"), "<back button-normal=\"previous.svg\"/>")), 0);
    auto* button = dynamic_cast<juce::DrawableButton*> (&nav()->getSlidingPanel()->getPreviousButton());
    ASSERT_NE (button, nullptr);
    EXPECT_NE (button->getNormalImage(), nullptr);
}

TEST_F (DatabaseNavigationPage, ABackButtonImageThatIsMissingLeavesAWorkingButtonWithoutImage)
{
    ASSERT_EQ (load (pageWithBody (browser (sliderParameter() + stylesStep + tracksStep, "sized back"), "<back button-normal=\"missing.svg\"/>")), 0);
    auto* button = dynamic_cast<juce::DrawableButton*> (&nav()->getSlidingPanel()->getPreviousButton());
    ASSERT_NE (button, nullptr);
    // A missing file leaves the image null but still gives a `DrawableButton`, which must go on
    // working when clicked.
    EXPECT_EQ (button->getNormalImage(), nullptr);

    choose (0, "House");
    button->triggerClick();
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return nav()->getCurrentColumn() == 0; }));
}

TEST_F (DatabaseNavigationPage, TheBackgroundColourBecomesTheListBackground)
{
    // The widget colours the look-and-feel every component here shares: put it back after.
    struct RestoredColour
    {
        juce::LookAndFeel& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
        // Declared after `lookAndFeel` because members are initialised in the order of declaration
        // and this one reads from it. The destructor puts the colour back even when an `ASSERT`
        // leaves the test early.
        const juce::Colour before = lookAndFeel.findColour (juce::ListBox::backgroundColourId);
        ~RestoredColour() { lookAndFeel.setColour (juce::ListBox::backgroundColourId, before); }
    } restored;
    ASSERT_EQ (load (pageWithBody (browser (stylesStep, "sized tinted"), "<tinted background-color=\"ff336699\"/>")), 0);

    EXPECT_EQ (nav()->findColour (juce::ListBox::backgroundColourId), juce::Colour (0xff336699));
    EXPECT_EQ (nav()->getLookAndFeel().findColour (juce::ListBox::backgroundColourId), juce::Colour (0xff336699));
    auto* list = browser_testing::findList (*nav()->getColumnListBox (0));
    ASSERT_NE (list, nullptr);
    // The list has the colour through the shared look-and-feel, which is why the widget sets it
    // there and not only on itself.
    EXPECT_EQ (list->findColour (juce::ListBox::backgroundColourId), juce::Colour (0xff336699));
}

TEST_F (DatabaseNavigationPage, WithoutABackgroundColourTheLookAndFeelIsLeftAlone)
{
    // Read before the page loads and compared afterwards, so the test doesn't depend on what the
    // default colour is.
    const auto before = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ListBox::backgroundColourId);
    ASSERT_EQ (load (pageWithBody (browser (stylesStep))), 0);
    EXPECT_FALSE (nav()->isColourSpecified (juce::ListBox::backgroundColourId));
    EXPECT_EQ (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ListBox::backgroundColourId), before);
}
} // namespace database_navigation_test
