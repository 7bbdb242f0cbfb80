#pragma once

#include "database/sqlite/Database.h"
#include "database/view/CellKey.h"
#include "database/view/QueryText.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

namespace samples
{
class Database;

/** The query object behind a database list of the skin: the rows of one table, with join
    clauses, an exact-match navigation filter, a search filter, user filters, a further
    condition, a sort order and an optional wildcard row that stands for all items. It
    keeps the ids and the count of the current result, fetches the text of any column of
    any row on demand through a cache of 1001 cells, and refreshes itself when one of its
    tables changes.

    A refresh counts the rows and reads the ids of the first `idPageRows` rows only, so a
    list opens without waiting for the whole result to be sorted; the first request for a
    row past them reads every id of the result (on the message thread; other threads see
    `noRowId` there until it has). A missed cell is read together with the same row's
    other columns asked for so far and with the rows after it (`fetchRunRows`), in one
    statement, since a list asks for the rows of a page one after the other.

    Every piece a skin writes is checked before any of it reaches SQLite: table names
    against the schema (`PRAGMA table_info`), column references against the columns of the
    main and the joined tables, conditions and join clauses against a small grammar
    (`QueryTextChecker`); every term and literal is a bound value; and the view's
    statements compile under the connection's read-only authorizer, so a skin's query can
    never write. A query with a refused piece gives a console error naming it and an empty
    list, until the skin sets a query that passes.

    Threads: configured, refreshed and read on the message thread. Table changes may be
    reported on any thread that writes the database; they only schedule one asynchronous
    refresh on the message thread (several changes before it runs give one refresh). A
    change made inside a transaction schedules it once that transaction has committed,
    so the refresh never reads a writer's half-done work and never waits for it.

    Created and deleted only by the sample database (`Database::createView`, `deleteView`).
        auto* view = db.createView();
        view->setQuery ("sampleTracks", {}, {}, { "" }, { "name" }, "name", true, {}, {}, false);
        auto name = view->getValue (0, "name");
*/
class DatabaseView : public sqlite_wrapper::Database::TableListener, public juce::AsyncUpdater
{
public:
    /** Told on the message thread; listeners are called most recently added first. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The rows changed. */
        virtual void databaseViewContentChanged (DatabaseView* view) = 0;
        /** The column lists were read again. */
        virtual void databaseViewColumnsChanged (DatabaseView* view) = 0;
    };

    /** Receives console messages: the text and its severity (4 an error). */
    using ConsoleWriter = std::function<void (const juce::String& text, int severity)>;

    static constexpr int64_t wildcardRowId = -3;
    static constexpr int64_t noRowId = -2;
    /** The cache holds at most this many cells plus the one being added. */
    static constexpr size_t cacheCapacity = 1000;
    /** Results with fewer rows get their id texts into the cache at each refresh. */
    static constexpr int prefetchBelow = 50;
    /** Rows whose ids a refresh reads; the rest are read when first asked for. */
    static constexpr int idPageRows = 256;
    /** Rows a missed cell is read with, the missed one first. */
    static constexpr int fetchRunRows = 32;
    /** The columns (at most this many, the latest asked) read together when a cell is missed. */
    static constexpr int fetchedColumnsLimit = 16;

    ~DatabaseView() override;
    DatabaseView (const DatabaseView&) = delete;
    DatabaseView& operator= (const DatabaseView&) = delete;

    /** Replaces the whole query; refreshes (columns, count, ids, notification) when the
        database is ready. */
    void setQuery (const juce::String& tableName, const juce::StringArray& navigationTerms,
                   const juce::StringArray& navigationColumns, const juce::StringArray& filterTerms,
                   const juce::StringArray& filterColumns, const juce::String& sortColumn, bool ascending,
                   const juce::String& joinDirective, const juce::String& distinct, bool includeWildcardEntry);

    /** Each replaces one setting; with `refreshNow` and the database ready, refreshes. */
    void setNavigationTerms (const juce::StringArray& terms, bool refreshNow);
    void setNavigationColumns (const juce::StringArray& columns, bool refreshNow);
    void setFilterTerms (const juce::StringArray& terms, bool refreshNow);
    void setFilterColumns (const juce::StringArray& columns, bool refreshNow);
    /** Extra conditions, one per entry; empty entries are left out. */
    void setUserFilter (const juce::StringArray& conditions, bool refreshNow);
    void setSort (const juce::String& sortColumn, bool ascending, bool refreshNow);
    /** A further condition, applied at the next refresh. */
    void setWhereQuery (const juce::String& condition);
    /** What every column of the wildcard row shows. */
    void setWildcardText (const juce::String& text);

    juce::StringArray getFilterColumns() const { return filterColumns; }
    juce::String getTableName() const { return tableName; }
    Database& getDatabase() const { return database; }
    /** The main table's column names and declared types, without its first column (the id). */
    juce::StringArray getColumnNames() const { return columnNames; }
    juce::StringArray getColumnTypes() const { return columnTypes; }

