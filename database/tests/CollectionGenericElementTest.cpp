#include "database/core/CollectionGenericElement.h"
#include "database/sqlite/Statement.h"
#include "database/tests/DatabaseFixture.h"
#include "database/tests/StatementCounter.h"

#include <cmath>
#include <functional>
#include <limits>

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
} // namespace
