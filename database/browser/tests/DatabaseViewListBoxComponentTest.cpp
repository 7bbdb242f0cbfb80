/*
 * Checks a list box that draws the rows of a database view from a cell template, together with its
 * search field, sort and filter choices, header layout, selection listeners and click scripts.
 * Most tests write tracks first, build the box through makeBox and then compare what the row
 * components show with what the view should give. Row updates arrive through posted messages, so a
 * test that changes the view, the template or the sort order has to flush or pump the message
 * queue before it reads the rows again. Click scripts are run by calling the box's click methods
 * or sending mouse events, and the fixture's host records what they did. Parameterized tables
 * cover template parsing, sort items and header geometry.
 */
#include "database/browser/DatabaseViewListBoxComponent.h"
#include "database/browser/tests/ListBoxTestSupport.h"
#include "database/tests/StatementCounter.h"

#include <thread>

namespace
{
using samples::DatabaseViewListBoxComponent;
using quelbrane_testing::flushPostedMessages;
using quelbrane_testing::pumpUntil;
using list_box_testing::shownText;

// The click script puts the value between quotes and the double-click script puts it in bare, so
// one template covers both ways of writing a value into a script. The class h24 gives the 24 pixel
// rows on which the pixel and mouse positions in later tests depend.
const juce::String nameRow = R"x(<label id="row" class="h24" onClick="select('{{name}}')"
                                       onDblClick="select({{name}})">{{name}}</label>)x";

// Keeps two records: heard holds this listener's own calls with the row id at that moment, while
// log can be shared between recorders to show the order in which they were called.
struct SelectionRecorder : DatabaseViewListBoxComponent::Listener
{
    void selectionChanged (DatabaseViewListBoxComponent* box) override
    {
        heard.add (name + " " + juce::String (box->getSelectedRowId()));
        if (log != nullptr)
            log->add (name);
    }
    juce::String name;
    juce::StringArray heard;
    juce::StringArray* log = nullptr;
};

class DatabaseViewListBoxTest : public list_box_testing::ListBoxFixture
{
protected:
    // Builds the box over the fixture's view and returns once the posted messages are handled, so
    // callers can read rows straight away. Add the tracks before calling it if they should be in
    // the first fill. A failed ASSERT here ends only this helper, not the test that called it.
    void makeBox (const juce::String& cellTemplate = nameRow)
    {
        box = std::make_unique<DatabaseViewListBoxComponent> (*view);
        box->setBounds (0, 0, 300, 200);
        box->setCellTemplate (cellTemplate);
        box->registerWithView();
        ASSERT_TRUE (flushPostedMessages());
    }

    juce::MouseEvent click() const { return list_box_testing::clickOn (*box); }

    // The list has components only for rows in or near its visible area. At a height of 200 and 24
    // pixels a row about eight rows fit, which is enough for the few tracks used here.
    juce::Component* rowComponent (int row) { return box->getList().getComponentForRowNumber (row); }

    // Takes the row count from the list's model and the text from the components, so a comparison
    // with it covers both. While messages are still pending the two can disagree, which is why
    // tests poll it through pumpUntil after a change.
    juce::StringArray shownRows()
    {
        juce::StringArray shown;
        for (int row = 0; row < box->getList().getModel()->getNumRows(); ++row)
            shown.add (shownText (rowComponent (row)));
        return shown;
    }

    std::unique_ptr<DatabaseViewListBoxComponent> box;
};

// The tracks are written as beta, alpha but expected as alpha, beta, so the rows must follow the
// view's order and not the order of insertion.
TEST_F (DatabaseViewListBoxTest, RowsAreTemplateComponentsFilledWithTheRowValues)
{
    addTrack ("beta");
    addTrack ("alpha");
    makeBox();

    ASSERT_NE (box->getTemplateComponent(), nullptr);
    EXPECT_TRUE (box->getTemplateArguments().contains ("name"));
    EXPECT_EQ (box->getList().getRowHeight(), 24);
    EXPECT_EQ (shownRows(), juce::StringArray ({ "alpha", "beta" }));

    auto* first = dynamic_cast<sorvane::LayoutComponent*> (rowComponent (0));
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getTemplateArguments()["name"], "alpha");
    EXPECT_EQ (first->getWidth(), box->getList().getVisibleRowWidth());
    EXPECT_EQ (first->describedStyle.height.getValue(), 24);

    // The list takes the clicks on rows, so that it selects them and runs the scripts.
    bool takesClicks = true, childrenTakeClicks = true;
    // Both flags start as true, so the false values checked below can only come from the
    // component.
    first->getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks);
    EXPECT_FALSE (childrenTakeClicks);
}

