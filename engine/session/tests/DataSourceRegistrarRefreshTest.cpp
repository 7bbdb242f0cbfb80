/*
 * Checks that the registrar's sources read their tables again after another thread changes the
 * database, and that the reading happens on the message thread. The table-driven test records the
 * items of every source, writes on a second thread, and then compares items and heard events per
 * source, for commits and a rollback. The last test keeps the write open, so the refresh has to
 * wait for a retry that a manual timer releases.
 */
#include "engine/session/tests/DataSourceRegistrarTestSupport.h"

#include "foundation/core/TimerSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

namespace registrar_test
{
using quelbrane_engine::DataSourceRegistrar;

struct RegistrarRefreshCase
{
    const char* name;
    const char* table;
    // When false, the transaction goes out of scope uncommitted and the insert is rolled back.
    bool commit;
    /** The URI stem of the loop and drum sources that follow the table; empty for none. */
    const char* followingStem;
};

void PrintTo (const RegistrarRefreshCase& row, std::ostream* os)
{
    *os << row.name;
}

class DataSourceRegistrarRefresh : public ::testing::TestWithParam<RegistrarRefreshCase>
{
};

// Looks at the sources three times: inside the open write, after the writer has ended but before
// messages are pumped, and after the refresh. The first two must still show the old items.
TEST_P (DataSourceRegistrarRefresh, AnotherThreadsInsertReachesOnlyItsTablesSourcesOnTheMessageThreadAfterItsCommit)
{
    const auto& change = GetParam();
    const juce::String probe ("Registrar Probe");
    RegistrarWorld world (true);
    DataSourceRegistrar::createInstance ({ false, true, nullptr });

    std::map<juce::String, juce::StringArray> before;
    std::vector<std::unique_ptr<RegistrarLoggingListener>> listeners;
    for (const auto& uri : allUris())
        if (auto* source = world.registry().findDataSource (uri))
        {
            before[uri] = itemNames (*source);
            // Each listener has its own allocation, so the reference given to the source stays
            // valid while the vector grows.
            listeners.push_back (std::make_unique<RegistrarLoggingListener>());
            source->addListener (*listeners.back(), false);
        }
    ASSERT_EQ (before.size(), 8u);
    // The fills' own posts are heard before the change is made.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages (2));
    for (auto& listener : listeners)
        listener->events.clear();

    // Filled by the writer and read here only after join, so it needs no lock.
    std::map<juce::String, juce::StringArray> insideTheWrite;
    int64_t insertedId = -1;
    std::thread writer ([&] {
        samples::Database::Transaction transaction (world.database());
        insertedId = world.database().insertOrFail (change.table, { { "name", probe } });
        for (const auto& entry : before)
            insideTheWrite[entry.first] = itemNames (*world.registry().findDataSource (entry.first));
        if (change.commit)
            transaction.commit();
    });
    writer.join();
    ASSERT_GE (insertedId, 0);

    for (const auto& entry : before)
    {
        EXPECT_EQ (insideTheWrite[entry.first], entry.second) << entry.first;
        // No message has been pumped since the commit, so an already changed list would mean a
        // refresh outside the message thread's queue.
        EXPECT_EQ (itemNames (*world.registry().findDataSource (entry.first)), entry.second) << entry.first;
    }

    const juce::String stem (change.followingStem);
    if (stem.isNotEmpty() && change.commit)
    {
        // Waits for both sources, since loop and drum are separate sources on one table. After a
        // rollback the probe never appears, so that case relies on the flush below.
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] {
            return itemNames (*world.registry().findDataSource (stem + "loop")).contains (probe)
                   && itemNames (*world.registry().findDataSource (stem + "drum")).contains (probe);
        }));
    }
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages (3));

    EXPECT_EQ (world.tableNames (change.table).contains (probe), change.commit);
    size_t i = 0;
    for (const auto& entry : before)
    {
        // An empty stem would match every URI in startsWith, so it is ruled out first.
        const bool refreshed = stem.isNotEmpty() && entry.first.startsWith (stem);
        auto expected = entry.second;
        if (refreshed && change.commit)
            expected.add (probe);
        // The index pairs listeners with sources by order: they were added in allUris() order and
        // the map runs in sorted order, so the two must agree.
        EXPECT_EQ (itemNames (*world.registry().findDataSource (entry.first)), expected) << entry.first;
        // Only the changed table's sources are read again (also after a rollback, which the
        // database reports as a change back), once, on the message thread.
        const auto& heard = listeners[i++];
        EXPECT_EQ (heard->events.size(), refreshed ? 1 : 0) << entry.first << " " << heard->events.joinIntoString ("; ");
        EXPECT_FALSE (heard->offMessageThread) << entry.first;
    }
}

