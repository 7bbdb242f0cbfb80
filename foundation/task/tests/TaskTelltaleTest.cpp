/*
 * Checks which tasks the process-wide record watches, the texts it gives for them and the calls
 * its listeners get. The record outlives a single test body, so the fixture deletes it after each
 * test and the next one starts with a new, empty one. Tasks are local objects of the tests, which
 * shows that the record watches them without owning them.
 */
#include "TaskTestSupport.h"

#include "foundation/task/TaskTelltale.h"

#include <gtest/gtest.h>

namespace
{
using task_testing::ScriptedTask;

struct RecordingTelltaleListener : task::TaskTelltaleListener
{
    void telltaleChanged (task::TaskTelltale*) override { ++changes; }
    void telltaleStateChanged (task::TaskTelltale*, int state) override { states.push_back (state); }
    int changes = 0;
    std::vector<int> states;
};

class TaskTelltaleTest : public ::testing::Test
{
protected:
    void SetUp() override { telltale = &task::TaskTelltale::getInstance(); }
    // Deleting it drops the watched tasks, the listeners and the state number, none of which may
    // leak into the next test.
    void TearDown() override { task::TaskTelltale::deleteInstance(); }
    task::TaskTelltale* telltale = nullptr;
};

TEST_F (TaskTelltaleTest, IsOneInstanceUntilDeleted)
{
    ASSERT_NE (telltale, nullptr);
    EXPECT_EQ (&task::TaskTelltale::getInstance(), telltale);
}

TEST_F (TaskTelltaleTest, WatchingATaskTwiceKeepsOneEntryWithTheNewerText)
{
    ScriptedTask t ("Upload");
    RecordingTelltaleListener l;
    telltale->addListener (&l);

    telltale->taskCreated (&t);
    t.setStatus ("Sending", false);
    // The second call replaces the text taken before the status changed, and must not register the
    // record with the task again.
    telltale->taskCreated (&t);

    EXPECT_EQ (telltale->getNumWatchedTasks(), 1);
    EXPECT_EQ (t.getNumListeners(), 1);
    juce::StringArray texts;
    EXPECT_TRUE (telltale->getTaskTexts (texts));
    EXPECT_EQ (texts, (juce::StringArray { "Upload;Sending" }));
    // Both calls are told, although the second added no entry.
    EXPECT_EQ (l.changes, 2);
    telltale->removeListener (&l);
    telltale->taskDeleted (&t);
}

TEST_F (TaskTelltaleTest, TextsAreAddedOnlyWhenNotThereYet)
{
    ScriptedTask a ("A"), b ("B");
    telltale->taskCreated (&a);
    telltale->taskCreated (&b);

    // A new task's status is its name, so task A gives "A;A". That text is already here, and only
    // "B;B" is added.
    juce::StringArray texts { "A;A" };
    EXPECT_TRUE (telltale->getTaskTexts (texts));
    EXPECT_EQ (texts, (juce::StringArray { "A;A", "B;B" }));

    telltale->taskDeleted (&a);
    telltale->taskDeleted (&b);
    juce::StringArray none;
    // The result tells whether the array holds anything, so an empty array with nothing watched
    // gives false.
    EXPECT_FALSE (telltale->getTaskTexts (none));
}

TEST_F (TaskTelltaleTest, EndedTasksAreForgotten)
{
    struct Case
    {
        const char* how;
        std::function<void (ScriptedTask&)> end;
    };
    const Case cases[] = {
        { "finished", [] (ScriptedTask& t) { t.setFinished(); } },
        { "cancelled", [] (ScriptedTask& t) { t.setCancelled(); } },
    };
    for (auto& c : cases)
    {
        ScriptedTask t ("T");
        telltale->taskCreated (&t);
        c.end (t);
        EXPECT_EQ (telltale->getNumWatchedTasks(), 0) << c.how;
        // Forgetting has to work in both directions: the entry goes, and the record no longer
        // listens to the task.
        EXPECT_EQ (t.getNumListeners(), 0) << c.how;
    }

    RecordingTelltaleListener l;
    telltale->addListener (&l);
    {
        ScriptedTask deleted ("D");
        telltale->taskCreated (&deleted);
    }
    EXPECT_EQ (telltale->getNumWatchedTasks(), 0);
    // One change for the creation and one for the deletion at the end of the block.
    EXPECT_EQ (l.changes, 2);
    telltale->removeListener (&l);
}

TEST_F (TaskTelltaleTest, DeletingTheTelltaleLeavesTheTasksToTheirOwners)
{
    std::atomic<bool> deleted { false };
    ScriptedTask t ("Owned elsewhere", {}, true, &deleted);
    telltale->taskCreated (&t);

    // The task is still alive here, so the record has to take itself off the task's listeners;
    // otherwise the task would later call a deleted object.
    task::TaskTelltale::deleteInstance();
    telltale = nullptr;
    EXPECT_FALSE (deleted);
    EXPECT_EQ (t.getNumListeners(), 0);
    EXPECT_EQ (task::TaskTelltale::getInstanceWithoutCreating(), nullptr);

    // Asking again makes a new record, which knows nothing of the task; `TearDown` deletes it.
    EXPECT_EQ (task::TaskTelltale::getInstance().getNumWatchedTasks(), 0);
}

TEST_F (TaskTelltaleTest, StateChangesAreToldToEveryListenerOccurrence)
{
    RecordingTelltaleListener once, twice;
    telltale->addListener (&once);
    telltale->addListener (&twice);
    telltale->addListener (&twice);

    telltale->setState (2);
    // The same number again is not a change, so nobody is told.
    telltale->setState (2);
    // Takes away one of the two entries, so this listener still hears of the next change once.
    telltale->removeListener (&twice);
    telltale->setState (0);

    EXPECT_EQ (once.states, (std::vector<int> { 2, 0 }));
    // Told twice of 2 while added twice, then once of 0.
    EXPECT_EQ (twice.states, (std::vector<int> { 2, 2, 0 }));
    telltale->removeListener (&once);
    telltale->removeListener (&twice);
    telltale->removeListener (&twice); // not there: nothing changes
}
} // namespace