// With 24 pixel rows, y 12 is the middle of the first row, y 36 the middle of the second and y 60
// lies where a third would be. At x 40 only the long name's bar reaches; at x 1 even a one-letter
// bar does.
TEST_F (DatabaseViewListBoxTest, RowsAreDrawnWithTheirCells)
{
    addTrack ("a much longer name");
    addTrack ("b");
    makeBox();

    const auto image = box->createComponentSnapshot (box->getLocalBounds());
    // Each cell paints a white bar as long as its text: the first row's bar is long, the
    // second's short, and nothing is painted below the rows.
    EXPECT_EQ (image.getPixelAt (40, 12), juce::Colours::white);
    EXPECT_NE (image.getPixelAt (40, 36), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (1, 36), juce::Colours::white);
    EXPECT_NE (image.getPixelAt (1, 60), juce::Colours::white);
}

TEST_F (DatabaseViewListBoxTest, ViewChangesUpdateTheListOnceAfterTheyArrive)
{
    addTrack ("alpha");
    makeBox();
    EXPECT_EQ (shownRows(), juce::StringArray ({ "alpha" }));

    addTrack ("beta");
    addTrack ("gamma");
    // The row count can only reach 3 once both writes have come through, so the texts are compared
    // after that point.
    ASSERT_TRUE (pumpUntil ([&] { return shownRows().size() == 3; }));
    EXPECT_EQ (shownRows(), juce::StringArray ({ "alpha", "beta", "gamma" }));
}

TEST_F (DatabaseViewListBoxTest, ANewTemplateRebuildsTheRows)
{
    addTrack ("alpha");
    makeBox();
    // Old and new rows would both show alpha, so the brackets are what proves that the row was
    // built from the new template.
    box->setCellTemplate ("<label class=\"h40\">[{{name}}]</label>");
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (shownText (rowComponent (0)), "[alpha]");
}

TEST_F (DatabaseViewListBoxTest, SeveralContentChangesUpdateTheRowsOnce)
{
    // The list calls its model through the virtual method, so this override sees each row request
    // before passing it on unchanged.
    struct CountingListBox : DatabaseViewListBoxComponent
    {
        using DatabaseViewListBoxComponent::DatabaseViewListBoxComponent;
        juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override
        {
            ++refreshes;
            return DatabaseViewListBoxComponent::refreshComponentForRow (row, selected, existing);
        }
        int refreshes = 0;
    };
    addTrack ("alpha");
    CountingListBox counting (*view);
    counting.setBounds (0, 0, 300, 48);
    counting.setCellTemplate (nameRow);
    counting.registerWithView();
    ASSERT_TRUE (flushPostedMessages());

    // One plain update is measured first, because how many rows the list asks for in a single pass
    // is its own affair. The later check compares with this number instead of a fixed one.
    counting.refreshes = 0;
    counting.getList().updateContent();
    const int oneUpdate = counting.refreshes;
    ASSERT_GT (oneUpdate, 0);

    counting.refreshes = 0;
    // The three notices must cause no refresh while they are being delivered. After the flush the
    // total has to equal one update; handling each notice separately would give three times that
    // number.
    for (int i = 0; i < 3; ++i)
        counting.databaseViewContentChanged (view);
    EXPECT_EQ (counting.refreshes, 0);
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (counting.refreshes, oneUpdate);
}

TEST_F (DatabaseViewListBoxTest, AWriteOnAnotherThreadReachesTheRowsOnTheMessageThread)
{
    addTrack ("alpha");
    makeBox();
    // Joining before the pump means the write has finished when the rows are read, so the wait
    // covers only the delivery to the message thread, which is the thread running this test.
    std::thread writer ([this] { addTrack ("beta"); });
    writer.join();
    ASSERT_TRUE (pumpUntil ([&] { return shownRows() == juce::StringArray ("alpha", "beta"); }));
}

TEST_F (DatabaseViewListBoxTest, RowsReadTheViewWithoutATransaction)
{
    for (auto name : { "alpha", "beta", "gamma" })
        addTrack (name);
    // Created after the tracks are written, so the inserts and their transactions are not counted.
    samples_testing::StatementCounter statements (db().getConnection().getHandle());
    makeBox();
    ASSERT_EQ (shownRows().size(), 3);
    box->getList().updateContent();

    // Shows that the counter did see the reads; without this, the zero counts below would also
    // hold if nothing had been recorded.
    EXPECT_GT (statements.count(), 0);
    EXPECT_EQ (statements.countStartingWith ("BEGIN"), 0);
    EXPECT_EQ (statements.countStartingWith ("COMMIT"), 0);
    EXPECT_FALSE (db().getConnection().isInTransaction());
}

