#include "database/core/CollectionGenericElement.h"
#include "database/sqlite/Statement.h"
#include "database/tests/DatabaseFixture.h"
#include "database/tests/StatementCounter.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

namespace
{
using samples::CollectionGenericElement;
using samples::Database;

// A row class as the real ones are written, over a table of its own.
class ThingRow : public CollectionGenericElement
{
public:
    explicit ThingRow (Database::ItemPtr rowItem) : CollectionGenericElement (std::move (rowItem)) { attachToItem(); }
    ~ThingRow() override { finishRow(); }

    bool setName (const juce::String& v, bool saveLater) { return setColumn (name, v, "name", saveLater); }
    bool setLevel (double v, bool saveLater) { return setColumn (level, v, "level", saveLater); }
    bool setCount (int64_t v, bool saveLater) { return setColumn (count, v, "count", saveLater); }
    bool setOwnerId (int64_t v, bool saveLater) { return setColumn (ownerId, v, "ownerId", saveLater); }

    juce::String getName() const
    {
        const std::lock_guard<std::recursive_mutex> lock (getElementLock());
        return name;
    }
    double getLevel() const
    {
        const std::lock_guard<std::recursive_mutex> lock (getElementLock());
        return level;
    }
    int64_t getCount() const
    {
        const std::lock_guard<std::recursive_mutex> lock (getElementLock());
        return count;
    }
    int64_t getOwnerId() const
    {
        const std::lock_guard<std::recursive_mutex> lock (getElementLock());
        return ownerId;
    }

protected:
    juce::NamedValueSet getRowValues() const override
    {
        juce::NamedValueSet values;
        values.set ("name", name);
        values.set ("level", level);
        values.set ("count", samples::toVar (count));
        // A cleared owner is written as NULL, so the clear persists.
        values.set ("ownerId", ownerId > 0 ? samples::toVar (ownerId) : juce::var());
        return values;
    }

    void readValues (const juce::NamedValueSet& values) override
    {
        name = values["name"].toString();
        level = values["level"];
        count = static_cast<juce::int64> (values["count"]);
        const auto owner = static_cast<juce::int64> (values["ownerId"]);
        ownerId = owner > 0 ? owner : -1;
    }

private:
    juce::String name;
    double level = 0.0;
    int64_t count = 0;
    int64_t ownerId = -1;
};

class ElementEvents : public CollectionGenericElement::Listener
{
public:
    void elementReloaded (CollectionGenericElement*) override
    {
        ++reloads;
        if (onReload)
            onReload();
    }
    void elementRemoved (CollectionGenericElement*) override
    {
        ++removals;
        if (onRemove)
            onRemove();
    }

    int reloads = 0, removals = 0;
    std::function<void()> onReload, onRemove;
};

class CollectionGenericElementTest : public samples_testing::DatabaseFixture
{
protected:
    CollectionGenericElementTest()
    {
        createDatabase (samples_testing::testEdition(),
                        { { "CREATE TABLE things (id integer PRIMARY KEY AUTOINCREMENT NOT NULL, name text NOT NULL DEFAULT '', "
                            "level double, count integer CHECK (count >= 0), ownerId integer);",
                            {} },
                          { "CREATE TABLE samplePads (id integer PRIMARY KEY AUTOINCREMENT NOT NULL, volume double);", {} } },
                        {});
        juce::NamedValueSet values;
        values.set ("name", "first");
        values.set ("level", 0.25);
        values.set ("count", 1);
        id = db().insertOrFail ("things", values);
        row = std::make_unique<ThingRow> (db().getItem ("things", id));
    }

    // The row as stored, read by a fresh item.
    juce::NamedValueSet stored() { return db().getItem ("things", id)->getValues(); }

    void changeElsewhere (const juce::NamedValueSet& values)
    {
        juce::NamedValueSet where;
        where.set ("id", samples::toVar (id));
        ASSERT_TRUE (db().update ("things", values, where));
    }

