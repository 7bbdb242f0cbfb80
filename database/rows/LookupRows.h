#pragma once

#include "database/core/CollectionGenericElement.h"
#include "database/core/SqlStatement.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace samples
{
/** Gives the names of the focused effect slot's effects, in the slot's order. A new
    database seeds its `effects` table from them; an empty provider (or one that gives
    nothing yet) seeds only the empty row 0. */
using FocusedEffectNamesProvider = std::function<juce::StringArray()>;

/** The lookup tables: small vocabularies (types, styles, instruments, keys, genres,
    sources, play modes, effects, authors, video categories, user tags) that tracks,
    sessions and packs refer to by id.

    Each row class is built on the item of one row to read its name, and dropped: the
    collection's id-to-name lookups do so. The rows are never written through these
    objects (they have no setters; `save` writes nothing and gives false, `duplicate`
    gives -1); `remove` deletes the row by id.

    Each class also gives its table's share of the schema lists as static functions:
    the CREATE statement, the rows seeded into a new file, and the statements that bring
    a file of an older schema version up to date before and after the data migration.
    Seeded rows have fixed ids; migrations add a row only where its id and name are both
    free, so a row the user's file already holds is kept and never makes the migration
    fail.

    Threads: as every row object (CollectionGenericElement); the static functions may
    be called from any thread.
        samples::SampleInstrument instrument (db.getItem (SampleInstrument::tableName, 20));
        instrument.getName();   // "Hi-hat open"
*/
class LookupRow : public CollectionGenericElement
{
public:
    ~LookupRow() override;

    juce::String getName() const;

protected:
    explicit LookupRow (Database::ItemPtr item);
    void readValues (const juce::NamedValueSet& values) override;

private:
    juce::String name;
};

/** Row of `authors`: id, name and a url (not read). Seeded: row 0 with the empty name. */
class Author final : public LookupRow
{
public:
    static constexpr const char* tableName = "authors";
    explicit Author (Database::ItemPtr item);

    static SqlStatements createStatements (const Edition& edition);
    static SqlStatements initialData (const Edition& edition);
    static SqlStatements beforeMigration (const Edition& edition, int oldVersion);
    static SqlStatements afterMigration (const Edition& edition, int oldVersion);
};

/** Row of `effects`. Seeded: row 0 with the empty name, then one row per focused effect
    name (id = position + 1), read from the provider when the list is built. */
class Effect final : public LookupRow
{
public:
    static constexpr const char* tableName = "effects";
    explicit Effect (Database::ItemPtr item);

    static SqlStatements createStatements (const Edition& edition);
    /** The names are bound, so any text is stored as it is. An empty name, or one that
        comes again, is skipped (its id stays free): the table's names are unique. */
    static SqlStatements initialData (const Edition& edition, const FocusedEffectNamesProvider& focusedEffectNames = {});
    static SqlStatements beforeMigration (const Edition& edition, int oldVersion);
    static SqlStatements afterMigration (const Edition& edition, int oldVersion);

    /** The id of the effect called `name`, the row added when there is none; -1 on
        failure. One case rule for finding and adding: names match ignoring case, and a
        new name is stored in upper case, so "delay" and "Delay" both come to one "DELAY"
        row, and a seeded "Low Phaser" is found as it is, never added again in upper case.
        Seeded names are never rewritten: stored sessions name them as seeded.
        Call with the connection lock held (`Database::getConnectionLock`), so no other
        thread adds the same name between the search and the insert. */
    static int64_t findOrInsertId (Database& database, const juce::String& name);
    /** The same, with the name as the row stores it (empty on failure). */
    static int64_t findOrInsertId (Database& database, const juce::String& name, juce::String& storedName);
};

/** Row of `sampleGenre`. Seeded: row 0 with the empty name. */
class SampleGenre final : public LookupRow
{
public:
    static constexpr const char* tableName = "sampleGenre";
    explicit SampleGenre (Database::ItemPtr item);

    static SqlStatements createStatements (const Edition& edition);
    static SqlStatements initialData (const Edition& edition);
    static SqlStatements beforeMigration (const Edition& edition, int oldVersion);
    static SqlStatements afterMigration (const Edition& edition, int oldVersion);
};

/** Row of `sampleInstrument`. Seeded: rows 0 "None" to 55 "Vocoder"; files of version
    15 get rows 15 to 55, files of version 16 rows 33 to 55. */
class SampleInstrument final : public LookupRow
{
public:
    static constexpr const char* tableName = "sampleInstrument";
    explicit SampleInstrument (Database::ItemPtr item);

    static SqlStatements createStatements (const Edition& edition);
    static SqlStatements initialData (const Edition& edition);
    static SqlStatements beforeMigration (const Edition& edition, int oldVersion);
    static SqlStatements afterMigration (const Edition& edition, int oldVersion);
};

/** Row of `sampleKey`. Seeded: row 0 with the empty name, then 1 "C" to 24 "Bm": the
    twelve major keys from C, then the twelve minor keys from C minor. */
class SampleKey final : public LookupRow
{
public:
    static constexpr const char* tableName = "sampleKey";
    static constexpr int keyCount = 24;
    explicit SampleKey (Database::ItemPtr item);

    /** The name of key `index` (0 "C" to 23 "Bm"); "-" outside 0 to 23. */
    static juce::String getKeyName (int index);

    static SqlStatements createStatements (const Edition& edition);
    static SqlStatements initialData (const Edition& edition);
    static SqlStatements beforeMigration (const Edition& edition, int oldVersion);
    static SqlStatements afterMigration (const Edition& edition, int oldVersion);
};

/** Row of `samplePlayMode`. Seeded: -1 "invalid", 0 "loop", 1 "oneshot", 2 "holdloop",
    3 "oneshot-retrigger" (added to files older than version 10). */
class SamplePlayMode final : public LookupRow
{
public:
    static constexpr const char* tableName = "samplePlayMode";
    explicit SamplePlayMode (Database::ItemPtr item);

    static SqlStatements createStatements (const Edition& edition);
    static SqlStatements initialData (const Edition& edition);
    static SqlStatements beforeMigration (const Edition& edition, int oldVersion);
    static SqlStatements afterMigration (const Edition& edition, int oldVersion);
};

/** Row of `sampleSource` (ids without AUTOINCREMENT, names not unique). Seeded: 1
    "built-in" to 6 "recording". */
class SampleSource final : public LookupRow
{
public:
    static constexpr const char* tableName = "sampleSource";
    explicit SampleSource (Database::ItemPtr item);

    static SqlStatements createStatements (const Edition& edition);
    static SqlStatements initialData (const Edition& edition);
    static SqlStatements beforeMigration (const Edition& edition, int oldVersion);
    static SqlStatements afterMigration (const Edition& edition, int oldVersion);
};

/** Row of `sampleStyle`. Seeded: row 0 "None". */
class SampleStyle final : public LookupRow
{
public:
    static constexpr const char* tableName = "sampleStyle";
    explicit SampleStyle (Database::ItemPtr item);

    static SqlStatements createStatements (const Edition& edition);
    static SqlStatements initialData (const Edition& edition);
    static SqlStatements beforeMigration (const Edition& edition, int oldVersion);
    static SqlStatements afterMigration (const Edition& edition, int oldVersion);
};

/** Row of `sampleType`. Seeded: 1 "loop", 2 "fx", 3 "drum", 4 "note"; files older than
    version 10 have types 1 to 3 renamed and type 4 added before their tracks move. */
class SampleType final : public LookupRow
{
public:
    static constexpr const char* tableName = "sampleType";
    explicit SampleType (Database::ItemPtr item);

    static SqlStatements createStatements (const Edition& edition);
    static SqlStatements initialData (const Edition& edition);
    static SqlStatements beforeMigration (const Edition& edition, int oldVersion);
    static SqlStatements afterMigration (const Edition& edition, int oldVersion);
};

/** Row of `sampleUserTags`: the user's own tags. Nothing seeded. */
class SampleUserTag final : public LookupRow
{
public:
    static constexpr const char* tableName = "sampleUserTags";
    explicit SampleUserTag (Database::ItemPtr item);

    static SqlStatements createStatements (const Edition& edition);
    static SqlStatements initialData (const Edition& edition);
    static SqlStatements beforeMigration (const Edition& edition, int oldVersion);
    static SqlStatements afterMigration (const Edition& edition, int oldVersion);
};

/** Row of `sampleVideoCategory`, which exists only in the video edition (every list is
    empty in the other). Seeded: -1 "Video Input", 0 "None", 1 "Background" to 23
    "Overlay"; files of version 3 or older get the table, of versions 4 to 10 rows 21 to 23. */
class SampleVideoCategory final : public LookupRow
{
public:
    static constexpr const char* tableName = "sampleVideoCategory";
    explicit SampleVideoCategory (Database::ItemPtr item);

    static SqlStatements createStatements (const Edition& edition);
    static SqlStatements initialData (const Edition& edition);
    static SqlStatements beforeMigration (const Edition& edition, int oldVersion);
    static SqlStatements afterMigration (const Edition& edition, int oldVersion);
};

/** Row of `sampleTracksUserTags`, the link of a user tag to a track: a track holds a tag
    at most once. Reads `sampleId` and `tagId`; nothing seeded. */
class SampleTracksUserTag final : public CollectionGenericElement
{
public:
    static constexpr const char* tableName = "sampleTracksUserTags";
    explicit SampleTracksUserTag (Database::ItemPtr item);
    ~SampleTracksUserTag() override;

    int64_t getSampleId() const;
    int64_t getTagId() const;

    static SqlStatements createStatements (const Edition& edition);
    static SqlStatements initialData (const Edition& edition);
    static SqlStatements beforeMigration (const Edition& edition, int oldVersion);
    static SqlStatements afterMigration (const Edition& edition, int oldVersion);

protected:
    void readValues (const juce::NamedValueSet& values) override;

private:
    int64_t sampleId = 0;
    int64_t tagId = 0;
};
} // namespace samples
