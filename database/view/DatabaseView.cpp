#include "database/view/DatabaseView.h"

#include "database/core/Database.h"
#include "database/core/SqlStatement.h"
#include "database/sqlite/Statement.h"

#include <algorithm>

namespace samples
{
namespace database_view
{
using sqlite_wrapper::Statement;

bool bindAll (Statement& statement, const juce::Array<juce::var>& arguments)
{
    for (const auto& argument : arguments)
    {
        // Terms keep an empty text as empty text: "" matches an empty column, not none.
        const bool bound = argument.isString() ? statement.bindString (argument.toString()) : statement.bindValue (argument);
        if (! bound)
            return false;
    }
    return true;
}

juce::String likePattern (const juce::String& term)
{
    // Percent signs and underscores in a term keep their pattern meaning.
    return "%" + term + "%";
}
} // namespace database_view

using database_view::bindAll;
using sqlite_wrapper::Statement;

DatabaseView::DatabaseView (Database& owner)
    : database (owner),
      console ([] (const juce::String& text, int) { juce::Logger::writeToLog (text); }),
      trigger (std::make_shared<RefreshTrigger>())
{
    trigger->view = this;
}

DatabaseView::~DatabaseView()
{
    {
        const std::lock_guard<std::mutex> lock (trigger->lock);
        trigger->view = nullptr;
    }
    stopListening();
    cancelPendingUpdate();
}

void DatabaseView::setConsoleWriter (ConsoleWriter writer)
{
    console = writer != nullptr ? std::move (writer) : ConsoleWriter ([] (const juce::String&, int) {});
}

//==============================================================================
void DatabaseView::setQuery (const juce::String& newTableName, const juce::StringArray& newNavigationTerms,
                             const juce::StringArray& newNavigationColumns, const juce::StringArray& newFilterTerms,
                             const juce::StringArray& newFilterColumns, const juce::String& newSortColumn,
                             bool newAscending, const juce::String& newJoinDirective, const juce::String& newDistinct,
                             bool newIncludeWildcardEntry)
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopListening();
    tableName = newTableName;
    navigationTerms = newNavigationTerms;
    navigationColumns = newNavigationColumns;
    filterTerms = newFilterTerms;
    filterColumns = newFilterColumns;
    sortColumn = newSortColumn;
    ascending = newAscending;
    joinDirective = newJoinDirective;
    distinct = newDistinct;
    includeWildcardEntry = newIncludeWildcardEntry;
    settingsChanged();
    listenToTables();
    if (database.isReady())
        refresh (true, true, true);
}

void DatabaseView::setNavigationTerms (const juce::StringArray& terms, bool refreshNow)
{
    navigationTerms = terms;
    settingsChanged();
    if (refreshNow && database.isReady())
        refresh (true, true, true);
}

void DatabaseView::setNavigationColumns (const juce::StringArray& columns, bool refreshNow)
{
    navigationColumns = columns;
    settingsChanged();
    if (refreshNow && database.isReady())
        refresh (true, true, true);
}

void DatabaseView::setFilterTerms (const juce::StringArray& terms, bool refreshNow)
{
    filterTerms = terms;
    settingsChanged();
    if (refreshNow && database.isReady())
        refresh (true, true, true);
}

void DatabaseView::setFilterColumns (const juce::StringArray& columns, bool refreshNow)
{
    filterColumns = columns;
    settingsChanged();
    if (refreshNow && database.isReady())
        refresh (true, true, true);
}

void DatabaseView::setUserFilter (const juce::StringArray& conditions, bool refreshNow)
{
    userFilter = conditions;
    settingsChanged();
    if (refreshNow && database.isReady())
        refresh (true, true, true);
}

void DatabaseView::setSort (const juce::String& newSortColumn, bool newAscending, bool refreshNow)
{
    sortColumn = newSortColumn;
    ascending = newAscending;
    settingsChanged();
    if (refreshNow && database.isReady())
        refresh (true, true, true);
}

void DatabaseView::setWhereQuery (const juce::String& condition)
{
    whereQuery = condition;
    settingsChanged();
}

void DatabaseView::setWildcardText (const juce::String& text)
{
    wildcardText = text;
}

void DatabaseView::settingsChanged()
{
    queryOutOfDate = true;
}

//==============================================================================
void DatabaseView::listenToTables()
{
    // Names are only keys of the listener registry here; whether they are tables is
    // checked before any statement is built from them.
    if (tableName.isNotEmpty())
        listenedTables.add (tableName);
    for (const auto& joined : QueryTextChecker::joinedTables (joinDirective))
        listenedTables.addIfNotAlreadyThere (joined);
    for (const auto& table : listenedTables)
        database.addTableListener (table, this);
}

