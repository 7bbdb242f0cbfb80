/*
 * Reads a parsed pack description into database rows for the pack, its sessions, grids, pads and
 * columns. importPackDescription tells the two versions apart by their shape, and the reader for
 * each runs inside importAllOrNothing, which keeps the rows only if a pack came out and the commit
 * succeeded. Both readers begin with importPackRow, which finds or makes the pack, and end with
 * finishPack, which saves it and may schedule loading it as the default pack. The ImportContext
 * goes through the whole path: it records the files and ids handled, and its shouldExit is asked
 * between steps so that a cancelled import can stop.
 */
#include "packs/exchange/PackImport.h"

#include "database/core/Collection.h"
#include "database/rows/FirstVersionEffectNames.h"
#include "database/rows/SampleGrid.h"
#include "database/rows/SamplePack.h"
#include "engine/session/Session.h"
#include "engine/session/UserProductId.h"
#include "packs/exchange/PackDescriptionReading.h"
#include "packs/exchange/SampleImport.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <mutex>

namespace quelbrane_engine
{
namespace
{
// Passed to makeUserProductId when neither the context nor the description gives a usable product
// id.
constexpr const char* importProductIdPrefix = "com.tarnweld.import.";

// A static inside the function is built on first use, and that is thread safe, so the lock does
// not depend on the order in which globals are initialised.
std::mutex& loaderLock()
{
    static std::mutex lock;
    return lock;
}

// Read or change the loader only while holding loaderLock: it is set on one thread and may be
// copied on another.
std::function<void (std::int64_t)>& customLoader()
{
    static std::function<void (std::int64_t)> loader;
    return loader;
}

/** Runs on the committing thread; the session is loaded on the message thread only. */
void loadDefaultPackAfterCommit (std::int64_t packId)
{
    std::function<void (std::int64_t)> loader;
    {
        // Held only for the copy. The loader is called outside the lock, so it may take its time
        // or call setDefaultPackLoader itself without a deadlock.
        const std::lock_guard<std::mutex> lock (loaderLock());
        loader = customLoader();
    }
    // A custom loader takes the place of the session load altogether and runs at once on this
    // thread.
    if (loader)
    {
        loader (packId);
        return;
    }
    // The id is captured by value because this function has returned by the time the message runs.
    juce::MessageManager::callAsync (
        [packId]
        {
            // Looked up when the message runs: the session may have gone meanwhile.
            if (auto* session = Session::getInstance())
                session->loadSamplePack (packId);
        });
}

// The result can be null, so the callers test it before use.
samples::Database* database()
{
    return samples::Collection::getInstance().getDatabase();
}

// The name goes through toCurrentEffectName first, because the collection is asked by current
// effect names.
std::int64_t effectIdOf (const juce::var& object, const char* key)
{
    return samples::Collection::getInstance().getEffectId (samples::toCurrentEffectName (descriptionText (object, key)));
}

// Serves the session rows of both versions. Without video in the edition the values stay as they
// are, so these columns are never named in the statement.
void addVideoEffectKeys (juce::NamedValueSet& values, const juce::var& object, const samples::Edition& edition)
{
    if (! edition.video)
        return;
    copyIfPresent (values, "videoEffectName", object, "video_effect_name");
    copyIfPresent (values, "videoEffectXParam", object, "video_effect_x");
    copyIfPresent (values, "videoEffectYParam", object, "video_effect_y");
    copyIfPresent (values, "videoEffectLockParam", object, "video_effect_lock");
}

/** What one description may change of the context, to put back when it is given up. */
struct ContextState
{
    // Takes copies, since the readers append to the same lists while they work. A further context
    // field that a reader changes has to be added both here and in restore, or a description that
    // is given up would leave it altered.
    explicit ContextState (const ImportContext& c)
        : importedFiles (c.importedFiles), importedPackFiles (c.importedPackFiles), unsupportedFiles (c.unsupportedFiles),
          nameMatchedPackFiles (c.nameMatchedPackFiles), packId (c.packId), trackId (c.trackId)
    {
    }

    void restore (ImportContext& c) const
    {
        c.importedFiles = importedFiles;
        c.importedPackFiles = importedPackFiles;
        c.unsupportedFiles = unsupportedFiles;
        c.nameMatchedPackFiles = nameMatchedPackFiles;
        c.packId = packId;
        c.trackId = trackId;
    }

