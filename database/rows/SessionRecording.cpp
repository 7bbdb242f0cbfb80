/*
 * Maps one `sessionRecordings` row onto members and ties the artwork and recorded file on disk to
 * that row. Column values enter through `readValues` and leave through `getRowValues`, which use
 * the same column names as the setters. Getters and `getRowValues` copy under the element lock, so
 * other threads never see a half-written text. Where files and row change together the order
 * matters: a removal deletes files only after the row is gone, and a new artwork is stored before
 * the old one is deleted. Every folder derives from the collection's user folder, and an empty
 * `juce::File` stands for "no user folder" throughout.
 */
#include "database/rows/SessionRecording.h"

#include "database/core/Collection.h"
#include "database/core/FileDeletion.h"
#include "database/rows/ArtworkFolder.h"

namespace samples
{
namespace session_recording_rows
{
// AUTOINCREMENT keeps the id of a deleted recording from being given to a later one. The UNIQUE
// path makes SQLite refuse a second row for the same recorded file. The default date is in whole
// seconds, the unit `toStoredSeconds` writes.
juce::String createText()
{
    juce::String sql;
    sql << "CREATE TABLE " << SessionRecording::tableName << " ("
        << "id integer PRIMARY KEY AUTOINCREMENT NOT NULL,"
        << "name text NOT NULL,"
        << "artworkId text,"
        << "description text,"
        << "dateAdded integer(4) not null default (strftime('%s','now')),"
        << "bpm double,"
        << "duration double,"
        << "size int,"
        << "filePath text NOT NULL UNIQUE"
        << ");";
    return sql;
}

// A column absent from the set gives a void `var`, which converts to 0. The two casts are needed
// because `juce::int64` and `int64_t` can be different types on some platforms.
int64_t readInt64 (const juce::NamedValueSet& values, const char* column)
{
    return static_cast<int64_t> (static_cast<juce::int64> (values[column]));
}
} // namespace session_recording_rows

using namespace session_recording_rows;

//==============================================================================
SessionRecording::SessionRecording (Database::ItemPtr rowItem) : CollectionGenericElement (std::move (rowItem))
{
    // Virtual calls made from this body reach the overrides of this class; made from the base
    // constructor they would not.
    attachToItem();
}

SessionRecording::~SessionRecording()
{
    // Runs here because `getRowValues` and the members it reads still exist; in the base
    // destructor they are already gone.
    finishRow();
}

void SessionRecording::readValues (const juce::NamedValueSet& values)
{
    // The column holds seconds and `juce::Time` takes milliseconds, so a stored 12 becomes 12000.
    // `toStoredSeconds` turns that back into exactly 12, so loading and saving does not shift a
    // date.
    dateAdded = juce::Time (static_cast<juce::int64> (readInt64 (values, "dateAdded") * 1000));
    name = values["name"].toString();
    description = values["description"].toString();
    artworkId = values["artworkId"].toString();
    bpm = static_cast<double> (values["bpm"]);
    duration = static_cast<double> (values["duration"]);
    size = readInt64 (values, "size");
    filePath = values["filePath"].toString();
}

juce::NamedValueSet SessionRecording::getRowValues() const
{
    // Held over the whole copy, so the values belong to one state of the row and not to a mixture
    // from before and after another thread's setter.
    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    juce::NamedValueSet values;
    values.set ("name", name);
    values.set ("description", description);
    values.set ("artworkId", artworkId);
    values.set ("dateAdded", juce::var (static_cast<juce::int64> (toStoredSeconds (dateAdded))));
    values.set ("bpm", bpm);
    values.set ("duration", duration);
    values.set ("size", juce::var (static_cast<juce::int64> (size)));
    values.set ("filePath", filePath);
    return values;
}

int64_t SessionRecording::toStoredSeconds (juce::Time time)
{
    // 2500 ms gives 2 with rest 500 and stays 2, as 2 is even; 3500 ms gives 3 with rest 500 and
    // becomes 4. For -1500 ms the division gives -1 with rest -500, which the correction turns
    // into -2 with rest 500, so the result is -2.
    const auto ms = static_cast<int64_t> (time.toMilliseconds());
    // Floor division, so dates before 1970 round the same way.
    auto seconds = ms / 1000;
    auto rest = ms % 1000;
    if (rest < 0)
    {
        rest += 1000;
        --seconds;
    }
    if (rest > 500 || (rest == 500 && (seconds & 1) != 0))
        ++seconds;
    return seconds;
}

bool SessionRecording::remove()
{
    if (getItem() == nullptr)
        return false;

    auto& database = getItem()->getDatabase();
    // Read before the row is deleted, as the members may no longer exist afterwards.
    const auto artwork = getArtworkId();
    const auto recordedFile = getFilePath();
    // A listener told of the removal may delete this object: only locals from here on.
    if (! CollectionGenericElement::remove())
        return false;

    const auto recordings = getRecordingsFolder();
    // A deleted file cannot be rolled back as a row can, so the deletion is handed over instead of
    // done on the spot. The lambda captures copies and no `this`, so it can outlive the recording.
    FileDeletion::afterCommit (database, [artwork, recordedFile, recordings]
    {
        ArtworkFolder (getArtworkFolder()).deleteArtworkFiles (artwork);
        // Without a user folder there is no "Recordings" to compare the path with, so the recorded
        // file is kept.
        if (recordings != juce::File())
            FileDeletion::deleteFileInside (recordedFile, recordings);
    });
    return true;
}

//==============================================================================
juce::String SessionRecording::getName() const { return locked (name); }
juce::String SessionRecording::getDescription() const { return locked (description); }
juce::String SessionRecording::getArtworkId() const { return locked (artworkId); }
juce::Time SessionRecording::getDateAdded() const { return locked (dateAdded); }
double SessionRecording::getBpm() const { return locked (bpm); }
double SessionRecording::getDuration() const { return locked (duration); }
int64_t SessionRecording::getSize() const { return locked (size); }
juce::String SessionRecording::getFilePath() const { return locked (filePath); }

// The column text passed by each setter must match the key used in `readValues` and
// `getRowValues`.
bool SessionRecording::setName (const juce::String& value, bool saveLater) { return setColumn (name, value, "name", saveLater); }
bool SessionRecording::setDescription (const juce::String& value, bool saveLater) { return setColumn (description, value, "description", saveLater); }
bool SessionRecording::setArtworkId (const juce::String& value, bool saveLater) { return setColumn (artworkId, value, "artworkId", saveLater); }
bool SessionRecording::setDateAdded (juce::Time value, bool saveLater) { return setColumn (dateAdded, value, "dateAdded", saveLater); }
bool SessionRecording::setBpm (double value, bool saveLater) { return setColumn (bpm, value, "bpm", saveLater); }
bool SessionRecording::setDuration (double value, bool saveLater) { return setColumn (duration, value, "duration", saveLater); }
bool SessionRecording::setSize (int64_t value, bool saveLater) { return setColumn (size, value, "size", saveLater); }
bool SessionRecording::setFilePath (const juce::String& value, bool saveLater) { return setColumn (filePath, value, "filePath", saveLater); }

//==============================================================================
juce::File SessionRecording::getRecordingsFolder()
{
    const auto userFolder = Collection::getInstance().getUserFolder();
    // The empty file is passed on as it is; `getChildFile` on it would produce a path that belongs
    // to no user folder.
    return userFolder == juce::File() ? juce::File() : userFolder.getChildFile ("Recordings");
}

juce::File SessionRecording::getArtworkFolder()
{
    const auto recordings = getRecordingsFolder();
    return recordings == juce::File() ? juce::File() : recordings.getChildFile ("_artworks");
}

juce::File SessionRecording::getArtworkFile (bool thumbnail) const
{
    return ArtworkFolder (getArtworkFolder()).getArtworkFile (getArtworkId(), thumbnail);
}

void SessionRecording::deleteArtworkFiles() const
{
    ArtworkFolder (getArtworkFolder()).deleteArtworkFiles (getArtworkId());
}

bool SessionRecording::setArtworkFromImage (const juce::File& imageFile)
{
    if (! imageFile.existsAsFile())
        return false;
    // The old picture goes only once the new one is stored.
    const auto newId = storeArtwork (imageFile);
    // A picture that could not be stored ends here, with the old files and the id untouched.
    if (newId.isEmpty())
        return false;
    const auto oldId = getArtworkId();
    // If storing gave back the same id, deleting the "old" files would delete the picture just
    // written.
    if (oldId != newId)
        ArtworkFolder (getArtworkFolder()).deleteArtworkFiles (oldId);
    setArtworkId (newId, true);
    return true;
}

juce::String SessionRecording::storeArtwork (const juce::File& imageFile)
{
    return ArtworkFolder (getArtworkFolder()).storeArtwork (imageFile);
}

juce::String SessionRecording::storeArtworkImage (const juce::Image& image, const juce::String& nameStem)
{
    return ArtworkFolder (getArtworkFolder()).storeImage (image, nameStem);
}

juce::String SessionRecording::artworkIdFromImage (const juce::Image& image, const juce::String& nameStem)
{
    // A null picture has no pixels to write, so it yields an empty id before the folder is
    // touched.
    if (! image.isValid())
        return {};
    return storeArtworkImage (image, nameStem);
}

//==============================================================================
SqlStatements SessionRecording::createStatements (const Edition&)
{
    // Made once and kept for the life of the process.
    static const juce::String text = createText();
    return { { text, {} } };
}

SqlStatements SessionRecording::initialData (const Edition&)
{
    return {};
}

// The table needs no migration statements from any older version; the same holds for
// `afterMigration`.
SqlStatements SessionRecording::beforeMigration (const Edition&, int)
{
    return {};
}

SqlStatements SessionRecording::afterMigration (const Edition&, int)
{
    return {};
}
} // namespace samples