TEST_F (DatabaseViewListBoxTest, RowsPastTheEndKeepOrGetAnUnfilledComponent)
{
    addTrack ("alpha");
    makeBox();
    auto& model = *box->getList().getModel();

    // Only row 0 exists. Asking for row 5 with no component to reuse gives a new one, which the
    // caller owns, and its text still shows the placeholder because no values were set.
    std::unique_ptr<juce::Component> made (model.refreshComponentForRow (5, false, nullptr));
    auto* unfilled = dynamic_cast<sorvane::LayoutComponent*> (made.get());
    ASSERT_NE (unfilled, nullptr);
    EXPECT_EQ (unfilled->getTemplateArguments().size(), 0);
    EXPECT_EQ (shownText (unfilled), "{{name}}");

    // Row 1 is also past the end, but this time a component is offered. The same pointer must come
    // back, so made still owns it and nothing is deleted twice.
    EXPECT_EQ (model.refreshComponentForRow (1, false, made.get()), made.get());
    EXPECT_EQ (unfilled->getTemplateArguments().size(), 0);
}

TEST_F (DatabaseViewListBoxTest, AComponentThatIsNoRowIsReplaced)
{
    addTrack ("alpha");
    makeBox();
    // Never deleted here: under the rules of JUCE's list box model, refreshComponentForRow takes
    // over the existing component and must delete it when it returns a different one.
    auto* stranger = new juce::Component();
    std::unique_ptr<juce::Component> row (box->refreshComponentForRow (0, false, stranger));
    ASSERT_NE (dynamic_cast<sorvane::LayoutComponent*> (row.get()), nullptr);
    EXPECT_EQ (shownText (row.get()), "alpha");
}

// One template with its expected result. When builds is false there is neither a template
// component nor a row component, and the row height stays at JUCE's default.
struct TemplateCase
{
    const char* name;
    juce::String cellTemplate;
    bool builds;
    int rowHeight; // 0: JUCE's default
};

class DatabaseViewListBoxTemplates : public DatabaseViewListBoxTest, public ::testing::WithParamInterface<TemplateCase>
{
};

TEST_P (DatabaseViewListBoxTemplates, TemplateGivesTheRowsAndTheirHeight)
{
    const auto& c = GetParam();
    addTrack ("alpha");
    // Read from a fresh list box, so the expected default follows JUCE instead of being written
    // down here.
    const int juceDefault = juce::ListBox().getRowHeight();
    makeBox (c.cellTemplate);

    EXPECT_EQ (box->getTemplateComponent() != nullptr, c.builds);
    EXPECT_EQ (box->getList().getRowHeight(), c.rowHeight == 0 ? juceDefault : c.rowHeight);
    EXPECT_EQ (rowComponent (0) != nullptr, c.builds);

    // None of the templates has a click script, and some build no component at all; both kinds of
    // click must still pass without running anything.
    box->listBoxItemClicked (0, click());
    box->listBoxItemDoubleClicked (0, click());
    EXPECT_EQ (host.scripts.size(), 0);
}