    int64_t id = -1;
    std::unique_ptr<ThingRow> row;
};

TEST_F (CollectionGenericElementTest, ANewRowObjectIsFilledAtOnce)
{
    EXPECT_EQ (row->getId(), id);
    EXPECT_EQ (row->getName(), "first");
    EXPECT_EQ (row->getLevel(), 0.25);
    EXPECT_EQ (row->getCount(), 1);
    EXPECT_EQ (row->getOwnerId(), -1);
    EXPECT_FALSE (row->hasPendingSave());
}

TEST_F (CollectionGenericElementTest, ThreeChangesWithinASecondAreWrittenOnce5000MsAfterTheLast)
{
    samples_testing::StatementCounter counter (db().getConnection().getHandle());
    EXPECT_TRUE (row->setName ("second", true));
    timers.advance (400);
    EXPECT_TRUE (row->setLevel (0.5, true));
    timers.advance (500);
    EXPECT_TRUE (row->setCount (7, true));

    timers.advance (4999);
    EXPECT_EQ (counter.countStartingWith ("UPDATE"), 0);
    EXPECT_EQ (stored()["name"].toString(), "first");
    timers.advance (1);
    EXPECT_EQ (counter.countStartingWith ("UPDATE"), 1);
    timers.advance (20000);
    EXPECT_EQ (counter.countStartingWith ("UPDATE"), 1);

    const auto values = stored();
    EXPECT_EQ (values["name"].toString(), "second");
    EXPECT_EQ (static_cast<double> (values["level"]), 0.5);
    EXPECT_EQ (static_cast<int> (values["count"]), 7);
    EXPECT_TRUE (row->getDirtyColumns().isEmpty());
}

TEST_F (CollectionGenericElementTest, AnObjectDestroyedWithASavePendingWritesIt)
{
    row->setName ("pending", true);
    timers.advance (1000);
    samples_testing::StatementCounter counter (db().getConnection().getHandle());
    row.reset();
    EXPECT_EQ (counter.countStartingWith ("UPDATE"), 1);
    EXPECT_EQ (stored()["name"].toString(), "pending");
    EXPECT_EQ (timers.getNumPendingCalls(), 0);
}

TEST_F (CollectionGenericElementTest, SaveNowWritesOnceAndCancelsThePendingSave)
{
    row->setName ("now", true);
    samples_testing::StatementCounter counter (db().getConnection().getHandle());
    EXPECT_TRUE (row->saveNow());
    EXPECT_FALSE (row->hasPendingSave());
    timers.advance (10000);
    EXPECT_EQ (counter.countStartingWith ("UPDATE"), 1);
    EXPECT_EQ (stored()["name"].toString(), "now");
}

TEST_F (CollectionGenericElementTest, AChangeMadeElsewhereWhileASaveIsPendingIsMergedColumnByColumn)
{
    row->setName ("mine", true);
    juce::NamedValueSet theirs;
    theirs.set ("name", "theirs");
    theirs.set ("level", 0.75);
    changeElsewhere (theirs);

    EXPECT_EQ (row->getName(), "mine");
    EXPECT_EQ (row->getLevel(), 0.75);
    EXPECT_TRUE (row->hasPendingSave());
    EXPECT_EQ (row->getDirtyColumns(), juce::StringArray ({ "name" }));

    timers.advance (5000);
    const auto values = stored();
    EXPECT_EQ (values["name"].toString(), "mine");
    EXPECT_EQ (static_cast<double> (values["level"]), 0.75);
}

TEST_F (CollectionGenericElementTest, AChangeNotAskedToBeSavedSurvivesAReloadUntilSaved)
{
    row->setName ("unsaved", false);
    EXPECT_FALSE (row->hasPendingSave());
    juce::NamedValueSet theirs;
    theirs.set ("level", 0.125);
    changeElsewhere (theirs);
    EXPECT_EQ (row->getName(), "unsaved");
    EXPECT_EQ (row->getLevel(), 0.125);
    EXPECT_TRUE (row->flushPendingSave());
    EXPECT_EQ (stored()["name"].toString(), "first");
    EXPECT_TRUE (row->saveNow());
    EXPECT_EQ (stored()["name"].toString(), "unsaved");
}

TEST_F (CollectionGenericElementTest, AfterASaveAChangeElsewhereReplacesTheMembers)
{
    row->setName ("saved", true);
    timers.advance (5000);
    juce::NamedValueSet theirs;
    theirs.set ("name", "theirs");
    changeElsewhere (theirs);
    EXPECT_EQ (row->getName(), "theirs");
}

TEST_F (CollectionGenericElementTest, AFailedSaveKeepsTheChangeAndItsColumnDirty)
{
    row->setCount (-1, false);
    EXPECT_FALSE (row->saveNow());
    EXPECT_EQ (row->getDirtyColumns(), juce::StringArray ({ "count" }));
    juce::NamedValueSet theirs;
    theirs.set ("name", "theirs");
    changeElsewhere (theirs);
    EXPECT_EQ (row->getCount(), -1);
    EXPECT_EQ (row->getName(), "theirs");
    EXPECT_EQ (static_cast<int> (stored()["count"]), 1);
}

TEST_F (CollectionGenericElementTest, AClearedIdIsWrittenAsNull)
{
    row->setOwnerId (12, false);
    ASSERT_TRUE (row->saveNow());
    EXPECT_EQ (static_cast<int> (stored()["ownerId"]), 12);
    row->setOwnerId (-1, false);
    ASSERT_TRUE (row->saveNow());

    sqlite_wrapper::Statement s (db().getConnection(), "SELECT id, typeof(ownerId) FROM things WHERE id=?");
    ASSERT_TRUE (db().getConnection().prepare (s));
    s.bindInt64 (id);
    s.reset();
    ASSERT_TRUE (s.next() && s.hasRow());
    EXPECT_EQ (s.readText(), "null");
    s.finalize();
    EXPECT_EQ (row->getOwnerId(), -1);
}

TEST_F (CollectionGenericElementTest, DoublesWithinTheToleranceCountAsUnchanged)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double from, to;
        bool changes;
    } cases[] = {
        { 0.5, 0.5, false },
        { 0.5, 0.5 + std::ldexp (1.0, -53), false },
        { 0.0, std::ldexp (1.0, -52), false },
        { 0.5, 0.5 + std::ldexp (1.0, -50), true },
        { 0.5, 0.6, true },
        { nan, nan, false },
        { 0.5, nan, true },
        { nan, 0.5, true },
        { inf, inf, false },
        { inf, -inf, true },
    };
    for (const auto& c : cases)
    {
        row->setLevel (c.from, false);
        EXPECT_EQ (row->setLevel (c.to, false), c.changes) << c.from << " -> " << c.to;
    }
    EXPECT_FALSE (row->setName ("first", true));
    EXPECT_FALSE (row->hasPendingSave());
}

