/*
 * Drives the single-event learning engine against a real mapping set, with scripted answers to its
 * questions and a clock moved by hand. An event is assigned to the target as soon as it is
 * handled; conflicts with other assignments are put to the user later, by confirmConflicts, and
 * cancel restores the set as it was before learning. Tests first make a set for one of two rules,
 * either one owner per event or shared events, then fill it, then start the engine with learn.
 * They compare the set's text description or its keys per target before and after.
 */
#include "control/learn/SingleEventLiveMappingEngine.h"
#include "control/learn/tests/LearnTestSupport.h"

namespace control
{
namespace single_event_engine_tests
{
using namespace centre_testing;
using namespace learn_testing;
using Keys = std::vector<std::string>;

const ControlAddress volume = ctl (3, 1, 1);
const ControlAddress pan = ctl (3, 1, 2);
const ControlAddress gain = ctl (3, 1, 3);
const ControlAddress mute = ctl (3, 1, 4);
// Differs from volume in the second number alone, which is the part that setInstance (2) changes;
// both are registered under the same name.
const ControlAddress volumeTwo = ctl (3, 2, 1);
const ControlAddress shiftModifier { Channel<Mod> (1) };

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    int calls = 0;
};

/** A real control centre that knows the targets by name, a set filled as a
    controller document would leave it, and an engine on a manual clock. */
class SingleEventEngineTest : public CentreTest
{
protected:
    void SetUp() override
    {
        // The conflict questions quote these registered names, so a change here also changes the
        // expected messages.
        for (auto [address, name] : { std::pair { volume, "Volume" }, { pan, "Pan" }, { gain, "Gain" }, { mute, "Mute" }, { volumeTwo, "Volume" } })
            engine.addControl (describe (address, "Channel", name));
        registerAll ({ &engine });
        centre->setRootControllable (&engine);
        // A preset is selected by default, because without one an event is captured but not
        // assigned; tests of that case reset the selection.
        adapter.selected = instanceOf (learned, "new");
    }

    // The engine refers to the set, and the set was built on the centre, so they are torn down in
    // that order.
    void TearDown() override
    {
        learning.reset();
        set = nullptr;
        CentreTest::TearDown();
    }

    void makeSet (bool sharesEvents) { set = new LearnMappingSet (*centre, sharesEvents); }

    // With position -1 the learned event is a new assignment; a position that holds a single event
    // edits that one. Dialogs and listener are in place before start. The set must be made and
    // filled first, since the engine takes its mapping from it here.
    SingleEventLiveMappingEngine& learn (const ControlAddress& target, int32_t position = -1)
    {
        learning = std::make_unique<SingleEventLiveMappingEngine> (adapter, *set, set->getMappingFor (target), position);
        learning->setDialogs (dialogs);
        learning->addChangeListener (&changes);
        learning->start();
        return *learning;
    }

    /** An event that arrives after the last one has settled. */
    void press (int32_t key)
    {
        // Going past the debounce time means the key is handled at once instead of being held back
        // as part of a burst. A timer that falls due on the way runs first.
        clock.advance (SingleEventLiveMappingEngine::debounceMs + 100);
        learning->onEventReceived (LearnEvent (key));
    }

    // A juce::ChangeBroadcaster delivers its messages asynchronously, so the posted ones have to
    // be flushed before the count means anything. The count runs on through the whole test.
    int changeMessages()
    {
        quelbrane_testing::flushPostedMessages();
        return changes.calls;
    }