void DatabaseView::stopListening()
{
    for (const auto& table : listenedTables)
        database.removeTableListener (table, this);
    listenedTables.clear();
}

void DatabaseView::tableChanged (int, const juce::String&, const juce::String&, int64_t)
{
    // A writer inside a transaction: refreshing now would read its half-done work (or wait
    // on the message thread for its end), so the refresh is scheduled once it commits. A
    // rolled-back transaction reports its rows again after the rollback, outside it.
    if (database.isInTransaction())
    {
        database.runAfterCommit ([weakTrigger = std::weak_ptr<RefreshTrigger> (trigger)]
                                 {
                                     if (const auto t = weakTrigger.lock())
                                     {
                                         const std::lock_guard<std::mutex> lock (t->lock);
                                         if (t->view != nullptr)
                                             t->view->triggerAsyncUpdate();
                                     }
                                 });
        return;
    }
    triggerAsyncUpdate();
}

void DatabaseView::handleAsyncUpdate()
{
    refresh (false, true, true);
}

//==============================================================================
void DatabaseView::refuse (const juce::String& problem)
{
    query = {};
    // Once per refusal, not at every refresh of the same settings.
    if (problem != lastRefusal)
        console ("Database view: query on \"" + tableName + "\" refused: " + problem, 4);
    lastRefusal = problem;
}

bool DatabaseView::readTableColumns (const juce::String& table, juce::StringArray& names, juce::StringArray* types)
{
    if (! isSqlIdentifier (table) || table.startsWithIgnoreCase ("sqlite_"))
        return false;
    Statement statement (database.getConnection(), "PRAGMA table_info(" + table + ");");
    if (! database.getConnection().prepareReadOnly (statement))
        return false;
    // Columns of table_info: cid, name, type, notnull, dflt_value, pk. A step that fails
    // part-way gives no list rather than part of one.
    for (;;)
    {
        if (! statement.next())
            return false;
        if (! statement.hasRow())
            break;
        names.add (statement.readText());
        const auto type = statement.readText();
        if (types != nullptr)
            types->add (type);
    }
    return names.size() > 0;
}

bool DatabaseView::checkQuery()
{
    if (! queryOutOfDate)
        return query.usable;
    queryOutOfDate = false;
    query = {};
    refusedColumns.clear();
    // Their checked text belongs to the query's tables.
    fetchedColumns.clear();
    fetchedColumnsSql.clear();
    if (tableName.isEmpty())
    {
        lastRefusal.clear();
        return false;
    }

    CheckedQuery checked;
    juce::StringArray mainColumns;
    if (! readTableColumns (tableName, mainColumns, nullptr))
    {
        refuse ("unknown table \"" + tableName + "\"");
        return false;
    }
    checked.schema[tableName] = mainColumns;
    for (const auto& joined : QueryTextChecker::joinedTables (joinDirective))
    {
        juce::StringArray joinedColumns;
        if (! readTableColumns (joined, joinedColumns, nullptr))
        {
            refuse ("unknown table \"" + joined + "\"");
            return false;
        }
        checked.schema[joined] = joinedColumns;
    }

    const QueryTextChecker checker (tableName, checked.schema);
    juce::String problem;
    checked.from = tableName;
    if (joinDirective.trim().isNotEmpty())
    {
        const auto joins = checker.joins (joinDirective, problem);
        if (! joins)
        {
            refuse ("join \"" + joinDirective + "\": " + problem);
            return false;
        }
        checked.from += " " + joins->sql;
        checked.fromArguments = joins->arguments;
    }
    if (distinct.isNotEmpty())
    {
        const auto column = checker.columnReference (distinct, problem);
        if (! column)
        {
            refuse ("distinct: " + problem);
            return false;
        }
        checked.distinct = column->sql;
    }
    if (sortColumn.isNotEmpty())
    {
        const auto column = checker.columnReference (sortColumn, problem);
        if (! column)
        {
            refuse ("sort: " + problem);
            return false;
        }
        checked.order = " ORDER BY " + column->sql + (ascending ? "" : " DESC");
    }
    checked.condition = makeCondition (checker, checked.conditionArguments, problem);
    if (problem.isNotEmpty())
    {
        refuse (problem);
        return false;
    }

    checked.usable = true;
    query = std::move (checked);
    lastRefusal.clear();
    return true;
}

