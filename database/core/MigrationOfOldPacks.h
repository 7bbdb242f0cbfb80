#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace samples
{
class Database;

/** The data step of migrating a file older than version 10, which kept one pack row per
    grid size with the grid set-up in the pack row: the packs of one product become one
    pack with one session (and its grids and pack columns) per former pack.

    `moveIntoSessions` runs between the before- and after-migration lists (the tables of
    sessions and grids exist, the old pads and pack columns still name their pack);
    `removeMergedPacks` runs after the after-migration list. Both belong to the one
    transaction of `Migration` and do nothing but database work: no file is deleted
    while the transaction may still roll back.

    Threads: the migration's, inside its transaction.
*/
class OldPackMigration
{
public:
    explicit OldPackMigration (Database& database);

    /** Gives every pack row a session, grids and its pads and columns; false when a row
        could not be written (the migration then rolls back). */
    bool moveIntoSessions();
    /** Deletes the rows of the packs merged into others, and points the last loaded pack
        at the pack it was merged into. */
    bool removeMergedPacks();

private:
    bool mergeProduct (const std::vector<int64_t>& packIds);
    int64_t moveIntoSession (int64_t packId, int64_t targetPackId);

    Database& database;
    /** Merged pack → the pack that now holds its session. */
    std::map<int64_t, int64_t> mergedInto;
};
} // namespace samples