// For InstrumentRolledBack the loop and drum sources each report one event with unchanged items.
// For KeyCommitted the row is in its table, yet all eight sources stay silent.
INSTANTIATE_TEST_SUITE_P (
    Table, DataSourceRegistrarRefresh,
    ::testing::Values (RegistrarRefreshCase { "InstrumentCommitted", "sampleInstrument", true, "data://focusedSampleInstruments" },
                       RegistrarRefreshCase { "InstrumentRolledBack", "sampleInstrument", false, "data://focusedSampleInstruments" },
                       RegistrarRefreshCase { "VideoCategoryCommitted", "sampleVideoCategory", true,
                                              "data://focusedSampleVideoCategories" },
                       RegistrarRefreshCase { "KeyCommitted", "sampleKey", true, "" },
                       RegistrarRefreshCase { "TypeCommitted", "sampleType", true, "" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (DataSourceRegistrarBusyDatabase, AWriteStillOpenOnAnotherThreadLeavesTheMessageThreadFreeAndIsReadAfterItEnds)
{
    // In place before the registrar is created, so that the retry waits for advance and not for
    // real time.
    core::ManualTimerSource timers;
    core::ScopedTimerSource useTimers (timers);
    RegistrarWorld world (false);
    DataSourceRegistrar::createInstance ({ false, false, nullptr });
    // Both references are used again after the refresh, so the test relies on the sources being
    // refilled in place.
    auto& loop = *world.registry().findDataSource ("data://focusedSampleInstrumentsloop");
    auto& drum = *world.registry().findDataSource ("data://focusedSampleInstrumentsdrum");
    const auto before = itemNames (loop);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages (2));
    ASSERT_EQ (timers.getNumPendingCalls(), 0);

    std::atomic<bool> inserted { false }, release { false };
    std::thread writer ([&] {
        samples::Database::Transaction transaction (world.database());
        world.database().insertOrFail ("sampleInstrument", { { "name", "Registrar Long Write" } });
        inserted = true;
        quelbrane_testing::waitUntil ([&] { return release.load(); });
        transaction.commit();
    });
    // Kept for later, as an ASSERT that returned before join would destroy a running thread
    // object.
    const bool writeOpen = quelbrane_testing::waitUntil ([&] { return inserted.load(); });
    // The posted refresh finds the connection taken and leaves the message thread to its work.
    const bool messageThreadFree = quelbrane_testing::flushPostedMessages (3);
    const auto duringTheWrite = itemNames (loop);
    const auto retriesWaiting = timers.getNumPendingCalls();
    release = true;
    writer.join();

    ASSERT_TRUE (writeOpen);
    EXPECT_TRUE (messageThreadFree);
    EXPECT_EQ (duringTheWrite, before);
    EXPECT_EQ (retriesWaiting, 1);
    // The commit alone must not change the items; only the retry does.
    EXPECT_EQ (itemNames (loop), before);

    timers.advance (DataSourceRegistrar::busyRetryIntervalMs);

    auto expected = before;
    expected.add ("Registrar Long Write");
    EXPECT_EQ (itemNames (loop), expected);
    EXPECT_EQ (itemNames (drum), expected);
    // A retry that succeeds must not schedule another one.
    EXPECT_EQ (timers.getNumPendingCalls(), 0);
}
} // namespace registrar_test