juce::String DatabaseView::makeCondition (const QueryTextChecker& checker, juce::Array<juce::var>& arguments,
                                          juce::String& problem) const
{
    // Builds the condition of `column` against `terms`, by position when the counts are
    // equal, against the one term, or as an OR list of them all.
    const auto columnTerms = [&] (const juce::StringArray& columns, const juce::StringArray& terms, bool pattern,
                                  juce::StringArray& conditions)
    {
        for (int f = 0; f < columns.size(); ++f)
        {
            const auto column = checker.columnReference (columns[f], problem);
            if (! column)
                return false;
            if (terms.size() == columns.size() || terms.size() == 1)
            {
                const auto& term = terms.size() == 1 ? terms[0] : terms[f];
                // "%%" matches every value but NULL: said so, SQLite need not match the
                // pattern in each row of an empty search.
                if (pattern && term.isEmpty())
                {
                    conditions.add (column->sql + " IS NOT NULL");
                    continue;
                }
                conditions.add (column->sql + (pattern ? " LIKE ?" : "=?"));
                arguments.add (pattern ? database_view::likePattern (term) : term);
                continue;
            }
            juce::StringArray alternatives;
            for (const auto& term : terms)
            {
                alternatives.add (column->sql + "=?");
                arguments.add (term);
            }
            conditions.add ("(" + alternatives.joinIntoString (" OR ") + ")");
        }
        return true;
    };

    juce::StringArray parts;

    juce::StringArray search;
    if (! filterTerms.isEmpty() && ! filterColumns.isEmpty() && ! columnTerms (filterColumns, filterTerms, true, search))
        return {};
    for (const auto& entry : userFilter)
    {
        if (entry.isEmpty())
            continue;
        const auto condition = checker.condition (entry, problem);
        if (! condition)
        {
            problem = "user filter \"" + entry + "\": " + problem;
            return {};
        }
        // Parenthesised like the further condition: an entry's ORs stay inside it.
        search.add ("(" + condition->sql + ")");
        arguments.addArray (condition->arguments);
    }
    if (! search.isEmpty())
        parts.add (search.joinIntoString (" AND "));

    juce::StringArray navigation;
    if (! navigationTerms.isEmpty() && ! navigationColumns.isEmpty()
        && ! columnTerms (navigationColumns, navigationTerms, false, navigation))
        return {};
    if (! navigation.isEmpty())
        parts.add (navigation.joinIntoString (" AND "));

    if (whereQuery.isNotEmpty())
    {
        const auto condition = checker.condition (whereQuery, problem);
        if (! condition)
        {
            problem = "where \"" + whereQuery + "\": " + problem;
            return {};
        }
        // Parenthesised: its ORs must not reach the parts before it.
        parts.add ("(" + condition->sql + ")");
        arguments.addArray (condition->arguments);
    }
    return parts.isEmpty() ? juce::String() : " WHERE " + parts.joinIntoString (" AND ");
}

juce::String DatabaseView::distinctKeyword() const
{
    return query.distinct.isNotEmpty() ? "DISTINCT " : "";
}

//==============================================================================
bool DatabaseView::runIdQuery (std::vector<int64_t>& ids, int limit, bool& complete)
{
    // The id breaks ties of the sort, so that the first rows read alone are the first rows
    // of the whole result read later.
    const auto order = query.order.isEmpty() ? juce::String() : query.order + ", " + tableName + ".id";
    Statement statement (database.getConnection(), "SELECT " + distinctKeyword() + tableName + ".id FROM " + query.from
                                                       + query.condition + order + (limit > 0 ? " LIMIT ?" : ""));
    if (! database.getConnection().prepareReadOnly (statement) || ! bindAll (statement, query.fromArguments)
        || ! bindAll (statement, query.conditionArguments) || (limit > 0 && ! statement.bindInt (limit)))
        return false;
    statement.reset();
    if (includeWildcardEntry)
        ids.push_back (wildcardRowId);
    // A step that fails part-way (an interrupted or failing read) leaves the previous list:
    // part of a result would show as the whole of it.
    int read = 0;
    for (;;)
    {
        if (! statement.next())
            return false;
        if (! statement.hasRow())
            break;
        ids.push_back (statement.readId());
        ++read;
    }
    complete = limit <= 0 || read < limit;
    return true;
}

