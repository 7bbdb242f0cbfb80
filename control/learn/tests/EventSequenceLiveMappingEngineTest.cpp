/*
 * Checks the group learn engine: a whole list of window events becomes one assignment, may overlap
 * with others, and can be undone. A test starts with learn, hands over key lists through
 * windowHolds, and then compares the table inside LearnMappingSet, mostly by keysAt or describe.
 * The adapter and the dialogs stand in for the window and the user, so a test sets the selected
 * preset or the answer before the call that reads it.
 */
#include "control/learn/EventSequenceLiveMappingEngine.h"
#include "control/learn/tests/LearnTestSupport.h"

namespace control
{
namespace event_sequence_engine_tests
{
using namespace centre_testing;
using namespace learn_testing;
using Keys = std::vector<std::string>;

const ControlAddress jog = ctl (4, 1, 1);
const ControlAddress pan = ctl (4, 1, 2);
const ControlAddress gain = ctl (4, 1, 3);
// Differs from jog only in the second number, the instance that setInstance (2) moves to.
const ControlAddress jogTwo = ctl (4, 2, 1);

class EventSequenceEngineTest : public CentreTest
{
protected:
    void SetUp() override
    {
        // The questions name their targets by these names, so the expected messages depend on
        // them.
        for (auto [address, name] : { std::pair { jog, "Jog" }, { pan, "Pan" }, { gain, "Gain" }, { jogTwo, "Jog" } })
            engine.addControl (describe (address, "Deck", name));
        registerAll ({ &engine });
        centre->setRootControllable (&engine);
        // Without a selected preset the engine captures nothing, so each test begins with one.
        adapter.selected = instanceOf (scratch, "group");
    }

    void TearDown() override
    {
        // The engine refers to the set, and the set was made with the centre, so they are released
        // in that order before the base class tears down.
        learning.reset();
        set = nullptr;
        CentreTest::TearDown();
    }

    EventSequenceLiveMappingEngine& learn (const ControlAddress& target, int32_t position = -1)
    {
        learning = std::make_unique<EventSequenceLiveMappingEngine> (adapter, *set, set->getMappingFor (target), position);
        learning->setDialogs (dialogs);
        learning->start();
        return *learning;
    }

    // Replaces the window's whole list rather than adding to it, and returns whether the engine
    // took it as a change.
    bool windowHolds (std::vector<int32_t> keys)
    {
        adapter.windowEvents = std::move (keys);
        return learning->eventsChanged();
    }

