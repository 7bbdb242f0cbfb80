/*
 * Tests the rows in which an EventMappingEditor shows the mapping entries of one control or one
 * control group. A typical test fills a mapping set through the fixture, builds a row over the
 * shared editor at a chosen width, sorts its child buttons by position and checks what they show
 * or do. Clicks arrive as posted messages, so a test flushes the message queue before it reads the
 * recorded learn calls, the recorded menus or the set. Calling showTableMapping replaces both the
 * set and the recording mapping, so it comes before the assignments it is meant to hold.
 */
#include "mapping/editors/tests/MappingTreeTestSupport.h"

namespace event_mapping_rows_tests
{
using namespace mapping_tree_testing;
using Editor = EventMappingEditor;

/** A table set whose entries at one position hold a second event as well, as a
    damaged document could leave them. */
class DamagedMappingSet : public control::mapping_testing::TableMappingSet
{
public:
    // The position is a zero-based entry index and applies to whichever control is asked for,
    // since the override never looks at the address.
    DamagedMappingSet (ControlCenter& centre, int position) : TableMappingSet (centre), damaged (position) {}

protected:
    bool getEventMappingLocked (const EventMapping& mapping, int32_t position, EventMapping& result) override
    {
        // The base class fills the result first; the extra event is added on top, so the entry
        // that comes out holds two events instead of one. A failed lookup passes through
        // unchanged, which lets loops that run until the first missing entry still end.
        const bool found = TableMappingSet::getEventMappingLocked (mapping, position, result);
        if (found && position == damaged)
            result.addEvent (std::make_unique<TestEvent> (99));
        return found;
    }

private:
    const int damaged;
};

// Borrowed pointers into one row. They are valid only as long as that row lives, so they must not
// be used after a click that deletes the row.
struct RowButtons
{
    std::vector<Editor::MappingButton*> all;
    std::vector<Editor::MappingButton*> entries;
    Editor::MappingButton* choose = nullptr;
    Editor::MappingButton* remove = nullptr;
    Editor::MappingButton* add = nullptr;
};

/** The row's buttons in child order: the entries, then choose, remove, add. */
RowButtons buttonsOf (juce::Component& row)
{
    RowButtons buttons;
    // Hidden buttons are collected too, because visibility doesn't affect child order. Children
    // that are not mapping buttons are skipped.
    for (auto* child : row.getChildren())
        if (auto* button = dynamic_cast<Editor::MappingButton*> (child))
            buttons.all.push_back (button);
    const auto n = buttons.all.size();
    // The size is unsigned, so n - 3 would wrap round for fewer than three buttons. The failure is
    // recorded without ending the test, and the three icon pointers stay null.
    if (n < 3)
    {
        ADD_FAILURE() << "a row has " << n << " buttons";
        return buttons;
    }
    // Whatever precedes the last three is an entry button: with five buttons, 0 and 1 are entries,
    // 2 is choose, 3 is remove and 4 is add.
    buttons.entries.assign (buttons.all.begin(), buttons.all.end() - 3);
    buttons.choose = buttons.all[n - 3];
    buttons.remove = buttons.all[n - 2];
    buttons.add = buttons.all[n - 1];
    return buttons;
}

// Keeps the entry order and leaves out hidden buttons, so the result tells both which entries fit
// the row and what they say.
juce::StringArray visibleEntryTexts (const RowButtons& buttons)
{
    juce::StringArray texts;
    for (auto* button : buttons.entries)
        if (button->isVisible())
            texts.add (button->getButtonText());
    return texts;
}

// Builds rows on their own, outside the tree, so a test can pick the exact width. The rows still
// work on the fixture's editor and whatever mapping it shows.
class MappingRowsTest : public MappingTreeTest
{
protected:
    std::unique_ptr<Editor::SimpleMappingRow> simpleRow (const ControlAddress& address, int width = 600)
    {
        // The caller owns the row. It has to be given a size here because nothing else lays it
        // out, and button widths are derived from its height.
        auto row = std::make_unique<Editor::SimpleMappingRow> (editor, address);
        row->setSize (width, Editor::MappingNode::height);
        return row;
    }