void DatabaseView::readIdsUpTo (int rowIndex)
{
    {
        const std::lock_guard<std::mutex> lock (idsLock);
        if (idsComplete || rowIndex < 0 || static_cast<size_t> (rowIndex) < rowIds.size())
            return;
    }
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    const std::lock_guard<std::recursive_mutex> connection (database.getConnectionLock());
    if (! checkQuery())
        return;
    // The whole list at once: past the first rows, a further part costs nearly the sort of
    // all of them.
    std::vector<int64_t> ids;
    bool complete = false;
    if (! runIdQuery (ids, 0, complete))
        return;

    const std::lock_guard<std::mutex> lock (idsLock);
    // A write since the first rows were read may have moved rows: cells cached by index
    // would then show other rows.
    if (ids.size() < rowIds.size() || ! std::equal (rowIds.begin(), rowIds.end(), ids.begin()))
    {
        cache.clear();
        cacheOrder.clear();
    }
    rowIds.swap (ids);
    idsComplete = true;
}

void DatabaseView::refresh (bool reloadColumns, bool recount, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD
    bool columnsRead = false;
    {
        // Count and ids from one hold of the connection, so they describe the same rows;
        // released before the listeners are told.
        const std::lock_guard<std::recursive_mutex> connection (database.getConnectionLock());
        const bool usable = checkQuery();

        if (reloadColumns)
        {
            columnNames.clear();
            columnTypes.clear();
            // A refused query reads no schema for its table and tells no columns; it
            // still goes on to an empty list.
            if (usable)
            {
                juce::StringArray names, types;
                if (! readTableColumns (tableName, names, &types))
                    return;
                // The first column is the id.
                names.remove (0);
                types.remove (0);
                columnNames = names;
                columnTypes = types;
            }
            columnsRead = usable || tableName.isEmpty();
        }

        std::vector<int64_t> ids;
        bool complete = true;
        const bool idsRead = ! usable || runIdQuery (ids, idPageRows, complete);

        if (recount)
        {
            rowCount = 0;
            // A result that fits in the first rows is counted by them, read under the same
            // hold of the connection; a longer one (or distinct values) by COUNT.
            if (usable && query.distinct.isEmpty() && idsRead && complete)
                rowCount = static_cast<int> (ids.size());
            else if (usable)
                rowCount = countRows();
        }

        if (idsRead)
        {
            const std::lock_guard<std::mutex> lock (idsLock);
            rowIds.swap (ids);
            idsComplete = complete;
        }

        cache.clear();
        cacheOrder.clear();

        if (usable && rowCount < prefetchBelow)
        {
            // The ids were just read: their texts go into the cache without another query.
            const std::lock_guard<std::mutex> lock (idsLock);
            const auto idColumn = tableName + ".id";
            for (size_t i = includeWildcardEntry ? 1 : 0; i < rowIds.size(); ++i)
                putInCache ({ static_cast<int> (i), idColumn }, juce::String (rowIds[i]));
        }
    }

    if (columnsRead)
        callListeners ([this] (Listener& l) { l.databaseViewColumnsChanged (this); });
    if (notify)
        callListeners ([this] (Listener& l) { l.databaseViewContentChanged (this); });
}

int DatabaseView::countRows()
{
    const auto counted = query.distinct.isNotEmpty() ? "DISTINCT " + query.distinct : juce::String ("*");
    Statement statement (database.getConnection(), "SELECT COUNT(" + counted + ") FROM " + query.from + query.condition);
    if (! database.getConnection().prepareReadOnly (statement) || ! bindAll (statement, query.fromArguments)
        || ! bindAll (statement, query.conditionArguments))
        return 0;
    statement.reset();
    if (! statement.next() || ! statement.hasRow())
        return 0;
    return static_cast<int> (statement.readId()) + (includeWildcardEntry ? 1 : 0);
}

template <typename Call>
void DatabaseView::callListeners (Call&& call)
{
    // Most recently added first; a listener may remove itself or others during the call.
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            call (*listeners.getUnchecked (i));
}

//==============================================================================
int64_t DatabaseView::getRowId (int rowIndex) const
{
    // The ids read are the first part of the result; reading the rest changes no answer.
    const_cast<DatabaseView*> (this)->readIdsUpTo (rowIndex);
    const std::lock_guard<std::mutex> lock (idsLock);
    if (rowIndex < 0 || static_cast<size_t> (rowIndex) >= rowIds.size())
        return noRowId;
    return rowIds[static_cast<size_t> (rowIndex)];
}

