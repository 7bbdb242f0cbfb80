/*
 * Drives the mapping tree pane through the MappingTreeTest fixture and compares what it lists,
 * lets the user do and keeps across rebuilds. A test first shows a table or keyboard mapping, then
 * opens groups, assigns events, searches or clicks, and reads the result back through treeText(),
 * group() and shownRow(). The fixture's dialogs member supplies the answers to menus and questions
 * and records what was asked. Googletest builds a new fixture for each test, but the case tables
 * loop over one editor, so a case starts from what the one before it left. Posted messages have to
 * be flushed before layout or scroll position is checked.
 */
#include "mapping/editors/tests/MappingTreeTestSupport.h"

namespace event_mapping_editor_tests
{
using namespace mapping_tree_testing;

// Gives the unique name of a numbered deck's group, as group() and treeText() use it: 2 becomes
// "Deck 2_cat". The two reserved groups carry no number in their names, so the tests spell those
// out.
juce::String deckGroup (int instance)
{
    return "Deck " + juce::String (instance) + "_cat";
}

// No group is opened here, so treeText() holds group names alone, without indented rows. The lists
// are compared whole, which pins the order as well: numbered decks first, then the current and all
// deck groups.
TEST_F (MappingTreeTest, GroupsFollowCategoriesInstancesAndTheSetsChoice)
{
    struct Case
    {
        const char* name;
        bool keyboard;
        juce::StringArray groups;
    };
    const std::vector<Case> cases {
        // Every category but "Registers", one group per deck instance and the two
        // reserved ones.
        { "table set", false,
          { "Application_cat", "Browser_cat", deckGroup (1), deckGroup (2), deckGroup (3), "Current Deck_cat", "All Deck_cat",
            "modifiers" } },
        // The keyboard set refuses modifiers: no "Modifiers" group.
        { "keyboard set", true,
          { "Application_cat", "Browser_cat", deckGroup (1), deckGroup (2), deckGroup (3), "Current Deck_cat", "All Deck_cat" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.keyboard)
            showKeyboardMapping();
        else
            showTableMapping();
        EXPECT_EQ (treeText(), c.groups);
    }
}

TEST_F (MappingTreeTest, DeviceGroupsKnowTheirCategoryInstanceAndLabel)
{
    showTableMapping();
    std::vector<std::tuple<juce::String, int, juce::String>> seen;
    // The cast picks out the device groups. "Application_cat" and "modifiers" are also top-level
    // items of the table set, but they are other node types, so six of the eight groups reach the
    // comparison.
    for (int i = 0; i < editor.getNumSubItems(); ++i)
        if (auto* device = dynamic_cast<EventMappingEditor::DeviceMappingsNode*> (editor.getSubItem (i)))
            seen.emplace_back (device->getCategory(), (int) device->getInstance(), device->getHeaderText());
    // The reserved instances 0xFE and 0xFF sort after the numbered decks, and their labels put a
    // word before the category instead of a number after it.
    const std::vector<std::tuple<juce::String, int, juce::String>> expected {
        { "Browser", 1, "Browser" },   { "Deck", 1, "Deck 1" },        { "Deck", 2, "Deck 2" }, { "Deck", 3, "Deck 3" },
        { "Deck", 0xFE, "Current Deck" }, { "Deck", 0xFF, "All Deck" },
    };
    EXPECT_EQ (seen, expected);
}

// Rows exist only while their group is open: each case expects no sub-items before opening, the
// full list in order while open, and none again after closing. Code that holds a row pointer must
// therefore drop it when the group closes.
TEST_F (MappingTreeTest, OpenedGroupsListTheirControlsGroupsOnceAndCommandsByNumber)
{
    struct Case
    {
        const char* name;
        bool keyboard;
        juce::String groupName;
        juce::StringArray items;
    };
    const std::vector<Case> cases {
        // Hidden and output-only controls are left out; the group is listed once, at its first member.
        { "deck 2, table set", false, deckGroup (2),
          { idOf (ctl (deckFamily, 2, 1)), idOf (ctl (deckFamily, 2, 2)), "DeckEq_grp" } },
        // The keyboard set refuses grouped controls: no complex row.
        { "deck 2, keyboard set", true, deckGroup (2), { idOf (ctl (deckFamily, 2, 1)), idOf (ctl (deckFamily, 2, 2)) } },
        // The command of the category with the same name comes after the controls.
        { "browser", false, "Browser_cat", { idOf (browserScroll), idOf (browserCommand) } },
        { "application, by command number", false, "Application_cat", { idOf (quitCommand), idOf (openCommand) } },
        { "modifiers", false, "modifiers", { idOf (shift) } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.keyboard)
            showKeyboardMapping();
        else
            showTableMapping();
        auto* item = group (c.groupName);
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->getNumSubItems(), 0) << "built before it was opened";
        item->setOpen (true);
        // Unique names are compared rather than visible labels, so a wording change leaves this
        // test alone while a changed order or a doubled "DeckEq_grp" fails it.
        juce::StringArray items;
        for (int i = 0; i < item->getNumSubItems(); ++i)
            items.add (item->getSubItem (i)->getUniqueName());
        EXPECT_EQ (items, c.items);
        item->setOpen (false);
        EXPECT_EQ (item->getNumSubItems(), 0);
    }
}

TEST_F (MappingTreeTest, AnEmptyMappingReferenceShowsNothingAndDisablesThePane)
{
    editor.setControllerMapping ({});
    EXPECT_EQ (editor.getNumSubItems(), 0);
    EXPECT_FALSE (editor.isEnabled());
    EXPECT_TRUE (editor.isReadOnly());
    // The menu is requested directly, without a click, so the empty list shows that the pane
    // itself declines when it has no mapping.
    editor.showContextMenu();
    EXPECT_TRUE (dialogs.menus.empty());
}
} // namespace event_mapping_editor_tests