    std::unique_ptr<Editor::ComplexMappingRow> complexRow (int instance, int width = 600)
    {
        // The base catalogue defines the "DeckEq" group at instances 1, 2 and 3 only, so the
        // instance should be one of those.
        auto row = std::make_unique<Editor::ComplexMappingRow> (editor, "DeckEq", (uint8_t) instance);
        row->setSize (width, Editor::MappingNode::height);
        return row;
    }

    /** A control whose label is one letter: narrower than the 40 pixels a label keeps. */
    void SetUp() override
    {
        // This must precede the base SetUp, which registers the engine with the descriptions it
        // holds at that point.
        add (shortLabelled, "Short", "P", "P");
        MappingTreeTest::SetUp();
    }

    const ControlAddress shortLabelled = ctl (9, 1, 1);
};

TEST_F (MappingRowsTest, ASimpleRowHasOneButtonPerEntryAndIconButtonsByItsEntryCount)
{
    struct Case
    {
        const char* name;
        int entries;
        bool builtin;
        bool chooseAndRemoveShown;
        bool addShown;
    };
    // An entry count of 0 is the case where buttonsOf finds exactly its minimum of three buttons.
    const std::vector<Case> cases {
        { "no mapping: only add", 0, false, false, true },
        { "one mapping: choose and remove too", 1, false, true, true },
        { "three mappings", 3, false, true, true },
        { "built-in controller: none", 2, true, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new set for each case keeps the entries of the previous case from being counted.
        showTableMapping (c.builtin);
        for (int i = 0; i < c.entries; ++i)
            assign (deckPlay, 10 + i);
        const auto row = simpleRow (deckPlay);
        const auto buttons = buttonsOf (*row);
        ASSERT_EQ ((int) buttons.entries.size(), c.entries);
        EXPECT_EQ (row->getLabel(), "Play the deck");
        EXPECT_EQ (buttons.choose->isVisible(), c.chooseAndRemoveShown);
        EXPECT_EQ (buttons.remove->isVisible(), c.chooseAndRemoveShown);
        EXPECT_EQ (buttons.add->isVisible(), c.addShown);
        // buttonsOf relies on this: if hidden buttons left the row, the last three children would
        // no longer be choose, remove and add.
        EXPECT_EQ (buttons.choose->getParentComponent(), row.get()) << "hidden buttons stay children";
        for (int i = 0; i < c.entries; ++i)
        {
            auto* entry = dynamic_cast<Editor::SimpleMappingChangeButton*> (buttons.entries[(size_t) i]);
            ASSERT_NE (entry, nullptr);
            EXPECT_EQ (entry->getEntryIndex(), i);
            EXPECT_EQ (entry->isEnabled(), ! c.builtin);
            EXPECT_EQ (entry->getTooltip(), c.builtin ? "" : "Change mapping...");
            EXPECT_EQ (entry->getName(), entry->getButtonText());
            EXPECT_FALSE (entry->getWantsKeyboardFocus());
        }
    }
}

TEST_F (MappingRowsTest, EntryButtonsShowTheEntryNameOrElseTheEventsShortText)
{
    auto* damaged = new DamagedMappingSet (*centre, 2);
    // assign writes through this member, so it must point to the damaged set before the first
    // assignment. showTableMapping can't be used here because it creates a plain table set of its
    // own.
    set = damaged;
    show (damaged, false);
    assign (deckPlay, 10);
    assign (deckPlay, 11, "Big red");
    assign (deckPlay, 12);

    // The row is wide enough for all three entries; a hidden one would be missing from the texts
    // compared below.
    const auto row = simpleRow (deckPlay, 1000);
    const auto buttons = buttonsOf (*row);
    // Entry 0 has no name and shows its key, entry 1 shows its name, and entry 2 holds two events
    // and shows the fixed text instead of a key.
    EXPECT_EQ (visibleEntryTexts (buttons), (juce::StringArray { "10", "Big red", "corrupted mapping" }));

    // A damaged entry is learned again like any other, which replaces it.
    buttons.entries[2]->triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (mapping->learned, (std::vector<LearnCall> { { deckPlay, 2 } }));
}

TEST_F (MappingRowsTest, EntryButtonsThatDoNotFitAreHiddenFromTheFirstEntryOnAndEnableChoose)
{
    // Row height 20: buttons 18 high, entry buttons 72 wide (4 heights), icons 18,
    // each followed by a gap of 1; the one-letter label keeps 40 + 4 pixels.
    struct Case
    {
        int width;
        juce::StringArray shown;
        bool chooseEnabled;
    };
    // All three entries need 44 + 3 * 73 + 3 * 19 = 320 pixels. Each hidden entry frees 73, so two
    // need 247 and one needs 174; the cases test each limit and the pixel below it.
    const std::vector<Case> cases {
        { 1000, { "10", "11", "12" }, false },
        { 320, { "10", "11", "12" }, false },
        { 319, { "11", "12" }, true },
        { 247, { "11", "12" }, true },
        { 246, { "12" }, true },
        { 174, { "12" }, true },
        { 173, {}, true },
    };
    showTableMapping();
    for (int key : { 10, 11, 12 })
        assign (shortLabelled, key);
    // One row is resized through all the cases, so this also checks that narrowing it hides
    // entries that an earlier layout had shown.
    const auto row = simpleRow (shortLabelled);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        row->setSize (c.width, Editor::MappingNode::height);
        const auto buttons = buttonsOf (*row);
        EXPECT_EQ (visibleEntryTexts (buttons), c.shown);
        EXPECT_EQ (buttons.choose->isEnabled(), c.chooseEnabled);
        // Buttons are placed from the right edge: 18 for add, then 19 more each for remove and
        // choose. At width 320 they start at 302, 283 and 264.
        EXPECT_EQ (buttons.add->getBounds(), juce::Rectangle<int> (c.width - 18, 1, 18, 18));
        EXPECT_EQ (buttons.remove->getBounds(), juce::Rectangle<int> (c.width - 37, 1, 18, 18));
        EXPECT_EQ (buttons.choose->getBounds(), juce::Rectangle<int> (c.width - 56, 1, 18, 18));
        // The last entry keeps its place even when hidden. At width 173 it would start at 44, one
        // pixel short of clearing the label's 44 pixels and the gap of 1.
        EXPECT_EQ (buttons.entries[2]->getBounds(), juce::Rectangle<int> (c.width - 129, 1, 72, 18));
    }
}

TEST_F (MappingRowsTest, ButtonWidthsFollowTheRowHeight)
{
    showTableMapping();
    assign (deckPlay, 10);
    // This is the "DeckEq" control at instance 2, the one that the complex row below stands for.
    assign (ctl (deckFamily, 2, 5), 20);
    const auto simpleOne = simpleRow (deckPlay);
    const auto complexOne = complexRow (2);
    const auto simple = buttonsOf (*simpleOne);
    const auto complex = buttonsOf (*complexOne);

    struct Case
    {
        const char* name;
        Editor::MappingButton* button;
        int height;
        int width;
    };
    // Height 19 shows how halves are treated: one and a half heights are 28.5, and 28 is expected.
    const std::vector<Case> cases {
        { "entry, short text: 4 heights", simple.entries[0], 18, 72 },
        { "entry, no height", simple.entries[0], 0, 0 },
        { "choose", simple.choose, 18, 18 },
        { "remove", simple.remove, 18, 18 },
        { "add", simple.add, 18, 18 },
        { "complex entry, on the group name", complex.entries[0], 18, 72 },
        { "complex choose: one and a half heights", complex.choose, 18, 27 },
        { "complex remove", complex.remove, 19, 28 },
        { "complex add", complex.add, 18, 27 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.button->getWidthForHeight (c.height), c.width);
    }

    // Hidden icon buttons take no room; the add button always does.
    showTableMapping();
    // This control has no entries in the new set, so choose and remove are hidden while add is
    // shown.
    const auto emptyRow = simpleRow (browserScroll);
    const auto empty = buttonsOf (*emptyRow);
    EXPECT_EQ (empty.choose->getWidthForHeight (18), 0);
    EXPECT_EQ (empty.remove->getWidthForHeight (18), 0);
    // Add is visible in this row, so it is hidden by hand to show that its width doesn't depend on
    // visibility.
    empty.add->setVisible (false);
    EXPECT_EQ (empty.add->getWidthForHeight (18), 18);
}

TEST_F (MappingRowsTest, ALongEntryTextWidensItsButtonUpToEightHeights)
{
    showTableMapping();
    assign (deckPlay, 10, "A name long enough to need more room than four heights give");
    assign (deckPlay, 11, "Name of medium size here");
    const auto row = simpleRow (deckPlay, 1000);
    const auto buttons = buttonsOf (*row);
    // The expected width is measured at run time because text widths depend on the installed
    // fonts: the text at 0.6 of the button height, plus 6 pixels.
    const int medium = juce::Font (18 * 0.6f).getStringWidth ("Name of medium size here") + 6;
    // These two checks make sure the medium text lies strictly between the limits of 4 * 18 = 72
    // and 8 * 18 = 144. Otherwise the last expectation would only test a limit again.
    ASSERT_GT (medium, 72);
    ASSERT_LT (medium, 144);
    EXPECT_EQ (buttons.entries[0]->getWidthForHeight (18), 144);
    EXPECT_EQ (buttons.entries[1]->getWidthForHeight (18), medium);
}

TEST_F (MappingRowsTest, SimpleButtonsLearnOrRemoveTheEntriesTheyStandFor)
{
    struct Case
    {
        const char* name;
        int entries;
        const char* button; // "entry1", "add", "choose", "remove"
        // The item id that the menu returns, where 0 means dismissed. Cases that open no menu
        // leave it at 0.
        int menuAnswer;
        std::vector<LearnCall> learned;
        std::vector<int> keysLeft;
        bool menuShown;
    };
    // Item ids start at 1 and entry indices at 0, so answer 3 learns entry 2, and answer 2 on
    // remove drops key 11. The add button passes -1 in place of an entry index.
    const std::vector<Case> cases {
        { "entry button", 3, "entry1", 0, { { deckPlay, 1 } }, { 10, 11, 12 }, false },
        { "add button", 2, "add", 0, { { deckPlay, -1 } }, { 10, 11 }, false },
        { "choose, one entry: no menu", 1, "choose", 0, { { deckPlay, 0 } }, { 10 }, false },
        { "choose, third item", 3, "choose", 3, { { deckPlay, 2 } }, { 10, 11, 12 }, true },
        { "choose, dismissed", 3, "choose", 0, {}, { 10, 11, 12 }, true },
        { "remove, one entry: at once", 1, "remove", 0, {}, {}, false },
        { "remove, second item", 3, "remove", 2, {}, { 10, 12 }, true },
        { "remove, dismissed", 3, "remove", 0, {}, { 10, 11, 12 }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        showTableMapping();
        for (int i = 0; i < c.entries; ++i)
            assign (deckPlay, 10 + i);
        // The dialogs outlive each case, unlike the set and the mapping, so menus recorded earlier
        // have to be cleared before the count below means anything.
        dialogs = {};
        dialogs.menuAnswer = c.menuAnswer;
        const juce::String which (c.button);
        // The choose button works only while entries are hidden.
        const auto row = simpleRow (deckPlay, which == "choose" ? 150 : 1000);
        const auto buttons = buttonsOf (*row);
        ASSERT_EQ (buttons.choose->isEnabled(), which == "choose");
        // Only the branch taken is evaluated, so entries[1] is not touched in the cases that have
        // a single entry.
        auto* button = which == "add" ? buttons.add : which == "choose" ? buttons.choose : which == "remove" ? buttons.remove : buttons.entries[1];
        button->triggerClick();
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

        EXPECT_EQ (mapping->learned, c.learned);
        // The editor is passed as the parent, not the row or the button that was clicked.
        for (auto* parent : mapping->parents)
            EXPECT_EQ (parent, &editor);
        std::vector<int> keys;
        EventMapping entry;
        // Reads the entries in order until the first index that has none, so the comparison covers
        // their order as well as their number.
        for (int i = 0; set->getEventMappingFor (deckPlay, i, entry); ++i)
            keys.push_back (entry.getEvent()->getKey());
        EXPECT_EQ (keys, c.keysLeft);
        ASSERT_EQ (dialogs.menus.size(), c.menuShown ? 1u : 0u);
        if (c.menuShown)
        {
            // One item per entry, numbered from 1, with the event's long text.
            const auto& items = dialogs.menus[0];
            // Each case that opens a menu assigns three entries, with keys 10 to 12.
            ASSERT_EQ (items.size(), 3u);
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_EQ (items[(size_t) i].id, i + 1);
                // The menu shows "event 10" where the entry button shows just "10".
                EXPECT_EQ (items[(size_t) i].text, "event " + juce::String (10 + i));
            }
        }
    }
}

TEST_F (MappingRowsTest, AComplexRowWorksOnTheGroupsFirstControlAtItsInstance)
{
    showTableMapping();
    // The base SetUp adds control 5 before control 6 to the group, which makes it the group's
    // first; its description is the label expected below.
    const auto first = ctl (deckFamily, 2, 5);
    assign (first, 20, "Knob A");
    assign (first, 21);
    assign (first, 22);
    const auto row = complexRow (2, 1000);
    const auto buttons = buttonsOf (*row);
    EXPECT_FALSE (buttons.choose->isEnabled());

    EXPECT_EQ (row->getLabel(), "Low band");
    ASSERT_EQ (buttons.entries.size(), 3u);
    auto* entry = dynamic_cast<Editor::ComplexMappingChangeButton*> (buttons.entries[0]);
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->getEntryText(), "Knob A");
    // Without a name, a complex entry falls back to the group name, not to the event's key as a
    // simple entry does.
    EXPECT_EQ (dynamic_cast<Editor::ComplexMappingChangeButton*> (buttons.entries[1])->getEntryText(), "DeckEq");
    EXPECT_EQ (entry->getName(), "ComplexMappingChangeButton");
    EXPECT_EQ (entry->getTooltip(), "Change complex mapping...");
    EXPECT_EQ (buttons.choose->getName(), "ComplexMappingEditButton");
    EXPECT_EQ (buttons.choose->getTooltip(), "Change complex mapping...");
    EXPECT_EQ (buttons.remove->getTooltip(), "Remove complex mapping...");
    EXPECT_EQ (buttons.add->getTooltip(), "Add complex mapping...");
    for (auto* button : buttons.all)
        EXPECT_EQ (button->getAddress(), first);

