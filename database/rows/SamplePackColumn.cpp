/*
 * Maps a samplePackColumns row to an object and supplies the SQL that creates and upgrades the
 * table. Values come in through readValues, change through setColumn and leave through
 * getRowValues, which duplicate also uses to insert a copy. A fresh table and a rebuilt one share
 * a single CREATE text. Upgrades depend on their order: beforeMigration adds the columns, the new
 * session ids have to be filled in, and then afterMigration copies the rows into a table that
 * refuses a NULL session.
 */
#include "database/rows/SamplePackColumn.h"

#include <iterator>

namespace samples
{
namespace pack_column_rows
{
// The position is the column number, so the order matters: column 2 gives 14. Rows that store -1
// hold no colour of their own, so editing this list changes what they resolve to.
constexpr int defaultColorIds[] = { 9, 13, 14, 2, 1, 10, 6, 4, 8, 7 };
constexpr int colorIdOfOtherColumns = 0;
// Serves as the SQL default in both the CREATE text and the migration's added column, and has to
// stay equal to the initial colorId in the class.
constexpr int ownColorUnset = -1;

/** The columns a rebuild keeps; the pack id of the old layout stays behind. */
constexpr const char* rebuildColumns = "id, sampleSessionId, columnNo, level, effectXParam, effectYParam, effectId, "
                                       "effectLockParam, filter, eqBass, eqMid, eqTreb, isMute, isSolo, colorId";

const juce::String& createText()
{
    static const juce::String text = [] {
        juce::String sql;
        // A DEFAULT applies just when an INSERT leaves the column out; an explicit NULL is stored
        // as NULL. duplicate relies on this for effectId, and the default 0 there needs an effects
        // row with id 0 while foreign keys are enforced.
        sql << "CREATE TABLE " << SamplePackColumn::tableName << " ("
            << "id integer PRIMARY KEY AUTOINCREMENT NOT NULL,"
            << "sampleSessionId integer NOT NULL,"
            << "columnNo integer NOT NULL,"
            << "level double DEFAULT(1.0),"
            << "effectXParam double DEFAULT(0.5),"
            << "effectYParam double DEFAULT(0.5),"
            << "effectId integer DEFAULT(0),"
            << "effectLockParam integer DEFAULT(0),"
            << "filter double DEFAULT(0.5),"
            << "eqBass double DEFAULT(0.5),"
            << "eqMid double DEFAULT(0.5),"
            << "eqTreb double DEFAULT(0.5),"
            << "isMute integer DEFAULT(0),"
            << "isSolo integer DEFAULT(0),"
            << "colorId integer DEFAULT(" << juce::String (ownColorUnset) << "),"
            << "UNIQUE(sampleSessionId,columnNo),"
            << "FOREIGN KEY (sampleSessionId) REFERENCES sampleSessions (id) ON DELETE CASCADE,"
            << "FOREIGN KEY (effectId) REFERENCES effects (id));";
        return sql;
    }();
    return text;
}

SqlStatement statement (const juce::String& sql)
{
    return { sql, {} };
}

// The inner cast names a type juce::var converts to; int64_t can be another type of the same size,
// which would make the conversion ambiguous. A name absent from the set reads as 0.
int64_t readInt64 (const juce::NamedValueSet& values, const char* column)
{
    return static_cast<int64_t> (static_cast<juce::int64> (values[column]));
}

int readInt (const juce::NamedValueSet& values, const char* column)
{
    return static_cast<int> (static_cast<juce::int64> (values[column]));
}

double readDouble (const juce::NamedValueSet& values, const char* column)
{
    // A missing value becomes 0.0 here, not the table's default: level would read 0.0 rather than
    // 1.0.
    return static_cast<double> (values[column]);
}

/** The description's -1 to 1 form of a value kept in 0 to 1, in single precision. */
double toBipolar (double unipolar)
{
    // Maps 0 to -1, 0.5 to 0 and 0.75 to 0.5, with no clamping. The result is rounded to float and
    // widened again, so 0.8 comes out as the float nearest 0.6.
    return static_cast<double> (static_cast<float> (2.0 * unipolar - 1.0));
}
} // namespace pack_column_rows

SamplePackColumn::SamplePackColumn (Database::ItemPtr item) : CollectionGenericElement (std::move (item))
{
    // Belongs in this body, not in the base constructor: there a virtual call would not reach this
    // class's readValues, and the member initialisers would afterwards overwrite anything read.
    attachToItem();
}

SamplePackColumn::~SamplePackColumn()
{
    // Has to happen while this class still exists; once the base destructor runs, a call to
    // getRowValues no longer reaches this override.
    finishRow();
}

int SamplePackColumn::defaultColorIdForColumn (int column)
{
    // The size is cast to int so that the comparison stays signed. Column 9 still has an entry; 10
    // and -1 do not.
    if (column < 0 || column >= static_cast<int> (std::size (pack_column_rows::defaultColorIds)))
        return pack_column_rows::colorIdOfOtherColumns;
    return pack_column_rows::defaultColorIds[column];
}

//==============================================================================
void SamplePackColumn::readValues (const juce::NamedValueSet& values)
{
    // The names have to match those in createText and getRowValues; a misspelt one raises no error
    // here and reads as 0.
    sampleSessionId = pack_column_rows::readInt64 (values, "sampleSessionId");
    columnNo = pack_column_rows::readInt (values, "columnNo");
    level = pack_column_rows::readDouble (values, "level");
    effectXParam = pack_column_rows::readDouble (values, "effectXParam");
    effectYParam = pack_column_rows::readDouble (values, "effectYParam");
    effectId = pack_column_rows::readInt64 (values, "effectId");
    // Just the value 1 counts as locked, while mute and solo below accept anything but 0.
    effectLockParam = pack_column_rows::readInt64 (values, "effectLockParam") == 1;
    filter = pack_column_rows::readDouble (values, "filter");
    eqBass = pack_column_rows::readDouble (values, "eqBass");
    eqMid = pack_column_rows::readDouble (values, "eqMid");
    eqTreb = pack_column_rows::readDouble (values, "eqTreb");
    mute = pack_column_rows::readInt64 (values, "isMute") != 0;
    solo = pack_column_rows::readInt64 (values, "isSolo") != 0;
    colorId = pack_column_rows::readInt (values, "colorId");
}

juce::NamedValueSet SamplePackColumn::getRowValues() const
{
    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    juce::NamedValueSet values;
    // The row's id is not part of the set, so an INSERT made from it gets a fresh one.
    values.set ("sampleSessionId", juce::var (static_cast<juce::int64> (sampleSessionId)));
    values.set ("columnNo", columnNo);
    values.set ("level", level);
    values.set ("effectXParam", effectXParam);
    values.set ("effectYParam", effectYParam);
    // A cleared effect is written as NULL: -1 names no effects row, and the foreign key
    // would refuse the whole UPDATE, losing every other change of the column.
    values.set ("effectId", effectId >= 0 ? juce::var (static_cast<juce::int64> (effectId)) : juce::var());
    // Written as 1 because readValues takes no other number as true.
    values.set ("effectLockParam", effectLockParam ? 1 : 0);
    values.set ("filter", filter);
    values.set ("eqBass", eqBass);
    values.set ("eqMid", eqMid);
    values.set ("eqTreb", eqTreb);
    values.set ("isMute", mute);
    values.set ("isSolo", solo);
    values.set ("colorId", colorId);
    return values;
}

//==============================================================================
int64_t SamplePackColumn::duplicate()
{
    return duplicate (juce::NamedValueSet());
}

int64_t SamplePackColumn::duplicate (const juce::NamedValueSet& overrides)
{
    const auto item = getItem();
    if (item == nullptr)
        return -1;

    // Taken from the members and not from the table, so changes still waiting for a delayed save
    // are in the copy.
    auto values = getRowValues();
    // A copy of a column without an effect takes the column default.
    if (getEffectId() < 0)
        values.remove ("effectId");
    // Applied last, so an effectId given by the caller survives the removal above.
    for (const auto& entry : overrides)
        values.set (entry.name, entry.value);
    return item->getDatabase().insertOrFail (tableName, values);
}

juce::var SamplePackColumn::toDescription (const EffectNameLookup& effectNameOf) const
{
    // Resolved before the lock below is taken, since effectNameOf can be the caller's code and
    // getEffectId locks for itself.
    const auto effectName = toFirstVersionEffectName (getEffectId(), effectNameOf);

    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    // Reference counted: the var returned at the end takes it over. The order of the calls below
    // is the key order.
    auto* description = new juce::DynamicObject();
    description->setProperty ("col", columnNo);
    description->setProperty ("level", level);
    description->setProperty ("effect_x", effectXParam);
    description->setProperty ("effect_y", effectYParam);
    description->setProperty ("effect_name", effectName);
    description->setProperty ("effect_lock", effectLockParam);
    description->setProperty ("filter", pack_column_rows::toBipolar (filter));
    description->setProperty ("eq_bass", pack_column_rows::toBipolar (eqBass));
    description->setProperty ("eq_mid", pack_column_rows::toBipolar (eqMid));
    description->setProperty ("eq_treb", pack_column_rows::toBipolar (eqTreb));
    description->setProperty ("colorId", colorId);
    return juce::var (description);
}

//==============================================================================
int64_t SamplePackColumn::getSampleSessionId() const { return locked (sampleSessionId); }
int SamplePackColumn::getColumnNo() const { return locked (columnNo); }
double SamplePackColumn::getLevel() const { return locked (level); }
double SamplePackColumn::getEffectXParam() const { return locked (effectXParam); }
double SamplePackColumn::getEffectYParam() const { return locked (effectYParam); }
int64_t SamplePackColumn::getEffectId() const { return locked (effectId); }
bool SamplePackColumn::getEffectLockParam() const { return locked (effectLockParam); }
double SamplePackColumn::getFilter() const { return locked (filter); }
double SamplePackColumn::getEqBass() const { return locked (eqBass); }
double SamplePackColumn::getEqMid() const { return locked (eqMid); }
double SamplePackColumn::getEqTreb() const { return locked (eqTreb); }
bool SamplePackColumn::isMute() const { return locked (mute); }
bool SamplePackColumn::isSolo() const { return locked (solo); }
int SamplePackColumn::getColorId() const { return locked (colorId); }

bool SamplePackColumn::setSampleSessionId (int64_t v, bool later)
{
    return setColumn (sampleSessionId, v, "sampleSessionId", later);
}
bool SamplePackColumn::setColumnNo (int v, bool later) { return setColumn (columnNo, v, "columnNo", later); }
bool SamplePackColumn::setLevel (double v, bool later) { return setColumn (level, v, "level", later); }
bool SamplePackColumn::setEffectXParam (double v, bool later) { return setColumn (effectXParam, v, "effectXParam", later); }
bool SamplePackColumn::setEffectYParam (double v, bool later) { return setColumn (effectYParam, v, "effectYParam", later); }
bool SamplePackColumn::setEffectId (int64_t v, bool later) { return setColumn (effectId, v, "effectId", later); }
bool SamplePackColumn::setEffectLockParam (bool v, bool later)
{
    return setColumn (effectLockParam, v, "effectLockParam", later);
}
bool SamplePackColumn::setFilter (double v, bool later) { return setColumn (filter, v, "filter", later); }
bool SamplePackColumn::setEqBass (double v, bool later) { return setColumn (eqBass, v, "eqBass", later); }
bool SamplePackColumn::setEqMid (double v, bool later) { return setColumn (eqMid, v, "eqMid", later); }
bool SamplePackColumn::setEqTreb (double v, bool later) { return setColumn (eqTreb, v, "eqTreb", later); }
bool SamplePackColumn::setIsMute (bool v, bool later) { return setColumn (mute, v, "isMute", later); }
bool SamplePackColumn::setIsSolo (bool v, bool later) { return setColumn (solo, v, "isSolo", later); }
bool SamplePackColumn::setColorId (int v, bool later) { return setColumn (colorId, v, "colorId", later); }

//==============================================================================
SqlStatements SamplePackColumn::createStatements (const Edition&)
{
    return { pack_column_rows::statement (pack_column_rows::createText()) };
}

SqlStatements SamplePackColumn::initialData (const Edition&)
{
    return {};
}

SqlStatements SamplePackColumn::beforeMigration (const Edition&, int oldVersion)
{
    const juce::String table (tableName);
    SqlStatements list;
    // Mute and solo came with version 1; the session and colour with version 10.
    if (oldVersion == 0)
    {
        list.push_back (pack_column_rows::statement ("ALTER table " + table + " ADD COLUMN isMute integer DEFAULT(0);"));
        list.push_back (pack_column_rows::statement ("ALTER table " + table + " ADD COLUMN isSolo integer DEFAULT(0);"));
    }
    // Version 0 passes both tests and gets four statements, version 5 gets two, version 10 none.
    if (oldVersion <= 9)
    {
        // Added without NOT NULL, since SQLite refuses to add such a column unless it has a
        // default other than NULL. Existing rows therefore hold NULL until something fills in
        // their session.
        list.push_back (pack_column_rows::statement ("ALTER TABLE " + table + " ADD sampleSessionId integer"));
        list.push_back (pack_column_rows::statement ("ALTER TABLE " + table + " ADD colorId integer DEFAULT("
                                   + juce::String (pack_column_rows::ownColorUnset) + ")"));
    }
    return list;
}

SqlStatements SamplePackColumn::afterMigration (const Edition&, int oldVersion)
{
    if (oldVersion > 9)
        return {};
    // The rebuild drops the old layout's pack id and installs the constraints.
    const juce::String table (tableName);
    // One list serves both sides of the copy, so values meet by name whatever the column order of
    // the old table. It includes id, so rows keep theirs.
    const juce::String columns (pack_column_rows::rebuildColumns);
    // Renaming frees the name for the new table, and the old one is dropped last because it holds
    // the rows until the INSERT is done. A row whose sampleSessionId is still NULL makes that
    // INSERT fail on NOT NULL.
    return {
        pack_column_rows::statement ("ALTER TABLE " + table + " RENAME TO " + table + "_old;"),
        pack_column_rows::statement (pack_column_rows::createText()),
        pack_column_rows::statement ("INSERT INTO " + table + "(" + columns + ") SELECT " + columns + " FROM " + table + "_old;"),
        pack_column_rows::statement ("DROP TABLE " + table + "_old;"),
    };
}
} // namespace samples
