/*
 * Holds one pack row in memory together with a live list of its sessions, and copies, deletes and
 * describes the pack as a whole. Row values enter through readValues and leave through
 * getRowValues, while the setters change one column each. The object listens to the session table:
 * a change there goes through tableChanged to loadSessions, which rebuilds the list and keeps the
 * session objects it already has. The list has its own lock, `sessionsLock`, apart from the
 * element lock that guards the fields. Copying and deleting each run in one transaction, so the
 * pack and its sessions change together.
 */
#include "database/rows/SamplePack.h"

#include "database/core/Collection.h"
#include "database/core/FileDeletion.h"
#include "database/rows/ArtworkFolder.h"
#include "database/rows/DescriptionNumbers.h"
#include "database/rows/SampleSession.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <regex>
#include <set>

namespace samples
{
namespace sample_pack_rows
{
using Operation = sqlite_wrapper::Database;

// AUTOINCREMENT keeps SQLite from giving a deleted pack's id to a new one. Both references default
// to 0, the row with the empty name that `authors` and `sampleKey` are seeded with, so a pack
// inserted without them still meets its foreign keys. `dateAdded` counts seconds since 1970, which
// is why the code converts from and to milliseconds.
juce::String createText()
{
    juce::String sql;
    sql << "CREATE TABLE " << SamplePack::tableName << " ("
        << "id integer PRIMARY KEY AUTOINCREMENT NOT NULL,"
        << "name text NOT NULL UNIQUE,"
        << "dateAdded integer(4) not null default (strftime('%s','now')),"
        << "shortDescription text,"
        << "longDescription text,"
        << "authorId integer DEFAULT(0),"
        << "copyright text,"
        << "aboutUrl text,"
        << "authorUrl text,"
        << "videoPreviewUrl text,"
        << "audioPreviewUrl text,"
        << "version double,"
        << "keyId integer DEFAULT(0),"
        << "bpm double DEFAULT(120),"
        << "quantize double DEFAULT(4),"
        << "isUser integer,"
        << "artworkId text,"
        << "productId text,"
        << "resetFile text,"
        << "drumQuantize double DEFAULT(0.0),"
        << "FOREIGN KEY (authorId) REFERENCES authors (id),"
        << "FOREIGN KEY (keyId) REFERENCES sampleKey (id)"
        << ");";
    return sql;
}

juce::var int64Var (int64_t value)
{
    return juce::var (static_cast<juce::int64> (value));
}

/** A cleared reference is stored as NULL, so the clear persists. */
juce::var referenceVar (int64_t id)
{
    // 0 is a real reference, the seeded empty row; only negative ids count as cleared.
    return id < 0 ? juce::var() : int64Var (id);
}

int64_t readInt64 (const juce::NamedValueSet& values, const char* column, int64_t missing)
{
    const auto* value = values.getVarPointer (column);
    return value == nullptr ? missing : static_cast<int64_t> (static_cast<juce::int64> (*value));
}

double readDouble (const juce::NamedValueSet& values, const char* column)
{
    // A column the row lacks gives a void var, which converts to 0.0 here and to an empty text in
    // readText.
    return static_cast<double> (values[column]);
}

juce::String readText (const juce::NamedValueSet& values, const char* column)
{
    return values[column].toString();
}

juce::String fileContentAsBase64 (const juce::File& file)
{
    juce::MemoryBlock content;
    if (! file.existsAsFile() || ! file.loadFileAsData (content))
        return {};
    return juce::Base64::toBase64 (content.getData(), content.getSize());
}

/** Reset files are named in text, sometimes in quotes. */
juce::String pathOfResetEntry (const juce::String& entry)
{
    // Splitting with a quote character, as getResetFiles does, leaves the quotes on the token. An
    // entry "kits/a.txt" in quotes becomes kits/a.txt, while an unquoted entry passes unchanged.
    return entry.startsWithChar ('"') ? entry.unquoted() : entry;
}

/** The reset files other packs and sessions still name: those stay. */
std::set<juce::String> resetFilesInUse (Database& db, int64_t exceptPackId)
{
    std::set<juce::String> paths;
    for (const auto& pack : db.selectItems (SamplePack::tableName, {}))
    {
        if (pack->getId() == exceptPackId)
            continue;
        juce::StringArray entries;
        entries.addTokens (pack->getValue ("resetFile").toString(), "\n", "\"");
        for (const auto& entry : entries)
            paths.insert (pathOfResetEntry (entry));
    }
    // A session's text is taken whole, as one path. The sessions of the pack being removed are
    // deleted earlier in the same transaction, so they need no exception like the one for the
    // pack.
    for (const auto& session : db.selectItems (SampleSession::tableName, {}))
        paths.insert (session->getValue ("resetFile").toString());
    return paths;
}
} // namespace sample_pack_rows

using namespace sample_pack_rows;

//==============================================================================
SamplePack::SamplePack (Database::ItemPtr rowItem) : CollectionGenericElement (std::move (rowItem))
{
    attachToItem();
    // The listener is registered before the first load, so a session added in between is still
    // noticed. The load passes false, so building a pack object does not pick or save a default
    // session.
    if (auto* db = getDatabase())
    {
        db->addTableListener (SampleSession::tableName, this);
        listening = true;
        loadSessions (false);
    }
}

SamplePack::~SamplePack()
{
    *lifetime = false;
    // Waits for a change being delivered on another thread; none reaches the pack after it.
    if (listening)
        getDatabase()->removeTableListener (SampleSession::tableName, this);
    // Runs before the base destructor, where getRowValues would no longer reach this class.
    finishRow();
    replaceSessions ({});
}

Database* SamplePack::getDatabase() const
{
    const auto rowItem = getItem();
    return rowItem != nullptr ? &rowItem->getDatabase() : nullptr;
}

//==============================================================================
void SamplePack::readValues (const juce::NamedValueSet& values)
{
    name = readText (values, "name");
    // Seconds in the row, milliseconds in juce::Time: 1700000000 becomes 1700000000000. The
    // product is formed in 64 bits, since it would not fit in 32.
    dateAdded = juce::Time (static_cast<juce::int64> (readInt64 (values, "dateAdded", 0) * 1000));
    shortDescription = readText (values, "shortDescription");
    longDescription = readText (values, "longDescription");
    authorId = readInt64 (values, "authorId", -1);
    copyright = readText (values, "copyright");
    aboutUrl = readText (values, "aboutUrl");
    authorUrl = readText (values, "authorUrl");
    videoPreviewUrl = readText (values, "videoPreviewUrl");
    audioPreviewUrl = readText (values, "audioPreviewUrl");
    version = readDouble (values, "version");
    keyId = readInt64 (values, "keyId", -1);
    bpm = readDouble (values, "bpm");
    quantize = readDouble (values, "quantize");
    user = readInt64 (values, "isUser", 0) == 1;
    artworkId = readText (values, "artworkId");
    productId = readText (values, "productId");
    resetFile = readText (values, "resetFile");
    drumQuantize = readDouble (values, "drumQuantize");

    // createText has none of these columns and getRowValues leaves them out: they are filled from
    // a table that still has them and are not written back with the row. Without the columns the
    // numbers are 0, the effect id is -1 and the lock is false.
    legacyRowCount = readDouble (values, "rowCount");
    legacyColumnCount = readDouble (values, "columnCount");
    legacyEffectId = readInt64 (values, "effectId", -1);
    legacyEffectXParam = readDouble (values, "effectXParam");
    legacyEffectYParam = readDouble (values, "effectYParam");
    legacyEffectLockParam = readInt64 (values, "effectLockParam", 0) == 1;
}

// The id is not among the values, so duplicate can use them for the insert of a new row. The names
// here have to match createText, readValues and the names the setters pass.
juce::NamedValueSet SamplePack::getRowValues() const
{
    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    juce::NamedValueSet values;
    values.set ("name", name);
    // Fractions of a second are dropped: 1500 ms is stored as 1 and read back as 1000 ms.
    values.set ("dateAdded", int64Var (dateAdded.toMilliseconds() / 1000));
    values.set ("shortDescription", shortDescription);
    values.set ("longDescription", longDescription);
    values.set ("authorId", referenceVar (authorId));
    values.set ("copyright", copyright);
    values.set ("aboutUrl", aboutUrl);
    values.set ("authorUrl", authorUrl);
    values.set ("videoPreviewUrl", videoPreviewUrl);
    values.set ("audioPreviewUrl", audioPreviewUrl);
    values.set ("version", version);
    // -1 would break the key's foreign key and fail the whole save.
    values.set ("keyId", referenceVar (keyId));
    values.set ("bpm", bpm);
    values.set ("quantize", quantize);
    values.set ("isUser", user ? 1 : 0);
    values.set ("artworkId", artworkId);
    values.set ("productId", productId);
    values.set ("resetFile", resetFile);
    values.set ("drumQuantize", drumQuantize);
    return values;
}

//==============================================================================
namespace
{
/** The files of a removed pack: its artwork, and the reset files no other row names. */
void deletePackFiles (const juce::String& artwork, const juce::StringArray& resetEntries, const std::set<juce::String>& stillNamed)
{
    ArtworkFolder (SamplePack::getArtworkFolder()).deleteArtworkFiles (artwork);
    const auto samplesFolder = SamplePack::getSamplesFolder();
    // Without a user folder there is no samples folder to confine the deletion to, so no reset
    // file is touched.
    if (samplesFolder == juce::File())
        return;
    for (const auto& entry : resetEntries)
    {
        const auto path = pathOfResetEntry (entry);
        if (stillNamed.count (path) == 0 && FileDeletion::deleteFileInside (path, samplesFolder))
            FileDeletion::deleteEmptyFoldersUpTo (juce::File (path).getParentDirectory(), samplesFolder);
    }
}
} // namespace

bool SamplePack::remove()
{
    return removeWith (true, true);
}

bool SamplePack::removeWith (bool removeTracks, bool deleteTrackFiles)
{
    auto* db = getDatabase();
    if (db == nullptr)
        return false;

    // Copies of everything needed later, `lifetime` included, because the object itself may be
    // gone once its row is deleted.
    const auto packId = getId();
    const auto artwork = getArtworkId();
    const auto resetEntries = getResetFiles();
    const auto alive = lifetime;
    // Makes tableChanged ignore the deletions below; otherwise each removed session would rebuild
    // the list, and another one might be made the default just before it goes too.
    removing = true;

    bool removed = false;
    std::set<juce::String> stillNamed;
    {
        Database::Transaction transaction (*db);
        if (transaction.isOpen())
        {
            for (const auto& sessionItem : db->getSessionsOfPack (packId))
                SampleSession (sessionItem).removeWith (removeTracks, deleteTrackFiles);
            // A listener told of the removal may delete this object: from here on only
            // locals are used until `alive` says otherwise.
            removed = CollectionGenericElement::remove();
            // Asked after the sessions and the pack row are deleted, so that only the remaining
            // rows count. Without reset files the walk through the packs and sessions is saved.
            if (removed && ! resetEntries.isEmpty())
                stillNamed = resetFilesInUse (*db, packId);
            // Files go only once no row names them any more, and only when the removal
            // sticks: with this transaction's commit, or an outer one's.
            if (removed)
                FileDeletion::afterCommit (*db, [artwork, resetEntries, stillNamed] { deletePackFiles (artwork, resetEntries, stillNamed); });
            removed = transaction.commit() && removed;
        }
    }

    // `alive` is a copy that outlives the object; members may be used only while it still says
    // true. After a success `removing` stays set, as there is no list left to follow; after a
    // failure the pack goes back to following its sessions.
    if (*alive)
    {
        if (removed)
            replaceSessions ({});
        else
            removing = false;
    }
    return removed;
}

int64_t SamplePack::duplicate()
{
    return duplicate ({});
}

// Copies the row, then each session onto the new pack, and gives the new id or -1. Pack names are
// unique, so `overrides` has to bring another `name`, or the insert clashes with the row being
// copied.
int64_t SamplePack::duplicate (const juce::NamedValueSet& overrides)
{
    auto* db = getDatabase();
    if (db == nullptr)
        return -1;

    auto values = getRowValues();
    // A copy leaves cleared references out, so it takes the columns' defaults.
    for (const auto* column : { "authorId", "keyId" })
        if (values[column].isVoid())
            values.remove (column);
    for (const auto& override : overrides)
        values.set (override.name, override.value);
    // Set after the overrides, so a caller cannot choose the copy's date or artwork id.
    values.set ("dateAdded", int64Var (juce::Time::currentTimeMillis() / 1000));
    // The picture is stored before the transaction opens, and a rollback does not undo files, so
    // each failing path from here on goes through giveUp.
    const auto newArtwork = storeArtwork (getArtworkFile (false));
    values.set ("artworkId", newArtwork);

    auto giveUp = [&newArtwork]
    {
        ArtworkFolder (getArtworkFolder()).deleteArtworkFiles (newArtwork);
        return int64_t (-1);
    };

    // All or nothing: a copy that fails half-way leaves no half pack behind.
    Database::Transaction transaction (*db);
    if (! transaction.isOpen())
        return giveUp();
    // The row comes before the sessions, since they need its id as their `samplePackId`. With a
    // new id of 12, each session is copied with 12 in place of the old pack's id.
    const auto newId = db->insertOrFail (tableName, values);
    if (newId < 0)
        return giveUp();

    const juce::NamedValueSet sessionOverrides { { "samplePackId", int64Var (newId) } };
    for (const auto& sessionItem : db->getSessionsOfPack (getId()))
        if (SampleSession (sessionItem).duplicate (sessionOverrides) < 0)
            return giveUp();

    if (! transaction.commit())
        return giveUp();
    return newId;
}

juce::var SamplePack::toDescription (const NameLookup& authorNameOf, const NameLookup& keyNameOf) const
{
    // An empty lookup tests as false, so a caller can pass nothing and get the names from the
    // shared Collection.
    const NameLookup authorName = authorNameOf ? authorNameOf : [] (int64_t id)
    { return Collection::getInstance().getAuthorName (id); };
    const NameLookup keyName = keyNameOf ? keyNameOf : [] (int64_t id)
    { return Collection::getInstance().getKeyName (id); };

    // Author and key go in as ids, and the image as an empty value, to fix their places: setting a
    // name that exists replaces its value and keeps the order. The fields are thus read together
    // under one lock, while the lookups and the file reading wait until it is released.
    juce::NamedValueSet v;
    {
        const std::lock_guard<std::recursive_mutex> lock (getElementLock());
        v.set ("name", name);
        v.set ("short_description", shortDescription);
        v.set ("long_description", longDescription);
        v.set ("author", int64Var (authorId));
        v.set ("copyright", copyright);
        v.set ("about_this_bank_url", aboutUrl);
        v.set ("author_url", authorUrl);
        v.set ("video_preview_url", videoPreviewUrl);
        v.set ("audio_preview_url", audioPreviewUrl);
        v.set ("version", shortNumberText (version));
        v.set ("key", int64Var (keyId));
        v.set ("bpm", bpm);
        v.set ("quantize", quantize);
        v.set ("user", user ? 1 : 0);
        v.set ("productId", productId);
        v.set ("image", juce::var());
        v.set ("drumQuantize", drumQuantize);
    }
    // The names are looked up outside the element lock: a lookup may run a statement.
    v.set ("author", authorName (static_cast<juce::int64> (v["author"])));
    v.set ("key", keyName (static_cast<juce::int64> (v["key"])));
    v.set ("image", fileContentAsBase64 (getArtworkFile (false)));

    auto description = std::make_unique<juce::DynamicObject>();
    for (const auto& entry : v)
        description->setProperty (entry.name, entry.value);
    return juce::var (description.release());
}

//==============================================================================
// Session list

void SamplePack::loadSessions (bool chooseDefault)
{
    auto* db = getDatabase();
    if (db == nullptr)
        return;

    // One rebuild at a time, and none while another thread's transaction is under way.
    const std::lock_guard<std::recursive_mutex> connection (db->getConnectionLock());
    // Objects already listed are used again for the same row id, so pointers held elsewhere stay
    // the pack's sessions; only unknown rows get a new object. With sessions 4 and 5 listed and
    // rows 5 and 6 found, object 5 is kept, 6 is built and 4 is dropped.
    const auto current = getSessions();
    std::vector<SessionPtr> rebuilt;
    for (const auto& sessionItem : db->getSessionsOfPack (getId()))
    {
        const auto sameRow = [&sessionItem] (const SessionPtr& s) { return s->getId() == sessionItem->getId(); };
        const auto found = std::find_if (current.begin(), current.end(), sameRow);
        rebuilt.push_back (found != current.end() ? *found : std::make_shared<SampleSession> (sessionItem));
    }
    replaceSessions (std::move (rebuilt));

    if (chooseDefault && chooseLargestAsDefault())
        saveNow();
}

void SamplePack::replaceSessions (std::vector<SessionPtr> newSessions)
{
    {
        // `sessionsLock` is not recursive: if a session were released while it is held, and its
        // pending save led back to this list, the thread would wait for itself.
        const std::lock_guard<std::mutex> lock (sessionsLock);
        sessions.swap (newSessions);
    }
    // The sessions no longer listed are released here, outside the lock: a session's
    // destructor may write its pending save.
    newSessions.clear();
}

// Works out whether a changed session row concerns this pack. If session 8 moves from pack 3 to
// pack 5, pack 3 lists it but no longer owns it and drops it; pack 5 owns it but does not list it
// and takes it in. Other packs return early.
void SamplePack::tableChanged (int operation, const juce::String&, const juce::String& table, int64_t rowId)
{
    if (table != SampleSession::tableName || removing)
        return;

    const bool listed = isSessionInList (rowId);
    bool left = false;
    if (operation == Operation::operationDelete)
    {
        if (! listed)
            return;
        left = true;
    }
    else if (operation == Operation::operationInsert || operation == Operation::operationUpdate)
    {
        // A listed session that stays in the pack follows its row by itself.
        const bool belongs = packOfSessionRow (rowId) == getId();
        // Nothing to do for an update that changes no membership, or for an insert into another
        // pack. An insert of a session that is already listed still passes and rebuilds the list.
        if (listed == belongs && (operation == Operation::operationUpdate || ! belongs))
            return;
        left = listed && ! belongs;
    }
    else
    {
        return;
    }

    loadSessions (false);
    // The user's default stays; only a pack that lost it gets the largest session.
    if (left && ! hasDefaultSession())
        chooseLargestAsDefault();
}

bool SamplePack::isSessionInList (int64_t sessionId) const
{
    const std::lock_guard<std::mutex> lock (sessionsLock);
    return std::any_of (sessions.begin(), sessions.end(), [sessionId] (const SessionPtr& s) { return s->getId() == sessionId; });
}

// Asks the table and not the list, since a session of another pack has no object here. A row that
// is not found, or has no `samplePackId`, gives -1.
int64_t SamplePack::packOfSessionRow (int64_t sessionId) const
{
    auto* db = getDatabase();
    if (db == nullptr)
        return -1;
    const auto row = db->getItem (SampleSession::tableName, sessionId);
    return row != nullptr ? readInt64 (row->getValues(), "samplePackId", -1) : -1;
}

// Grids are compared by rows times columns: 8 by 8 counts 64 and beats 4 by 4 with 16. On a tie
// the first in the list wins, as only a greater count replaces it. An empty list, or one whose
// sessions all count 0, gives no default and false.
bool SamplePack::chooseLargestAsDefault()
{
    SessionPtr largest;
    double largestPads = 0.0;
    for (const auto& session : getSessions())
    {
        const auto pads = std::trunc (session->getRowCount() * session->getColumnCount());
        if (pads > largestPads)
        {
            largest = session;
            largestPads = pads;
        }
    }
    return largest != nullptr && setDefaultSession (*largest);
}

// Makes the given session the only default of the pack. The flags are changed on the pack's own
// objects, matched by id, so `session` may be another object for the same row. False when it is
// not in the list or a save fails.
bool SamplePack::setDefaultSession (const SampleSession& session)
{
    auto* db = getDatabase();
    const auto list = getSessions();
    const auto targetId = session.getId();
    if (db == nullptr || std::none_of (list.begin(), list.end(), [targetId] (const SessionPtr& s) { return s->getId() == targetId; }))
        return false;

    SessionPtr target;
    std::vector<SessionPtr> cleared;
    for (const auto& s : list)
    {
        // Only sessions whose flag has to change are touched. With 4 the old default and 6 the new
        // one, 6 is set, 4 is cleared and the others are not written.
        const bool isTarget = s->getId() == targetId;
        if (isTarget == s->isDefault())
            continue;
        s->setIsDefault (isTarget, false);
        if (isTarget)
            target = s;
        else
            cleared.push_back (s);
    }
    if (target == nullptr && cleared.empty())
        return true;

    // Inside a caller's transaction the saves join it; a failed save must not doom it.
    std::optional<Database::Transaction> transaction;
    if (! db->isInTransaction())
        transaction.emplace (*db);

    // In the loop the save stands on the left of the `&&`, so it runs even after an earlier one
    // failed.
    bool saved = target == nullptr || target->saveNow();
    for (const auto& s : cleared)
        saved = s->saveNow() && saved;

    if (transaction.has_value())
    {
        if (! saved)
            transaction->rollback();
        else
            saved = transaction->commit();
    }
    return saved;
}

// Not const, because a pack without a default gets one here: the first session in the list,
// whatever its size. An empty list gives -1.
int64_t SamplePack::getDefaultSessionId()
{
    const auto list = getSessions();
    for (const auto& s : list)
        if (s->isDefault())
            return s->getId();
    if (list.empty())
        return -1;
    list.front()->setIsDefault (true, true);
    return list.front()->getId();
}

bool SamplePack::removeSession (int columns, int rows, bool removeTracks, bool deleteTrackFiles)
{
    // The pointer keeps the session alive while its row's deletion rebuilds the list.
    const auto session = findSession (columns, rows);
    if (session == nullptr)
        return false;
    return session->removeWith (removeTracks, deleteTrackFiles);
}

int SamplePack::getNumSessions() const
{
    const std::lock_guard<std::mutex> lock (sessionsLock);
    return static_cast<int> (sessions.size());
}

SamplePack::SessionPtr SamplePack::getSession (int index) const
{
    const std::lock_guard<std::mutex> lock (sessionsLock);
    // The negative test comes first, as a negative int cast to size_t would be a huge number.
    // Outside the list the result is null.
    return index >= 0 && static_cast<size_t> (index) < sessions.size() ? sessions[static_cast<size_t> (index)] : nullptr;
}

// Hands out a copy, so callers can walk the list and call into sessions without holding the lock,
// and a rebuild meanwhile cannot invalidate their loop.
std::vector<SamplePack::SessionPtr> SamplePack::getSessions() const
{
    const std::lock_guard<std::mutex> lock (sessionsLock);
    return sessions;
}

// The counts are compared as doubles and exactly, so a session whose count has a fraction never
// matches. When two sessions have the same size, the first in the list is taken.
SamplePack::SessionPtr SamplePack::findSession (int columns, int rows) const
{
    for (const auto& s : getSessions())
        if (s->getColumnCount() == static_cast<double> (columns) && s->getRowCount() == static_cast<double> (rows))
            return s;
    return nullptr;
}

int64_t SamplePack::findSessionId (int columns, int rows) const
{
    const auto session = findSession (columns, rows);
    return session != nullptr ? session->getId() : -1;
}

bool SamplePack::hasSession (int columns, int rows) const
{
    return findSession (columns, rows) != nullptr;
}

bool SamplePack::hasDefaultSession() const
{
    const auto list = getSessions();
    return std::any_of (list.begin(), list.end(), [] (const SessionPtr& s) { return s->isDefault(); });
}

//==============================================================================
// Artwork

juce::File SamplePack::getSamplesFolder()
{
    const auto userFolder = Collection::getInstance().getUserFolder();
    return userFolder == juce::File() ? juce::File() : userFolder.getChildFile ("Samples");
}

juce::File SamplePack::getArtworkFolder()
{
    const auto samples = getSamplesFolder();
    return samples == juce::File() ? juce::File() : samples.getChildFile ("_artworks");
}

juce::File SamplePack::getArtworkFile (bool thumbnail) const
{
    return ArtworkFolder (getArtworkFolder()).getArtworkFile (getArtworkId(), thumbnail);
}

void SamplePack::deleteArtworkFiles() const
{
    ArtworkFolder (getArtworkFolder()).deleteArtworkFiles (getArtworkId());
}

juce::String SamplePack::storeArtwork (const juce::File& imageFile)
{
    return ArtworkFolder (getArtworkFolder()).storeArtwork (imageFile);
}

bool SamplePack::setArtworkFromImage (const juce::File& imageFile, bool saveLater)
{
    if (! imageFile.existsAsFile())
        return false;
    // The old picture goes only once the new one is stored.
    const auto newId = storeArtwork (imageFile);
    if (newId.isEmpty())
        return false;
    // When storing gives back the same id, the old files are the new ones and have to stay.
    const auto oldId = getArtworkId();
    if (oldId != newId)
        ArtworkFolder (getArtworkFolder()).deleteArtworkFiles (oldId);
    setArtworkId (newId, saveLater);
    return true;
}

//==============================================================================
// Members

juce::String SamplePack::getName() const { return locked (name); }
juce::Time SamplePack::getDateAdded() const { return locked (dateAdded); }
juce::String SamplePack::getShortDescription() const { return locked (shortDescription); }
juce::String SamplePack::getLongDescription() const { return locked (longDescription); }
int64_t SamplePack::getAuthorId() const { return locked (authorId); }
juce::String SamplePack::getCopyright() const { return locked (copyright); }
juce::String SamplePack::getAboutUrl() const { return locked (aboutUrl); }
juce::String SamplePack::getAuthorUrl() const { return locked (authorUrl); }
juce::String SamplePack::getVideoPreviewUrl() const { return locked (videoPreviewUrl); }
juce::String SamplePack::getAudioPreviewUrl() const { return locked (audioPreviewUrl); }
double SamplePack::getVersion() const { return locked (version); }
int64_t SamplePack::getKeyId() const { return locked (keyId); }
double SamplePack::getBpm() const { return locked (bpm); }
double SamplePack::getQuantize() const { return locked (quantize); }
bool SamplePack::isUser() const { return locked (user); }
juce::String SamplePack::getArtworkId() const { return locked (artworkId); }
juce::String SamplePack::getProductId() const { return locked (productId); }
juce::String SamplePack::getResetFile() const { return locked (resetFile); }
double SamplePack::getDrumQuantize() const { return locked (drumQuantize); }

double SamplePack::getLegacyRowCount() const { return locked (legacyRowCount); }
double SamplePack::getLegacyColumnCount() const { return locked (legacyColumnCount); }
int64_t SamplePack::getLegacyEffectId() const { return locked (legacyEffectId); }
double SamplePack::getLegacyEffectXParam() const { return locked (legacyEffectXParam); }
double SamplePack::getLegacyEffectYParam() const { return locked (legacyEffectYParam); }
bool SamplePack::getLegacyEffectLockParam() const { return locked (legacyEffectLockParam); }

juce::StringArray SamplePack::getResetFiles() const
{
    juce::StringArray files;
    files.addTokens (getResetFile(), "\n", "\"");
    return files;
}

juce::String SamplePack::getNameWithoutGridSize() const
{
    return removeGridSizeTags (getName());
}

// Takes out each blank followed by digits, an x and digits, wherever it stands: "Drums 12x16 Kit"
// becomes "Drums Kit". The match works on UTF-8 bytes, which leaves accented letters whole because
// the pattern is plain ASCII.
juce::String SamplePack::removeGridSizeTags (const juce::String& text)
{
    static const std::regex gridSizeTag (" [0-9]+x[0-9]+");
    return juce::String::fromUTF8 (std::regex_replace (text.toStdString(), gridSizeTag, "").c_str());
}

juce::String SamplePack::removeGridSizeSuffix (const juce::String& text)
{
    // A size counts only where no digit follows it: " 10x1" is no size inside " 10x10",
    // and taking it for one would turn "Pack 10x10" into "Pack0".
    const auto isSizeAt = [] (const juce::String& name, int index, int length)
    { return index + length >= name.length() || ! juce::CharacterFunctions::isDigit (name[index + length]); };

    // Tries the sizes from 1x1 to 10x10, so " 12x16" stays, unlike in removeGridSizeTags. A size
    // in the middle goes as well as one at the end: "Pack 4x4 Kit" becomes "Pack Kit".
    auto result = text;
    for (int i = 1; i <= 10; ++i)
        for (int j = 1; j <= 10; ++j)
        {
            const auto size = " " + juce::String (i) + "x" + juce::String (j);
            bool found = false;
            for (int at = result.indexOf (size); at >= 0;)
            {
                if (isSizeAt (result, at, size.length()))
                {
                    result = result.substring (0, at) + result.substring (at + size.length());
                    found = true;
                    // The rest of the text has moved up, so the search goes on from the same
                    // index; "Pack 4x4 4x4" loses both.
                    at = result.indexOf (at, size);
                }
                else
                    at = result.indexOf (at + 1, size);
            }
            // Leaves the inner loop only, and the next first number is tried: "Pack 4x4 8x8"
            // becomes "Pack".
            if (found)
                break;
        }
    return result;
}

bool SamplePack::setName (const juce::String& value, bool saveLater) { return setColumn (name, value, "name", saveLater); }
bool SamplePack::setDateAdded (juce::Time value, bool saveLater) { return setColumn (dateAdded, value, "dateAdded", saveLater); }
bool SamplePack::setShortDescription (const juce::String& value, bool saveLater) { return setColumn (shortDescription, value, "shortDescription", saveLater); }
bool SamplePack::setLongDescription (const juce::String& value, bool saveLater) { return setColumn (longDescription, value, "longDescription", saveLater); }
// A negative id clears the reference, which getRowValues then gives as NULL. The same holds for
// setKeyId.
bool SamplePack::setAuthorId (int64_t value, bool saveLater) { return setColumn (authorId, value, "authorId", saveLater); }
bool SamplePack::setCopyright (const juce::String& value, bool saveLater) { return setColumn (copyright, value, "copyright", saveLater); }
bool SamplePack::setAboutUrl (const juce::String& value, bool saveLater) { return setColumn (aboutUrl, value, "aboutUrl", saveLater); }
bool SamplePack::setAuthorUrl (const juce::String& value, bool saveLater) { return setColumn (authorUrl, value, "authorUrl", saveLater); }
bool SamplePack::setVideoPreviewUrl (const juce::String& value, bool saveLater) { return setColumn (videoPreviewUrl, value, "videoPreviewUrl", saveLater); }
bool SamplePack::setAudioPreviewUrl (const juce::String& value, bool saveLater) { return setColumn (audioPreviewUrl, value, "audioPreviewUrl", saveLater); }
bool SamplePack::setVersion (double value, bool saveLater) { return setColumn (version, value, "version", saveLater); }
bool SamplePack::setKeyId (int64_t value, bool saveLater) { return setColumn (keyId, value, "keyId", saveLater); }
bool SamplePack::setBpm (double value, bool saveLater) { return setColumn (bpm, value, "bpm", saveLater); }
bool SamplePack::setQuantize (double value, bool saveLater) { return setColumn (quantize, value, "quantize", saveLater); }
// The field is `user` but the column is `isUser`; setColumn is given the column's name, as in
// getRowValues.
bool SamplePack::setIsUser (bool value, bool saveLater) { return setColumn (user, value, "isUser", saveLater); }
bool SamplePack::setArtworkId (const juce::String& value, bool saveLater) { return setColumn (artworkId, value, "artworkId", saveLater); }
bool SamplePack::setProductId (const juce::String& value, bool saveLater) { return setColumn (productId, value, "productId", saveLater); }
bool SamplePack::setResetFile (const juce::String& value, bool saveLater) { return setColumn (resetFile, value, "resetFile", saveLater); }
bool SamplePack::setDrumQuantize (double value, bool saveLater) { return setColumn (drumQuantize, value, "drumQuantize", saveLater); }

//==============================================================================
// Schema

SqlStatements SamplePack::createStatements (const Edition&)
{
    // Made once and kept for the life of the process.
    static const juce::String text = createText();
    return { { text, {} } };
}

SqlStatements SamplePack::initialData (const Edition&)
{
    return {};
}

SqlStatements SamplePack::beforeMigration (const Edition&, int oldVersion)
{
    // The column has the same type and default as in createText, so old rows read 0.0 and upgraded
    // and new files end up alike. From version 10 on the column exists, and adding it again would
    // fail.
    if (oldVersion <= 9)
        return { { juce::String ("ALTER TABLE ") + tableName + " ADD drumQuantize double DEFAULT(0.0)", {} } };
    return {};
}

SqlStatements SamplePack::afterMigration (const Edition&, int)
{
    return {};
}
} // namespace samples