juce::String DatabaseView::getValue (int rowIndex, const juce::String& columnName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (rowIndex == 0 && includeWildcardEntry)
        return wildcardText;

    CellKey key { rowIndex, columnName };
    if (const auto found = cache.find (key); found != cache.end())
        return found->second;

    const std::lock_guard<std::recursive_mutex> connection (database.getConnectionLock());
    if (! checkQuery())
        return {};

    juce::String column;
    if (columnName.isNotEmpty())
    {
        juce::String problem;
        const QueryTextChecker checker (tableName, query.schema);
        const auto checked = checker.columnReference (columnName, problem);
        if (! checked)
        {
            // Cell templates ask for every row: one message per name.
            if (refusedColumns.insert (columnName).second)
                console ("Database view: " + problem + " in \"" + tableName + "\"", 4);
            return {};
        }
        column = "," + checked->sql;
    }

    juce::String value;
    if (! fetchCells (rowIndex, columnName, column, value))
        return {};
    return value;
}

bool DatabaseView::fetchCells (int rowIndex, const juce::String& columnName, const juce::String& columnSql,
                               juce::String& value)
{
    readIdsUpTo (rowIndex);

    if (! fetchedColumns.contains (columnName))
    {
        if (fetchedColumns.size() >= fetchedColumnsLimit)
        {
            fetchedColumns.remove (0);
            fetchedColumnsSql.remove (0);
        }
        fetchedColumns.add (columnName);
        fetchedColumnsSql.add (columnSql);
    }

    const auto ids = runIds (rowIndex, columnName);
    std::unordered_map<int64_t, juce::StringArray> rows;
    if (! readRows (ids, rows))
        return false;

    // Rows without id or gone from the table store nothing and are read again next time.
    bool found = false;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        const auto row = rows.find (ids[i]);
        if (row == rows.end())
            continue;
        const int r = rowIndex + static_cast<int> (i);
        for (int c = 0; c < fetchedColumns.size(); ++c)
            putInCache ({ r, fetchedColumns[c] }, row->second[c]);
        if (i == 0)
        {
            value = row->second[fetchedColumns.indexOf (columnName)];
            found = true;
        }
    }
    return found;
}

std::vector<int64_t> DatabaseView::runIds (int rowIndex, const juce::String& columnName) const
{
    // The missed row and the rows after it whose cell is not cached either: the rows a
    // list asks for next. An index outside the list reads id 0, alone.
    std::vector<int64_t> ids;
    const std::lock_guard<std::mutex> lock (idsLock);
    const int end = rowIndex < 0 ? rowIndex + 1 : rowIndex + fetchRunRows;
    for (int r = rowIndex; r < end; ++r)
    {
        const bool inList = r >= 0 && static_cast<size_t> (r) < rowIds.size();
        if (r > rowIndex && (! inList || cache.count ({ r, columnName }) > 0))
            break;
        ids.push_back (inList ? rowIds[static_cast<size_t> (r)] : 0);
    }
    return ids;
}

bool DatabaseView::readRows (const std::vector<int64_t>& ids, std::unordered_map<int64_t, juce::StringArray>& rows)
{
    juce::String columns, placeholders;
    for (const auto& sql : fetchedColumnsSql)
        columns += sql;
    for (size_t i = 0; i < ids.size(); ++i)
        placeholders += i == 0 ? "?" : ",?";
    // A joined row may give an id several times: its first row in the query's order counts.
    // Without joins each id is one row, and the order would only cost a sort.
    const auto order = joinDirective.trim().isEmpty() ? juce::String() : query.order;
    Statement statement (database.getConnection(), "SELECT " + distinctKeyword() + tableName + ".id" + columns + " FROM "
                                                       + query.from + " WHERE " + tableName + ".id IN (" + placeholders
                                                       + ")" + order);
    if (! database.getConnection().prepareReadOnly (statement) || ! bindAll (statement, query.fromArguments))
        return false;
    for (const auto id : ids)
        if (! statement.bindInt64 (id))
            return false;
    statement.reset();

    while (statement.next() && statement.hasRow())
    {
        const auto id = statement.readId();
        if (rows.count (id) > 0)
            continue;
        juce::StringArray texts;
        for (const auto& sql : fetchedColumnsSql)
            texts.add (sql.isEmpty() ? juce::String() : statement.readText());
        rows.emplace (id, std::move (texts));
    }
    return true;
}

void DatabaseView::putInCache (CellKey key, const juce::String& value)
{
    if (cacheOrder.size() > cacheCapacity)
    {
        cache.erase (cacheOrder.front());
        cacheOrder.pop_front();
    }
    if (cache.insert_or_assign (key, value).second)
        cacheOrder.push_back (std::move (key));
}

//==============================================================================
void DatabaseView::addListener (Listener* listener)
{
    if (listener == nullptr)
        return;
    listeners.addIfNotAlreadyThere (listener);
    listener->databaseViewContentChanged (this);
}

void DatabaseView::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}
} // namespace samples