// A declared height of 0 becomes 1, and a missing one keeps the default. In firstBuiltWins the
// unknown element is passed over and h30 decides, not the later h50. Text that doesn't parse,
// empty text and a lone unknown element build nothing. The names become part of the test names, so
// they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (
    Cases, DatabaseViewListBoxTemplates,
    ::testing::Values (TemplateCase { "noHeight", "<label>{{name}}</label>", true, 0 },
                       TemplateCase { "height40", "<label class=\"h40\">{{name}}</label>", true, 40 },
                       TemplateCase { "heightZero", "<label class=\"h0\">{{name}}</label>", true, 1 },
                       TemplateCase { "firstBuiltWins", "<nothing/><label class=\"h30\"/><label class=\"h50\"/>", true, 30 },
                       TemplateCase { "notXml", "<label>{{name}}", false, 0 },
                       TemplateCase { "empty", "", false, 0 },
                       TemplateCase { "unknownElement", "<nothing/>", false, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (DatabaseViewListBoxTest, ClickScriptsGetRowValuesOnlyAsLiterals)
{
    // Holds both kinds of quotes, a backslash, a closing script tag and text that would call
    // hack() if it ended the string around it. The scripts must hand over exactly this text, once
    // from the quoted placeholder and once from the bare one.
    const juce::String name = "It's \"odd\" \\ </script><script>hack()</script>'); hack(); ('";
    addTrack (name);
    makeBox();

    box->listBoxItemClicked (0, click());
    box->listBoxItemDoubleClicked (0, click());

    ASSERT_EQ (host.scripts.size(), 2);
    EXPECT_EQ (host.sources, juce::StringArray ({ "DatabaseViewListBoxComponent", "DatabaseViewListBoxComponent" }));
    EXPECT_EQ (host.errors, juce::StringArray ({ "", "" }));
    EXPECT_EQ (host.selected, juce::StringArray (name, name));
    EXPECT_EQ (host.hacks, 0);
    // The closing tag has to be written differently inside the script text, even though the
    // selected value compared above still contains it unchanged.
    EXPECT_FALSE (host.scripts[0].contains ("</script>"));
}

TEST_F (DatabaseViewListBoxTest, CellsShowFormattingFunctionsOfTheirColumns)
{
    addTrack ("alpha", 120.44);
    // The column name sits inside the function's own placeholder, and bpm must still be found as
    // an argument. 120.44 is shown as 120.4, and the reset file that was not given counts as
    // empty, giving true.
    makeBox ("<label>{{APP_friendlyNumber:{{bpm}}}} {{APP_isEmpty:{{resetFile}}}}</label>");
    EXPECT_TRUE (box->getTemplateArguments().contains ("bpm"));
    EXPECT_EQ (shownText (rowComponent (0)), "120.4 true");
}

TEST_F (DatabaseViewListBoxTest, RowValuesAreTheColumnsThenTheFunctionsInTemplateOrder)
{
    addTrack ("alpha", 98.5);
    makeBox ("<label class=\"h24 {{APP_databaseSeparator}}\" onClick=\"go('{{APP_tempDirectory}}{{id}}')\">"
             "{{name}} {{APP_friendlyNumber:{{bpm}}}} {{APP_isEmpty:{{resetFile}}}} {{noSuchColumn}}</label>");

    // Name by name: every name that is no function gets its column, then every name that
    // resolves as a function gets its value.
    const auto& names = box->getTemplateArguments();
    // Built without the box, from the same list of names, in two passes. The pair array keeps the
    // order in which keys are first set, so comparing all keys also checks that columns come
    // before functions.
    juce::StringPairArray expected;
    for (const auto& name : names)
        if (! samples::DatabaseView::isAppFunction (name))
            expected.set (name, view->getValue (0, name));
    // A function name that doesn't resolve adds no key at all, unlike an unknown column, which was
    // given one in the first pass.
    for (const auto& name : names)
    {
        juce::NamedValueSet resolved;
        if (samples::DatabaseView::resolveAppFunction (name, resolved))
            expected.set (name, resolved[juce::Identifier (name)].toString());
    }

    const auto values = box->getRowValues (0);
    EXPECT_EQ (values.getAllKeys(), expected.getAllKeys());
    EXPECT_EQ (values.getAllValues(), expected.getAllValues());
    EXPECT_EQ (values["name"], "alpha");
    EXPECT_EQ (values["APP_databaseSeparator"], "|");
    EXPECT_TRUE (values.containsKey ("APP_friendlyNumber:"));
    // A placeholder ends at the first closing braces, so a nested one yields a name that still
    // contains the inner opening braces. That name counts as a function but has no value of its
    // own.
    EXPECT_FALSE (values.containsKey ("APP_isEmpty:{{resetFile")) << "a function with its argument gets no value";
    EXPECT_TRUE (values.containsKey ("noSuchColumn"));
}

TEST_F (DatabaseViewListBoxTest, AResizedRowTakesTheTemplateStyleAtItsSizeAndKeepsItsClasses)
{
    addTrack ("alpha");
    addTrack ("beta");
    // The name is used as a class too, so each row's class list differs from the template's.
    // Copying the template's style whole on a resize would put the raw placeholder back in place
    // of alpha or beta.
    makeBox ("<label class=\"h24 {{name}}\">{{name}}</label>");
    auto* first = dynamic_cast<sorvane::LayoutComponent*> (rowComponent (0));
    auto* second = dynamic_cast<sorvane::LayoutComponent*> (rowComponent (1));
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // Goes from 300 down to 180 and up again to 260, so both shrinking and growing are covered.
    // The row pointers are not fetched again, which relies on the list reusing its row components.
    for (const int width : { 180, 260 })
    {
        SCOPED_TRACE (width);
        box->setSize (width, 200);
        box->getList().updateContent();
        for (const auto& [row, name] : { std::pair { first, "alpha" }, std::pair { second, "beta" } })
        {
            EXPECT_EQ (row->getWidth(), box->getList().getVisibleRowWidth());
            EXPECT_EQ (row->describedStyle.width.getValue(), row->getWidth());
            EXPECT_EQ (row->describedStyle.height.getValue(), 24);
            EXPECT_EQ (row->describedStyle.classes.joinTexts(), juce::String ("h24, ") + name);
        }
    }
    // The template keeps its own classes for the rows built after.
    EXPECT_EQ (box->getTemplateComponent()->describedStyle.classes.joinTexts(), "h24, {{name}}");
    // A row built after the resizes must still get its own class from the placeholder, giving h24
    // and gamma.
    addTrack ("gamma");
    ASSERT_TRUE (pumpUntil ([&] { return shownRows().size() == 3; }));
    auto* third = dynamic_cast<sorvane::LayoutComponent*> (rowComponent (2));
    ASSERT_NE (third, nullptr);
    EXPECT_EQ (third->describedStyle.classes.joinTexts(), "h24, gamma");
}

TEST_F (DatabaseViewListBoxTest, ARowTakingNewValuesKeepsItsSizeThroughout)
{
    /** Every size the row is given, in order. */
    struct SizeRecorder : juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component& c, bool, bool wasResized) override
        {
            // Moves alone are left out, and the origin is dropped from the text, so only real size
            // changes are recorded.
            if (wasResized)
                sizes.add (c.getBounds().withZeroOrigin().toString());
        }
        juce::StringArray sizes;
    };

    addTrack ("alpha");
    addTrack ("beta");
    makeBox ("<block class=\"h24 w100\"><label class=\"h24 w50\">{{name}}</label></block>");
    auto* first = dynamic_cast<sorvane::LayoutComponent*> (rowComponent (0));
    ASSERT_NE (first, nullptr);
    auto* cell = first->getChildLayoutComponent (0);
    ASSERT_NE (cell, nullptr);
    // Taken before the sort, so that the end state can be compared as well as the absence of steps
    // in between.
    const auto rowSize = first->getBounds().withZeroOrigin();
    const auto cellWidth = cell->getWidth();
    ASSERT_GT (cellWidth, 0);

    SizeRecorder rowSizes, cellSizes;
    first->addComponentListener (&rowSizes);
    cell->addComponentListener (&cellSizes);
    // Turns the order round so that beta comes first. The component of row 0 then has to take new
    // values in place, which is the moment being watched.
    view->setSort ("name", false, true);
    ASSERT_TRUE (pumpUntil ([&] { return shownText (rowComponent (0)) == "beta"; }));
    // The recorders are locals while the row lives on in the fixture's box, so they have to be
    // taken off before they go out of scope.
    first->removeComponentListener (&rowSizes);
    cell->removeComponentListener (&cellSizes);

    // The row is laid out at the list's width only: never at no width, then again.
    EXPECT_EQ (rowComponent (0), first);
    EXPECT_TRUE (rowSizes.sizes.isEmpty()) << rowSizes.sizes.joinIntoString (" | ");
    EXPECT_TRUE (cellSizes.sizes.isEmpty()) << cellSizes.sizes.joinIntoString (" | ");
    EXPECT_EQ (first->getBounds().withZeroOrigin(), rowSize);
    EXPECT_EQ (cell->getWidth(), cellWidth);
}