    /** Rows of the result, plus the wildcard row. */
    int getNumRows() const { return rowCount; }
    /** The id of the row at that index; `wildcardRowId` for the wildcard row, `noRowId`
        for an index outside the list. On the message thread, reads the rest of the ids
        when the index is past those read so far. */
    int64_t getRowId (int rowIndex) const;
    /** The text of a column in a row: the wildcard text in the wildcard row, else from the
        cache or one read. Empty (and not cached) for a row without id, a row gone from
        the table or a column the query cannot name. */
    juce::String getValue (int rowIndex, const juce::String& columnName);

    /** Adds once (null is ignored) and tells it `databaseViewContentChanged` at once. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Reads the column lists (telling the listeners), the count, the ids, empties the
        cache and prefetches small results, then tells the listeners. */
    void refresh (bool reloadColumns, bool recount, bool notify);

    /** True for the names cell templates resolve as program functions rather than columns. */
    static bool isAppFunction (const juce::String& name);
    /** Puts the value of a program function into `values`; false (and `values` untouched)
        for a name that has none. */
    static bool resolveAppFunction (const juce::String& name, juce::NamedValueSet& values);

    /** Replaces where console messages go (by default the JUCE logger). */
    void setConsoleWriter (ConsoleWriter writer);

    /** Any thread: schedules the refresh (after the writer's transaction commits). */
    void tableChanged (int operation, const juce::String& databaseName, const juce::String& tableName,
                       int64_t rowId) override;

private:
    friend class Database;
    explicit DatabaseView (Database& database);

    /** The query's statement pieces, rebuilt from the settings whenever they change. */
    struct CheckedQuery
    {
        bool usable = false;
        juce::String from;          // table and joins
        juce::Array<juce::var> fromArguments;
        juce::String condition;     // " WHERE ..." or empty
        juce::Array<juce::var> conditionArguments;
        juce::String order;         // " ORDER BY ..." or empty
        juce::String distinct;      // checked column reference or empty
        QuerySchema schema;
    };


    /** Shared with commits still to come, so a view deleted before one ends is not touched. */
    struct RefreshTrigger
    {
        std::mutex lock;
        DatabaseView* view = nullptr;
    };

    void handleAsyncUpdate() override;
    void listenToTables();
    void stopListening();
    void settingsChanged();
    bool checkQuery();
    bool readTableColumns (const juce::String& table, juce::StringArray& names, juce::StringArray* types);
    juce::String makeCondition (const QueryTextChecker& checker, juce::Array<juce::var>& arguments, juce::String& problem) const;
    juce::String distinctKeyword() const;
    /** The ids of the result in order, at most `limit` rows of it when `limit` is positive;
        `complete` tells whether that is the whole result. */
    bool runIdQuery (std::vector<int64_t>& ids, int limit, bool& complete);
    /** Reads every id of the result when the row is past those read so far. */
    void readIdsUpTo (int rowIndex);
    /** Reads the cell and the cells of the columns asked for so far in the rows after it
        that are not cached; false when the query cannot read it. */
    bool fetchCells (int rowIndex, const juce::String& columnName, const juce::String& columnSql, juce::String& value);
    /** The rows of a miss: indices from `rowIndex` on, as their ids. */
    std::vector<int64_t> runIds (int rowIndex, const juce::String& columnName) const;
    /** The texts of the columns asked for so far, by id, of those ids that are rows. */
    bool readRows (const std::vector<int64_t>& ids, std::unordered_map<int64_t, juce::StringArray>& rows);
    int countRows();
    template <typename Call>
    void callListeners (Call&& call);
    void putInCache (CellKey key, const juce::String& value);
    void refuse (const juce::String& problem);

    Database& database;
    ConsoleWriter console;

    juce::String tableName, joinDirective, whereQuery, sortColumn, distinct, wildcardText;
    juce::StringArray navigationColumns, navigationTerms, filterColumns, filterTerms, userFilter;
    bool ascending = true;
    bool includeWildcardEntry = false;

    juce::StringArray listenedTables;
    juce::StringArray columnNames, columnTypes;
    CheckedQuery query;
    bool queryOutOfDate = true;
    juce::String lastRefusal;
    std::set<juce::String> refusedColumns;

    mutable std::mutex idsLock;
    std::vector<int64_t> rowIds;
    /** Whether `rowIds` holds the whole result or only its first rows. */
    bool idsComplete = true;
    int rowCount = 0;

    /** Names and checked SQL of the columns asked for, read together at a miss. */
    juce::StringArray fetchedColumns, fetchedColumnsSql;

    std::unordered_map<CellKey, juce::String, CellKeyHash> cache;
    std::deque<CellKey> cacheOrder;

    juce::Array<Listener*> listeners;
    std::shared_ptr<RefreshTrigger> trigger;

    JUCE_LEAK_DETECTOR (DatabaseView)
};
} // namespace samples