namespace event_mapping_editor_tests
{
// Builds a single click without a drag: press position and current position are both `at`, and
// press time equals event time. The right button is the default because the menu tests need it;
// pass another flag for the counter-check.
juce::MouseEvent clickOn (juce::Component& c, juce::Point<float> at, int buttonFlag = juce::ModifierKeys::rightButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (buttonFlag), 1.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 1, false);
}

TEST_F (MappingTreeTest, AnotherMappingRebuildsTheTreeWithItsOwnMappingsAndKeepsOpenGroupsOpen)
{
    showTableMapping();
    assign (ctl (deckFamily, 2, 1), 7);
    group (deckGroup (2))->setOpen (true);
    // The fixture's `mapping` is replaced by the next call, so this reference keeps the first
    // mapping alive for the late change made to it further down.
    const core::Ref<RecordingMapping> first = mapping;

    showKeyboardMapping();
    EXPECT_EQ (editor.getControllerMapping().get(), mapping.get());
    EXPECT_NE (first.get(), mapping.get());
    // The keyboard set takes no modifiers and no grouped controls.
    EXPECT_EQ (treeText(), (juce::StringArray { "Application_cat", "Browser_cat", deckGroup (1), deckGroup (2), "  " + idOf (ctl (deckFamily, 2, 1)),
                                                "  " + idOf (ctl (deckFamily, 2, 2)), deckGroup (3), "Current Deck_cat", "All Deck_cat" }));

    // The first mapping's set no longer reaches the tree.
    first->getInputMappings()->addMappingFor (ctl (deckFamily, 1, 1), TestEvent (9), {}, -1);
    // Nine lines are the seven keyboard groups plus the two rows of the open deck 2.
    EXPECT_EQ (treeText().size(), 9);
    EXPECT_EQ (group (deckGroup (1))->getNumSubItems(), 0);
}

