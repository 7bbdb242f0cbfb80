/*
 * Builds the SQL lists that create, fill and migrate the tables, by asking the row type of each
 * table for its own statements and joining them. `schemaTables` holds one entry of function
 * pointers per table, and the edition decides which entries take part. Creation, initial data and
 * `tableNames` follow the order of that list, while the migration lists and `migrationTableNames`
 * follow a separate list of names. A new table therefore has to be entered in both.
 */
#include "database/core/Schema.h"

#include "database/core/DBInfo.h"
#include "database/rows/LookupRows.h"
#include "database/rows/SampleGrid.h"
#include "database/rows/SamplePack.h"
#include "database/rows/SamplePackColumn.h"
#include "database/rows/SamplePad.h"
#include "database/rows/SampleSession.h"
#include "database/rows/SampleTrack.h"
#include "database/rows/SessionRecording.h"

#include <type_traits>
#include <vector>

namespace samples
{
namespace
{
/** What one table gives to the four lists. */
struct TableSteps
{
    // The pointers refer to static functions of the row types, so no row object is needed to get
    // the statements.
    const char* table;
    bool videoOnly;
    SqlStatements (*create) (const Edition&);
    SqlStatements (*initialData) (const Edition&, const FocusedEffectNamesProvider&);
    SqlStatements (*beforeMigration) (const Edition&, int);
    SqlStatements (*afterMigration) (const Edition&, int);
};

// Only the effects are seeded from outside: the focused effect slot's names.
template <typename Row>
SqlStatements seededRowsOf (const Edition& edition, const FocusedEffectNamesProvider& focusedEffectNames)
{
    // `if constexpr` drops the other branch when compiling, so the other row types need no
    // `initialData` that takes effect names.
    if constexpr (std::is_same_v<Row, Effect>)
        return Row::initialData (edition, focusedEffectNames);
    else
        return Row::initialData (edition);
}

template <typename Row>
TableSteps stepsOf (bool videoOnly = false)
{
    // `seededRowsOf<Row>` stands in for `Row::initialData` to give each table the same signature;
    // the other pointers are taken directly, so each row type must declare those functions, even
    // for an empty list.
    return { Row::tableName, videoOnly, &Row::createStatements, &seededRowsOf<Row>, &Row::beforeMigration, &Row::afterMigration };
}

/** The tables in schema order. */
const std::vector<TableSteps>& schemaTables()
{
    // Built at the first call and constant from then on. The ordered lists below hold pointers
    // into this vector, which stay valid because it is not changed.
    static const std::vector<TableSteps> tables {
        stepsOf<Author>(),
        stepsOf<DBInfo>(),
        stepsOf<Effect>(),
        stepsOf<SampleGenre>(),
        stepsOf<SampleInstrument>(),
        stepsOf<SampleKey>(),
        stepsOf<SamplePackColumn>(),
        stepsOf<SamplePad>(),
        stepsOf<SamplePack>(),
        stepsOf<SamplePlayMode>(),
        stepsOf<SampleSource>(),
        stepsOf<SampleStyle>(),
        stepsOf<SampleTrack>(),
        stepsOf<SampleTracksUserTag>(),
        stepsOf<SampleType>(),
        stepsOf<SampleUserTag>(),
        stepsOf<SessionRecording>(),
        stepsOf<SampleVideoCategory> (true),
        stepsOf<SampleGrid>(),
        stepsOf<SampleSession>(),
    };
    return tables;
}

bool isInEdition (const TableSteps& steps, const Edition& edition)
{
    // A video edition takes each table; other editions leave out those marked `videoOnly`, here
    // "sampleVideoCategory".
    return edition.video || ! steps.videoOnly;
}

std::vector<const TableSteps*> tablesInSchemaOrder (const Edition& edition)
{
    std::vector<const TableSteps*> tables;
    for (const auto& steps : schemaTables())
        if (isInEdition (steps, edition))
            tables.push_back (&steps);
    return tables;
}

// The migration lists take "sampleVideoCategory" right after "sampleStyle", and
// "sampleType" before "sampleTracks" and "sampleTracksUserTags".
std::vector<const TableSteps*> tablesInMigrationOrder (const Edition& edition)
{
    // These texts must equal the `tableName` of the row types exactly, since the tables are
    // matched by name.
    static const juce::StringArray migrationOrder {
        "authors", "DBInfo", "effects", "sampleGenre", "sampleInstrument", "sampleKey", "samplePackColumns",
        "samplePads", "samplePacks", "samplePlayMode", "sampleSource", "sampleStyle", "sampleVideoCategory",
        "sampleType", "sampleTracks", "sampleTracksUserTags", "sampleUserTags", "sessionRecordings",
        "sampleGrids", "sampleSessions",
    };

    const auto inSchemaOrder = tablesInSchemaOrder (edition);
    std::vector<const TableSteps*> tables;
    // The outer loop sets the order. A name without a table in this edition adds nothing: without
    // video, the 20 names give 19 tables.
    for (const auto& table : migrationOrder)
        for (const auto* steps : inSchemaOrder)
            if (table == steps->table)
                tables.push_back (steps);
    // Compares with the tables of this edition, 20 or 19. It fails when a table is in
    // `schemaTables` but its name is absent or spelled differently above; release builds do not
    // check this, and the table would be left out of the migration lists.
    jassert (tables.size() == inSchemaOrder.size());
    return tables;
}

void append (SqlStatements& list, SqlStatements&& more)
{
    // Moves the statements out, so `more` is spent afterwards; the callers pass temporary lists.
    for (auto& statement : more)
        list.push_back (std::move (statement));
}
} // namespace

SqlStatements Schema::createList (const Edition& edition)
{
    SqlStatements list;
    for (const auto* steps : tablesInSchemaOrder (edition))
        append (list, steps->create (edition));
    return list;
}

SqlStatements Schema::initialDataList (const Edition& edition, const FocusedEffectNamesProvider& focusedEffectNames)
{
    SqlStatements list;
    for (const auto* steps : tablesInSchemaOrder (edition))
        append (list, steps->initialData (edition, focusedEffectNames));
    return list;
}

SqlStatements Schema::beforeMigrationList (const Edition& edition, int oldVersion)
{
    SqlStatements list;
    // `oldVersion` goes to each table unchanged; nothing here compares it.
    for (const auto* steps : tablesInMigrationOrder (edition))
        append (list, steps->beforeMigration (edition, oldVersion));
    return list;
}

SqlStatements Schema::afterMigrationList (const Edition& edition, int oldVersion)
{
    SqlStatements list;
    // "authors" takes part in the before-migration list only, so statements added to its
    // `afterMigration` would not get into this list.
    for (const auto* steps : tablesInMigrationOrder (edition))
        if (juce::String (steps->table) != "authors")
            append (list, steps->afterMigration (edition, oldVersion));
    return list;
}

juce::StringArray Schema::tableNames (const Edition& edition)
{
    juce::StringArray names;
    for (const auto* steps : tablesInSchemaOrder (edition))
        names.add (steps->table);
    return names;
}

juce::StringArray Schema::migrationTableNames (const Edition& edition)
{
    juce::StringArray names;
    // Includes "authors", although the after-migration list passes over it.
    for (const auto* steps : tablesInMigrationOrder (edition))
        names.add (steps->table);
    return names;
}
} // namespace samples