TEST_F (DatabaseViewListBoxTest, AMouseClickOnARowSelectsItAndRunsTheClickScript)
{
    addTrack ("alpha");
    addTrack ("beta");
    makeBox();

    // The click lands on the list's row, not on the cell drawn in it.
    box->setVisible (true);
    // Rows are 24 pixels high, so y 29 is 5 pixels into row 1. The box was made visible first
    // because getComponentAt finds nothing in a hidden component.
    auto* target = box->getComponentAt (10, 24 + 5);
    ASSERT_NE (target, nullptr);
    EXPECT_FALSE (rowComponent (1)->isParentOf (target) || target == rowComponent (1));

    // Mouse events carry positions relative to the component they are sent to, so the point in the
    // box has to be converted for the target.
    const auto position = target->getLocalPoint (box.get(), juce::Point<float> (10.0f, 29.0f));
    const juce::MouseEvent down (juce::Desktop::getInstance().getMainMouseSource(), position,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, target, target, juce::Time::getCurrentTime(), position,
                                 juce::Time::getCurrentTime(), 1, false);
    target->mouseDown (down);
    // Released at the point where it was pressed, so the list takes the pair as a click and not as
    // a drag.
    target->mouseUp (down.withNewPosition (position));

    EXPECT_EQ (box->getSelectedRow(), 1);
    EXPECT_EQ (host.selected, juce::StringArray ("beta"));
}

