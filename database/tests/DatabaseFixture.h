#pragma once

#include "database/core/DBInfo.h"
#include "database/core/Database.h"
#include "database/core/Schema.h"
#include "foundation/core/TimerSource.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace samples_testing
{
/** The edition tests use unless they say otherwise: no video, no drumming grid, and a
    fixed program version so texts can be compared. */
inline samples::Edition testEdition()
{
    samples::Edition edition;
    edition.programVersion = "2.0.3";
    return edition;
}

/** The tables a test database is made with, for an edition: the whole schema. */
inline samples::SqlStatements testCreateStatements (const samples::Edition& edition)
{
    return samples::Schema::createList (edition);
}

inline samples::SqlStatements testInitialData (const samples::Edition& edition)
{
    return samples::Schema::initialDataList (edition);
}

/** A sample database on a new file in a temporary folder, with the schema created and
    a manual timer source driving delayed saves (time moves only through `advance`).
        class SamplePadTest : public samples_testing::DatabaseFixture {};
        TEST_F (SamplePadTest, ...) { auto id = db().insertOrFail (...); timers.advance (5000); }
    Tests that need another edition or other tables call `reopen` or `createDatabase`. */
class DatabaseFixture : public ::testing::Test
{
protected:
    DatabaseFixture() { createDatabase (testEdition()); }

    /** Replaces the database with one on a new file holding `createList` and `initialData`. */
    void createDatabase (const samples::Edition& edition, const samples::SqlStatements& createList,
                         const samples::SqlStatements& initialData)
    {
        database.reset();
        file = temp.file ("test" + juce::String (++fileCount) + ".quelbranedb");
        database = std::make_unique<samples::Database> (file, edition);
        ASSERT_TRUE (database->isOpen());
        ASSERT_TRUE (database->createTables (createList, initialData));
    }

    /** The same with the tables of the edition. */
    void createDatabase (const samples::Edition& edition)
    {
        createDatabase (edition, testCreateStatements (edition), testInitialData (edition));
    }

    /** Closes the database and opens the same file again. */
    void reopen()
    {
        const auto edition = database->getEdition();
        database.reset();
        database = std::make_unique<samples::Database> (file, edition);
    }

    samples::Database& db() { return *database; }

    quelbrane_testing::TempFolder temp;
    core::ManualTimerSource timers;
    core::ScopedTimerSource timerScope { timers };
    juce::File file;
    std::unique_ptr<samples::Database> database;

private:
    int fileCount = 0;
};
} // namespace samples_testing
