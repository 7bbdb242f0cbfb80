/*
 * Writes the rows that make up a session. addSession() inserts the session row, lets
 * matchColumnRows() create its column rows and then adds the grids, all within one transaction.
 * matchColumnRows() also works alone on an existing session whose column count has changed. Each
 * failure returns before the commit.
 */
#include "packs/editors/PackSessionRows.h"

#include "database/core/Collection.h"

#include <set>

namespace quelbrane_engine
{
int64_t PackSessionRows::addSession (samples::Database& db, int64_t packId, int columns, int rows, bool isDefault,
                                     bool drummingGrid)
{
    samples::Database::Transaction transaction (db);
    if (! transaction.isOpen())
        return -1;
    const auto sessionId = db.insertOrFail ("sampleSessions", { { "samplePackId", PackSessionRows::id64 (packId) },
                                                                { "isDefault", isDefault ? 1 : 0 },
                                                                { "rowCount", rows },
                                                                { "columnCount", columns } });
    // The session row comes first, because column and grid rows refer to its id.
    if (sessionId < 0 || ! matchColumnRows (db, sessionId, columns))
        return -1;
    for (int gridType = 0; gridType < (drummingGrid ? 2 : 1); ++gridType)
        if (db.insertOrFail ("sampleGrids", { { "gridType", gridType }, { "sampleSessionId", PackSessionRows::id64 (sessionId) } }) < 0)
            return -1;
    return transaction.commit() ? sessionId : -1;
}

bool PackSessionRows::matchColumnRows (samples::Database& db, int64_t sessionId, int columns)
{
    samples::Database::Transaction transaction (db);
    if (! transaction.isOpen())
        return false;
    std::set<int> present;
    for (const auto& item : db.getColumnsOfSession (sessionId))
    {
        const auto columnNo = (int) item->getValue ("columnNo");
        // The first row of each column number is kept; repeats and numbers past the end are
        // deleted. With 4 columns and rows 0, 1, 1 and 5, the second 1 and the 5 go, and the loop
        // further down adds 2 and 3.
        if (columnNo >= columns || present.count (columnNo) > 0)
        {
            if (! db.deleteRows ("samplePackColumns", { { "id", PackSessionRows::id64 (item->getId()) } }))
                return false;
            continue;
        }
        present.insert (columnNo);
    }
    // The effect is looked up only when a row is missing, so removing columns does not depend on
    // it.
    if ((int) present.size() < columns)
    {
        const auto effectId = samples::Collection::getInstance().getEffectId (columnEffectName);
        if (effectId < 0)
            return false;
        for (int columnNo = 0; columnNo < columns; ++columnNo)
            if (present.count (columnNo) == 0
                && db.insertOrFail ("samplePackColumns", { { "sampleSessionId", PackSessionRows::id64 (sessionId) },
                                                           { "columnNo", columnNo },
                                                           { "effectId", PackSessionRows::id64 (effectId) } })
                       < 0)
                return false;
    }
    return transaction.commit();
}
} // namespace quelbrane_engine