    // Both clicks are only posted here and delivered at the flush further down, in the order in
    // which they were made.
    buttons.entries[2]->triggerClick();
    buttons.add->triggerClick();
    // The group's entries are numbered 0, 1, 2 in the menu, with ids 1, 2, 3.
    row->setSize (200, Editor::MappingNode::height);
    // Three entries of 72 pixels need 216 without any gaps, so a row of 200 must hide at least
    // one.
    ASSERT_TRUE (buttons.choose->isEnabled());
    dialogs.menuAnswer = 2;
    buttons.choose->triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    // The calls come in click order: the third entry, then add with -1, then menu answer 2, which
    // stands for entry 1.
    EXPECT_EQ (mapping->learned, (std::vector<LearnCall> { { first, 2 }, { first, -1 }, { first, 1 } }));
    ASSERT_EQ (dialogs.menus.size(), 1u);
    // The items are copied into pairs because the recorded item type has no comparison operator.
    std::vector<std::pair<int, juce::String>> items;
    for (const auto& item : dialogs.menus[0])
        items.emplace_back (item.id, item.text);
    EXPECT_EQ (items, (std::vector<std::pair<int, juce::String>> { { 1, "0" }, { 2, "1" }, { 3, "2" } }));
}

TEST_F (MappingRowsTest, AComplexGroupWithOneEntryLearnsItDirectlyAndRemovesItAtOnce)
{
    showTableMapping();
    const auto first = ctl (deckFamily, 3, 5);
    assign (first, 30);
    // The three icon buttons take 3 * 27 = 81 of the 100 pixels, which leaves no room for a
    // 72-pixel entry and so enables choose.
    const auto row = complexRow (3, 100);
    const auto buttons = buttonsOf (*row);
    ASSERT_TRUE (buttons.choose->isEnabled());

    buttons.choose->triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (mapping->learned, (std::vector<LearnCall> { { first, 0 } }));
    // The menu answer is still 0 here, so a menu would have counted as dismissed and nothing would
    // have been learned.
    EXPECT_TRUE (dialogs.menus.empty());

    buttons.remove->triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_TRUE (dialogs.menus.empty());
    EXPECT_EQ (set->getNumEventsFor (first), 0);
}

