/*
 * Defines the small id-and-name tables of the sample database and the table that links samples to
 * user tags. The static methods only build statements from the seed arrays and helpers in
 * lookup_seeds and return them as data; Effect::findOrInsertId is the exception and works on the
 * database directly. New files and migrations draw on the same seed arrays, picking rows by id
 * range, so a seed has the same id and name on both paths. Row objects attach to their item on
 * construction, finish on destruction, and are read under the element lock.
 */
#include "database/rows/LookupRows.h"

#include <iterator>

namespace samples
{
namespace lookup_seeds
{
// The id is written out in the seed instead of following from its place in the array, because ids
// may start at -1 or 1 and migrations select rows by id.
struct SeedRow
{
    int id;
    const char* name;
};

/** Seeds of a new file are inserted plainly; the same rows added by a migration use
    "insert or ignore", so a row the file already holds under that id or name is kept
    instead of failing the whole migration. */
constexpr const char* newFileInsert = "insert";
constexpr const char* migrationInsert = "insert or ignore";

// UNIQUE makes a second row with the same name fail, which is why seeding skips repeated names and
// migrations insert with "or ignore". AUTOINCREMENT keeps SQLite from handing out the id of a
// deleted row again, so an old reference cannot end up pointing at a new row. Explicit seed ids
// count as well: once id 55 is in, the next automatic id is 56 or higher.
juce::String familyTable (const char* table)
{
    return juce::String ("CREATE TABLE ") + table + " (" + "id integer PRIMARY KEY AUTOINCREMENT NOT NULL,"
           + "name text NOT NULL UNIQUE" + ");";
}

/** One fixed row; the name is one of our own constants, written as a quoted literal. */
SqlStatement fixedRow (const char* verb, const char* table, int id, const juce::String& name)
{
    return { juce::String (verb) + " into " + table + " (id,name) VALUES (" + juce::String (id) + ", " + sqlQuote (name) + ");", {} };
}

// Automatic ids begin at 1, so row 0 has to name its id, and rows added later without one cannot
// collide with it.
SqlStatement emptyFirstRow (const char* table)
{
    return { juce::String ("insert into ") + table + " (id,name) VALUES (0, " + sqlQuote ({}) + ")", {} };
}

/** The rows of `seeds` whose ids lie in firstId..lastId, in the order of `seeds`. */
template <size_t count>
SqlStatements fixedRows (const char* verb, const char* table, const SeedRow (&seeds)[count], int firstId, int lastId)
{
    // Both ends belong to the range: 15 to 32 gives 18 rows. A range with no matching seed gives
    // an empty list.
    SqlStatements statements;
    for (const auto& seed : seeds)
        if (seed.id >= firstId && seed.id <= lastId)
            statements.push_back (fixedRow (verb, table, seed.id, seed.name));
    return statements;
}

// The second list is taken by value, so its statements can be moved out without emptying a list
// the caller still holds.
void append (SqlStatements& statements, SqlStatements more)
{
    statements.insert (statements.end(), std::make_move_iterator (more.begin()), std::make_move_iterator (more.end()));
}

// The ids end up in users' files, so existing rows must keep theirs. A row added here reaches a
// new file only when the upper bound in SampleInstrument::initialData grows with it, and an
// existing file only through a further step in afterMigration.
constexpr SeedRow instruments[] = {
    { 0, "None" },      { 1, "Drums" },          { 2, "Percs" },           { 3, "Bass" },           { 4, "Synth" },
    { 5, "Lead" },      { 6, "Wind" },           { 7, "Vocals" },          { 8, "Pad" },            { 9, "Rise" },
    { 10, "Siren" },    { 11, "Noise" },         { 12, "Keys" },           { 13, "Strings" },       { 14, "Guitar" },
    { 15, "Kick" },     { 16, "Snare" },         { 17, "Clap" },           { 18, "Rimshot" },       { 19, "Cymbal" },
    { 20, "Hi-hat closed" }, { 21, "Hi-hat open" }, { 22, "Tom" },         { 23, "Shaker" },        { 24, "Tamb" },
    { 25, "Bell" },     { 26, "Electric guitar" }, { 27, "Piano" },        { 28, "FX" },            { 29, "Impact" },
    { 30, "Brass" },    { 31, "Flute" },         { 32, "Sax" },            { 33, "Cowbell" },       { 34, "Tabla" },
    { 35, "Triangle" }, { 36, "Conga" },         { 37, "Bongo" },          { 38, "Gong" },          { 39, "Synth Bass" },
    { 40, "Banjo" },    { 41, "Mandolin" },      { 42, "Sitar" },          { 43, "Electric Piano" }, { 44, "Organ" },
    { 45, "Accordion" }, { 46, "Harmonica" },    { 47, "Vibraphone" },     { 48, "Steeldrum" },     { 49, "Violin" },
    { 50, "Cello" },    { 51, "Harp" },          { 52, "Trumpet" },        { 53, "Stab" },          { 54, "Scratch" },
    { 55, "Vocoder" },
};

// The position plus 1 is the row id: "C" at position 0 is row 1, "Cm" at position 12 is row 13.
// The minor keys repeat the order of the major ones, so a minor key sits 12 after its major.
// Reordering the array would change the meaning of ids already stored.
constexpr const char* keys[] = { "C",  "C#",  "D",  "D#",  "E",  "F",  "F#",  "G",  "G#",  "A",  "A#",  "B",
                                 "Cm", "C#m", "Dm", "D#m", "Em", "Fm", "F#m", "Gm", "G#m", "Am", "A#m", "Bm" };

// The ids start at -1, so a range that began at 0 would leave out "invalid".
constexpr SeedRow playModes[] = { { -1, "invalid" }, { 0, "loop" }, { 1, "oneshot" }, { 2, "holdloop" }, { 3, "oneshot-retrigger" } };

constexpr SeedRow sources[] = { { 1, "built-in" }, { 2, "store pack" }, { 3, "filesystem" },
                                { 4, "filesystem description" }, { 5, "itunes" }, { 6, "recording" } };

constexpr SeedRow types[] = { { 1, "loop" }, { 2, "fx" }, { 3, "drum" }, { 4, "note" } };

// "Mirror", "Abstract" and "Overlay" follow "Other" because later additions take the next ids;
// moving them into a tidier place would renumber rows that files already hold.
constexpr SeedRow videoCategories[] = {
    { -1, "Video Input" }, { 0, "None" },      { 1, "Background" },  { 2, "Black&white" }, { 3, "Geometric" },
    { 4, "Tunnel" },       { 5, "Particles" }, { 6, "Color" },       { 7, "Fluid" },       { 8, "Glow" },
    { 9, "Light" },        { 10, "Dancer" },   { 11, "Nature" },     { 12, "Time" },       { 13, "Travel" },
    { 14, "Music" },       { 15, "Glam" },     { 16, "Urban" },      { 17, "Holidays" },   { 18, "Technology" },
    { 19, "Tribal" },      { 20, "Other" },    { 21, "Mirror" },     { 22, "Abstract" },   { 23, "Overlay" },
};
} // namespace lookup_seeds

//==============================================================================
LookupRow::LookupRow (Database::ItemPtr item) : CollectionGenericElement (std::move (item))
{
    // The call belongs in this constructor and not in the base's, because `name` does not exist
    // until the base constructor has returned.
    attachToItem();
}

LookupRow::~LookupRow()
{
    // This runs while `name` is still alive; by the time the base destructor starts, the member is
    // gone.
    finishRow();
}

juce::String LookupRow::getName() const
{
    // The lock keeps a reader from copying the text while readValues replaces it. The caller gets
    // its own copy, which later reads of the row do not change.
    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    return name;
}

// The base reads under the element lock, and gives no values to save: `save` writes nothing.
void LookupRow::readValues (const juce::NamedValueSet& values)
{
    // A column that is absent from the values gives an empty name, not an error.
    name = values["name"].toString();
}

//==============================================================================
Author::Author (Database::ItemPtr item) : LookupRow (std::move (item)) {}

SqlStatements Author::createStatements (const Edition&)
{
    // The extra "url" column is why this table does not use familyTable. The text is built on the
    // first call, with C++ guarding that step against concurrent callers, and copied into the list
    // on later calls.
    static const juce::String sql = juce::String ("CREATE TABLE ") + tableName + " (" + "id integer PRIMARY KEY AUTOINCREMENT NOT NULL,"
                                    + "name text NOT NULL UNIQUE," + "url text" + ");";
    return { { sql, {} } };
}

SqlStatements Author::initialData (const Edition&) { return { lookup_seeds::emptyFirstRow (tableName) }; }
SqlStatements Author::beforeMigration (const Edition&, int) { return {}; }
SqlStatements Author::afterMigration (const Edition&, int) { return {}; }

//==============================================================================
Effect::Effect (Database::ItemPtr item) : LookupRow (std::move (item)) {}

SqlStatements Effect::createStatements (const Edition&)
{
    static const juce::String sql = lookup_seeds::familyTable (tableName);
    return { { sql, {} } };
}

// A row's id is its slot position plus 1, and skipped names leave gaps: "Delay", "", "Delay",
// "Crush" gives Delay id 1 and Crush id 4. Closing the gaps would break the match between id and
// slot position.
SqlStatements Effect::initialData (const Edition&, const FocusedEffectNamesProvider& focusedEffectNames)
{
    SqlStatements statements { lookup_seeds::emptyFirstRow (tableName) };
    // Without a provider the table starts with row 0 alone.
    if (! focusedEffectNames)
        return statements;

    // The names come from the effect engine, not from us: they are bound, never written
    // into the text.
    const auto names = focusedEffectNames();
    juce::StringArray seeded;
    for (int position = 0; position < names.size(); ++position)
    {
        const auto& name = names[position];
        // A repeated name would break the UNIQUE rule of the table. The comparison respects case,
        // as SQLite's default comparison for UNIQUE does, so "Crush" and "CRUSH" would both be
        // seeded.
        if (name.isEmpty() || seeded.contains (name))
            continue;
        seeded.add (name);
        statements.push_back ({ juce::String ("insert into ") + tableName + " (id,name) VALUES (?, ?)",
                                { juce::var (static_cast<juce::int64> (position + 1)), juce::var (name) } });
    }
    return statements;
}

int64_t Effect::findOrInsertId (Database& database, const juce::String& name)
{
    juce::String storedName;
    return findOrInsertId (database, name, storedName);
}

// Finds the effect whatever its case, or adds it in upper case. With "Low Phaser" stored, "LOW
// PHASER" gives that row's id and sets storedName to "Low Phaser"; an unknown "Echo" is inserted
// as "ECHO". A negative id means failure and leaves storedName empty. The two string arguments
// must be different objects, since storedName is cleared before `name` is compared.
int64_t Effect::findOrInsertId (Database& database, const juce::String& name, juce::String& storedName)
{
    // The table is a few dozen rows; SQL's own case folding knows only ASCII, so the
    // names are compared here with the same folding the insert uses.
    storedName = {};
    for (const auto& stored : database.getDistinctValues (tableName, "name", false))
    {
        if (stored.equalsIgnoreCase (name))
        {
            // The lookup uses the stored spelling, because `name` may differ from it in case and
            // an exact search could miss the row.
            const auto id = database.findId (tableName, { { "name", stored } });
            if (id >= 0)
                storedName = stored;
            // A negative result is passed on as it is; no insert is tried for a name that was
            // found in the table.
            return id;
        }
    }
    const auto id = database.insertOrFail (tableName, { { "name", name.toUpperCase() } });
    if (id >= 0)
        storedName = name.toUpperCase();
    return id;
}

SqlStatements Effect::beforeMigration (const Edition&, int) { return {}; }
SqlStatements Effect::afterMigration (const Edition&, int) { return {}; }

//==============================================================================
SampleGenre::SampleGenre (Database::ItemPtr item) : LookupRow (std::move (item)) {}

SqlStatements SampleGenre::createStatements (const Edition&)
{
    static const juce::String sql = lookup_seeds::familyTable (tableName);
    return { { sql, {} } };
}

SqlStatements SampleGenre::initialData (const Edition&) { return { lookup_seeds::emptyFirstRow (tableName) }; }
SqlStatements SampleGenre::beforeMigration (const Edition&, int) { return {}; }
SqlStatements SampleGenre::afterMigration (const Edition&, int) { return {}; }

//==============================================================================
SampleInstrument::SampleInstrument (Database::ItemPtr item) : LookupRow (std::move (item)) {}

SqlStatements SampleInstrument::createStatements (const Edition&)
{
    static const juce::String sql = lookup_seeds::familyTable (tableName);
    return { { sql, {} } };
}

SqlStatements SampleInstrument::initialData (const Edition&)
{
    // The range spans the whole array, "None" at id 0 included.
    return lookup_seeds::fixedRows (lookup_seeds::newFileInsert, tableName, lookup_seeds::instruments, 0, 55);
}

SqlStatements SampleInstrument::beforeMigration (const Edition&, int) { return {}; }

SqlStatements SampleInstrument::afterMigration (const Edition&, int oldVersion)
{
    // Version 16 added rows 15 to 32, version 17 rows 33 to 55.
    SqlStatements statements;
    // The two checks are independent and add up: a file from version 15 gets rows 15 to 55, one
    // from version 16 only rows 33 to 55, and one from version 17 on gets nothing.
    if (oldVersion < 16)
        lookup_seeds::append (statements, lookup_seeds::fixedRows (lookup_seeds::migrationInsert, tableName, lookup_seeds::instruments, 15, 32));
    if (oldVersion < 17)
        lookup_seeds::append (statements, lookup_seeds::fixedRows (lookup_seeds::migrationInsert, tableName, lookup_seeds::instruments, 33, 55));
    return statements;
}

//==============================================================================
SampleKey::SampleKey (Database::ItemPtr item) : LookupRow (std::move (item)) {}

juce::String SampleKey::getKeyName (int index)
{
    // The index counts from 0 while row ids count from 1, so a row id must be lowered by 1 first.
    // Row 0 then becomes -1 and gives "-", as does an index past the end. keyCount is the only
    // upper bound here and must not exceed the 24 entries of the array.
    return index >= 0 && index < keyCount ? juce::String (lookup_seeds::keys[index]) : juce::String ("-");
}

SqlStatements SampleKey::createStatements (const Edition&)
{
    static const juce::String sql = lookup_seeds::familyTable (tableName);
    return { { sql, {} } };
}

SqlStatements SampleKey::initialData (const Edition&)
{
    SqlStatements statements { lookup_seeds::emptyFirstRow (tableName) };
    // The id is index + 1, which leaves 0 to the row inserted above.
    for (int index = 0; index < keyCount; ++index)
        statements.push_back ({ juce::String ("insert into ") + tableName + " (id,name) VALUES (" + juce::String (index + 1) + ", "
                                    + sqlQuote (getKeyName (index)) + ")",
                                {} });
    return statements;
}

SqlStatements SampleKey::beforeMigration (const Edition&, int) { return {}; }
SqlStatements SampleKey::afterMigration (const Edition&, int) { return {}; }

//==============================================================================
SamplePlayMode::SamplePlayMode (Database::ItemPtr item) : LookupRow (std::move (item)) {}

SqlStatements SamplePlayMode::createStatements (const Edition&)
{
    static const juce::String sql = lookup_seeds::familyTable (tableName);
    return { { sql, {} } };
}

SqlStatements SamplePlayMode::initialData (const Edition&)
{
    // The range starts at -1 so that the "invalid" row is seeded too.
    return lookup_seeds::fixedRows (lookup_seeds::newFileInsert, tableName, lookup_seeds::playModes, -1, 3);
}

SqlStatements SamplePlayMode::beforeMigration (const Edition&, int) { return {}; }

SqlStatements SamplePlayMode::afterMigration (const Edition&, int oldVersion)
{
    // "oneshot-retrigger" came with version 10.
    if (oldVersion < 10)
        return lookup_seeds::fixedRows (lookup_seeds::migrationInsert, tableName, lookup_seeds::playModes, 3, 3);
    return {};
}

//==============================================================================
SampleSource::SampleSource (Database::ItemPtr item) : LookupRow (std::move (item)) {}

SqlStatements SampleSource::createStatements (const Edition&)
{
    // Written out here because it differs from familyTable: the name is not UNIQUE, so SQLite
    // would accept two sources with the same name, and the id has no AUTOINCREMENT. The seeds
    // bring their own ids, 1 to 6.
    static const juce::String sql = juce::String ("CREATE TABLE ") + tableName + " (" + "id integer PRIMARY KEY NOT NULL,"
                                    + "name text NOT NULL" + ");";
    return { { sql, {} } };
}

SqlStatements SampleSource::initialData (const Edition&)
{
    return lookup_seeds::fixedRows (lookup_seeds::newFileInsert, tableName, lookup_seeds::sources, 1, 6);
}

SqlStatements SampleSource::beforeMigration (const Edition&, int) { return {}; }
SqlStatements SampleSource::afterMigration (const Edition&, int) { return {}; }

//==============================================================================
SampleStyle::SampleStyle (Database::ItemPtr item) : LookupRow (std::move (item)) {}

SqlStatements SampleStyle::createStatements (const Edition&)
{
    static const juce::String sql = lookup_seeds::familyTable (tableName);
    return { { sql, {} } };
}

// Row 0 is named "None" here, whereas authors, effects, genres and keys start with an unnamed row
// 0.
SqlStatements SampleStyle::initialData (const Edition&) { return { lookup_seeds::fixedRow (lookup_seeds::newFileInsert, tableName, 0, "None") }; }
SqlStatements SampleStyle::beforeMigration (const Edition&, int) { return {}; }
SqlStatements SampleStyle::afterMigration (const Edition&, int) { return {}; }

//==============================================================================
SampleType::SampleType (Database::ItemPtr item) : LookupRow (std::move (item)) {}

SqlStatements SampleType::createStatements (const Edition&)
{
    static const juce::String sql = lookup_seeds::familyTable (tableName);
    return { { sql, {} } };
}

SqlStatements SampleType::initialData (const Edition&)
{
    return lookup_seeds::fixedRows (lookup_seeds::newFileInsert, tableName, lookup_seeds::types, 1, 4);
}

SqlStatements SampleType::beforeMigration (const Edition&, int oldVersion)
{
    // From version 10 on the names are already the current ones, and running the updates again
    // would overwrite nothing but equal text or a later change.
    if (oldVersion >= 10)
        return {};

    // Before version 10 the first three types had other names and "note" did not exist;
    // the tracks of old type 3 then move to type 1. A name the file already gives another
    // row keeps that row, and this one its old name, rather than failing the migration.
    SqlStatements statements;
    for (const auto& row : lookup_seeds::types)
    {
        // Row 4 is left out because an UPDATE changes nothing where the row does not exist; "note"
        // is inserted after the loop instead.
        if (row.id <= 3)
            statements.push_back ({ juce::String ("UPDATE OR IGNORE ") + tableName + " SET name=" + sqlQuote (row.name)
                                        + " where id=" + juce::String (row.id),
                                    {} });
    }
    lookup_seeds::append (statements, lookup_seeds::fixedRows (lookup_seeds::migrationInsert, tableName, lookup_seeds::types, 4, 4));
    return statements;
}

SqlStatements SampleType::afterMigration (const Edition&, int) { return {}; }

//==============================================================================
SampleUserTag::SampleUserTag (Database::ItemPtr item) : LookupRow (std::move (item)) {}

SqlStatements SampleUserTag::createStatements (const Edition&)
{
    static const juce::String sql = lookup_seeds::familyTable (tableName);
    return { { sql, {} } };
}

// No seeds: the first tag added without an explicit id gets id 1.
SqlStatements SampleUserTag::initialData (const Edition&) { return {}; }
SqlStatements SampleUserTag::beforeMigration (const Edition&, int) { return {}; }
SqlStatements SampleUserTag::afterMigration (const Edition&, int) { return {}; }

//==============================================================================
SampleVideoCategory::SampleVideoCategory (Database::ItemPtr item) : LookupRow (std::move (item)) {}

SqlStatements SampleVideoCategory::createStatements (const Edition& edition)
{
    // An empty list, not an error, is the answer for an edition without video; the other statement
    // lists of this class that depend on the edition do the same, so no statement refers to a
    // table that was not created.
    if (! edition.video)
        return {};
    static const juce::String sql = lookup_seeds::familyTable (tableName);
    return { { sql, {} } };
}

SqlStatements SampleVideoCategory::initialData (const Edition& edition)
{
    if (! edition.video)
        return {};
    return lookup_seeds::fixedRows (lookup_seeds::newFileInsert, tableName, lookup_seeds::videoCategories, -1, 23);
}

// Three cases by stored version: up to 3 the table is created with its 25 seeds, from 4 to 10 only
// rows 21 to 23 are added, and from 11 on nothing is done.
SqlStatements SampleVideoCategory::beforeMigration (const Edition& edition, int oldVersion)
{
    if (! edition.video)
        return {};

    // The table came with version 4; "Mirror", "Abstract" and "Overlay" with version 11.
    if (oldVersion <= 3)
    {
        // The current CREATE text and the full seed range already include rows 21 to 23, so this
        // branch returns without the later step. The plain inserts suit a table that has just been
        // created and is still empty. The order matters: the table must exist before its rows go
        // in.
        auto statements = createStatements (edition);
        lookup_seeds::append (statements, initialData (edition));
        return statements;
    }
    if (oldVersion <= 10)
        return lookup_seeds::fixedRows (lookup_seeds::migrationInsert, tableName, lookup_seeds::videoCategories, 21, 23);
    return {};
}

SqlStatements SampleVideoCategory::afterMigration (const Edition&, int) { return {}; }

//==============================================================================
SampleTracksUserTag::SampleTracksUserTag (Database::ItemPtr item) : CollectionGenericElement (std::move (item))
{
    // This class derives from the generic element and not from LookupRow, so it has to attach and
    // finish itself.
    attachToItem();
}

SampleTracksUserTag::~SampleTracksUserTag()
{
    finishRow();
}

int64_t SampleTracksUserTag::getSampleId() const
{
    // Each getter locks for itself. A sample id and a tag id fetched one after the other are
    // therefore not one snapshot if the row is read again in between.
    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    return sampleId;
}

int64_t SampleTracksUserTag::getTagId() const
{
    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    return tagId;
}

void SampleTracksUserTag::readValues (const juce::NamedValueSet& values)
{
    // An absent column converts to 0, so 0 can also mean that no value was delivered.
    sampleId = static_cast<juce::int64> (values["sampleId"]);
    tagId = static_cast<juce::int64> (values["tagId"]);
}

SqlStatements SampleTracksUserTag::createStatements (const Edition&)
{
    // The UNIQUE pair lets a sample carry a tag once: (5, 2) and (5, 3) can stand together, a
    // second (5, 2) is refused. No foreign keys are declared, so SQLite does not drop a link by
    // itself when its sample or tag is deleted.
    static const juce::String sql = juce::String ("CREATE TABLE ") + tableName + " (" + "id integer PRIMARY KEY AUTOINCREMENT NOT NULL,"
                                    + "sampleId integer," + "tagId integer," + "UNIQUE(sampleId,tagId)" + ");";
    return { { sql, {} } };
}

// Links refer to samples and tags, and the tag table starts empty as well, so there is nothing to
// seed.
SqlStatements SampleTracksUserTag::initialData (const Edition&) { return {}; }
SqlStatements SampleTracksUserTag::beforeMigration (const Edition&, int) { return {}; }
SqlStatements SampleTracksUserTag::afterMigration (const Edition&, int) { return {}; }
} // namespace samples