// treeText() shows names but no assigned events, so it must read the same before and after the
// assignment. The rebuild is visible only in the row's entry buttons, which go from 0 to 1.
TEST_F (MappingTreeTest, ChangesOfTheSetRebuildTheTreeAndOpenGroupsStayOpen)
{
    showTableMapping();
    group ("Browser_cat")->setOpen (true);
    group (deckGroup (3))->setOpen (true);
    const auto before = treeText();
    auto* row = shownRow (idOf (browserScroll));
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (entryButtonCount (*row), 0);

    assign (browserScroll, 3);

    // Rebuilt: the view shows a new row, with the new entry.
    row = shownRow (idOf (browserScroll));
    // The row has to be looked up again, since the pointer taken before the assignment belongs to
    // the tree that was replaced.
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (entryButtonCount (*row), 1);
    EXPECT_EQ (treeText(), before);
    EXPECT_TRUE (group ("Browser_cat")->isOpen());
    EXPECT_TRUE (group (deckGroup (3))->isOpen());
    EXPECT_FALSE (group (deckGroup (1))->isOpen());
}

// Deck 1 is the only open group, so only its matches appear as indented rows; the other decks
// match as well but show just their names. "BAND" finds the equaliser group although its case
// differs.
TEST_F (MappingTreeTest, SearchWordsKeepGroupsWhoseControlsHoldEveryWordAndEscapeRestoresTheOpenTree)
{
    showTableMapping();
    group (deckGroup (1))->setOpen (true);
    const auto full = treeText();

    struct Case
    {
        const char* typed;
        juce::StringArray groups;
    };
    const std::vector<Case> cases {
        { "BAND", { deckGroup (1), "  DeckEq_grp", deckGroup (2), deckGroup (3), "Current Deck_cat", "All Deck_cat" } },
        // Every word in the one text: "deck volume" matches, "scroll deck" nowhere.
        { "volume deck", { deckGroup (1), "  " + idOf (ctl (deckFamily, 1, 2)), deckGroup (2), deckGroup (3), "Current Deck_cat", "All Deck_cat" } },
        { "scroll deck", {} },
        // A quoted phrase is one word, found only as it stands.
        { "\"deck volume\"", { deckGroup (1), "  " + idOf (ctl (deckFamily, 1, 2)), deckGroup (2), deckGroup (3), "Current Deck_cat", "All Deck_cat" } },
        { "\"volume deck\"", {} },
        // The category text counts too.
        { "browser", { "Browser_cat" } },
        { "quit", { "Application_cat" } },
        { "shift", { "modifiers" } },
        // Hidden controls stay hidden whatever is typed.
        { "secret hidden", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        search (c.typed);
        EXPECT_EQ (treeText(), c.groups);
    }

    // The last search left the tree empty, so getting `full` back shows that deck 1's open state
    // outlives a filter that hid the group.
    editor.textEditorEscapeKeyPressed (editor.getSearchField());
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_TRUE (editor.getSearchField().isEmpty());
    EXPECT_TRUE (editor.getSearchWords().isEmpty());
    EXPECT_EQ (treeText(), full);
}

TEST_F (MappingTreeTest, ALanguageChangeRebuildsTheTreeAndTranslatesThePrompt)
{
    showTableMapping();
    group (deckGroup (1))->setOpen (true);
    ASSERT_NE (shownRow (idOf (deckPlay)), nullptr);
    // Changed without a word to the tree: only a rebuild shows it.
    editor.getMappingSet()->removeListener (&editor);
    assign (deckPlay, 4);
    // The listener goes back before the language change, so the editor is registered again for
    // whatever follows. The count of 0 below confirms that the row is still the stale one.
    editor.getMappingSet()->addListener (&editor);
    EXPECT_EQ (entryButtonCount (*shownRow (idOf (deckPlay))), 0);
    EXPECT_EQ (editor.getSearchField().getTextToShowWhenEmpty(), "Search");

    // JUCE takes ownership of the LocalisedStrings object and deletes it when the current mappings
    // are replaced. "Application" is left out on purpose of the table, so its header must stay as
    // it is.
    juce::LocalisedStrings::setCurrentMappings (
        new juce::LocalisedStrings ("language: Test\n\"Search\" = \"Suche\"\n\"Deck 1\" = \"Spieler 1\"\n", false));
    editor.languageChanged (*pelmora::Localisation::getInstance());
    const auto prompt = editor.getSearchField().getTextToShowWhenEmpty();
    // The group is still found as "Deck 1_cat" while its header reads "Spieler 1": unique names
    // are not translated, which lets the open state carry over to the rebuilt tree.
    auto* newGroup = group (deckGroup (1));
    const auto header = dynamic_cast<EventMappingEditor::MappingsNode*> (newGroup)->getHeaderText();
    const auto application = dynamic_cast<EventMappingEditor::MappingsNode*> (group ("Application_cat"))->getHeaderText();
    // The global translation is removed before the checks, because a failing ASSERT leaves the
    // test at once and would otherwise pass the German texts on to later tests. The texts to
    // compare were copied out above.
    juce::LocalisedStrings::setCurrentMappings (nullptr);

    EXPECT_EQ (prompt, "Suche");
    EXPECT_TRUE (newGroup->isOpen());
    auto* row = shownRow (idOf (deckPlay));
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (entryButtonCount (*row), 1);
    EXPECT_EQ (header, "Spieler 1");
    EXPECT_EQ (application, "Application");
}

TEST_F (MappingTreeTest, RightClicksOfferClearAllOnlyForUserControllersAndConfirmingClearsEveryMapping)
{
    struct Case
    {
        const char* name;
        bool builtin;
        int menuAnswer;
        bool confirm;
        bool menuShown;
        bool questionAsked;
        bool cleared;
    };
    // The answer 1 is the id of "Clear All" and 0 stands for a dismissed menu. The built-in case
    // would choose and confirm if asked, so its mappings survive only because no menu opens.
    const std::vector<Case> cases {
        { "built-in controller", true, 1, true, false, false, false },
        { "menu dismissed", false, 0, true, true, false, false },
        { "question cancelled", false, 1, false, true, true, false },
        { "confirmed", false, 1, true, true, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        showTableMapping (c.builtin);
        assign (deckPlay, 1);
        assign (browserScroll, 2);
        group ("Browser_cat")->setOpen (true);
        // Clears the records of the previous case; it must come before the two answers are set, as
        // it would wipe them too.
        dialogs = {};
        dialogs.menuAnswer = c.menuAnswer;
        dialogs.confirmAnswer = c.confirm;

        // On the tree's empty part, below the groups.
        auto& tree = editor.getTreeView();
        tree.mouseDown (clickOn (tree, { 10.0f, (float) tree.getHeight() - 5.0f }));

        ASSERT_EQ (dialogs.menus.size(), c.menuShown ? 1u : 0u);
        if (c.menuShown)
        {
            ASSERT_EQ (dialogs.menus[0].size(), 2u);
            EXPECT_TRUE (dialogs.menus[0][0].isHeader);
            EXPECT_EQ (dialogs.menus[0][0].text, "Mappings");
            EXPECT_EQ (dialogs.menus[0][1].id, 1);
            EXPECT_EQ (dialogs.menus[0][1].text, "Clear All");
        }
        EXPECT_EQ (dialogs.questions,
                   c.questionAsked ? juce::StringArray { "Reset to defaults|Reset all the mappings?|Reset|Cancel" } : juce::StringArray());
        // Both controls start each case with one event, in different groups, so 0 for both shows
        // that the clearing covers more than the clicked or open group.
        EXPECT_EQ (set->getNumEventsFor (deckPlay), c.cleared ? 0 : 1);
        EXPECT_EQ (set->getNumEventsFor (browserScroll), c.cleared ? 0 : 1);
        EXPECT_TRUE (group ("Browser_cat")->isOpen());
    }
}

// Two right clicks, on a group and on a row, make two menus; the left click that follows must not
// add a third.
TEST_F (MappingTreeTest, ARightClickOnAnItemOpensTheSameMenu)
{
    showTableMapping();
    auto* item = group ("Browser_cat");
    item->setOpen (true);
    dialogs.menuAnswer = 0;

    item->itemClicked (clickOn (editor, { 5.0f, 5.0f }));
    item->getSubItem (0)->itemClicked (clickOn (editor, { 5.0f, 5.0f }));
    item->itemClicked (clickOn (editor, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (dialogs.menus.size(), 2u);

    // A press over an item is the item's own: the tree opens no second menu for it.
    auto& tree = editor.getTreeView();
    // Item positions come from the tree's layout, so pending messages are delivered before asking
    // which item lies at y = 5. The assertion makes sure the press below really lands on an item.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    ASSERT_NE (tree.getItemAt (5), nullptr);
    tree.mouseDown (clickOn (tree, { 10.0f, 5.0f }));
    EXPECT_EQ (dialogs.menus.size(), 2u);
}

TEST_F (MappingTreeTest, ARebuildKeepsTheScrollPosition)
{
    // The low pane and two open decks make the content taller than the view, so there is something
    // to scroll.
    editor.setSize (600, 124);
    showTableMapping();
    group (deckGroup (1))->setOpen (true);
    group (deckGroup (2))->setOpen (true);
    auto& view = *editor.getTreeView().getViewport();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    view.setViewPosition (0, 60);
    // A viewport limits the position to its content; without this check a shorter tree would start
    // at less than 60 and the final comparison would mean little.
    ASSERT_EQ (view.getViewPositionY(), 60);

    assign (deckPlay, 3);
    // The view takes its new layout, and the position with it, from a posted message.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    EXPECT_EQ (view.getViewPositionY(), 60);
}

// Disabled and read-only are separate states: a built-in controller gives an enabled pane that is
// read-only, a user controller one that can be edited, and a mapping without a controller one that
// is both disabled and read-only.
TEST_F (MappingTreeTest, ABuiltInControllerIsShownReadOnlyAndAUserControllerIsEditable)
{
    showTableMapping (true);
    EXPECT_TRUE (editor.isEnabled());
    EXPECT_TRUE (editor.isReadOnly());
    EXPECT_GT (editor.getNumSubItems(), 0);

    showTableMapping (false);
    EXPECT_TRUE (editor.isEnabled());
    EXPECT_FALSE (editor.isReadOnly());

    mapping->setController ({});
    editor.setControllerMapping (mapping);
    EXPECT_FALSE (editor.isEnabled());
    EXPECT_TRUE (editor.isReadOnly());
}

// The editor is the tree's root item as well as the component around it, so the root stays hidden
// and the groups appear as the top level. The 24 pixel search field sits below the tree: 376 + 24
// fills a height of 400.
TEST_F (MappingTreeTest, TheTreeIsSetUpAsARootlessClosedTreeOverTheSearchField)
{
    showTableMapping();
    auto& tree = editor.getTreeView();
    EXPECT_EQ (tree.getRootItem(), &editor);
    EXPECT_FALSE (tree.isRootItemVisible());
    EXPECT_FALSE (tree.areItemsOpenByDefault());
    EXPECT_EQ (tree.getIndentSize(), 16);
    EXPECT_EQ (editor.getUniqueName(), "testMappings");
    EXPECT_EQ (tree.getBounds(), juce::Rectangle<int> (0, 0, 600, 376));
    EXPECT_EQ (editor.getSearchField().getBounds(), juce::Rectangle<int> (0, 376, 600, 24));
    EXPECT_EQ (tree.findColour (juce::TreeView::backgroundColourId), juce::Colours::transparentWhite);
    EXPECT_FALSE (tree.isInterestedInFileDrag ({ "/tmp/a.mappings" }));
}
} // namespace event_mapping_editor_tests