    // The clock and its scope are declared before the engine, so the engine is destroyed while the
    // manual clock is still in use.
    core::ManualTimerSource clock { 100000.0 };
    core::ScopedTimerSource useClock { clock };
    FakeControllable engine;
    PlainPreset learned { "Trigger", 1 }, other { "Toggler", 2 };
    core::Ref<LearnMappingSet> set;
    TestAdapter adapter;
    ScriptedDialogs dialogs;
    ChangeCounter changes;
    std::unique_ptr<SingleEventLiveMappingEngine> learning;
};

TEST_F (SingleEventEngineTest, AnEventIsAssignedAtOnceWithTheSelectedPresetAndAFurtherOneReplacesIt)
{
    makeSet (false);
    learn (volume);
    EXPECT_EQ (learning->getCapturedEvent(), nullptr);

    learning->onEventReceived (LearnEvent (5));
    // The text reads as key, preset, preset instance and assignment name, the last being empty
    // here; 5(Toggler/b/bee) would be key 5 with instance "b" of Toggler, named "bee".
    EXPECT_EQ (set->describe(), volume.toString().toStdString() + ": 5(Trigger/new/); ");
    EXPECT_EQ (adapter.captured, (std::vector<int32_t> { 5 }));
    EXPECT_EQ (changeMessages(), 1);

    press (6);
    EXPECT_EQ (set->keysAt (volume), (Keys { "6" })) << "the new event takes the place of the old one";
    ASSERT_NE (learning->getCapturedEvent(), nullptr);
    EXPECT_EQ (learning->getCapturedEvent()->getKey(), 6);
    EXPECT_EQ (changeMessages(), 2);
}

TEST_F (SingleEventEngineTest, TheAssignedKeyAgainChangesNothingAndSendsNoChangeMessage)
{
    makeSet (false);
    learn (volume);
    learning->onEventReceived (LearnEvent (5));
    ASSERT_EQ (changeMessages(), 1);

    // The selection changes before the same key comes again, so a second assignment would show up
    // as Toggler in the description.
    adapter.selected = instanceOf (other, "changed");
    press (5);
    EXPECT_EQ (set->describe(), volume.toString().toStdString() + ": 5(Trigger/new/); ") << "not re-assigned with the new preset";
    EXPECT_EQ (changeMessages(), 1);
    EXPECT_EQ (adapter.captured.size(), 1u);
}

// Counted from the first event, the others arrive at 200 and 400 ms. The second starts the wait,
// which ends at 700; the third replaces the held event without extending it. So nothing has
// changed at 699 ms, and key 3 is handled at 700.
TEST_F (SingleEventEngineTest, ABurstIsHandledOnce500MsAfterTheSecondEventArrived)
{
    makeSet (false);
    learn (volume);
    learning->onEventReceived (LearnEvent (1));
    clock.advance (200);
    learning->onEventReceived (LearnEvent (2));
    clock.advance (200);
    learning->onEventReceived (LearnEvent (3));
    EXPECT_EQ (set->keysAt (volume), (Keys { "1" })) << "only the first is handled at once";

    clock.advance (299);
    EXPECT_EQ (set->keysAt (volume), (Keys { "1" }));
    clock.advance (1);
    EXPECT_EQ (set->keysAt (volume), (Keys { "3" })) << "the third, 500 ms after the second";
    EXPECT_EQ (adapter.captured, (std::vector<int32_t> { 1, 3 })) << "the second never";

    clock.advance (2000);
    EXPECT_EQ (adapter.captured.size(), 2u) << "the timer ran once";
}

// Taking the event from its other target does not depend on a preset: key 5 leaves Pan although
// Volume gets nothing, and cancel must still put it back.
TEST_F (SingleEventEngineTest, AnEventIsCapturedButNotAssignedWithoutASelectedPreset)
{
    makeSet (false);
    set->put (pan, { 5 }, instanceOf (other, "b"), "bee");
    adapter.selected.reset();
    learn (volume);

    learning->onEventReceived (LearnEvent (5));
    ASSERT_NE (learning->getCapturedEvent(), nullptr);
    EXPECT_EQ (learning->getCapturedEvent()->getKey(), 5);
    EXPECT_FALSE (learning->hasAssignedEvent());
    EXPECT_EQ (set->keysAt (volume), Keys {});
    EXPECT_EQ (set->keysAt (pan), Keys {}) << "the keyboard's conflict leaves its target anyway";
    EXPECT_EQ (changeMessages(), 1) << "the window shows the event";

    learning->cancel();
    EXPECT_EQ (set->describe(), pan.toString().toStdString() + ": 5(Toggler/b/bee); ");
}

/** The keyboard's rule: an event drives one command, so learning it takes it away. */
struct SingleOwnerCase
{
    const char* name;
    bool assign;     // the answer to "Do you still want to re-assign it to this command?"
    bool cancelLater; // the window's cancel button afterwards
    // The expected result of confirmConflicts. False keeps the window open, and the learned event
    // stays assigned meanwhile.
    bool closes;
    // The keys expected at the very end, after the later cancel if the case has one.
    Keys volumeKeys, panKeys;
};

class SingleOwnerConflict : public SingleEventEngineTest, public ::testing::WithParamInterface<SingleOwnerCase>
{
};

TEST_P (SingleOwnerConflict, TheEventLeavesItsOtherTargetAtOnceAndCancelGivesItBack)
{
    const auto& c = GetParam();
    makeSet (false);
    set->put (pan, { 5 }, instanceOf (other, "b"), "bee");
    // Key 9 shows that other events of Pan stay untouched, and gives key 5 a place to return to:
    // in front of 9.
    set->put (pan, { 9 }, instanceOf (other, "c"), "sea");
    const auto before = set->describe();
    learn (volume);

    learning->onEventReceived (LearnEvent (5));
    EXPECT_EQ (set->keysAt (volume), (Keys { "5" }));
    EXPECT_EQ (set->keysAt (pan), (Keys { "9" })) << "taken away from Pan at once";
    EXPECT_EQ (learning->getNumConflicts(), 1);

    // The scripted answer has to be set before confirmConflicts, which asks and returns the
    // outcome in the same call.
    dialogs.assignAnswer = c.assign;
    EXPECT_EQ (learning->confirmConflicts(), c.closes);
    ASSERT_EQ (dialogs.asked.size(), 1u);
    EXPECT_EQ (dialogs.asked[0].title, "Change event mapping");
    // This question quotes the one name without a full stop, unlike the list in the question for
    // shared events.
    EXPECT_EQ (dialogs.asked[0].message, "This event is already assigned to \"Pan\"\n\nDo you still want to re-assign it to this command?");
    EXPECT_EQ (dialogs.asked[0].buttons, (std::vector<std::string> { "Assign", "Cancel" }));
    EXPECT_EQ (set->keysAt (volume), (Keys { "5" })) << "the question changes nothing";

    if (c.cancelLater)
    {
        EXPECT_TRUE (learning->cancel());
        EXPECT_EQ (set->describe(), before) << "Pan has the event back with its preset, name and place";
    }
    EXPECT_EQ (set->keysAt (volume), c.volumeKeys);
    EXPECT_EQ (set->keysAt (pan), c.panKeys);
}

// Refusing in the alert does not undo anything: Volume keeps 5 and Pan only 9. It takes the
// window's cancel to empty Volume and bring Pan back to 5 and 9. The names become parts of the
// test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (Answers, SingleOwnerConflict,
                          ::testing::Values (SingleOwnerCase { "Assign", true, false, true, { "5" }, { "9" } },
                                             SingleOwnerCase { "CancelInTheAlertKeepsTheWindowOpen", false, false, false, { "5" }, { "9" } },
                                             SingleOwnerCase { "CancelInTheAlertThenInTheWindow", false, true, false, {}, { "5", "9" } }),
                          [] (const auto& info) { return std::string (info.param.name); });