    FakeControllable engine;
    PlainPreset scratch { "Scratch", 1 }, other { "Button", 2 };
    // Events may be shared here, so an overlapping assignment stays with its target until the
    // answer is re-assign.
    core::Ref<LearnMappingSet> set { new LearnMappingSet (*centre, true) };
    TestSequenceAdapter adapter;
    ScriptedDialogs dialogs;
    std::unique_ptr<EventSequenceLiveMappingEngine> learning;
};

TEST_F (EventSequenceEngineTest, TheWindowsListIsAssignedAsOneGroupWhenItChanges)
{
    learn (jog);
    EXPECT_FALSE (windowHolds ({})) << "an empty list is no change";

    EXPECT_TRUE (windowHolds ({ 5, 6 }));
    EXPECT_EQ (set->describe(), jog.toString().toStdString() + ": 5+6(Scratch/group/); ");

    EXPECT_FALSE (windowHolds ({ 5, 6 })) << "the same keys in the same order";

    EXPECT_TRUE (windowHolds ({ 6, 5 }));
    EXPECT_EQ (set->keysAt (jog), (Keys { "6+5" })) << "another order is another group, and replaces the first";

    EXPECT_TRUE (windowHolds ({ 6, 5, 7 }));
    EXPECT_EQ (set->keysAt (jog), (Keys { "6+5+7" }));
}

TEST_F (EventSequenceEngineTest, NothingIsCapturedWhileTheWindowIsNotCapturingOrNoPresetIsSelected)
{
    learn (jog);
    ASSERT_TRUE (windowHolds ({ 5, 6 }));

    // The adapter still fills in the list but now returns false; the changed list counts as a
    // change all the same.
    adapter.capturing = false;
    EXPECT_TRUE (windowHolds ({ 5, 6, 7 }));
    EXPECT_EQ (set->keysAt (jog), Keys {}) << "the group's own assignment goes, nothing new comes";
    EXPECT_TRUE (learning->getCapturedEvents().empty());

    adapter.capturing = true;
    adapter.selected.reset();
    EXPECT_TRUE (windowHolds ({ 5 }));
    EXPECT_EQ (set->keysAt (jog), Keys {});
    EXPECT_TRUE (learning->getCapturedEvents().empty());
}

TEST_F (EventSequenceEngineTest, AnAssignmentSharingTwoEventsWithTheGroupIsListedOnce)
{
    set->put (pan, { 5, 6 }, instanceOf (other));
    learn (jog);
    ASSERT_TRUE (windowHolds ({ 5, 6, 7 }));
    // Looking up 5 and looking up 6 each turn up the record 5+6, which must be counted once.
    EXPECT_EQ (learning->getNumConflicts(), 1);
    EXPECT_EQ (set->keysAt (pan), (Keys { "5+6" })) << "the group takes nothing away by itself";

    dialogs.sharedAnswer = LearnDialogs::SharedAnswer::add;
    EXPECT_TRUE (learning->confirmConflicts());
    ASSERT_EQ (dialogs.asked.size(), 1u);
    EXPECT_EQ (dialogs.asked[0].title, "Change event mapping");
    EXPECT_EQ (dialogs.asked[0].message, "One event is already assigned to \"Pan\".\n\nDo you still want to add or re-assign it to this group?");
    EXPECT_EQ (dialogs.asked[0].buttons, (std::vector<std::string> { "Add", "Re-assign", "Cancel" }));
    EXPECT_EQ (adapter.capturingCalls, (std::vector<bool> { false, true })) << "the window stops capturing during the question";
    EXPECT_EQ (set->keysAt (pan), (Keys { "5+6" }));
    EXPECT_EQ (set->keysAt (jog), (Keys { "5+6+7" }));
}

// One answer with the outcome for the targets that held the events before; jog holds the group
// whatever the answer.
struct GroupAnswerCase
{
    const char* name;
    LearnDialogs::SharedAnswer answer;
    bool closes;
    Keys panKeys, gainKeys;
};

class GroupConflict : public EventSequenceEngineTest, public ::testing::WithParamInterface<GroupAnswerCase>
{
};

TEST_P (GroupConflict, SeveralRecordsNameEachTargetOnce)
{
    const auto& c = GetParam();
    set->put (pan, { 5 }, instanceOf (other));
    // 9 is not in the group and sits between two conflicts. Removing 5 at index 0 moves 6 from
    // index 2 to 1, so a removal that kept to the old indices would miss it.
    set->put (pan, { 9 }, instanceOf (other));
    set->put (pan, { 6 }, instanceOf (other));
    set->put (gain, { 7 }, instanceOf (other));
    learn (jog);
    ASSERT_TRUE (windowHolds ({ 5, 6, 7 }));
    EXPECT_EQ (learning->getNumConflicts(), 3);

    dialogs.sharedAnswer = c.answer;
    EXPECT_EQ (learning->confirmConflicts(), c.closes);
    ASSERT_EQ (dialogs.asked.size(), 1u);
    EXPECT_EQ (dialogs.asked[0].message,
               "Some events are already assigned to \"Pan\" & \"Gain\".\n\nDo you still want to add or re-assign them to this group?");
    EXPECT_EQ (set->keysAt (pan), c.panKeys);
    EXPECT_EQ (set->keysAt (gain), c.gainKeys);
    // Cancelling the question only keeps the window open; the group stays assigned.
    EXPECT_EQ (set->keysAt (jog), (Keys { "5+6+7" }));
}

INSTANTIATE_TEST_SUITE_P (Answers, GroupConflict,
                          ::testing::Values (GroupAnswerCase { "Add", LearnDialogs::SharedAnswer::add, true, { "5", "9", "6" }, { "7" } },
                                             GroupAnswerCase { "Reassign", LearnDialogs::SharedAnswer::reassign, true, { "9" }, {} },
                                             GroupAnswerCase { "Cancel", LearnDialogs::SharedAnswer::cancel, false, { "5", "9", "6" }, { "7" } }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (EventSequenceEngineTest, ReassignKeepsTheGroupWhenTheOldAssignmentIsOnTheSameTarget)
{
    set->put (jog, { 1, 2 }, instanceOf (other, "edited"));
    set->put (jog, { 5 }, instanceOf (other, "old"));
    learn (jog, 0);
    ASSERT_TRUE (windowHolds ({ 5, 6 }));
    // Counted without the group, the old 5 is at index 0; with the group inserted there it is at
    // 1. Removing at 0, or removing whatever contains key 5, would take the group instead or as
    // well.
    ASSERT_EQ (set->keysAt (jog), (Keys { "5+6", "5" }));

    dialogs.sharedAnswer = LearnDialogs::SharedAnswer::reassign;
    ASSERT_TRUE (learning->confirmConflicts());
    EXPECT_EQ (set->describe(), jog.toString().toStdString() + ": 5+6(Scratch/group/); ");
}

TEST_F (EventSequenceEngineTest, CancelPutsTheEditedGroupBackInItsPlace)
{
    set->put (jog, { 1 }, instanceOf (other, "a"), "one");
    set->put (jog, { 2, 3 }, instanceOf (scratch, "b"), "two and three");
    set->put (jog, { 4 }, instanceOf (other, "c"), "four");
    // Holds order, presets, options and names, so the last comparison also shows that the changed
    // name is gone.
    const auto before = set->describe();

    learn (jog, 1);
    EXPECT_EQ (adapter.shownEvents, (std::vector<int32_t> { 2, 3 }));
    ASSERT_EQ (adapter.shown.size(), 1u);
    EXPECT_EQ (adapter.shown[0], instanceOf (scratch, "b"));
    EXPECT_EQ (learning->getName(), "two and three");

    ASSERT_TRUE (windowHolds ({ 8, 9 }));
    learning->setName ("renamed");
    EXPECT_EQ (set->keysAt (jog), (Keys { "1", "8+9", "4" }));
    EXPECT_EQ (set->at (jog)[1].name, "renamed");

    EXPECT_TRUE (learning->cancel());
    EXPECT_EQ (set->describe(), before);
}

TEST_F (EventSequenceEngineTest, SetInstanceDropsTheGroupFromTheOldTargetAndWaitsForANewOne)
{
    learn (jog);
    ASSERT_TRUE (windowHolds ({ 5, 6 }));

    learning->setInstance (2);
    EXPECT_EQ (learning->getMapping().getFirstCommand().getAddress(), jogTwo);
    // describe leaves out targets whose list has become empty, so the emptied jog does not show.
    EXPECT_EQ (set->describe(), "") << "neither the old nor the new target holds the group";
    EXPECT_TRUE (learning->getCapturedEvents().empty());

    ASSERT_TRUE (windowHolds ({ 5, 6, 7 }));
    EXPECT_EQ (set->keysAt (jogTwo), (Keys { "5+6+7" }));
}

TEST_F (EventSequenceEngineTest, NameAndPresetChangesReachTheGroupOnceCaptured)
{
    learn (jog);
    learning->setName ("ignored");
    adapter.selected = instanceOf (other, "x");
    learning->presetChanged();
    // With nothing captured there is no assignment for the name or the preset to go to.
    EXPECT_EQ (set->describe(), "");

    ASSERT_TRUE (windowHolds ({ 5 }));
    learning->setName ("deck");
    adapter.selected = instanceOf (scratch, "fine");
    learning->presetChanged();
    EXPECT_EQ (set->describe(), jog.toString().toStdString() + ": 5(Scratch/fine/deck); ");

    // The choice goes to the adapter, which records the pointer and leaves its own selected as it
    // was.
    learning->selectPreset (&other);
    EXPECT_EQ (adapter.selectedByEngine, (std::vector<mapping::MappingPreset*> { &other }));
}
} // namespace event_sequence_engine_tests
} // namespace control