TEST_F (MappingRowsTest, AComplexRowOfABuiltInControllerShowsItsEntriesDisabledAndNoIconButtons)
{
    showTableMapping (true);
    // The entry goes straight into the set, so a built-in controller doesn't prevent the test from
    // assigning it.
    assign (ctl (deckFamily, 1, 5), 40);
    const auto row = complexRow (1, 1000);
    const auto buttons = buttonsOf (*row);
    ASSERT_EQ (buttons.entries.size(), 1u);
    EXPECT_FALSE (buttons.entries[0]->isEnabled());
    EXPECT_TRUE (buttons.entries[0]->isVisible());
    EXPECT_EQ (buttons.entries[0]->getTooltip(), "");
    EXPECT_FALSE (buttons.choose->isVisible());
    EXPECT_FALSE (buttons.remove->isVisible());
    EXPECT_FALSE (buttons.add->isVisible());
}

TEST_F (MappingRowsTest, RowsOfTheTreeReflectTheSetAfterARemoval)
{
    showTableMapping();
    assign (browserScroll, 5);
    // The row is taken from the tree view, which shows items only while their group is open.
    group ("Browser_cat")->setOpen (true);
    auto* row = shownRow (idOf (browserScroll));
    ASSERT_NE (dynamic_cast<Editor::SimpleMappingRow*> (row), nullptr);
    const auto buttons = buttonsOf (*row);
    ASSERT_EQ (buttons.entries.size(), 1u);
    ASSERT_TRUE (buttons.remove->isVisible());

    // The click deletes the row it came from.
    buttons.remove->triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    // From here on the old row pointer and the buttons taken from it are dangling, so the checks
    // go through the set and fresh lookups by name.
    EXPECT_EQ (set->getNumEventsFor (browserScroll), 0);
    EXPECT_TRUE (group ("Browser_cat")->isOpen());
    row = shownRow (idOf (browserScroll));
    // The control keeps its row after losing its last entry; only the entry button goes.
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (entryButtonCount (*row), 0);
}
} // namespace event_mapping_rows_tests