TEST_F (CollectionGenericElementTest, TheRowKeyIsTableSeparatorAndId)
{
    juce::NamedValueSet values;
    values.set ("id", 42);
    ASSERT_EQ (db().insertOrFail ("samplePads", values), 42);
    ThingRow pad (db().getItem ("samplePads", 42));
    EXPECT_EQ (pad.uniqueKey(), "samplePads|42");

    ThingRow none (nullptr);
    EXPECT_EQ (none.uniqueKey(), "");
    EXPECT_FALSE (none.save());
    EXPECT_FALSE (none.remove());
    EXPECT_EQ (none.duplicate(), -1);
}

TEST_F (CollectionGenericElementTest, RemovingTheRowTellsListenersAndKeepsTheObject)
{
    ElementEvents events;
    row->addListener (&events);
    ASSERT_TRUE (row->remove());
    EXPECT_EQ (events.removals, 1);
    EXPECT_EQ (row->getId(), id);
    EXPECT_EQ (row->getName(), "first");
    EXPECT_EQ (db().getItem ("things", id), nullptr);
    row->removeListener (&events);
}

TEST_F (CollectionGenericElementTest, AListenerMayRemoveItselfOrDeleteTheObjectDuringACall)
{
    ElementEvents leaving, staying;
    row->addListener (&staying);
    row->addListener (&leaving);
    leaving.onReload = [&] { row->removeListener (&leaving); };
    juce::NamedValueSet theirs;
    theirs.set ("level", 0.5);
    changeElsewhere (theirs);
    changeElsewhere (theirs);
    EXPECT_EQ (leaving.reloads, 1);
    EXPECT_EQ (staying.reloads, 2);

    ElementEvents owner;
    row->addListener (&owner);
    owner.onRemove = [&] { row.reset(); };
    ASSERT_TRUE (db().deleteRows ("things", {}));
    EXPECT_EQ (owner.removals, 1);
    EXPECT_EQ (row, nullptr);
    EXPECT_EQ (staying.removals, 0);
}

TEST_F (CollectionGenericElementTest, ADelayedSaveOfADeletedRowChangesNothing)
{
    row->setName ("late", true);
    ASSERT_TRUE (db().deleteRows ("things", {}));
    timers.advance (5000);
    EXPECT_TRUE (db().selectItems ("things", {}).empty());
}

// A row that tells when a save reads its values, so a test can see a save under way.
class WatchedThingRow : public ThingRow
{
public:
    using ThingRow::ThingRow;
    ~WatchedThingRow() override { finishRow(); }

    std::function<void()> onSave;

protected:
    juce::NamedValueSet getRowValues() const override
    {
        if (onSave)
            onSave();
        return ThingRow::getRowValues();
    }
};

/** A worker thread, a timer thread and a row between them, on a database of their own.
    Everything the threads touch lives here, on the heap: when they deadlock, the test
    reports it and leaves them (and this) behind instead of hanging. */
struct WorkerAndTimerScenario
{
    static constexpr auto generousWait = std::chrono::seconds (60);

