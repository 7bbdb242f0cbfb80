#include "mapping/editors/tests/MappingTreeTestSupport.h"

namespace event_mapping_editor_tests
{
using namespace mapping_tree_testing;

juce::String deckGroup (int instance)
{
    return "Deck " + juce::String (instance) + "_cat";
}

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
    for (int i = 0; i < editor.getNumSubItems(); ++i)
        if (auto* device = dynamic_cast<EventMappingEditor::DeviceMappingsNode*> (editor.getSubItem (i)))
            seen.emplace_back (device->getCategory(), (int) device->getInstance(), device->getHeaderText());
    const std::vector<std::tuple<juce::String, int, juce::String>> expected {
        { "Browser", 1, "Browser" },   { "Deck", 1, "Deck 1" },        { "Deck", 2, "Deck 2" }, { "Deck", 3, "Deck 3" },
        { "Deck", 0xFE, "Current Deck" }, { "Deck", 0xFF, "All Deck" },
    };
    EXPECT_EQ (seen, expected);
}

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
    editor.showContextMenu();
    EXPECT_TRUE (dialogs.menus.empty());
}
} // namespace event_mapping_editor_tests