namespace event_mapping_rows_tests
{
TEST_F (MappingRowsTest, IconButtonsPaintInTheEditorsColoursAndADisabledChooseButtonFaintly)
{
    showTableMapping();
    assign (deckPlay, 10);
    // One entry fits easily into 400 pixels, which leaves choose visible but disabled.
    const auto row = simpleRow (deckPlay, 400);
    const auto buttons = buttonsOf (*row);
    ASSERT_FALSE (buttons.choose->isEnabled());

    // A corner of each icon's square, outside its hole.
    const auto cornerOf = [] (juce::Component& button) { return button.getPosition() + juce::Point<int> (3, 3); };
    // Paints the whole row anew on each call, so a later call sees the state after a resize.
    // Button positions are relative to the row and can be used as image coordinates directly.
    const auto colourAt = [&row] (juce::Point<int> at) {
        return row->createComponentSnapshot (row->getLocalBounds()).getPixelAt (at.x, at.y);
    };

    const auto add = colourAt (cornerOf (*buttons.add));
    const auto remove = colourAt (cornerOf (*buttons.remove));
    const auto chooseDisabled = colourAt (cornerOf (*buttons.choose));
    EXPECT_GT (add.getGreen(), 100);
    EXPECT_EQ (add.getRed(), 0);
    EXPECT_GT (remove.getRed(), 200);
    EXPECT_EQ (remove.getGreen(), 0);
    // The tolerance covers the rounding of alpha to 8 bits: 0.3 of 255 is 76.5, and 0.02 allows
    // about five steps either way.
    EXPECT_NEAR (add.getFloatAlpha(), 0.3f, 0.02f);
    EXPECT_NEAR (remove.getFloatAlpha(), 0.3f, 0.02f);
    // The colour is read with its alpha divided out, so the blue stays strong even at an alpha of
    // 0.1.
    EXPECT_GT (chooseDisabled.getBlue(), 200);
    EXPECT_NEAR (chooseDisabled.getFloatAlpha(), 0.1f, 0.02f);

    // Too narrow for the entry: choose is enabled and drawn as the others.
    row->setSize (150, Editor::MappingNode::height);
    ASSERT_TRUE (buttons.choose->isEnabled());
    // The corner is worked out again because the button has moved with the right edge: it now
    // starts at 150 - 56 = 94.
    EXPECT_NEAR (colourAt (cornerOf (*buttons.choose)).getFloatAlpha(), 0.3f, 0.02f);
}
} // namespace event_mapping_rows_tests
