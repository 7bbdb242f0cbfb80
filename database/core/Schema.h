#pragma once

#include "database/core/SqlStatement.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace samples
{
/** The schema of the sample database as four lists of statements, assembled from the
    contributions of every table's row class (its static `createStatements`,
    `initialData`, `beforeMigration` and `afterMigration`).

    The create and initial-data lists take the tables in the schema order; the two
    migration lists take "sampleVideoCategory" right after "sampleStyle" and
    "sampleTracks" after "sampleType", and the after-migration list has no entry for
    "authors". "sampleVideoCategory" is in every list only in the video edition.

    Pure functions of the edition and the stored version: any thread.
        db.createTables (Schema::createList (edition), Schema::initialDataList (edition));
*/
class Schema
{
public:
    /** Every table's CREATE statement(s) of the current version. */
    static SqlStatements createList (const Edition& edition);
    /** The rows a new file starts with; the effects table is seeded from the focused
        effect slot's names when a provider is given. */
    static SqlStatements initialDataList (const Edition& edition,
                                          const std::function<juce::StringArray()>& focusedEffectNames = {});
    /** What brings each table from `oldVersion` to the current version before the data
        of old packs is moved. */
    static SqlStatements beforeMigrationList (const Edition& edition, int oldVersion);
    /** What runs after the data of old packs has moved (table rebuilds, new seed rows). */
    static SqlStatements afterMigrationList (const Edition& edition, int oldVersion);

    /** The tables of the schema in the order of the create list. */
    static juce::StringArray tableNames (const Edition& edition);
    /** The tables in the order of the two migration lists. */
    static juce::StringArray migrationTableNames (const Edition& edition);
};
} // namespace samples
