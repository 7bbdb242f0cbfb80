/*
 * Tests the list that holds controllers in two groups, visible and hidden, with positions running
 * through the visible ones first. Adding may change a controller's id when a visible one already
 * uses it, may save the changed document at once and may place the controller beside related ones.
 * Other tests follow the search for a free id, the notices to listeners and the editing of a
 * controller's info through a replaceable editor function. Most controllers are built-in ones made
 * from text; those that need a file are user controllers in a temporary folder.
 */
#include "control/controllers/ControllerKind.h"
#include "control/controllers/ControllerList.h"
#include "control/controllers/tests/DocumentTexts.h"
#include "testing/CapturedLog.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

namespace control
{
namespace
{
using namespace documenttexts;

// Makes a new object on each call, so two controllers with the same id are still different to the
// list. Being built-in, it has no file to save.
core::Ref<Controller> listed (uint32_t id, const juce::String& model = "Deck", const juce::String& manufacturer = "Maker")
{
    DocumentParts parts;
    parts.id = "<id ID=\"" + juce::String (id) + "\"/>";
    parts.properties = "<properties Model=\"" + model + "\" Manufacturer=\"" + manufacturer + "\"/>";
    const auto text = parts.text();
    return core::Ref<Controller> (new BuiltinController (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

// Records the list passed with each notice, so the length of the vector is the number of notices.
struct ListChanges : ControllerListBaseListener
{
    void controllerListChanged (ControllerListBase* list) override
    {
        lists.push_back (list);
    }
    std::vector<ControllerListBase*> lists;
};

// Stops at the visible count, which works because visible controllers take the first positions.
std::vector<uint32_t> visibleIds (const ControllerList& list)
{
    std::vector<uint32_t> ids;
    for (int i = 0; i < list.getCount (false); ++i)
        ids.push_back (list.getController (i)->getDocument().getId());
    return ids;
}

TEST (ControllerListTest, PositionsRunOverVisibleThenHiddenControllers)
{
    ControllerList list;
    std::vector<core::Ref<Controller>> controllers;
    for (uint32_t id = 1; id <= 5; ++id)
    {
        controllers.push_back (listed (id));
        // Ids 4 and 5 are hidden and so take positions 3 and 4, after the three visible ones.
        list.add (controllers.back(), id > 3, false, false);
    }

    EXPECT_EQ (3, list.getCount (false));
    EXPECT_EQ (5, list.getCount (true));
    EXPECT_EQ (controllers[3], list.getController (3));
    // Positions on either side of the range give a null reference.
    EXPECT_TRUE (list.getController (5).isNull());
    EXPECT_TRUE (list.getController (-1).isNull());
    EXPECT_EQ (4, list.indexOf (controllers[4].get()));
    EXPECT_EQ (0, list.indexOf (controllers[0].get()));
    // The search goes by object, not by id: another controller with id 1 is not found.
    EXPECT_EQ (-1, list.indexOf (listed (1).get()));
}

TEST (ControllerListTest, FindControllerLooksAtVisibleControllersFirst)
{
    ControllerList list;
    const auto hidden = listed (9);
    list.add (hidden, true, false, false);
    EXPECT_EQ (hidden, list.findController (9));

    // Added later and with the same id, yet it wins over the hidden one. It keeps id 9, since
    // hidden controllers do not count as users of an id.
    const auto visible = listed (9);
    list.add (visible, false, false, false);
    EXPECT_EQ (visible, list.findController (9));
    EXPECT_TRUE (list.findController (10).isNull());
}

/** A user controller with id 7, read from its file in the folder. */
core::Ref<Controller> userControllerSeven (const juce::File& file)
{
    // The id matches one that the tests have already put in the list, which forces the
    // renumbering.
    DocumentParts parts;
    parts.id = "<id ID=\"7\"/>";
    // A failed write gives a null reference, which callers must rule out before using the result.
    if (! file.replaceWithText (parts.text()))
        return {};
    return new CustomController (file, ControllerKind::keyboard, false);
}

TEST (ControllerListTest, AnIdUsedByAVisibleControllerIsRenumberedAndTheFileWrittenAtOnce)
{
    quelbrane_testing::TempFolder temp;
    ControllerList list;
    list.add (listed (7), false, false, false);
    list.add (listed (30), false, false, false);

    const auto file = temp.file ("7.mappings");
    const auto duplicate = userControllerSeven (file);
    ASSERT_NE (duplicate, nullptr);

    // The third argument asks for the file to be saved if the id changes.
    list.add (duplicate, false, true, false);

    // The new id is one above the highest in use, 30 + 1, and not the free 8 that follows the
    // clash.
    EXPECT_EQ (31u, duplicate->getDocument().getId());
    // The file keeps the name "7.mappings" although it now holds id 31.
    const auto stored = juce::parseXML (file);
    EXPECT_EQ ("31", stored->getChildByName ("controller")->getChildByName ("id")->getStringAttribute ("ID"));
    EXPECT_EQ ((std::vector<uint32_t> { 7, 30, 31 }), visibleIds (list));
}

TEST (ControllerListTest, WithoutSaveIfRenumberedTheFileIsLeftAlone)
{
    quelbrane_testing::TempFolder temp;
    ControllerList list;
    list.add (listed (7), false, false, false);
    const auto file = temp.file ("7.mappings");
    const auto duplicate = userControllerSeven (file);
    ASSERT_NE (duplicate, nullptr);
    const auto bytes = readBytes (file);

    list.add (duplicate, false, false, false);

    // The id changes in memory only. The file still says 7, so it would clash again when next
    // loaded.
    EXPECT_EQ (8u, duplicate->getDocument().getId());
    EXPECT_EQ (bytes, readBytes (file));
}

TEST (ControllerListTest, ARenumberedControllerWhoseFileCannotBeWrittenIsNamedInTheLog)
{
    quelbrane_testing::TempFolder temp;
    ControllerList list;
    list.add (listed (7), false, false, false);
    const auto file = temp.file ("7.mappings");
    const auto duplicate = userControllerSeven (file);
    ASSERT_NE (duplicate, nullptr);
    // A folder where the file was: nothing can be written there.
    ASSERT_TRUE (file.deleteFile() && file.createDirectory());

    quelbrane_testing::CapturedLog log;
    // The id moves from 7 to 8 although the save fails: the controller stays usable and the
    // failure is only logged.
    list.add (duplicate, false, true, false);
    // This one clashes too and also asks to be saved, but must add no second line to the log.
    list.add (listed (7), false, true, false);

    EXPECT_EQ (8u, duplicate->getDocument().getId());
    ASSERT_EQ (1, log.lines.size()) << "a built-in controller has no file to write";
    EXPECT_TRUE (log.lines[0].contains ("from 7 to 8")) << log.lines[0];
    EXPECT_TRUE (log.lines[0].contains (file.getFullPathName())) << log.lines[0];
}

TEST (ControllerListTest, AnIdUsedOnlyByAHiddenControllerIsKept)
{
    ControllerList list;
    // Hidden, so id 7 still counts as free for the visible controller added next.
    list.add (listed (7), true, false, false);
    const auto visible = listed (7);
    list.add (visible, false, false, false);
    EXPECT_EQ (7u, visible->getDocument().getId());
}

// The visible ids in list order, and the id the list should offer after them.
struct NextIdCase
{
    std::vector<uint32_t> ids;
    uint32_t next;

    // Prints a case such as "9 2 5 -> 10" in test output instead of its raw bytes.
    friend void PrintTo (const NextIdCase& c, std::ostream* os)
    {
        for (auto id : c.ids)
            *os << id << " ";
        *os << "-> " << c.next;
    }
};

class NextFreeIdTest : public ::testing::TestWithParam<NextIdCase>
{
};

TEST_P (NextFreeIdTest, IsAnIdNoVisibleControllerHas)
{
    ControllerList list;
    // The ids within a case are distinct, so adding them does not renumber anything.
    for (auto id : GetParam().ids)
        list.add (listed (id), false, false, false);

    EXPECT_EQ (GetParam().next, list.getNextFreeId());
}

// The highest id possible; one more wraps round to 0.
constexpr uint32_t allOnes = 0xffffffffu;

// Normally the answer is the highest id plus one: 9, 2, 5 gives 10. Once the highest possible id
// is taken, it is the first gap above the lowest id: 5, 7 and the maximum give 6. If the ids run
// up to the maximum without a gap, the answer is 0.
INSTANTIATE_TEST_SUITE_P (Ids, NextFreeIdTest,
                          ::testing::Values (NextIdCase { { 3 }, 4 }, NextIdCase { { 9, 2, 5 }, 10 },
                                             NextIdCase { { 5, allOnes, 7 }, 6 }, NextIdCase { { allOnes }, 0 },
                                             NextIdCase { { allOnes - 1, allOnes }, 0 },
                                             // In list order 5,10 leaves a gap at 6, which is in use.
                                             NextIdCase { { 5, 10, 6, allOnes }, 7 },
                                             NextIdCase { { 0, allOnes, 1 }, 2 }));

TEST (ControllerListTest, GroupingPutsAControllerBeforeOneOfTheSameModelOrManufacturer)
{
    ControllerList list;
    list.add (listed (1, "Alpha", "North"), false, false, false);
    list.add (listed (2, "Beta", "South"), false, false, false);
    list.add (listed (3, "Gamma", "South"), false, false, false);

    // The spaces around "Beta" are ignored, so 4 goes directly before 2, the controller with that
    // model.
    list.add (listed (4, "  Beta ", "Elsewhere"), false, false, true);
    EXPECT_EQ ((std::vector<uint32_t> { 1, 4, 2, 3 }), visibleIds (list));

    // No model matches, so the manufacturer decides. Controller 2 is the first from "South", and 5
    // goes in before it, which is after 4.
    list.add (listed (5, "Delta", " South"), false, false, true);
    EXPECT_EQ ((std::vector<uint32_t> { 1, 4, 5, 2, 3 }), visibleIds (list));

    // The model compares case-sensitively; an empty manufacturer never groups.
    list.add (listed (6, "alpha", ""), false, false, true);
    // Neither text matches a listed controller, so it goes to the end.
    list.add (listed (7, "Omega", "Unknown"), false, false, true);
    EXPECT_EQ ((std::vector<uint32_t> { 1, 4, 5, 2, 3, 6, 7 }), visibleIds (list));

    // Matches controller 1 in both texts but is added without grouping, so it goes to the end.
    list.add (listed (8, "Alpha", "North"), false, false, false);
    EXPECT_EQ (8u, visibleIds (list).back());
}

TEST (ControllerListTest, ListenersAreToldAfterEveryChange)
{
    ControllerList list;
    ListChanges changes;
    list.addListener (&changes);
    const auto controller = listed (1);

    list.add (controller, false, false, false);
    // Adding a hidden controller counts as a change as well.
    list.add (listed (2), true, false, false);
    list.remove (controller.get());
    // The remaining controller is the hidden one, hence one in the full count and none in the
    // visible count.
    EXPECT_EQ (1, list.getCount (true));
    EXPECT_EQ (0, list.getCount (false));
    list.clear();

    EXPECT_EQ (0, list.getCount (true));
    // Two additions, one removal and one clearing make four notices.
    ASSERT_EQ (4u, changes.lists.size());
    EXPECT_EQ (&list, changes.lists[0]);
    // The listener is declared after the list and is destroyed before it, so the list must not
    // keep its address.
    list.removeListener (&changes);
}

TEST (ControllerListTest, RemoveTakesAHiddenControllerWhenItIsNotVisible)
{
    ControllerList list;
    const auto hidden = listed (1);
    list.add (listed (2), false, false, false);
    list.add (hidden, true, false, false);

    // The controller is not among the visible ones, so the removal has to go on to the hidden
    // group and leave the visible one alone.
    list.remove (hidden.get());
    EXPECT_EQ (1, list.getCount (true));
    EXPECT_EQ (-1, list.indexOf (hidden.get()));
}

TEST (ControllerListTest, EditInfoHandsTheEditedCopyToTheDocumentWhenConfirmed)
{
    ControllerList list;
    ListChanges changes;
    const auto controller = listed (1, "Before");
    list.add (controller, false, false, false);
    // Registered after the controller is added, so only notices from editing are counted.
    list.addListener (&changes);

    juce::Component anchor;
    juce::Component* seenAnchor = nullptr;
    bool confirm = false;
    // The editor is shared by all lists and holds references to this test's locals, so it has to
    // be reset before the test ends.
    ControllerList::setInfoEditor ([&] (ControllerInfo& info, juce::Component* centre) {
        // Holds on the second run as well: the first run changed a copy that was thrown away when
        // the edit was refused.
        EXPECT_EQ ("Before", info.getProperty (ControllerInfo::model));
        info.setProperty (ControllerInfo::model, "After");
        seenAnchor = centre;
        return confirm;
    });

    // A refused edit changes nothing and tells no listener, although the editor has already
    // altered its copy.
    EXPECT_FALSE (list.editInfo (controller, &anchor));
    EXPECT_EQ ("Before", controller->getDocument().getInfo().getProperty (ControllerInfo::model));
    EXPECT_TRUE (changes.lists.empty());
    EXPECT_EQ (&anchor, seenAnchor);

    confirm = true;
    // An edit without an anchor component is allowed.
    EXPECT_TRUE (list.editInfo (controller, nullptr));
    EXPECT_EQ ("After", controller->getDocument().getInfo().getProperty (ControllerInfo::model));
    EXPECT_EQ (1u, changes.lists.size());

    // Drops the function with its references to locals. Without an editor, editing reports failure
    // instead of calling an empty function.
    ControllerList::setInfoEditor (nullptr);
    EXPECT_FALSE (list.editInfo (controller, nullptr));
    list.removeListener (&changes);
}
} // namespace
} // namespace control