TEST_F (DatabaseViewListBoxTest, ClickWithoutScriptRunsNothingAndAppFunctionsResolve)
{
    addTrack ("alpha");
    // Only the double click has a script, so a single click must run nothing. The separator
    // function gives a bar, which makes the argument alpha, a bar and the row id.
    makeBox ("<label onDblClick=\"select('{{name}}{{APP_databaseSeparator}}{{id}}')\">{{name}}</label>");

    box->listBoxItemClicked (0, click());
    EXPECT_EQ (host.scripts.size(), 0);

    box->listBoxItemDoubleClicked (0, click());
    ASSERT_EQ (host.selected.size(), 1);
    EXPECT_EQ (host.selected[0], "alpha|" + juce::String (view->getRowId (0)));
}

// Sorted by name the rows are a with id 12, b with id 40 and c with id 7. Row 1 is added to the
// set before row 0, yet the text lists 12 and then 40, following neither the order of adding
// tracks nor that of selecting rows. Row 2 is not chosen, so 7 is absent.
TEST_F (DatabaseViewListBoxTest, DragTextIsTheTableAndTheIdsInRowOrder)
{
    addTrack ("b", 120.0, 40);
    addTrack ("a", 120.0, 12);
    addTrack ("c", 120.0, 7);
    makeBox();

    juce::SparseSet<int> rows;
    rows.addRange ({ 1, 2 });
    rows.addRange ({ 0, 1 });
    EXPECT_EQ (box->getDragSourceDescription (rows).toString(), "sampleTracks|12, 40");
}

TEST_F (DatabaseViewListBoxTest, ListenersHearSelectionChangesMostRecentFirst)
{
    addTrack ("alpha");
    addTrack ("beta");
    makeBox();

    juce::StringArray log;
    SelectionRecorder first, second;
    first.name = "first";
    second.name = "second";
    box->addListener (&first);
    box->addListener (&second);
    // Adding a listener calls it at once with the current selection, here -2 for no row, and does
    // so again when it is added a second time. It is still registered only once and keeps its
    // place behind second, as the log below shows.
    box->addListener (&first);
    EXPECT_EQ (first.heard, juce::StringArray ({ "first -2", "first -2" }));
    // Set only now, so the calls made while adding stay out of the order check.
    first.log = second.log = &log;

    box->getList().selectRow (1);
    EXPECT_EQ (log, juce::StringArray ({ "second", "first" }));
    EXPECT_EQ (box->getSelectedRowId(), view->getRowId (1));
    EXPECT_EQ (box->getSelectedValue ("name"), "beta");
    EXPECT_EQ (box->getSelectedValue ("noSuchColumn"), "");

    log.clear();
    box->clearSelection();
    EXPECT_EQ (log, juce::StringArray ({ "second", "first" }));
    EXPECT_EQ (box->getSelectedRowId(), samples::DatabaseView::noRowId);
    EXPECT_EQ (second.heard.getReference (second.heard.size() - 1), "second -2");

    box->removeListener (&first);
    // The log was not cleared, so the two entries from clearing the selection remain and only
    // second is added.
    box->getList().selectRow (0);
    EXPECT_EQ (log, juce::StringArray ({ "second", "first", "second" }));
}

TEST_F (DatabaseViewListBoxTest, SearchWaitsForAPauseButAnEmptyFieldAppliesAtOnce)
{
    addTrack ("alpha");
    addTrack ("beta");
    makeBox();

    // The true argument makes the editor report the change as if it had been typed, which starts
    // the wait. Both rows are still there while the timer runs; the search reaches the view only
    // when it fires.
    box->getSearchField().setText ("alp", true);
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_TRUE (box->isTimerRunning());
    EXPECT_EQ (view->getNumRows(), 2);
    ASSERT_TRUE (pumpUntil ([&] { return view->getNumRows() == 1; }));
    EXPECT_FALSE (box->isTimerRunning());
    EXPECT_EQ (view->getValue (0, "name"), "alpha");

    // The click is posted and not run at once, so the field has to be waited for. The empty text
    // then restores both rows without starting the timer.
    box->getClearButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return box->getSearchField().isEmpty(); }));
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_FALSE (box->isTimerRunning());
    EXPECT_EQ (view->getNumRows(), 2);
}