    explicit WorkerAndTimerScenario (const juce::File& file)
        : database (std::make_unique<Database> (file, samples_testing::testEdition()))
    {
        EXPECT_TRUE (database->createTables ({ { "CREATE TABLE things (id integer PRIMARY KEY AUTOINCREMENT NOT NULL, "
                                                 "name text NOT NULL DEFAULT '', level double, count integer, ownerId integer);",
                                                 {} } },
                                             {}));
        id = database->insertOrFail ("things", { { "name", "first" } });
        // The row's delayed save runs on whichever thread advances this clock.
        core::ScopedTimerSource rowClock (clock);
        row = std::make_unique<WatchedThingRow> (database->getItem ("things", id));
    }

    juce::String storedName() { return database->getItem ("things", id)->getValues()["name"].toString(); }

    void raise (bool& flag)
    {
        const std::lock_guard<std::mutex> hold (lock);
        flag = true;
        changed.notify_all();
    }

    template <typename Condition>
    bool waitUntil (Condition&& condition)
    {
        std::unique_lock<std::mutex> hold (lock);
        return changed.wait_for (hold, generousWait, condition);
    }

    core::ManualTimerSource clock;
    std::unique_ptr<Database> database;
    int64_t id = -1;
    std::unique_ptr<WatchedThingRow> row;
    std::thread worker, timerThread;

    std::mutex lock;
    std::condition_variable changed;
    bool workerHoldsConnection = false, saveUnderWay = false, timerCallDone = false, workerDone = false;
    bool timerCallWaitedForTheWorker = false;
};

TEST_F (CollectionGenericElementTest, AWorkerHoldingTheConnectionMayDestroyARowWhoseDelayedSaveIsDue)
{
    auto* scenario = new WorkerAndTimerScenario (temp.file ("race.quelbranedb"));
    auto& s = *scenario;
    s.row->onSave = [&s] { s.raise (s.saveUnderWay); };
    ASSERT_TRUE (s.row->setName ("pending", true));

    // The worker takes the connection for a transaction, and destroys the row inside it
    // once the timer's call has begun its save (or has come and gone).
    s.worker = std::thread ([&s]
    {
        Database::Transaction transaction (*s.database);
        s.raise (s.workerHoldsConnection);
        s.waitUntil ([&s] { return s.saveUnderWay || s.timerCallDone; });
        s.row.reset();
        transaction.commit();
        s.raise (s.workerDone);
    });
    if (! s.waitUntil ([&s] { return s.workerHoldsConnection; }))
    {
        s.worker.detach();
        FAIL() << "the worker never took the connection";
    }
    s.timerThread = std::thread ([&s]
    {
        s.clock.advance (CollectionGenericElement::defaultSaveDelayMs);
        s.raise (s.timerCallDone);
    });

    if (! s.waitUntil ([&s] { return s.workerDone && s.timerCallDone; }))
    {
        s.worker.detach();
        s.timerThread.detach();
        FAIL() << "the worker and the timer thread wait for each other (deadlock); both are left behind";
    }
    s.worker.join();
    s.timerThread.join();

    EXPECT_EQ (s.storedName(), "pending") << "the save pending at destruction is written";
    EXPECT_EQ (s.clock.getNumPendingCalls(), 0) << "no timer call is left for the destroyed row";
    delete scenario;
}

TEST_F (CollectionGenericElementTest, ADelayedSaveThatFindsTheConnectionTakenIsWrittenOnceItIsFree)
{
    auto* scenario = new WorkerAndTimerScenario (temp.file ("busy.quelbranedb"));
    auto& s = *scenario;
    ASSERT_TRUE (s.row->setName ("later", true));

    // The worker holds the connection until the timer's call (on this thread) has returned.
    s.worker = std::thread ([&s]
    {
        Database::Transaction transaction (*s.database);
        s.raise (s.workerHoldsConnection);
        s.timerCallWaitedForTheWorker = ! s.waitUntil ([&s] { return s.timerCallDone; });
        transaction.commit();
        s.raise (s.workerDone);
    });
    if (! s.waitUntil ([&s] { return s.workerHoldsConnection; }))
    {
        s.worker.detach();
        FAIL() << "the worker never took the connection";
    }

    s.clock.advance (CollectionGenericElement::defaultSaveDelayMs);
    s.raise (s.timerCallDone);
    if (! s.waitUntil ([&s] { return s.workerDone; }))
    {
        s.worker.detach();
        FAIL() << "the worker never ended its transaction";
    }
    s.worker.join();

    EXPECT_FALSE (s.timerCallWaitedForTheWorker) << "the timer call waited for the worker's whole transaction";
    EXPECT_EQ (s.storedName(), "first");
    EXPECT_TRUE (s.row->hasPendingSave()) << "the save stays pending while the connection is taken";

    s.clock.advance (CollectionGenericElement::busyConnectionRetryMs);
    EXPECT_EQ (s.storedName(), "later");
    EXPECT_FALSE (s.row->hasPendingSave());
    s.row.reset();
    delete scenario;
}
} // namespace
