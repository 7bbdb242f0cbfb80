#pragma once

// A control catalogue with categories, instances, groups, application commands
// and modifiers; controller mappings over a table set (which takes every control,
// as the MIDI set does) or the keyboard set; and dialogs that answer in place of
// the user, for the tests of the mapping tree and its rows.

#include "control/centre/tests/CentreTestSupport.h"
#include "control/mappings/tests/MappingSetTestSupport.h"
#include "mapping/circuits/KeyboardEventMappingSet.h"
#include "mapping/editors/EventMappingEditorNodes.h"
#include "mapping/editors/EventMappingRows.h"

#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <vector>

namespace juce
{
/** Tree listings print as their lines. */
inline void PrintTo (const StringArray& lines, std::ostream* os)
{
    *os << "{ " << lines.joinIntoString (" | ") << " }";
}
} // namespace juce

namespace mapping_tree_testing
{
using namespace control;
using control::centre_testing::app;
using control::centre_testing::ctl;
using control::mapping_testing::TestEvent;

constexpr int deckFamily = 2;
constexpr int browserFamily = 4;
constexpr int registersFamily = 5;

inline const ControlAddress deckPlay = ctl (deckFamily, 1, 1);
inline const ControlAddress browserScroll = ctl (browserFamily, 1, 1);
inline const ControlAddress browserCommand = app (0x4001);
inline const ControlAddress openCommand = app (0x3002);
inline const ControlAddress quitCommand = app (0x3001);
inline const ControlAddress shift = ControlAddress (Channel<Mod> (1));

/** A controller of a document kind that no mapping here reads, so that choosing
    it leaves the sets as the test fills them. */
class TestController : public Controller
{
public:
    explicit TestController (bool builtin) : document (-1), builtinFlag (builtin) {}

    ControllerDocument& getDocument() override { return document; }
    bool isBuiltin() const override { return builtinFlag; }
    void drawIcon (juce::Graphics&, juce::Rectangle<int>) override {}

private:
    XmlControllerDocument document;
    const bool builtinFlag;
};

/** One learn request of the tree: the control and the entry. */
struct LearnCall
{
    ControlAddress address;
    int entry;
    bool operator== (const LearnCall& other) const { return address == other.address && entry == other.entry; }
};

inline std::ostream& operator<< (std::ostream& out, const LearnCall& call)
{
    return out << call.address.toString() << " #" << call.entry;
}

/** A controller mapping that records its learn requests instead of opening a window. */
class RecordingMapping : public ControllerMapping
{
public:
    RecordingMapping (core::Ref<EventMappingSet> set, AliasTranslator& translator) : ControllerMapping (std::move (set), nullptr, translator) {}

    void learn (const ControlAddress& address, int eventIndex, juce::Component* parent) override
    {
        learned.push_back ({ address, eventIndex });
        parents.push_back (parent);
    }
    int getKind() const override { return keyboard; }

    std::vector<LearnCall> learned;
    std::vector<juce::Component*> parents;
};

/** Menus and questions answered by the test: each menu is kept (item ids and
    texts) and answered with `menuAnswer`; each question with `confirmAnswer`. */
class AnsweringDialogs : public EventMappingEditor::Dialogs
{
public:
    struct Item
    {
        int id;
        juce::String text;
        bool isHeader;
    };

    int showMenu (juce::PopupMenu& menu, juce::Component& target) override
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            items.push_back ({ item.itemID, item.text, item.isSectionHeader });
        }
        menus.push_back (items);
        targets.push_back (&target);
        return menuAnswer;
    }

    bool askOkCancel (const juce::String& title, const juce::String& message, const juce::String& okText,
                      const juce::String& cancelText) override
    {
        questions.add (title + "|" + message + "|" + okText + "|" + cancelText);
        return confirmAnswer;
    }

    int menuAnswer = 0;
    bool confirmAnswer = false;
    std::vector<std::vector<Item>> menus;
    std::vector<juce::Component*> targets;
    juce::StringArray questions;
};

/** The catalogue the tree is built from:
    - "Deck": family 2 at instances 1, 2 and 3 (so the centre adds "[@]" and "[*]"):
      Play, Volume, two "DeckEq" group controls, a hidden one and an output-only one;
    - "Browser": family 4 at instance 1, plus the application command "Browse" of
      the command category "Browser";
    - "Registers": family 5 (never shown);
    - "Application": commands 0x3002 "Open" and 0x3001 "Quit";
    - the modifier channel 1 "Shift". */