// The entries are the sort clauses and the labels are the texts shown for them; both lists run in
// parallel, with two places for each item that isn't empty.
struct SortCase
{
    const char* name;
    juce::StringArray items;
    juce::StringArray entries;
    juce::StringArray labels;
};

class DatabaseViewListBoxSortItems : public DatabaseViewListBoxTest, public ::testing::WithParamInterface<SortCase>
{
};

TEST_P (DatabaseViewListBoxSortItems, ItemsGiveAnAscendingAndADescendingEntry)
{
    const auto& c = GetParam();
    makeBox();
    box->setSortColumns (c.items);

    EXPECT_EQ (box->getSortEntries(), c.entries);
    juce::StringArray labels;
    for (int i = 0; i < box->getSortChoice().getNumItems(); ++i)
    {
        labels.add (box->getSortChoice().getItemText (i));
        // Ids are the position plus one because a JUCE combo box uses 0 for no selection. The
        // first entry is chosen as soon as there is one, and with no items the selected id stays
        // 0.
        EXPECT_EQ (box->getSortChoice().getItemId (i), i + 1);
    }
    EXPECT_EQ (labels, c.labels);
    EXPECT_EQ (box->getSortChoice().getSelectedId(), c.entries.isEmpty() ? 0 : 1);
}

// The text before the colon is the label and the text after it the column, so Tempo:bpm gives bpm
// ASC under Tempo ASC. Without a colon one text serves as both. A colon inside quotes doesn't
// split the item, and the label keeps its quotes.
INSTANTIATE_TEST_SUITE_P (
    Cases, DatabaseViewListBoxSortItems,
    ::testing::Values (SortCase { "labelAndColumn", { "Name:name", "Tempo:bpm" },
                                  { "name ASC", "name DESC", "bpm ASC", "bpm DESC" },
                                  { "Name ASC", "Name DESC", "Tempo ASC", "Tempo DESC" } },
                       SortCase { "noColon", { "bpm" }, { "bpm ASC", "bpm DESC" }, { "bpm ASC", "bpm DESC" } },
                       SortCase { "quotedColon", { "\"a:b\":bpm" }, { "bpm ASC", "bpm DESC" }, { "\"a:b\" ASC", "\"a:b\" DESC" } },
                       SortCase { "emptyItemSkipped", { "", "Name:name" }, { "name ASC", "name DESC" }, { "Name ASC", "Name DESC" } },
                       SortCase { "none", {}, {}, {} }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (DatabaseViewListBoxTest, SortChoiceSortsTheView)
{
    addTrack ("alpha", 90.0);
    addTrack ("beta", 140.0);
    addTrack ("gamma", 100.0);
    makeBox();
    // Gives ids 1 to 4 for tempo up, tempo down, name up and name down. Id 1 is chosen by itself,
    // so the order is first 90, 100, 140: alpha, gamma, beta. Ids 2 and 4 are chosen below.
    box->setSortColumns ({ "Tempo:bpm", "Name:name" });
    ASSERT_TRUE (pumpUntil ([&] { return shownRows() == juce::StringArray ({ "alpha", "gamma", "beta" }); }));

    box->getSortChoice().setSelectedId (2, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return shownRows() == juce::StringArray ({ "beta", "gamma", "alpha" }); }));
    box->getSortChoice().setSelectedId (4, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return shownRows() == juce::StringArray ({ "gamma", "beta", "alpha" }); }));
}

TEST_F (DatabaseViewListBoxTest, UserFilterItemsGiveConditionsAndAnItemWithoutColonShowsAll)
{
    addTrack ("slow", 90.0);
    addTrack ("fast", 140.0);
    makeBox();

    // An item without a colon becomes an empty condition, which keeps all rows, while the other
    // passes on the text after its colon. The first item applies from the start, so both tracks
    // remain until id 2 is chosen.
    box->setUserFilterableColumns ({ "All", "Fast:bpm>120" });
    EXPECT_EQ (box->getUserFilterEntries(), juce::StringArray ({ "", "bpm>120" }));
    EXPECT_EQ (box->getUserFilterChoice().getItemText (0), "All");
    EXPECT_EQ (box->getUserFilterChoice().getItemId (1), 2);
    EXPECT_TRUE (box->getUserFilterChoice().isVisible());
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (view->getNumRows(), 2);

    box->getUserFilterChoice().setSelectedId (2, juce::sendNotificationSync);
    ASSERT_TRUE (pumpUntil ([&] { return shownRows() == juce::StringArray ({ "fast" }); }));

    box->setUserFilterableColumns (juce::StringArray());
    EXPECT_FALSE (box->getUserFilterChoice().isVisible());
}