/** MIDI's rule: an event may drive several commands; the user chooses. */
struct SharedCase
{
    const char* name;
    // The targets that already hold key 5 before Volume learns it.
    std::vector<ControlAddress> others;
    LearnDialogs::SharedAnswer answer;
    bool closes;
    const char* message;
    // Whether those targets still hold the key after the answer; Volume keeps it in every case,
    // even after a refusal.
    bool othersKeep;
};

class SharedConflict : public SingleEventEngineTest, public ::testing::WithParamInterface<SharedCase>
{
};

TEST_P (SharedConflict, TheUserAddsOrReassigns)
{
    const auto& c = GetParam();
    makeSet (true);
    for (const auto& target : c.others)
        set->put (target, { 5 }, instanceOf (other));
    learn (volume);

    // The learned event is assigned before anything is asked; the later answer only decides what
    // happens to the other assignments.
    learning->onEventReceived (LearnEvent (5));
    EXPECT_EQ (set->keysAt (volume), (Keys { "5" }));
    for (const auto& target : c.others)
        EXPECT_EQ (set->keysAt (target), (Keys { "5" })) << "shared events stay where they are";

    dialogs.sharedAnswer = c.answer;
    EXPECT_EQ (learning->confirmConflicts(), c.closes);
    ASSERT_EQ (dialogs.asked.size(), 1u);
    EXPECT_EQ (dialogs.asked[0].title, "Change event mapping");
    EXPECT_EQ (dialogs.asked[0].message, c.message);
    EXPECT_EQ (dialogs.asked[0].buttons, (std::vector<std::string> { "Add", "Re-assign", "Cancel" }));

    EXPECT_EQ (set->keysAt (volume), (Keys { "5" }));
    for (const auto& target : c.others)
        EXPECT_EQ (set->keysAt (target), (c.othersKeep ? Keys { "5" } : Keys {}));
}

const char* const threeTexts = "This event is already assigned to \"Pan\", \"Gain\" & \"Mute\".\n\n"
                               "Do you want to add or re-assign to this command?";