    ImportContext::PathList importedFiles, importedPackFiles, unsupportedFiles, nameMatchedPackFiles;
    std::int64_t packId, trackId;
};

/** Runs one description's import in a transaction of its own (joining a caller's) and
    keeps it only when it produced a pack and was not cancelled. */
std::int64_t importAllOrNothing (ImportContext& context, const std::function<std::int64_t (samples::Database&)>& body)
{
    auto* db = database();
    if (db == nullptr)
        return -1;

    // Taken before the body runs, so it holds the context as it was without this description.
    const ContextState before (context);
    // Stored pictures are not undone by a database rollback, so they are tracked here and deleted
    // separately on failure.
    CreatedArtworks artworks;
    samples::Database::Transaction transaction (*db);
    const auto packId = transaction.isOpen() ? body (*db) : std::int64_t (-1);
    // The commit stands last, so it is tried only with a pack in hand and no cancel. A cancel that
    // arrives after the body has finished still discards its work, and a failed commit falls
    // through to the undo steps below.
    if (packId != -1 && ! context.shouldExit() && transaction.commit())
        return packId;

    // Rows, context and pictures are undone together, so a description that is given up can be
    // tried again with the same context: its path is no longer in the lists of handled files.
    transaction.rollback();
    before.restore (context);
    artworks.deleteAll();
    return -1;
}

/** The pack row of a description, found or made, with its row object. */
struct PackRow
{
    // An id of -1 means there is no usable pack, and `pack` may then be null. Whenever
    // importPackRow returns another id, `pack` is set, so the readers test the id before they
    // touch it.
    std::int64_t id = -1;
    bool isNew = false;
    juce::String name;
    std::unique_ptr<samples::SamplePack> pack;
};

// Collects the column values, decides how to search for the pack, then uses the row found or
// inserts a new one. Each way of giving up leaves the id at -1, and the reader passes that on so
// the transaction is rolled back.
PackRow importPackRow (ImportContext& context, samples::Database& db, const juce::var& object, const juce::File& file)
{
    PackRow row;
    if (context.shouldExit())
        return row;
    auto& collection = samples::Collection::getInstance();
    const auto path = file.getFullPathName();
    // Version 1 has a file per session, so the files of one pack can differ in a grid size suffix.
    // Without it they share one name, and a search by name brings them to the same row.
    row.name = samples::SamplePack::removeGridSizeSuffix (descriptionText (object, "name"));

    juce::NamedValueSet values { { "name", row.name } };
    // Column and key are both spelled out because one does not follow from the other: aboutUrl is
    // read from about_this_bank_url, while drumQuantize has the same spelling on both sides.
    for (const auto& [column, key] : { std::pair { "shortDescription", "short_description" },
                                       std::pair { "longDescription", "long_description" },
                                       std::pair { "copyright", "copyright" },
                                       std::pair { "aboutUrl", "about_this_bank_url" },
                                       std::pair { "authorUrl", "author_url" },
                                       std::pair { "videoPreviewUrl", "video_preview_url" },
                                       std::pair { "audioPreviewUrl", "audio_preview_url" },
                                       std::pair { "version", "version" },
                                       std::pair { "bpm", "bpm" },
                                       std::pair { "quantize", "quantize" },
                                       std::pair { "drumQuantize", "drumQuantize" } })
        values.set (column, descriptionValue (object, key));
    values.set ("authorId", rowIdValue (collection.getAuthorId (descriptionText (object, "author"))));
    values.set ("keyId", rowIdValue (collection.getKeyId (descriptionText (object, "key"))));
    // Only the number 1 marks a user pack.
    values.set ("isUser", descriptionInteger (object, "user") == 1);
    values.set ("resetFile", path);

    juce::String productId;
    // An id from the context wins, then the description's own. If the latter is absent or "-1", an
    // id is made and the pack is searched for by name instead, as it is when the id is present but
    // empty. So "abc" searches for productId "abc", while "-1" with the name "Beat" searches for
    // the name "Beat".
    bool lookUpByName = false;
    if (context.productId.isNotEmpty())
        productId = context.productId;
    else if (isPresent (object, "productId") && descriptionText (object, "productId") != "-1")
    {
        productId = descriptionText (object, "productId");
        lookUpByName = productId.isEmpty();
    }
    else
    {
        productId = makeUserProductId (db, row.name, importProductIdPrefix);
        lookUpByName = true;
    }
    values.set ("productId", productId);

    const auto image = descriptionText (object, "image");
    if (image.isNotEmpty())
    {
        // Stored before it is known whether a new row is needed, so both branches that end without
        // one hand the picture to discardUnusedArtwork.
        const auto artworkId = storePackArtwork (image);
        if (artworkId.isNotEmpty())
            values.set ("artworkId", artworkId);
    }

    row.id = lookUpByName ? db.findId (samples::SamplePack::tableName, { { "name", row.name } })
                          : db.findId (samples::SamplePack::tableName, { { "productId", productId } });
    // For a found row the collected values are dropped, so its author, key or bpm do not change.
    // The readers later set only its name and its reset files.
    if (row.id != -1)
    {
        // A pack found is used as it is: the picture stored for a new row is not kept.
        discardUnusedArtwork (values["artworkId"].toString());
        context.importedPackFiles.add (path);
    }
    else
    {
        row.id = db.insertOrFail (samples::SamplePack::tableName, storedValues (values));
        if (row.id != -1)
        {
            row.isNew = true;
            context.importedPackFiles.add (path);
        }
        else
        {
            discardUnusedArtwork (values["artworkId"].toString());
            // The search above may have gone by product id and missed a row with this name, so the
            // name is tried before giving up. Such a file is listed apart from the imported ones,
            // but importPackDescription skips both kinds when it meets them again.
            row.id = db.findId (samples::SamplePack::tableName, { { "name", row.name } });
            // A pack that can be neither made nor found would get sessions of no pack.
            if (row.id == -1)
                return row;
            context.nameMatchedPackFiles.add (path);
        }
    }

    // Setting the id back to -1 makes the reader stop, and the rollback then removes a row
    // inserted above.
    if (context.shouldExit())
    {
        row.id = -1;
        return row;
    }
    auto item = db.getPackItem (row.id);
    if (item == nullptr)
    {
        row.id = -1;
        return row;
    }
    row.pack = std::make_unique<samples::SamplePack> (item);
    // The readers look for sessions by size in this object, so the sessions must be loaded before
    // it is handed over.
    row.pack->loadSessions (true);
    return row;
}

/** Adds the description's path to the pack's reset files and sets the joined list (save
    scheduled) when it changed, or always when asked; true when the path was added. */
bool addResetFile (samples::SamplePack& pack, const juce::String& path, bool setEvenWhenUnchanged)
{
    // The column holds the paths joined by line breaks. Adding "/a/two.json" to "/a/one.json"
    // stores both on two lines; adding it again changes nothing. A new row already has its path
    // from importPackRow, so for it the list is set only when the caller asks for that.
    auto resetFiles = pack.getResetFiles();
    const bool added = ! resetFiles.contains (path);
    if (added)
        resetFiles.add (path);
    if (added || setEvenWhenUnchanged)
        pack.setResetFile (resetFiles.joinIntoString ("\n"), true);
    return added;
}

// Needs a row whose `pack` is set. The packId written to the context is put back by
// importAllOrNothing if the commit fails.
std::int64_t finishPack (ImportContext& context, samples::Database& db, PackRow& row, const juce::File& file)
{
    context.packId = row.id;
    // The comparison is exact: Default.json qualifies, default.json does not.
    if (context.loadDefaultPack && file.getFileNameWithoutExtension() == "Default")
    {
        const auto packId = row.id;
        // Put off until after the commit because the loader works from the pack's rows. The id is
        // copied because `row` belongs to a reader that has returned by then.
        db.runAfterCommit ([packId] { loadDefaultPackAfterCommit (packId); });
    }
    // Writes the scheduled name and reset file changes while the transaction is still open, so
    // they are kept or rolled back with the other rows.
    row.pack->saveNow();
    return row.id;
}

// The type is a var because version 1 passes a constant and version 2 the value from the
// description. Answers -1 when the insert fails.
std::int64_t insertGrid (samples::Database& db, std::int64_t sessionId, const juce::var& gridType)
{
    return db.insertOrFail (samples::SampleGrid::tableName,
                            storedValues ({ { "sampleSessionId", rowIdValue (sessionId) }, { "gridType", gridType } }));
}

// Clears the way for a new grid of the same type, so that importing again does not give the
// session two. A session without such a grid is left alone.
void removeGridOfType (samples::Database& db, std::int64_t sessionId, int gridType)
{
    const auto gridId = db.findId (samples::SampleGrid::tableName, { { "sampleSessionId", rowIdValue (sessionId) }, { "gridType", gridType } });
    if (gridId == -1)
        return;
    if (auto item = db.getItem (samples::SampleGrid::tableName, gridId))
        samples::SampleGrid (item).removeWith (true, false);
}

// One file describes one session. A session of the same size is kept and updated, while its grids
// are removed and filled again from the file.
std::int64_t readVersion1 (ImportContext& context, samples::Database& db, const juce::var& object, const juce::File& file)
{
    auto row = importPackRow (context, db, object, file);
    if (row.id == -1)
        return -1;
    const auto& edition = db.getEdition();
    const auto samplesFolder = file.getParentDirectory().getChildFile ("samples");

    const auto columns = static_cast<int> (descriptionInteger (object, "column_number"));
    const auto rows = static_cast<int> (descriptionInteger (object, "row_number"));
    // Within a pack a session is known by its size: 8 columns and 4 rows find the pack's 8 by 4
    // session, and -1 means a new row is needed.
    auto sessionId = row.pack->findSessionId (columns, rows);

    // The same values serve the insert and the update. isDefault follows isNew, so when a 4 by 4
    // file makes the pack and an 8 by 4 file then joins it, the first session is the default and
    // the second is not.
    juce::NamedValueSet values { { "samplePackId", rowIdValue (row.id) },
                                 { "columnCount", descriptionValue (object, "column_number") },
                                 { "rowCount", descriptionValue (object, "row_number") },
                                 { "effectId", rowIdValue (effectIdOf (object, "effect_name")) },
                                 { "effectXParam", descriptionValue (object, "effect_x") },
                                 { "effectYParam", descriptionValue (object, "effect_y") },
                                 { "effectLockParam", descriptionInteger (object, "effect_lock") == 1 },
                                 { "isDefault", row.isNew } };
    addVideoEffectKeys (values, object, edition);

    // A failed update sets the id to -1, so one test below covers both ways of failing.
    if (sessionId == -1)
        sessionId = db.insertOrFail ("sampleSessions", storedValues (values));
    else if (! db.update ("sampleSessions", storedValues (values), { { "id", rowIdValue (sessionId) } }))
        sessionId = -1;
    if (sessionId == -1)
        return -1;

    // A new row already has this name and path from importPackRow. For a found pack the sessions
    // are loaded again as well, since one may have just been added or changed.
    if (! row.isNew)
    {
        row.pack->setName (row.name, true);
        row.pack->loadSessions (true);
        if (addResetFile (*row.pack, file.getFullPathName(), false))
            row.pack->saveNow();
    }

    removeGridOfType (db, sessionId, samples::SampleGrid::mainGridType);
    if (edition.drummingGrid)
        removeGridOfType (db, sessionId, samples::SampleGrid::drummingGridType);
    // The file's pads all go into the main grid. Where the edition has a drumming grid, the
    // session gets one too, but it stays without pads here.
    const auto gridId = insertGrid (db, sessionId, samples::SampleGrid::mainGridType);
    if (gridId == -1 || (edition.drummingGrid && insertGrid (db, sessionId, samples::SampleGrid::drummingGridType) == -1))
        return -1;

    juce::Array<int> colours;
    if (const auto* pads = object["pads"].getArray())
        for (const auto& pad : *pads)
        {
            if (context.shouldExit())
                return -1;
            // The result is not tested: a pad whose sample has no description is left out and the
            // import goes on.
            importPadDescription (context, pad, gridId, samplesFolder);
            if (descriptionInteger (pad, "line") == 0)
                colours.add (isPresent (pad, "colorId") ? static_cast<int> (descriptionInteger (pad, "colorId")) : -1);
        }

    if (const auto* tracks = object["tracks"].getArray())
        for (int n = 0; n < tracks->size(); ++n)
        {
            if (context.shouldExit())
                return -1;
            // A copy: the parsed description stays as it was read.
            auto column = tracks->getReference (n).clone();
            // Set before importColumnDescription runs, because that function reads the colour from
            // the column itself.
            if (auto* columnObject = column.getDynamicObject())
                columnObject->setProperty ("colorId", n < colours.size() ? colours[n] : 0);
            importColumnDescription (context, column, sessionId);
        }

    return finishPack (context, db, row, file);
}

// The pack file only names its session files. Unlike version 1, a session of the same size is
// removed and made anew instead of being updated.
std::int64_t readVersion2 (ImportContext& context, samples::Database& db, const juce::var& object, const juce::File& file)
{
    auto row = importPackRow (context, db, object, file);
    if (row.id == -1)
        return -1;
    const auto& edition = db.getEdition();
    const auto baseFolder = file.getParentDirectory();
    const auto samplesFolder = baseFolder.getChildFile ("samples");

    if (const auto* sessions = object["sessions"].getArray())
        for (int i = 0; i < sessions->size(); ++i)
        {
            if (context.shouldExit())
                return -1;
            const auto sessionFile = fileNamedInFolder (baseFolder, valueText (sessions->getReference (i)));
            // Read before anything is removed: a session file that cannot be read leaves
            // the pack's session of its size as it is.
            const auto session = parseDescriptionFile (sessionFile);
            if (! isJsonObject (session))
                continue;

            const auto columns = static_cast<int> (descriptionInteger (session, "column_number"));
            const auto rows = static_cast<int> (descriptionInteger (session, "row_number"));
            if (row.pack->hasSession (columns, rows))
                row.pack->removeSession (columns, rows, true, false);

            // The last name in the list becomes the default session: of three entries, the one at
            // index 2.
            juce::NamedValueSet values { { "resetFile", sessionFile.getFullPathName() },
                                         { "samplePackId", rowIdValue (row.id) },
                                         { "columnCount", columns },
                                         { "rowCount", rows },
                                         { "effectId", rowIdValue (effectIdOf (session, "effect_name")) },
                                         { "effectXParam", descriptionValue (session, "effect_x") },
                                         { "effectYParam", descriptionValue (session, "effect_y") },
                                         { "effectLockParam", descriptionInteger (session, "effect_lock") == 1 },
                                         { "isDefault", i == sessions->size() - 1 } };
            addVideoEffectKeys (values, session, edition);
            // A failed insert gives up the whole pack, whereas a session file that cannot be read
            // is only passed over.
            const auto sessionId = db.insertOrFail ("sampleSessions", storedValues (values));
            if (sessionId == -1)
                return -1;

            if (const auto* tracks = session["tracks"].getArray())
                for (const auto& column : *tracks)
                    importColumnDescription (context, column, sessionId);

            if (const auto* grids = session["grids"].getArray())
                for (const auto& grid : *grids)
                {
                    // In an edition without the drumming grid such a grid is skipped together with
                    // its pads; the session's other grids are still imported.
                    if (! edition.drummingGrid && descriptionInteger (grid, "grid_type") == samples::SampleGrid::drummingGridType)
                        continue;
                    const auto gridId = insertGrid (db, sessionId, descriptionValue (grid, "grid_type"));
                    if (gridId == -1)
                        return -1;
                    if (const auto* pads = grid["pads"].getArray())
                        for (const auto& pad : *pads)
                            importPadDescription (context, pad, gridId, samplesFolder);
                }
        }

    // The sessions were added straight through the database, so the pack object loads them again
    // before it is saved.
    row.pack->setName (row.name, true);
    row.pack->loadSessions (true);
    addResetFile (*row.pack, file.getFullPathName(), true);
    return finishPack (context, db, row, file);
}

/** The track of one of a pad's sample keys: its description beside it, or for the
    substitute the media file itself; -1 for none. `missing` tells that the sample has
    no description. */
std::int64_t importPadSample (ImportContext& context, const juce::String& name, const juce::File& samplesFolder, bool& missing)
{
    // Stays true until a description file is found, so the caller can tell two kinds of -1 apart:
    // no description at all, or a description that gave no track.
    missing = true;
    // A name that leads out of the folder names no file at all.
    if (fileNamedInFolder (samplesFolder, name).getFullPathName().isEmpty())
        return -1;
    const auto description = fileNamedInFolder (samplesFolder, sampleStemOf (name) + ".json");
    if (! description.existsAsFile())
        return -1;
    missing = false;
    return importSampleDescription (context, parseDescriptionFile (description), description, describedSampleSource);
}
} // namespace

//==============================================================================
std::int64_t importPackDescription (ImportContext& context, const juce::var& object, const juce::File& file)
{
    context.setState (TRANS ("Importing ") + file.getFileNameWithoutExtension());
    const auto path = file.getFullPathName();
    // A -1 here need not be an error: a file already handled with this context is not imported
    // twice.
    if (context.importedPackFiles.contains (path) || context.nameMatchedPackFiles.contains (path)
        || context.unsupportedFiles.contains (path) || context.shouldExit() || ! isJsonObject (object))
        return -1;
    // Only version 1 has the pads at the top level; version 2 keeps them in the grids of its
    // session files.
    return object["pads"].isArray() ? importPackDescriptionV1 (context, object, file)
                                     : importPackDescriptionV2 (context, object, file);
}

std::int64_t importPackDescriptionV1 (ImportContext& context, const juce::var& object, const juce::File& file)
{
    // Capturing by reference is fine because the body runs before importAllOrNothing returns.
    return importAllOrNothing (context, [&] (samples::Database& db) { return readVersion1 (context, db, object, file); });
}

std::int64_t importPackDescriptionV2 (ImportContext& context, const juce::var& object, const juce::File& file)
{
    return importAllOrNothing (context, [&] (samples::Database& db) { return readVersion2 (context, db, object, file); });
}

// Resolves the pad's tracks first, since the pad row refers to them by id, then writes the row.
// Answers the id of the pad at that place, or -1 when there is none or the import was cancelled.
std::int64_t importPadDescription (ImportContext& context, const juce::var& pad, std::int64_t gridId, const juce::File& samplesFolder)
{
    if (context.shouldExit())
        return -1;
    auto* db = database();
    if (db == nullptr)
        return -1;
    const bool video = db->getEdition().video;

    std::int64_t trackId = -1;
    std::int64_t substituteId = -1;
    {
        if (context.shouldExit())
            return -1;
        bool missing = true;
        trackId = importPadSample (context, descriptionText (pad, "sampleName"), samplesFolder, missing);
        // Without a description for its main sample the pad gets no row. A description that yields
        // no track does not stop it: the row is then written with rowIdValue (-1) as its track.
        if (missing)
            return -1;
    }
    if (video)
    {
        if (context.shouldExit())
            return -1;
        const auto name = descriptionText (pad, "sampleAudioSubstituteName");
        bool missing = true;
        substituteId = importPadSample (context, name, samplesFolder, missing);
        // A missing description is no reason to drop the pad here. The named file itself is
        // imported as media if it exists, otherwise the pad simply has no substitute.
        if (missing)
        {
            const auto media = fileNamedInFolder (samplesFolder, name);
            substituteId = media.existsAsFile() ? importMediaFile (context, media) : -1;
        }
    }

    const auto column = descriptionInteger (pad, "col");
    const auto line = descriptionInteger (pad, "line");
    // Gives an absent key a fixed fallback instead of whatever descriptionValue answers: a pad
    // without timeStretch is stored with 1, one without start with -1.0.
    auto valueOr = [&pad] (const char* key, juce::var fallback) { return isPresent (pad, key) ? pad[key] : fallback; };
    // A pad without a mixerChannel uses the channel of its own column, so one in column 3 gets 3.
    // The repeat is read as beats, -1 when absent, and converted for its column by
    // repeatFieldForBeats.
    juce::NamedValueSet values { { "sampleTrackId", rowIdValue (trackId) },
                                 { "sampleGridId", rowIdValue (gridId) },
                                 { "columnNo", rowIdValue (column) },
                                 { "rowNo", rowIdValue (line) },
                                 { "mixerChannel", isPresent (pad, "mixerChannel") ? rowIdValue (descriptionInteger (pad, "mixerChannel")) : rowIdValue (column) },
                                 { "gain", descriptionValue (pad, "gain") },
                                 { "playModeId", descriptionValue (pad, "playMode") },
                                 { "quantize", descriptionValue (pad, "quantize") },
                                 { "reverse", descriptionValue (pad, "reverse") },
                                 { "pan", descriptionValue (pad, "pan") },
                                 { "pitch", descriptionValue (pad, "pitch") },
                                 { "timeStretch", valueOr ("timeStretch", 1) },
                                 { "tempoFollow", valueOr ("tempoFollow", 1) },
                                 { "speedFactor", valueOr ("speedFactor", 1.0) },
                                 { "muteAudio", valueOr ("muteAudio", 0) },
                                 { "replaySequenceQuantize", valueOr ("replaySequenceQuantize", -1.0) },
                                 { "start", valueOr ("start", -1.0) },
                                 { "end", valueOr ("end", -1.0) },
                                 { "attack", valueOr ("attack", -1.0) },
                                 { "decay", valueOr ("decay", -1.0) },
                                 { "sustain", valueOr ("sustain", -1.0) },
                                 { "release", valueOr ("release", -1.0) },
                                 { "linkGroup", valueOr ("linkGroup", 0) },
                                 { "linkLauncher", valueOr ("linkLauncher", 0) },
                                 { "chokeGroup", valueOr ("chokeGroup", 0) },
                                 { "repeat", repeatFieldForBeats (static_cast<float> (descriptionNumber (pad, "repeat", -1.0))) } };
    // Both columns are set only in an edition with video, the same condition under which the
    // substitute was looked up.
    if (video)
    {
        values.set ("audioSubstituteSampleTrackId", rowIdValue (substituteId));
        values.set ("generatorState", descriptionValue (pad, "generatorState"));
    }

    if (context.shouldExit())
        return -1;
    // Grid, column and row together identify a pad; both lookups below use this key.
    const juce::NamedValueSet place { { "sampleGridId", rowIdValue (gridId) }, { "columnNo", rowIdValue (column) }, { "rowNo", rowIdValue (line) } };
    // When refreshing, a pad already at this place is updated and keeps its id, so no second row
    // is inserted.
    if (context.refreshExisting)
    {
        const auto existing = db->findId ("samplePads", place);
        if (existing != -1)
        {
            db->update ("samplePads", storedValues (values), { { "id", rowIdValue (existing) } });
            return existing;
        }
    }
    const auto id = db->insertOrFail ("samplePads", storedValues (values));
    // When the insert fails, a pad that already holds the place is answered with its values
    // unchanged.
    return id != -1 ? id : db->findId ("samplePads", place);
}

// Writes one column row of a session. It serves both versions; for version 1 the caller has
// already put the colour into the column.
std::int64_t importColumnDescription (ImportContext& context, const juce::var& column, std::int64_t sessionId)
{
    if (context.shouldExit())
        return -1;
    auto* db = database();
    if (db == nullptr)
        return -1;

    // Kept as one value so that the row and the lookup below use exactly the same column number.
    const auto columnNo = descriptionValue (column, "col");
    juce::NamedValueSet values { { "sampleSessionId", rowIdValue (sessionId) },
                                 { "columnNo", columnNo },
                                 { "level", descriptionValue (column, "level") },
                                 { "effectXParam", descriptionValue (column, "effect_x") },
                                 { "effectYParam", descriptionValue (column, "effect_y") },
                                 { "effectId", rowIdValue (effectIdOf (column, "effect_name")) },
                                 { "effectLockParam", descriptionValue (column, "effect_lock") } };
    // These values are shifted from a scale centred on 0 to one centred on 0.5: -1 becomes 0, 0
    // becomes 0.5 and 1 becomes 1. An absent key sets nothing, so a refresh does not reset that
    // column to the middle.
    for (const auto& [field, key] : { std::pair { "filter", "filter" }, std::pair { "eqBass", "eq_bass" },
                                      std::pair { "eqMid", "eq_mid" }, std::pair { "eqTreb", "eq_treb" } })
        if (isPresent (column, key))
            values.set (field, (static_cast<float> (descriptionNumber (column, key, 0.0)) + 1.0f) * 0.5f);
    copyIfPresent (values, "colorId", column, "colorId");

    if (context.refreshExisting)
    {
        const auto existing = db->findId ("samplePackColumns", { { "sampleSessionId", rowIdValue (sessionId) }, { "columnNo", columnNo } });
        if (existing != -1)
        {
            db->update ("samplePackColumns", storedValues (values), { { "id", rowIdValue (existing) } });
            return existing;
        }
    }
    // Unlike a pad, a column that cannot be inserted is not looked up afterwards; the answer is
    // -1.
    return db->insertOrFail ("samplePackColumns", storedValues (values));
}

// An empty function brings back the normal session load. A commit that has already copied the
// previous loader still calls that one.
void setDefaultPackLoader (std::function<void (std::int64_t packId)> loader)
{
    const std::lock_guard<std::mutex> lock (loaderLock());
    customLoader() = std::move (loader);
}
} // namespace quelbrane_engine
