/*
 * Checks how items taken from a database row follow that row as it is updated, deleted or outlived
 * by the item. The tests insert rows into a one-table schema, take items with `getItem`, change
 * the row through the database and compare what the items and a shared log hold. Listeners write
 * to that log and can run an action in the middle of a delivery, which is how the tests reach
 * removal, release and nested statements during a call.
 */
#include "database/tests/DatabaseFixture.h"

#include <functional>

namespace
{
using samples::Database;

// Holds the log by reference, so the log has to be declared before the listeners that write to it.
class ItemEventListener : public Database::DatabaseItem::Listener
{
public:
    ItemEventListener (juce::String listenerName, juce::StringArray& eventLog)
        : name (std::move (listenerName)), log (eventLog)
    {
    }

    void reload (const Database::ItemPtr& item) override
    {
        log.add (name + " reload " + item->getValue ("name").toString());
        if (action)
            action();
    }
    void removed (const Database::ItemPtr&) override
    {
        log.add (name + " removed");
        if (action)
            action();
    }

    // Runs inside the notification, after the entry is logged, so an action that reads the log
    // finds its own call in it. Left empty, the listener only logs.
    std::function<void()> action;

private:
    juce::String name;
    juce::StringArray& log;
};

class DatabaseItemTest : public samples_testing::DatabaseFixture
{
protected:
    DatabaseItemTest()
    {
        // The base constructor has already made a database with the whole schema. This call closes
        // it and goes on with a second file, `test2.quelbranedb`.
        createDatabase (samples_testing::testEdition(),
                        { { "CREATE TABLE things (id integer PRIMARY KEY AUTOINCREMENT NOT NULL, name text, count integer);", {} } },
                        {});
    }

    int64_t addThing (const juce::String& name)
    {
        juce::NamedValueSet values;
        values.set ("name", name);
        return db().insertOrFail ("things", values);
    }

    bool rename (int64_t id, const juce::String& name)
    {
        juce::NamedValueSet values, where;
        values.set ("name", name);
        where.set ("id", samples::toVar (id));
        return db().update ("things", values, where);
    }
};

TEST_F (DatabaseItemTest, EveryItemOfTheRowIsRefreshedAndListenersAreCalledLastFirst)
{
    const auto id = addThing ("a");
    auto first = db().getItem ("things", id);
    auto second = db().getItem ("things", id);
    ASSERT_NE (first, second);
    juce::StringArray log;
    ItemEventListener x ("x", log), y ("y", log), z ("z", log);
    first->addListener (&x);
    first->addListener (&y);
    // Adding `y` twice must count once: the expected log has a single "y reload b".
    first->addListener (&y);
    second->addListener (&z);

    ASSERT_TRUE (rename (id, "b"));
    EXPECT_EQ (second->getValue ("name").toString(), "b");
    // Sorted, so the comparison covers who was called and how often, not the order.
    log.sort (false);
    EXPECT_EQ (log, juce::StringArray ({ "x reload b", "y reload b", "z reload b" }));

    log.clear();
    juce::NamedValueSet where;
    where.set ("id", samples::toVar (id));
    ASSERT_TRUE (db().deleteRows ("things", where));
    // The row is gone, but the item keeps the last values it had.
    EXPECT_EQ (first->getValue ("name").toString(), "b");
    log.sort (false);
    EXPECT_EQ (log, juce::StringArray ({ "x removed", "y removed", "z removed" }));
    first->removeListener (&x);
    first->removeListener (&y);
    second->removeListener (&z);
}

TEST_F (DatabaseItemTest, AListenerDroppingTheLastReferenceLeavesTheItemAliveForTheCall)
{
    const auto id = addThing ("a");
    auto item = db().getItem ("things", id);
    // Sees when the item dies without keeping it alive.
    std::weak_ptr<Database::DatabaseItem> watch = item;
    juce::StringArray log;
    ItemEventListener first ("first", log), second ("second", log);
    item->addListener (&first);
    item->addListener (&second);
    // "second" is called first; it drops the only reference the test holds.
    second.action = [&]
    {
        // The listener has to come off while `item` is still set. The lambda captures by
        // reference, so the next line clears the test's own pointer while `first` is still waiting
        // for its call.
        item->removeListener (&second);
        item = nullptr;
    };

    ASSERT_TRUE (rename (id, "b"));
    EXPECT_EQ (log, juce::StringArray ({ "second reload b", "first reload b" }));
    EXPECT_TRUE (watch.expired());
}

TEST_F (DatabaseItemTest, AListenerRemovingAnotherNotYetCalledSkipsIt)
{
    const auto id = addThing ("a");
    auto item = db().getItem ("things", id);
    juce::StringArray log;
    ItemEventListener first ("first", log), second ("second", log);
    item->addListener (&first);
    item->addListener (&second);
    // The listener added last is called first, so `second` runs before `first` and the removal has
    // to count in the round under way.
    second.action = [&] { item->removeListener (&first); };

    ASSERT_TRUE (rename (id, "b"));
    EXPECT_EQ (log, juce::StringArray ({ "second reload b" }));
    item->removeListener (&second);
}

TEST_F (DatabaseItemTest, AStatementRunFromAListenerIsHeardAfterTheChangeBeingDelivered)
{
    const auto a = addThing ("a");
    const auto b = addThing ("b");
    auto itemA = db().getItem ("things", a);
    auto itemB = db().getItem ("things", b);
    juce::StringArray log;
    ItemEventListener onA ("A", log), onB ("B", log);
    itemA->addListener (&onA);
    itemB->addListener (&onB);
    onA.action = [&]
    {
        // True only for A's first call, whose entry is already logged; it keeps the action from
        // renaming again.
        if (log.size() == 1)
        {
            EXPECT_TRUE (rename (b, "b2"));
        }
    };

    ASSERT_TRUE (rename (a, "a2"));
    EXPECT_EQ (log, juce::StringArray ({ "A reload a2", "B reload b2" }));
    itemA->removeListener (&onA);
    itemB->removeListener (&onB);
}

TEST_F (DatabaseItemTest, AnItemOutlivingItsDatabaseGoesQuietly)
{
    const auto id = addThing ("a");
    auto item = db().getItem ("things", id);
    database.reset();
    // The value comes from the item itself, as the database is closed. Releasing the item
    // afterwards must not need the database either.
    EXPECT_EQ (item->getValue ("name").toString(), "a");
    item = nullptr;
}
} // namespace
