#pragma once

#include "database/core/Collection.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <sys/resource.h>

namespace collection_testing
{
/** The folder of the SQL scripts that build old database files. */
inline juce::File scriptFolder()
{
    return juce::File (__FILE__).getSiblingFile ("data");
}

/** Runs SQL on a file through a connection of its own, with SQLite's defaults (foreign
    keys off, as an old program version would have had them), creating the file if needed. */
inline bool runSql (const juce::File& target, const juce::String& sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2 (target.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                               nullptr)
              == SQLITE_OK;
    ok = ok && sqlite3_exec (db, sql.toRawUTF8(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close (db);
    return ok;
}

/** Builds a database file by running one of the scripts ("v9.sql"...) on a new file. */
inline bool buildFromScript (const juce::File& target, const juce::String& scriptName)
{
    const auto script = scriptFolder().getChildFile (scriptName).loadFileAsString();
    return script.isNotEmpty() && runSql (target, script);
}

/** Texts that tests compare, printed readably when they differ. */
struct Rows : juce::StringArray
{
    using juce::StringArray::StringArray;
    Rows (const juce::StringArray& other) : juce::StringArray (other) {}
};

inline void PrintTo (const Rows& rows, std::ostream* os)
{
    *os << "{ \"" << rows.joinIntoString ("\", \"") << "\" }";
}

/** Runs a query on the database's own connection and gives each row as its columns'
    texts joined by "|" (NULL as "NULL"). */
inline Rows query (samples::Database& database, const juce::String& sql)
{
    const std::lock_guard<std::recursive_mutex> lock (database.getConnectionLock());
    Rows rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2 (database.getConnection().getHandle(), sql.toRawUTF8(), -1, &statement, nullptr) != SQLITE_OK)
        return { "query failed: " + sql };
    while (sqlite3_step (statement) == SQLITE_ROW)
    {
        juce::StringArray columns;
        for (int i = 0; i < sqlite3_column_count (statement); ++i)
        {
            const auto* text = reinterpret_cast<const char*> (sqlite3_column_text (statement, i));
            columns.add (text != nullptr ? juce::String::fromUTF8 (text) : juce::String ("NULL"));
        }
        rows.add (columns.joinIntoString ("|"));
    }
    sqlite3_finalize (statement);
    return rows;
}

/** The first column of the first row of a query, or empty text. */
inline juce::String queryValue (samples::Database& database, const juce::String& sql)
{
    return query (database, sql)[0];
}

/** Lowers the largest file size this process may write while it lives, so writes past
    it fail (with SIGXFSZ ignored, as the error EFBIG). */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit lowered = previous;
        lowered.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &lowered);
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

/** A collection whose user folder is a fresh temporary folder, with the audio edition
    (or another one a test sets); the collection is deleted after each test. */
class CollectionFixture : public ::testing::Test
{
protected:
    CollectionFixture()
    {
        collection().setUserFolder (temp.folder);
        collection().setEdition (edition());
    }

    ~CollectionFixture() override { samples::Collection::deleteInstance(); }

    static samples::Edition edition()
    {
        samples::Edition e;
        e.programVersion = "3.2.1";
        return e;
    }

    static samples::Collection& collection() { return samples::Collection::getInstance(); }
    samples::Database& db() { return *collection().getDatabase(); }
    juce::File databaseFile() { return collection().getDatabaseFile(); }

    /** The files of the user folder, by name, without the side files an open library
        keeps beside itself while it is open (its lock, write-ahead log and index). */
    Rows userFolderFiles() const
    {
        Rows names;
        for (const auto& f : temp.folder.findChildFiles (juce::File::findFiles, false))
            if (! isOpenLibrarySideFile (f.getFileName()))
                names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    static bool isOpenLibrarySideFile (const juce::String& name)
    {
        return name.endsWith (".quelbranedb.lock") || name.endsWith (".quelbranedb-wal") || name.endsWith (".quelbranedb-shm");
    }

    quelbrane_testing::TempFolder temp;
};
} // namespace collection_testing
