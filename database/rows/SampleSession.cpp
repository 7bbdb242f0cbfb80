/*
 * Maps one `sampleSessions` row to a live object and carries what hangs on it through copying,
 * removal, description and schema changes. Values come in by `readValues`, live in members guarded
 * by the element lock, and go out by `getRowValues`, which both saving and `duplicate` build on.
 * Copying inserts the session row first, because the grid and column copies need its new id.
 * Removal runs the other way: grids, then the row, then the reset file. The edition decides
 * whether the four video columns exist, so creating, reading, writing and describing all branch on
 * it alike.
 */
#include "database/rows/SampleSession.h"

#include "database/core/FileDeletion.h"
#include "database/rows/SampleGrid.h"
#include "database/rows/SamplePackColumn.h"
#include "database/rows/SampleTrack.h"

namespace samples
{
namespace session_rows
{
juce::String createText (bool video)
{
    juce::String sql;
    sql << "CREATE TABLE " << SampleSession::tableName << " ("
        << "id integer PRIMARY KEY NOT NULL,"
        << "samplePackId integer NOT NULL,"
        << "isDefault integer DEFAULT(0),"
        << "rowCount integer NOT NULL,"
        << "columnCount integer NOT NULL,"
        << "effectId integer DEFAULT(0),"
        << "effectXParam double DEFAULT(0.5),"
        << "effectYParam double DEFAULT(0.5),"
        << "effectLockParam integer DEFAULT(0),"
        << "resetFile text,";
    // The video columns have to be spliced in here, since SQL wants table constraints such as
    // FOREIGN KEY after the last column definition.
    if (video)
        sql << "videoEffectName text,"
            << "videoEffectLockParam integer DEFAULT(0),"
            << "videoEffectXParam double DEFAULT(0.5),"
            << "videoEffectYParam double DEFAULT(0.5),";
    sql << "FOREIGN KEY (effectId) REFERENCES effects (id),"
        << "FOREIGN KEY (samplePackId) REFERENCES samplePacks (id) ON DELETE CASCADE"
        << ");";
    return sql;
}

/** The statement texts are made once and kept for the life of the process. */
const juce::String& createTextOf (const Edition& edition)
{
    // Function-local statics are initialised once even when several threads arrive together, so
    // the returned reference can be shared without a lock.
    static const juce::String plain = createText (false);
    static const juce::String video = createText (true);
    return edition.video ? video : plain;
}

// `int64_t` is `long` on some platforms and `juce::int64` is `long long`; the cast picks one
// `juce::var` constructor where the call would otherwise be ambiguous.
juce::var int64Var (int64_t value)
{
    return juce::var (static_cast<juce::int64> (value));
}

// A column absent from the set yields a void var, which converts to 0 and not to the -1 the
// members start with.
int64_t readInt64 (const juce::NamedValueSet& values, const char* column)
{
    return static_cast<int64_t> (static_cast<juce::int64> (values[column]));
}

// Only a stored 1 counts as true; 0, a missing value or any other number such as 2 reads as false.
bool readFlag (const juce::NamedValueSet& values, const char* column)
{
    return static_cast<juce::int64> (values[column]) == 1;
}

// A missing value reads as 0.0, so the 0.5 defaults of the effect parameters do not survive a read
// that lacks their columns.
double readDouble (const juce::NamedValueSet& values, const char* column)
{
    return static_cast<double> (values[column]);
}

// Serves as the overrides for copied grids and column rows, replacing the old session's id with
// the new one.
juce::NamedValueSet sessionTerm (int64_t sessionId)
{
    juce::NamedValueSet term;
    term.set ("sampleSessionId", int64Var (sessionId));
    return term;
}
} // namespace session_rows

// Attaching happens in this body because by then the members hold their defaults and virtual calls
// reach this class's overrides, which they would not from the base constructor.
SampleSession::SampleSession (Database::ItemPtr item) : CollectionGenericElement (std::move (item))
{
    attachToItem();
}

// Has to run here, while the members and the `getRowValues` override still exist; in the base
// destructor both would be gone.
SampleSession::~SampleSession()
{
    finishRow();
}

// An object without an item counts as the plain edition, so the video members are then neither
// read nor written.
bool SampleSession::isVideoEdition() const
{
    const auto item = getItem();
    return item != nullptr && item->getDatabase().getEdition().video;
}

//==============================================================================
void SampleSession::readValues (const juce::NamedValueSet& values)
{
    samplePackId = session_rows::readInt64 (values, "samplePackId");
    defaultSession = session_rows::readFlag (values, "isDefault");
    rowCount = session_rows::readDouble (values, "rowCount");
    columnCount = session_rows::readDouble (values, "columnCount");
    // The presence test keeps "no effect" apart from id 0: without it an absent column would read
    // as 0, which `getRowValues` and `duplicate` treat as a real effect.
    effectId = values.contains ("effectId") ? session_rows::readInt64 (values, "effectId") : -1;
    effectXParam = session_rows::readDouble (values, "effectXParam");
    effectYParam = session_rows::readDouble (values, "effectYParam");
    effectLockParam = session_rows::readFlag (values, "effectLockParam");
    resetFile = values["resetFile"].toString();
    if (isVideoEdition())
    {
        videoEffectName = values["videoEffectName"].toString();
        videoEffectLockParam = session_rows::readFlag (values, "videoEffectLockParam");
        videoEffectXParam = session_rows::readDouble (values, "videoEffectXParam");
        videoEffectYParam = session_rows::readDouble (values, "videoEffectYParam");
    }
}

// Holding the lock across the whole set gives one consistent snapshot. The mutex is recursive, so
// a caller that already holds it can still enter.
juce::NamedValueSet SampleSession::getRowValues() const
{
    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    juce::NamedValueSet values;
    values.set ("samplePackId", session_rows::int64Var (samplePackId));
    values.set ("isDefault", defaultSession ? 1 : 0);
    values.set ("rowCount", rowCount);
    values.set ("columnCount", columnCount);
    // A cleared effect is written as NULL so the clear persists; -1 names no effects row.
    values.set ("effectId", effectId >= 0 ? session_rows::int64Var (effectId) : juce::var());
    values.set ("effectXParam", effectXParam);
    values.set ("effectYParam", effectYParam);
    values.set ("effectLockParam", effectLockParam ? 1 : 0);
    values.set ("resetFile", resetFile);
    if (isVideoEdition())
    {
        values.set ("videoEffectName", videoEffectName);
        values.set ("videoEffectLockParam", videoEffectLockParam ? 1 : 0);
        values.set ("videoEffectXParam", videoEffectXParam);
        values.set ("videoEffectYParam", videoEffectYParam);
    }
    return values;
}

//==============================================================================
int64_t SampleSession::duplicate()
{
    return duplicate (juce::NamedValueSet());
}

// Values come from the members, so a change still waiting for its delayed save is part of the
// copy. Unless overridden, `isDefault` and `resetFile` are copied as well, which is how two
// sessions come to name one file.
int64_t SampleSession::duplicate (const juce::NamedValueSet& overrides)
{
    const auto item = getItem();
    if (item == nullptr)
        return -1;

    auto values = getRowValues();
    // A copy of a session without an effect takes the column default.
    if (getEffectId() < 0)
        values.remove ("effectId");
    // Applied after the effect column was dropped, so an `effectId` override still counts for a
    // session that has no effect.
    for (const auto& entry : overrides)
        values.set (entry.name, entry.value);

    auto& database = item->getDatabase();
    // One transaction: a copy is whole or not made, and pack jobs on other threads never
    // see a session without its grids.
    Database::Transaction transaction (database);
    // Every return of -1 from here on leaves without a commit, which discards the rows inserted so
    // far.
    if (! transaction.isOpen())
        return -1;
    const auto newId = database.insertOrFail (tableName, values);
    if (newId < 0)
        return -1;

    const auto newSession = session_rows::sessionTerm (newId);
    for (const auto& gridItem : database.getGridsOfSession (getId()))
        if (SampleGrid (gridItem).duplicate (newSession) < 0)
            return -1;
    for (const auto& columnItem : database.getColumnsOfSession (getId()))
        if (SamplePackColumn (columnItem).duplicate (newSession) < 0)
            return -1;
    // The new id is handed out only once the commit succeeded, so a caller never gets the id of a
    // row that was rolled back.
    return transaction.commit() ? newId : -1;
}

bool SampleSession::remove()
{
    // The flags cover the pads' tracks only; the reset file is still deleted if no other session
    // names it.
    return removeWith (false, false);
}

bool SampleSession::removeWith (bool removeTracks, bool deleteTrackFiles)
{
    const auto item = getItem();
    if (item == nullptr)
        return false;

    auto& database = item->getDatabase();
    for (const auto& gridItem : database.getGridsOfSession (getId()))
        SampleGrid (gridItem).removeWith (removeTracks, deleteTrackFiles);

    const auto path = getResetFile();
    // The column rows go with the session row (their foreign key cascades).
    if (! CollectionGenericElement::remove())
        return false;
    if (path.isEmpty())
        return true;

    // A copied session names the same reset file: the file goes with the last of them.
    juce::NamedValueSet sameFile;
    // The search runs after the row is gone, so this session cannot find itself. With sessions A
    // and B naming the same file, removing A finds B and keeps the file; removing B then finds
    // none and deletes it.
    sameFile.set ("resetFile", path);
    const auto samplesFolder = SampleTrack::getSamplesFolder();
    // A file deletion cannot be rolled back, hence the hand-over to `afterCommit`. The lambda
    // holds its own copies of path and folder because this object may be destroyed before it runs.
    if (samplesFolder != juce::File() && database.findId (tableName, sameFile) < 0)
        FileDeletion::afterCommit (database, [path, samplesFolder] { FileDeletion::deleteFileInside (path, samplesFolder); });
    return true;
}

//==============================================================================
juce::var SampleSession::toDescription (const EffectNameLookup& effectNameOf) const
{
    // The name is resolved before the lock is taken, so this method does not hold the element lock
    // while the caller's lookup runs.
    const auto effect = getEffectId();
    const auto effectName = toFirstVersionEffectName (effect, effectNameOf);

    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    // The object is reference counted; the `juce::var` built at the end takes ownership. Flags go
    // in as booleans here, unlike the 1 and 0 of the row values.
    auto* description = new juce::DynamicObject();
    description->setProperty ("row_number", rowCount);
    description->setProperty ("column_number", columnCount);
    description->setProperty ("effect_name", effectName);
    description->setProperty ("effect_x", effectXParam);
    description->setProperty ("effect_y", effectYParam);
    description->setProperty ("effect_lock", effectLockParam);
    if (isVideoEdition())
    {
        description->setProperty ("video_effect_name", videoEffectName);
        description->setProperty ("video_effect_x", videoEffectXParam);
        description->setProperty ("video_effect_y", videoEffectYParam);
        description->setProperty ("video_effect_lock", videoEffectLockParam);
    }
    return juce::var (description);
}

//==============================================================================
int64_t SampleSession::getSamplePackId() const { return locked (samplePackId); }
bool SampleSession::isDefault() const { return locked (defaultSession); }
double SampleSession::getRowCount() const { return locked (rowCount); }
double SampleSession::getColumnCount() const { return locked (columnCount); }
int64_t SampleSession::getEffectId() const { return locked (effectId); }
double SampleSession::getEffectXParam() const { return locked (effectXParam); }
double SampleSession::getEffectYParam() const { return locked (effectYParam); }
bool SampleSession::getEffectLockParam() const { return locked (effectLockParam); }
juce::String SampleSession::getResetFile() const { return locked (resetFile); }
juce::String SampleSession::getVideoEffectName() const { return locked (videoEffectName); }
bool SampleSession::getVideoEffectLockParam() const { return locked (videoEffectLockParam); }
double SampleSession::getVideoEffectXParam() const { return locked (videoEffectXParam); }
double SampleSession::getVideoEffectYParam() const { return locked (videoEffectYParam); }

// The text passed to `setColumn` names the database column, so it must stay spelled as in
// `createText`, `readValues` and `getRowValues`.
bool SampleSession::setSamplePackId (int64_t v, bool later) { return setColumn (samplePackId, v, "samplePackId", later); }
bool SampleSession::setIsDefault (bool v, bool later) { return setColumn (defaultSession, v, "isDefault", later); }
bool SampleSession::setRowCount (double v, bool later) { return setColumn (rowCount, v, "rowCount", later); }
bool SampleSession::setColumnCount (double v, bool later) { return setColumn (columnCount, v, "columnCount", later); }
// Passing -1 clears the effect; `getRowValues` turns any negative id into NULL.
bool SampleSession::setEffectId (int64_t v, bool later) { return setColumn (effectId, v, "effectId", later); }
bool SampleSession::setEffectXParam (double v, bool later) { return setColumn (effectXParam, v, "effectXParam", later); }
bool SampleSession::setEffectYParam (double v, bool later) { return setColumn (effectYParam, v, "effectYParam", later); }
bool SampleSession::setEffectLockParam (bool v, bool later) { return setColumn (effectLockParam, v, "effectLockParam", later); }
bool SampleSession::setResetFile (const juce::String& v, bool later) { return setColumn (resetFile, v, "resetFile", later); }
// The video setters do not check the edition: in the plain one `getRowValues` leaves these four
// values out.
bool SampleSession::setVideoEffectName (const juce::String& v, bool later)
{
    return setColumn (videoEffectName, v, "videoEffectName", later);
}
bool SampleSession::setVideoEffectLockParam (bool v, bool later)
{
    return setColumn (videoEffectLockParam, v, "videoEffectLockParam", later);
}
bool SampleSession::setVideoEffectXParam (double v, bool later)
{
    return setColumn (videoEffectXParam, v, "videoEffectXParam", later);
}
bool SampleSession::setVideoEffectYParam (double v, bool later)
{
    return setColumn (videoEffectYParam, v, "videoEffectYParam", later);
}

//==============================================================================
SqlStatements SampleSession::createStatements (const Edition& edition)
{
    return { { session_rows::createTextOf (edition), {} } };
}

SqlStatements SampleSession::initialData (const Edition&)
{
    return {};
}

// A file of version 9 gets the full table, which already contains `resetFile`, so it must not also
// get the ALTER, which would fail on a duplicate column. Versions 10 and 11 get only the ALTER,
// and 12 onwards nothing.
SqlStatements SampleSession::beforeMigration (const Edition& edition, int oldVersion)
{
    // The table came with version 10, its reset file with version 12.
    if (oldVersion <= 9)
        return createStatements (edition);
    // The added column lands after the existing ones, unlike in a newly created table; reading by
    // name keeps `readValues` independent of that order.
    if (oldVersion == 10 || oldVersion == 11)
        return { { juce::String ("ALTER TABLE ") + tableName + " ADD resetFile text", {} } };
    return {};
}

SqlStatements SampleSession::afterMigration (const Edition&, int)
{
    return {};
}
} // namespace samples