// Expected bounds inside a box of 300 by 200. The widget rectangles are compared only when the
// header is shown, and the filter's only when that choice is visible, so empty ones in the table
// are not expectations.
struct HeaderCase
{
    const char* name;
    bool header;
    juce::StringArray sortItems, filterItems;
    juce::Rectangle<int> search, clear, sort, filter, list;
};

class DatabaseViewListBoxHeader : public DatabaseViewListBoxTest, public ::testing::WithParamInterface<HeaderCase>
{
};

TEST_P (DatabaseViewListBoxHeader, HeaderWidgetsLieOverTheList)
{
    const auto& c = GetParam();
    makeBox();
    box->setSortColumns (c.sortItems);
    box->setUserFilterableColumns (c.filterItems);
    box->setHeaderVisible (c.header);
    EXPECT_EQ (box->isHeaderVisible(), c.header);

    if (c.header)
    {
        EXPECT_EQ (box->getSearchField().getBounds(), c.search);
        EXPECT_EQ (box->getClearButton().getBounds(), c.clear);
        EXPECT_EQ (box->getSortChoice().getBounds(), c.sort);
        if (box->getUserFilterChoice().isVisible())
        {
            EXPECT_EQ (box->getUserFilterChoice().getBounds(), c.filter);
        }
    }
    EXPECT_EQ (box->getList().getBounds(), c.list);
}

// The sort choice is 100 wide and the filter 60, and the search field takes what is left: 200 with
// sort alone, 140 with both. The clear button lies inside the search field, 20 wide and 5 from its
// right edge, so its x is 175 or 115. The header takes 30 pixels from the list, which fills the
// whole box when the header is hidden.
INSTANTIATE_TEST_SUITE_P (
    Cases, DatabaseViewListBoxHeader,
    ::testing::Values (HeaderCase { "hidden", false, { "Name:name" }, { "All" }, {}, {}, {}, {}, { 0, 0, 300, 200 } },
                       HeaderCase { "sortOnly", true, { "Name:name" }, {}, { 0, 0, 200, 30 }, { 175, 5, 20, 20 },
                                    { 200, 0, 100, 30 }, {}, { 0, 30, 300, 170 } },
                       HeaderCase { "sortAndFilter", true, { "Name:name" }, { "All" }, { 0, 0, 140, 30 },
                                    { 115, 5, 20, 20 }, { 140, 0, 100, 30 }, { 240, 0, 60, 30 }, { 0, 30, 300, 170 } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (DatabaseViewListBoxTest, HeaderWidgetsHaveTheDarkColours)
{
    makeBox();
    // The outline and button shades are worked out from this one colour, so changing it in the box
    // means changing it here as well.
    const juce::Colour grey (0xff323232);
    EXPECT_EQ (box->getSearchField().findColour (juce::TextEditor::backgroundColourId), grey);
    EXPECT_EQ (box->getSearchField().findColour (juce::TextEditor::highlightColourId), juce::Colour (0xff146fe1));
    EXPECT_EQ (box->getSearchField().findColour (juce::TextEditor::outlineColourId), grey.brighter (0.1f));
    EXPECT_EQ (box->getSearchField().findColour (juce::TextEditor::focusedOutlineColourId), grey.brighter (0.2f));
    EXPECT_EQ (box->getSearchField().getTextToShowWhenEmpty(), "Search");
    for (auto* choice : { &box->getSortChoice(), &box->getUserFilterChoice() })
    {
        EXPECT_EQ (choice->findColour (juce::ComboBox::backgroundColourId), grey);
        EXPECT_EQ (choice->findColour (juce::ComboBox::arrowColourId), juce::Colours::white);
        EXPECT_EQ (choice->findColour (juce::ComboBox::buttonColourId), grey.brighter (0.1f));
    }
    EXPECT_EQ (box->getClearButton().getButtonText(), "x");
}
} // namespace