// Adding leaves key 5 on Volume and on the other targets, reassigning leaves it on Volume alone,
// and cancelling removes nothing, so othersKeep is true there too. The shorter cases cover the
// list with one and with two names.
INSTANTIATE_TEST_SUITE_P (
    Answers, SharedConflict,
    ::testing::Values (
        SharedCase { "AddKeepsAllFour", { pan, gain, mute }, LearnDialogs::SharedAnswer::add, true, threeTexts, true },
        SharedCase { "ReassignTakesItFromTheOthers", { pan, gain, mute }, LearnDialogs::SharedAnswer::reassign, true, threeTexts, false },
        SharedCase { "CancelKeepsTheWindowOpen", { pan, gain, mute }, LearnDialogs::SharedAnswer::cancel, false, threeTexts, true },
        SharedCase { "OneOtherTarget", { pan }, LearnDialogs::SharedAnswer::add, true,
                     "This event is already assigned to \"Pan\".\n\nDo you want to add or re-assign to this command?", true },
        SharedCase { "TwoOtherTargets", { pan, gain }, LearnDialogs::SharedAnswer::reassign, true,
                     "This event is already assigned to \"Pan\" & \"Gain\".\n\nDo you want to add or re-assign to this command?", false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SingleEventEngineTest, WithoutConflictsTheWindowClosesWithoutAQuestion)
{
    for (bool shared : { false, true })
    {
        makeSet (shared);
        learn (volume);
        learning->onEventReceived (LearnEvent (5));
        EXPECT_TRUE (learning->confirmConflicts());
        EXPECT_TRUE (dialogs.asked.empty());
    }
}

TEST_F (SingleEventEngineTest, EventsArrivingWhileTheQuestionIsOpenAreDropped)
{
    makeSet (true);
    set->put (pan, { 5 }, instanceOf (other));
    learn (volume);
    learning->onEventReceived (LearnEvent (5));

    dialogs.sharedAnswer = LearnDialogs::SharedAnswer::cancel;
    // press moves the clock past the debounce time, so key 8 is dropped because the question is
    // open and not because it came too soon. It is not kept for later either: key 5 is still the
    // captured one afterwards.
    dialogs.whileAsking = [this] { press (8); };
    EXPECT_FALSE (learning->confirmConflicts());
    EXPECT_EQ (learning->getCapturedEvent()->getKey(), 5);
    EXPECT_EQ (set->keysAt (volume), (Keys { "5" }));

    dialogs.whileAsking = nullptr;
    press (8);
    EXPECT_EQ (set->keysAt (volume), (Keys { "8" })) << "listening again once the question is answered";
}

// Pan holds 5, 8, 5, 9, and conflicts are counted by assignment, so there are two on this one
// target. Removing the first leaves 8, 5, 9, which moves the second from index 2 to 1; removing by
// the old index would take out 9 instead.
TEST_F (SingleEventEngineTest, ReassignRemovesEveryOtherAssignmentOfTheEventAndNothingElse)
{
    makeSet (true);
    set->put (pan, { 5 }, instanceOf (other, "first"));
    set->put (pan, { 8 }, instanceOf (other));
    set->put (pan, { 5 }, instanceOf (other, "second"));
    set->put (pan, { 9 }, instanceOf (other));
    learn (volume);
    learning->onEventReceived (LearnEvent (5));
    ASSERT_EQ (learning->getNumConflicts(), 2);

    dialogs.sharedAnswer = LearnDialogs::SharedAnswer::reassign;
    ASSERT_TRUE (learning->confirmConflicts());
    EXPECT_EQ (set->keysAt (pan), (Keys { "8", "9" })) << "each removal shifts the later events of the command";
    EXPECT_EQ (set->keysAt (volume), (Keys { "5" }));
}

TEST_F (SingleEventEngineTest, ReassignKeepsTheLearnedAssignmentWhenTheOldOneIsOnTheSameTarget)
{
    makeSet (true);
    set->put (volume, { 7 }, instanceOf (other, "edited"));
    set->put (volume, { 5 }, instanceOf (other, "old"), "old five");
    // Edits key 7 at position 0. Learning 5 replaces it in place, so the target holds the new 5 at
    // index 0 and the old one at index 1, and reassigning must tell the two apart although their
    // keys are equal.
    learn (volume, 0);

    learning->onEventReceived (LearnEvent (5));
    ASSERT_EQ (set->keysAt (volume), (Keys { "5", "5" })) << "the learned event took the edited place before the old one";

    dialogs.sharedAnswer = LearnDialogs::SharedAnswer::reassign;
    ASSERT_TRUE (learning->confirmConflicts());
    EXPECT_EQ (set->describe(), volume.toString().toStdString() + ": 5(Trigger/new/); ");
}

TEST_F (SingleEventEngineTest, CancelAfterEditingTheSecondOfThreeEventsRestoresTheirOrder)
{
    for (bool shared : { false, true })
    {
        makeSet (shared);
        set->put (volume, { 1 }, instanceOf (other, "a"), "one");
        set->put (volume, { 2 }, instanceOf (other, "b"), "two");
        set->put (volume, { 3 }, instanceOf (other, "c"), "three");
        set->put (pan, { 7 }, instanceOf (other, "p"), "pan seven");
        const auto before = set->describe();

        // Position 1 is the assignment of key 2, so its key, name and preset become the engine's
        // starting state.
        learn (volume, 1);
        ASSERT_NE (learning->getInitialEvent(), nullptr);
        EXPECT_EQ (learning->getInitialEvent()->getKey(), 2);
        EXPECT_EQ (learning->getName(), "two");
        ASSERT_EQ (adapter.shown.size(), 1u);
        EXPECT_EQ (adapter.shown[0], instanceOf (other, "b")) << "the edited assignment's preset is shown";

        // Key 7 also belongs to Pan, so with a single owner it is taken from there, and cancel has
        // to give it back.
        learning->onEventReceived (LearnEvent (7));
        learning->setName ("renamed");
        EXPECT_EQ (set->keysAt (volume), (Keys { "1", "7", "3" }));
        EXPECT_EQ (set->at (volume)[1].name, "renamed");

        // Key 3 already sits on the edited target itself. With a single owner the old one goes,
        // leaving 1, 3; with shared events both stay, giving 1, 3, 3. Cancel must bring back 1, 2,
        // 3 with their names and presets from either state.
        press (3);
        EXPECT_EQ (set->keysAt (volume), (shared ? Keys { "1", "3", "3" } : Keys { "1", "3" }));

        EXPECT_TRUE (learning->cancel());
        EXPECT_EQ (set->describe(), before) << (shared ? "shared" : "single owner");
        // The adapter lives through both rounds, so its list is emptied for the next check of
        // exactly one shown preset.
        adapter.shown.clear();
    }
}

TEST_F (SingleEventEngineTest, CancelWithoutAnyEventLeavesTheEditedAssignmentAsItWas)
{
    makeSet (false);
    set->put (volume, { 1 }, instanceOf (other, "a"), "one");
    set->put (volume, { 2 }, instanceOf (other, "b"), "two");
    const auto before = set->describe();
    learn (volume, 0);
    learning->cancel();
    EXPECT_EQ (set->describe(), before);

    // Only positions 0 and 1 exist, so there is no assignment to edit and none for cancel to
    // restore.
    learn (volume, 5);
    learning->cancel();
    EXPECT_EQ (set->describe(), before) << "a position past the end edits nothing";
}

TEST_F (SingleEventEngineTest, CancelLeavesAnEditedGroupAloneThatTheEngineNeverTook)
{
    makeSet (true);
    // One assignment with two keys, described as "1+2". The learned event is inserted in front of
    // it instead of replacing it, so cancel must remove the new one and not restore a second
    // group.
    set->put (volume, { 1, 2 }, instanceOf (other, "group"), "both");
    const auto before = set->describe();
    learn (volume, 0);
    EXPECT_TRUE (adapter.shown.empty()) << "a group is not a single event to edit";

    learning->onEventReceived (LearnEvent (5));
    EXPECT_EQ (set->keysAt (volume), (Keys { "5", "1+2" }));
    learning->cancel();
    EXPECT_EQ (set->describe(), before);
}

// A start of 100 ms is less than the debounce time, so a last-event time that merely began at zero
// would hold the first event back. The start at 2^32 - 100 reads as -100 in a signed 32-bit
// counter and must not delay it either.
TEST (SingleEventEngineClock, TheFirstEventIsHandledAtOnceWhateverTheClockReads)
{
    // The 32-bit counter reads as negative once it passes 2^31 ms (24.8 days).
    for (double start : { 100.0, 100000.0, 2147483648.0 + 1000.0, 4294967296.0 - 100.0 })
    {
        core::ManualTimerSource clock (start);
        core::ScopedTimerSource useClock (clock);
        ControlCenter centre;
        core::Ref<LearnMappingSet> set (new LearnMappingSet (centre, false));
        PlainPreset preset ("Trigger", 1);
        TestAdapter adapter;
        adapter.selected = instanceOf (preset);
        SingleEventLiveMappingEngine learning (adapter, *set, set->getMappingFor (volume), -1);
        learning.start();

        learning.onEventReceived (LearnEvent (5));
        EXPECT_EQ (set->keysAt (volume), (Keys { "5" })) << juce::String (start, 0);
    }
}

TEST_F (SingleEventEngineTest, SetInstanceMovesTheLearnedEventToTheSameControlOfTheOtherInstance)
{
    makeSet (false);
    learn (volume);
    learning->onEventReceived (LearnEvent (5));
    learning->setName ("five");

    // Moves the assignment together with its preset and name, and the engine's own mapping changes
    // too, so the later cancel removes the event from the new target.
    learning->setInstance (2);
    EXPECT_EQ (learning->getMapping().getFirstCommand().getAddress(), volumeTwo);
    EXPECT_EQ (set->keysAt (volume), Keys {}) << "the old target lets go of the event";
    EXPECT_EQ (set->describe(), volumeTwo.toString().toStdString() + ": 5(Trigger/new/five); ");

    learning->cancel();
    EXPECT_EQ (set->describe(), "");
}

TEST_F (SingleEventEngineTest, AModifierKeyIsLearnedOnlyForModifierTargetsUnlessEventsAreShared)
{
    const struct
    {
        bool shared;
        ControlAddress target;
        bool accepted;
    } cases[] = {
        { false, volume, false },
        { false, ControlAddress (Channel<Mod> (2)), true },
        { true, volume, true },
    };
    for (const auto& c : cases)
    {
        makeSet (c.shared);
        // Being assigned to a modifier target is what makes key 5 a modifier key here. With a
        // single owner, Volume then ignores it completely, without even capturing it, while
        // another modifier target accepts it.
        set->put (shiftModifier, { 5 }, instanceOf (other));
        learn (c.target);
        learning->onEventReceived (LearnEvent (5));
        EXPECT_EQ (learning->getCapturedEvent() != nullptr, c.accepted) << c.target.toString();
        EXPECT_EQ (set->keysAt (c.target), (c.accepted ? Keys { "5" } : Keys {}));
    }
}

// Before an event is assigned the call leaves the set empty. Afterwards it rewrites the preset of
// the existing assignment and keeps its key.
TEST_F (SingleEventEngineTest, APresetChangeReachesTheAssignment)
{
    makeSet (false);
    learn (volume);
    learning->presetChanged();
    EXPECT_EQ (set->describe(), "") << "nothing assigned yet";

    learning->onEventReceived (LearnEvent (5));
    adapter.selected = instanceOf (other, "knob");
    learning->presetChanged();
    EXPECT_EQ (set->describe(), volume.toString().toStdString() + ": 5(Toggler/knob/); ");

    adapter.selected.reset();
    learning->presetChanged();
    EXPECT_EQ (set->describe(), volume.toString().toStdString() + ": 5(Toggler/knob/); ") << "no selection changes nothing";
}

TEST_F (SingleEventEngineTest, TheNameIsStoredWithTheAssignmentAndCarriedToTheNextEvent)
{
    makeSet (false);
    learn (volume);
    // There is no assignment to carry the name yet, so the engine holds it until the first event
    // comes and passes it on when key 6 replaces key 5.
    learning->setName ("early");
    EXPECT_EQ (set->describe(), "");
    learning->onEventReceived (LearnEvent (5));
    EXPECT_EQ (set->at (volume)[0].name, "early");
    press (6);
    EXPECT_EQ (set->at (volume)[0].name, "early");
    learning->setName ("late");
    EXPECT_EQ (set->at (volume)[0].name, "late");
}

// Key 2 arrives 100 ms after key 1 and is held back. Cancel removes key 1 and must also stop the
// wait, as otherwise key 2 would be assigned during the next 1000 ms, after learning has ended.
TEST_F (SingleEventEngineTest, AHeldBackEventIsDroppedByCancel)
{
    makeSet (false);
    learn (volume);
    learning->onEventReceived (LearnEvent (1));
    clock.advance (100);
    learning->onEventReceived (LearnEvent (2));
    learning->cancel();
    clock.advance (1000);
    EXPECT_EQ (set->describe(), "");
    EXPECT_EQ (adapter.captured, (std::vector<int32_t> { 1 }));
}
} // namespace single_event_engine_tests
} // namespace control