class MappingTreeTest : public control::centre_testing::CentreTest
{
protected:
    void SetUp() override
    {
        for (int instance = 1; instance <= 3; ++instance)
        {
            add (ctl (deckFamily, instance, 1), "Deck", "Play", "Play the deck");
            add (ctl (deckFamily, instance, 2), "Deck", "Volume", "Deck volume");
            add (ctl (deckFamily, instance, 5), "Deck", "EqLow", "Low band", "DeckEq");
            add (ctl (deckFamily, instance, 6), "Deck", "EqHigh", "High band", "DeckEq");
            auto& hidden = add (ctl (deckFamily, instance, 7), "Deck", "Secret", "Hidden control");
            hidden.hidden = true;
            auto& output = add (ctl (deckFamily, instance, 8), "Deck", "Level", "Level meter");
            output.direction = Out;
        }
        add (browserScroll, "Browser", "Scroll", "Scroll the list");
        add (browserCommand, "Browser", "Browse", "Browse files");
        add (ctl (registersFamily, 1, 1), "Registers", "Reg", "A register");
        add (openCommand, "Application", "Open", "Open a file");
        add (quitCommand, "Application", "Quit", "Quit the program");
        ASSERT_TRUE (centre->defineModifierChannel (Channel<Mod> (1), "Shift", "Shift modifier", ControlValue::Logic));

        centre->setRootControllable (&engine);
        registerAll ({ &engine });
        editor.setDialogs (dialogs);
        editor.setSize (600, 400);
    }

    void TearDown() override
    {
        editor.setControllerMapping ({});
        mapping = nullptr;
        set = nullptr;
        CentreTest::TearDown();
    }

    ControlDescription& add (const ControlAddress& address, const juce::String& category, const juce::String& name,
                             const juce::String& text, const juce::String& group = {})
    {
        auto description = control::centre_testing::describe (address, category, name, In, ControlValue::Trigger);
        description.description = text;
        description.context = group;
        engine.descriptions.push_back (description);
        return engine.descriptions.back();
    }

    /** Shows a mapping over the table set, with a user controller unless told otherwise. */
    void showTableMapping (bool builtin = false)
    {
        auto* table = new control::mapping_testing::TableMappingSet (*centre);
        set = table;
        show (table, builtin);
    }

    void showKeyboardMapping (bool builtin = false)
    {
        auto* keyboard = new KeyboardEventMappingSet (*centre);
        set = keyboard;
        show (keyboard, builtin);
    }

    void show (EventMappingSet* input, bool builtin)
    {
        mapping = new RecordingMapping (core::Ref<EventMappingSet> (input), translator);
        mapping->setController (new TestController (builtin));
        editor.setControllerMapping (mapping);
    }

    /** Assigns the test event with that key to the control, optionally named. */
    void assign (const ControlAddress& address, int key, const juce::String& name = {})
    {
        set->addMappingFor (address, TestEvent (key), {}, -1);
        if (name.isNotEmpty())
            set->setEventName (set->getMappingFor (address), set->getNumEventsFor (address) - 1, name);
    }

    /** Types into the search field; the field tells the editor through a posted message. */
    void search (const juce::String& text)
    {
        editor.getSearchField().setText (text, true);
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    }

    /** The groups of the tree by unique name; an open group is followed by its items,
        indented by two blanks. */
    juce::StringArray treeText()
    {
        juce::StringArray lines;
        for (int i = 0; i < editor.getNumSubItems(); ++i)
        {
            auto* group = editor.getSubItem (i);
            lines.add (group->getUniqueName());
            for (int j = 0; j < group->getNumSubItems(); ++j)
                lines.add ("  " + group->getSubItem (j)->getUniqueName());
        }
        return lines;
    }

    /** The group item with that unique name; fails the test when there is none. */
    juce::TreeViewItem* group (const juce::String& uniqueName)
    {
        for (int i = 0; i < editor.getNumSubItems(); ++i)
            if (editor.getSubItem (i)->getUniqueName() == uniqueName)
                return editor.getSubItem (i);
        ADD_FAILURE() << "no group " << uniqueName;
        return nullptr;
    }

    /** The row the tree view shows for the mapping item of that unique name, once
        the view has caught up; null when it shows none. */
    EventMappingEditor::MappingRow* shownRow (const juce::String& uniqueName)
    {
        EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
        for (int i = 0; i < editor.getNumSubItems(); ++i)
        {
            auto* groupItem = editor.getSubItem (i);
            for (int j = 0; j < groupItem->getNumSubItems(); ++j)
                if (auto* item = groupItem->getSubItem (j); item->getUniqueName() == uniqueName)
                    if (auto* shown = editor.getTreeView().getItemComponent (item))
                        for (auto* child : shown->getChildren())
                            if (auto* row = dynamic_cast<EventMappingEditor::MappingRow*> (child))
                                return row;
        }
        return nullptr;
    }

    /** How many entry buttons a row has. */
    static int entryButtonCount (juce::Component& row)
    {
        int count = 0;
        for (auto* child : row.getChildren())
            if (dynamic_cast<EventMappingEditor::SimpleMappingChangeButton*> (child) != nullptr
                || dynamic_cast<EventMappingEditor::ComplexMappingChangeButton*> (child) != nullptr)
                ++count;
        return count;
    }

    control::centre_testing::FakeControllable engine;
    control::mapping_testing::CanonicalTranslator translator;
    AnsweringDialogs dialogs;
    EventMappingEditor editor;
    core::Ref<EventMappingSet> set;
    core::Ref<RecordingMapping> mapping;
};

inline juce::String idOf (const ControlAddress& address)
{
    return address.toString() + "_id";
}
} // namespace mapping_tree_testing
