/*
 * Maps a sample library track between its database row and the object the program uses, and looks
 * after the files belonging to it. The column names in the table text, readValues, getRowValues
 * and the setters must agree, and video columns take part only in the video edition. Paths run
 * through a chain of folders below the user folder, where an empty File means the location is
 * unknown. Removing a track reads what it needs first, removes the row, then queues file deletion
 * for after the commit. Migration first adds the old layout's missing columns, then rebuilds the
 * table for files below version 10.
 */
#include "database/rows/SampleTrack.h"

#include "database/core/Collection.h"
#include "database/core/FileDeletion.h"
#include "database/rows/LookupRows.h"
#include "database/rows/SamplePad.h"
#include "database/rows/SampleSession.h"
#include "foundation/platform/SafeImageLoading.h"

namespace samples
{
namespace track_rows
{
constexpr int thumbnailWidth = 200;
constexpr int artworkStreamBufferSize = 32768;

/** The old layout's columns the version-10 rebuild copies. The partial range is kept
    too: files from version 2 on hold the range the user set. */
constexpr const char* rebuildColumns =
    "id, name, filePath, dateAdded, duration, bpm, beats, styleId, instrumentId, keyId, start, \"end\", attack, "
    "decay, sustain, \"release\", sampleGenreId, sampleSourceId, resetFile, artworkId, mediaTypeId, partialStart, "
    "partialLength";
// Starts with a comma because afterMigration appends it directly to rebuildColumns.
constexpr const char* rebuildVideoColumns =
    ", videoWidth, videoHeight, videoContrast, videoBrightness, videoSaturation, videoKeyEnabled, videoKeyColor, "
    "videoKeyParam1, videoKeyParam2, videoCategoryId, videoScale, videoXPosition, videoYPosition, videoHue";

// Builds the table text for one edition. Both editions share every column outside the video block,
// so a column added here must also go into readValues, getRowValues and, for older files, the
// migration steps.
juce::String createText (bool video)
{
    juce::String sql;
    // "end" and "release" are quoted because both are SQL keywords. UNIQUE on filePath compares
    // the stored text, so two rows cannot hold the same path string. dateAdded is filled by its
    // default in Unix seconds; neither readValues nor getRowValues handles it.
    sql << "CREATE TABLE " << SampleTrack::tableName << " ("
        << "id integer PRIMARY KEY AUTOINCREMENT NOT NULL,"
        << "name text NOT NULL,"
        << "filePath text NOT NULL UNIQUE,"
        << "dateAdded integer(4) not null default (strftime('%s','now')),"
        << "duration double,"
        << "bpm double,"
        << "typeId int DEFAULT(" << "1" << "),"
        << "beats int,"
        << "styleId int DEFAULT(0),"
        << "instrumentId int DEFAULT(0),"
        << "keyId int DEFAULT(0),"
        << "start double DEFAULT(0),"
        << "\"end\" double DEFAULT(1.0),"
        << "attack double DEFAULT(0),"
        << "decay double DEFAULT(0.5),"
        << "sustain double DEFAULT(1.0),"
        << "\"release\" double DEFAULT(0),"
        << "sampleGenreId int DEFAULT(0),"
        << "sampleSourceId int DEFAULT(" << "3" << "),"
        << "resetFile text,"
        << "artworkId text,"
        << "mediaTypeId int DEFAULT(" << "1" << "),"
        << "isSilent int DEFAULT(0),"
        << "partialStart double DEFAULT(0.0) NOT NULL,"
        << "partialLength double DEFAULT(1.0) NOT NULL,";
    // The shared column block above ends in a comma and so does this one, so isUser can follow
    // either of them.
    if (video)
        sql << "videoWidth int,"
            << "videoHeight int,"
            << "videoContrast float DEFAULT(0.5),"
            << "videoBrightness float DEFAULT(0.5),"
            << "videoSaturation float DEFAULT(0.5),"
            << "videoKeyEnabled int DEFAULT(0),"
            << "videoKeyColor int DEFAULT(0),"
            << "videoKeyParam1 float DEFAULT(" << "0.1" << "),"
            << "videoKeyParam2 float DEFAULT(" << "0.31" << "),"
            << "videoCategoryId int DEFAULT(" << "0" << "),"
            << "videoScale float DEFAULT(0.5),"
            << "videoXPosition float DEFAULT(0.5),"
            << "videoYPosition float DEFAULT(0.5),"
            << "videoHue float DEFAULT(0.5),";
    // SQLite wants table constraints after all column definitions, which is why isUser comes
    // before the first foreign key. The last key here has no trailing comma, so the text is
    // complete for the audio edition.
    sql << "isUser int DEFAULT(0),"
        << "FOREIGN KEY (typeId) REFERENCES " << SampleType::tableName << " (id),"
        << "FOREIGN KEY (styleId) REFERENCES " << SampleStyle::tableName << " (id),"
        << "FOREIGN KEY (instrumentId) REFERENCES " << SampleInstrument::tableName << " (id),"
        << "FOREIGN KEY (keyId) REFERENCES " << SampleKey::tableName << " (id),"
        << "FOREIGN KEY (sampleGenreId) REFERENCES " << SampleGenre::tableName << " (id),"
        << "FOREIGN KEY (sampleSourceId) REFERENCES " << SampleSource::tableName << " (id)";
    // Brings its own leading comma, because the list before it was closed for the audio case.
    if (video)
        sql << ", FOREIGN KEY (videoCategoryId) REFERENCES " << SampleVideoCategory::tableName << " (id)";
    sql << ");";
    return sql;
}

/** The statement texts are made once and kept for the life of the process. */
const juce::String& createTextFor (bool video)
{
    // The first call builds both texts, whichever edition is asked for. Initialisation of local
    // statics is thread-safe, so callers need no lock.
    static const juce::String audioEdition = createText (false);
    static const juce::String videoEdition = createText (true);
    return video ? videoEdition : audioEdition;
}

// The piece is joined straight to the table name, so it must begin with a space, as in " ADD
// videoHeight int".
SqlStatement alter (const char* piece)
{
    return { juce::String ("ALTER TABLE ") + SampleTrack::tableName + piece, {} };
}

// int64_t and juce::int64 can be different types of the same size on some platforms. The cast
// picks the 64-bit constructor of juce::var without ambiguity.
juce::var int64Var (int64_t value)
{
    return juce::var (static_cast<juce::int64> (value));
}

/** An id that no lookup row can hold goes in as NULL, which the foreign keys accept and
    which reads back as 0. */
juce::var idOrNull (int64_t value, int64_t smallestStored)
{
    // With a smallest stored id of 1, the value 0 becomes NULL; with a smallest of 0, the value 0
    // is written as 0 and only negative ids become NULL.
    return value < smallestStored ? juce::var() : int64Var (value);
}

// A column that is absent or NULL gives an empty var, which converts to 0, so no separate check is
// needed for rows without a value.
int64_t readInt64 (const juce::NamedValueSet& values, const char* column)
{
    return static_cast<int64_t> (static_cast<juce::int64> (values[column]));
}

// Reads 64 bits and then narrows to int, so only values in the int range come back unchanged.
int readInt (const juce::NamedValueSet& values, const char* column)
{
    return static_cast<int> (static_cast<juce::int64> (values[column]));
}

// NULL reads as 0.0, not as the column's default: the defaults in the table text apply only when a
// row is inserted without naming the column.
double readDouble (const juce::NamedValueSet& values, const char* column)
{
    return static_cast<double> (values[column]);
}

// getRowValues widens floats to double, which is exact, so narrowing here gives back the same
// float that was written.
float readFloat (const juce::NamedValueSet& values, const char* column)
{
    return static_cast<float> (readDouble (values, column));
}

// Such a path names a live source and not a file on disk, so removeWith must not try to delete it.
// The test is case-sensitive and looks only at the start of the text.
bool isLiveAddress (const juce::String& path)
{
    return path.startsWith ("device://") || path.startsWith ("syphon://");
}

/** The file name of a media path, also of one that is not an absolute path. */
juce::String fileNameOf (const juce::String& path)
{
    if (juce::File::isAbsolutePath (path))
        return juce::File (path).getFileName();
    return path.fromLastOccurrenceOf ("/", false, false);
}

/** Tracks imported together, and their sessions, may share one reset file: it goes
    with the last row that names it. */
bool isResetFileNamedElsewhere (Database& database, const juce::String& path)
{
    juce::NamedValueSet sameFile;
    sameFile.set ("resetFile", path);
    // An id of 0 or more counts as a match. The session table is asked only when no track names
    // the file. The caller must have removed its own row first, or that row would be found and the
    // file kept.
    return database.findId (SampleTrack::tableName, sameFile) >= 0 || database.findId (SampleSession::tableName, sameFile) >= 0;
}

/** Deletes a file the program placed inside `samples`, then its folder when that is
    left empty (never `samples` itself). True when the folder went too. */
bool deleteFileAndEmptyFolder (const juce::String& path, const juce::File& samples)
{
    // When the file was not deleted, its folder is left alone as well.
    if (! FileDeletion::deleteFileInside (path, samples))
        return false;
    const auto folder = juce::File (path).getParentDirectory();
    // Passing the folder's own parent as the limit keeps the clean-up to this one level. For
    // Samples/Kit/kick.wav the folder is Kit, a child of Samples, so it may go; for
    // Samples/kick.wav the folder is Samples itself, isAChildOf is false and the result is false.
    return folder.isAChildOf (samples) && FileDeletion::deleteEmptyFoldersUpTo (folder, folder.getParentDirectory()) > 0;
}

/** `base`, or the first of "base (2)", "base (3)"… whose picture is not in `folder`:
    an existing artwork is never written over. */
juce::String freePictureName (const juce::File& folder, const juce::String& base)
{
    // With "77.png" and "77 (2).png" present, the loop stops at "77 (3)". Only the full-size name
    // is tested; the thumbnail takes its name from the result.
    auto name = base;
    for (int number = 2; folder.getChildFile (name + ".png").exists(); ++number)
        name = base + " (" + juce::String (number) + ")";
    return name;
}

/** Writes `image` as PNG over `target` through a temporary file, so a half-written
    picture never takes the place of a good one. */
bool writePng (const juce::Image& image, const juce::File& target)
{
    // The temporary file is placed beside the target and is removed by the destructor on each
    // early return, so a failed write leaves the target as it was.
    juce::TemporaryFile temporary (target);
    {
        // The stream lives in an inner scope so that it is closed before the temporary file is
        // moved over the target; Windows does not let an open file be replaced this way.
        juce::FileOutputStream stream (temporary.getFile(), artworkStreamBufferSize);
        if (! stream.openedOk())
            return false;
        juce::PNGImageFormat png;
        if (! png.writeImageToStream (image, stream))
            return false;
        // The last part of the picture may still be in the buffer, so a full disk can show up only
        // now. The status is therefore checked after the flush.
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace track_rows

SampleTrack::SampleTrack (Database::ItemPtr item) : CollectionGenericElement (std::move (item))
{
    // Done in this constructor's body, when the fields of SampleTrack exist and virtual calls
    // reach this class. From the base constructor they would not.
    attachToItem();
}

SampleTrack::~SampleTrack()
{
    // Called here and not left to the base destructor, because by then the fields and overrides of
    // this class are gone.
    finishRow();
}

// Without an item there is no database to ask, so the answer is false and the track is handled as
// in the audio edition.
bool SampleTrack::isVideoEdition() const
{
    const auto item = getItem();
    return item != nullptr && item->getDatabase().getEdition().video;
}

//==============================================================================
void SampleTrack::readValues (const juce::NamedValueSet& values)
{
    // The path is kept exactly as stored, with any default-packs marker; getFile resolves it on
    // demand.
    name = values["name"].toString();
    filePath = values["filePath"].toString();
    duration = track_rows::readDouble (values, "duration");
    bpm = track_rows::readDouble (values, "bpm");
    typeId = track_rows::readInt64 (values, "typeId");
    beats = track_rows::readInt (values, "beats");
    styleId = track_rows::readInt64 (values, "styleId");
    instrumentId = track_rows::readInt64 (values, "instrumentId");
    keyId = track_rows::readInt64 (values, "keyId");
    start = track_rows::readDouble (values, "start");
    end = track_rows::readDouble (values, "end");
    attack = track_rows::readDouble (values, "attack");
    decay = track_rows::readDouble (values, "decay");
    sustain = track_rows::readDouble (values, "sustain");
    release = track_rows::readDouble (values, "release");
    sampleGenreId = track_rows::readInt64 (values, "sampleGenreId");
    sampleSourceId = track_rows::readInt64 (values, "sampleSourceId");
    mediaTypeId = track_rows::readInt (values, "mediaTypeId");
    resetFile = values["resetFile"].toString();
    artworkId = values["artworkId"].toString();
    // Any value other than 0 counts as silent, whereas videoKeyEnabled and isUser are true only
    // for exactly 1.
    silent = track_rows::readInt64 (values, "isSilent") != 0;
    partialStart = track_rows::readDouble (values, "partialStart");
    partialLength = track_rows::readDouble (values, "partialLength");
    // The audio edition's table has no video columns. Skipping them leaves the video fields at the
    // values they already had, where reading would set them to 0.
    if (isVideoEdition())
    {
        videoWidth = track_rows::readInt (values, "videoWidth");
        videoHeight = track_rows::readInt (values, "videoHeight");
        videoContrast = track_rows::readFloat (values, "videoContrast");
        videoBrightness = track_rows::readFloat (values, "videoBrightness");
        videoSaturation = track_rows::readFloat (values, "videoSaturation");
        videoKeyEnabled = track_rows::readInt64 (values, "videoKeyEnabled") == 1;
        videoKeyColor = track_rows::readInt (values, "videoKeyColor");
        videoKeyParam1 = track_rows::readFloat (values, "videoKeyParam1");
        videoKeyParam2 = track_rows::readFloat (values, "videoKeyParam2");
        videoCategoryId = track_rows::readInt64 (values, "videoCategoryId");
        videoScale = track_rows::readFloat (values, "videoScale");
        videoXPosition = track_rows::readFloat (values, "videoXPosition");
        videoYPosition = track_rows::readFloat (values, "videoYPosition");
        videoHue = track_rows::readFloat (values, "videoHue");
    }
    user = track_rows::readInt64 (values, "isUser") == 1;
}

// Gives the column values of this track as the counterpart of readValues; a column handled in one
// belongs in the other. The id and dateAdded are not part of the set.
juce::NamedValueSet SampleTrack::getRowValues() const
{
    using track_rows::idOrNull;
    using track_rows::int64Var;
    // Held until the return, so all columns come from one moment and no writer using the same lock
    // can change a field halfway through.
    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    juce::NamedValueSet values;
    values.set ("name", name);
    // The stored text, not the resolved path: a default-pack path keeps its marker.
    values.set ("filePath", filePath);
    values.set ("duration", duration);
    values.set ("bpm", bpm);
    // Types start at 1, so a typeId of 0 is written as NULL. Style, instrument and key below
    // accept 0 as a real row id, while genre and source again start at 1.
    values.set ("typeId", idOrNull (typeId, 1));
    values.set ("beats", beats);
    values.set ("styleId", idOrNull (styleId, 0));
    values.set ("instrumentId", idOrNull (instrumentId, 0));
    values.set ("keyId", idOrNull (keyId, 0));
    values.set ("start", start);
    values.set ("end", end);
    values.set ("attack", attack);
    values.set ("decay", decay);
    values.set ("sustain", sustain);
    values.set ("release", release);
    values.set ("sampleGenreId", idOrNull (sampleGenreId, 1));
    values.set ("sampleSourceId", idOrNull (sampleSourceId, 1));
    // An invalid media type is written as NULL, so the column holds a number only for the other
    // types.
    values.set ("mediaTypeId", mediaTypeId == invalidMedia ? juce::var() : juce::var (mediaTypeId));
    values.set ("resetFile", resetFile);
    values.set ("artworkId", artworkId);
    values.set ("isSilent", silent);
    values.set ("partialStart", partialStart);
    values.set ("partialLength", partialLength);
    // Naming a video column in the audio edition would refer to a column its table does not have.
    if (isVideoEdition())
    {
        values.set ("videoWidth", videoWidth);
        values.set ("videoHeight", videoHeight);
        values.set ("videoContrast", static_cast<double> (videoContrast));
        values.set ("videoBrightness", static_cast<double> (videoBrightness));
        values.set ("videoSaturation", static_cast<double> (videoSaturation));
        values.set ("videoKeyEnabled", videoKeyEnabled);
        values.set ("videoKeyColor", videoKeyColor);
        values.set ("videoKeyParam1", static_cast<double> (videoKeyParam1));
        values.set ("videoKeyParam2", static_cast<double> (videoKeyParam2));
        values.set ("videoCategoryId", int64Var (videoCategoryId));
        values.set ("videoScale", static_cast<double> (videoScale));
        values.set ("videoXPosition", static_cast<double> (videoXPosition));
        values.set ("videoYPosition", static_cast<double> (videoYPosition));
        values.set ("videoHue", static_cast<double> (videoHue));
    }
    values.set ("isUser", user);
    return values;
}

//==============================================================================
bool SampleTrack::remove()
{
    // Deletes the track's media and reset file along with its artwork; removeWith (false) leaves
    // those two on disk.
    return removeWith (true);
}

// Returns false when the track has no item or the base class refuses the removal, and in both
// cases no file is touched. The artwork goes in either mode, since it belongs to this row;
// deleteTrackFiles decides about the media file and the reset file.
bool SampleTrack::removeWith (bool deleteTrackFiles)
{
    const auto item = getItem();
    if (item == nullptr)
        return false;

    // Everything the deletions need is read now: a listener told of the removal may
    // delete this object, and the files go only once the removal has committed.
    auto& database = item->getDatabase();
    const auto storedPath = locked (filePath);
    const auto storedResetFile = locked (resetFile);
    const auto trackFile = getFile();
    const auto artworks = getArtworksFolder();
    const juce::StringArray artworkFiles { getArtworkFile (false), getArtworkFile (true) };
    // The base version must be named explicitly: a plain remove() would call the override above,
    // which comes back here without end.
    if (! CollectionGenericElement::remove())
        return false;

    // The lambda holds copies and does not capture this, because the track may no longer exist
    // when the commit happens. An empty path means there was no artwork.
    FileDeletion::afterCommit (database, [artworkFiles, artworks]
    {
        for (const auto& path : artworkFiles)
            if (path.isNotEmpty())
                FileDeletion::deleteFileInside (path, artworks);
    });
    if (! deleteTrackFiles)
        return true;

    const auto samples = getSamplesFolder();
    // Decided from the stored text, because trackFile may already have been resolved to a full
    // path.
    const bool deleteTrackFile = ! track_rows::isLiveAddress (storedPath);
    // Read inside the transaction: the rows still there when it commits are the ones
    // that keep a shared reset file.
    const bool deleteResetFile = storedResetFile.isNotEmpty() && ! track_rows::isResetFileNamedElsewhere (database, storedResetFile);
    FileDeletion::afterCommit (database, [samples, trackFile, deleteTrackFile, storedResetFile, deleteResetFile]
    {
        if (deleteTrackFile)
            track_rows::deleteFileAndEmptyFolder (trackFile, samples);
        // The order in the condition matters: the pack clean-up runs only if the reset file was
        // deleted and its folder went with it. For Samples/Kit/reset/a the folder "reset" goes
        // first, then Samples/Kit/artworks is tried.
        if (deleteResetFile && track_rows::deleteFileAndEmptyFolder (storedResetFile, samples))
        {
            // A pack's reset file sits beside the pack's "artworks" folder; that goes
            // with it, but only once nothing is left in it.
            const auto packArtworks = juce::File (storedResetFile).getParentDirectory().getSiblingFile ("artworks");
            // Keeps the clean-up within the samples folder.
            if (packArtworks.isAChildOf (samples))
                FileDeletion::deleteEmptyFoldersUpTo (packArtworks, packArtworks.getParentDirectory());
        }
    });
    return true;
}

//==============================================================================
juce::String SampleTrack::getFile() const
{
    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    // A live source's path is an address and must be returned unchanged, not treated as a location
    // below the packs folder.
    if (mediaTypeId == liveMedia)
        return filePath;
    return resolveStoredPath (filePath);
}

juce::String SampleTrack::getMediaTypeName() const
{
    return getMediaTypeName (getMediaTypeId());
}

juce::String SampleTrack::getMediaTypeName (int type)
{
    switch (type)
    {
        case invalidMedia: return "Invalid";
        case audioMedia: return "Audio";
        case videoMedia: return "Video";
        case liveMedia: return "Live";
        case pictureMedia: return "Picture";
        case generatorMedia: return "Generator";
        case sequenceMedia: return "Sequence";
        // Keeps the number visible for a type this switch does not know: 42 gives "Unknown (42)".
        default: return "Unknown (" + juce::String (type) + ")";
    }
}

juce::String SampleTrack::getInstrumentName() const
{
    // The id is copied out by the getter first, so the lookup in Collection works on a value that
    // cannot change under it.
    return Collection::getInstance().getInstrumentName (getInstrumentId());
}

juce::String SampleTrack::getKeyName() const
{
    return Collection::getInstance().getKeyName (getKeyId());
}

juce::String SampleTrack::getVideoCategoryName() const
{
    return Collection::getInstance().getVideoCategoryName (getVideoCategoryId());
}

// Builds the path from the artwork id alone: "77" gives "77.png" or "77_thumb.png" in the artworks
// folder. An empty result means no artwork is set or no user folder is known; a non-empty one does
// not show that the file exists.
juce::String SampleTrack::getArtworkFile (bool thumbnail) const
{
    const auto artwork = getArtworkId();
    const auto folder = getArtworksFolder();
    if (artwork.isEmpty() || folder == juce::File())
        return {};
    return folder.getChildFile (artwork + (thumbnail ? "_thumb.png" : ".png")).getFullPathName();
}

juce::Image SampleTrack::getArtwork (bool thumbnail) const
{
    const auto path = getArtworkFile (thumbnail);
    if (path.isEmpty())
        return {};
    return core::loadCachedImage (juce::File (path));
}

void SampleTrack::setArtworkFromImage (const juce::File& imageFile, bool saveLater)
{
    // Checked before anything is deleted, so a wrong path leaves the present artwork in place.
    if (! imageFile.existsAsFile())
        return;
    // Must come before setArtworkId: the file names are derived from the current id, and once that
    // is replaced the old files could no longer be found.
    deleteArtworkFiles();
    setArtworkId (createArtwork (imageFile), saveLater);
}

// Deletes at once, where removeWith waits for the commit. The artwork id itself is not cleared, so
// the caller has to set a new one.
void SampleTrack::deleteArtworkFiles() const
{
    const auto folder = getArtworksFolder();
    for (const bool thumbnail : { false, true })
    {
        const auto path = getArtworkFile (thumbnail);
        if (path.isNotEmpty())
            FileDeletion::deleteFileInside (path, folder);
    }
}

// Describes the track as a dynamic object for use outside the database. Type, style and key are
// given as names, because row ids mean something only within one library; instrumentId and
// videoCategoryId are still given as numbers.
juce::var SampleTrack::toDescription() const
{
    auto& collection = Collection::getInstance();
    // The names and the resolved path are fetched before the lock is taken, so this method does
    // not hold the track's lock during the lookups in Collection.
    const auto typeName = collection.getTypeName (getTypeId());
    const auto styleName = collection.getStyleName (getStyleId());
    const auto keyName = getKeyName();
    const auto mediaFile = getFile();

    const std::lock_guard<std::recursive_mutex> lock (getElementLock());
    // The plain pointer is taken over by the juce::var in the return statement, which keeps the
    // object alive by reference counting. A return added before that would leak it.
    auto* description = new juce::DynamicObject();
    // "name" is the file's name and "displayName" the name stored in the row, so the two can
    // differ.
    description->setProperty ("name", track_rows::fileNameOf (mediaFile));
    description->setProperty ("displayName", name);
    description->setProperty ("duration", duration);
    description->setProperty ("bpm", bpm);
    description->setProperty ("type", typeName);
    description->setProperty ("beats", beats);
    description->setProperty ("style", styleName);
    description->setProperty ("instrumentId", track_rows::int64Var (instrumentId));
    description->setProperty ("key", keyName);
    description->setProperty ("start", start);
    description->setProperty ("end", end);
    description->setProperty ("attack", attack);
    description->setProperty ("decay", decay);
    description->setProperty ("sustain", sustain);
    description->setProperty ("releas", release);
    description->setProperty ("mediaTypeId", mediaTypeId);
    description->setProperty ("artworkId", artworkId);
    description->setProperty ("partialStart", partialStart);
    description->setProperty ("partialLength", partialLength);
    if (isVideoEdition())
    {
        description->setProperty ("videoWidth", videoWidth);
        description->setProperty ("videoHeight", videoHeight);
        description->setProperty ("videoContrast", static_cast<double> (videoContrast));
        description->setProperty ("videoBrightness", static_cast<double> (videoBrightness));
        description->setProperty ("videoSaturation", static_cast<double> (videoSaturation));
        description->setProperty ("videoKeyEnabled", videoKeyEnabled);
        description->setProperty ("videoKeyColor", videoKeyColor);
        description->setProperty ("videoKeyParam1", static_cast<double> (videoKeyParam1));
        description->setProperty ("videoKeyParam2", static_cast<double> (videoKeyParam2));
        description->setProperty ("videoCategoryId", track_rows::int64Var (videoCategoryId));
        description->setProperty ("videoScale", static_cast<double> (videoScale));
        description->setProperty ("videoXPosition", static_cast<double> (videoXPosition));
        description->setProperty ("videoYPosition", static_cast<double> (videoYPosition));
        description->setProperty ("videoHue", static_cast<double> (videoHue));
    }
    description->setProperty ("user", user);
    return juce::var (description);
}

//==============================================================================
juce::File SampleTrack::getUserFolder()
{
    return Collection::getInstance().getUserFolder();
}

// An empty user folder is passed on as an empty File, not extended with "Samples". The packs and
// artworks folders below do the same, so callers need to test only the folder they use.
juce::File SampleTrack::getSamplesFolder()
{
    const auto userFolder = getUserFolder();
    return userFolder == juce::File() ? juce::File() : userFolder.getChildFile ("Samples");
}

juce::File SampleTrack::getDefaultPacksFolder()
{
    const auto samples = getSamplesFolder();
    return samples == juce::File() ? juce::File() : samples.getChildFile ("_default packs");
}

juce::File SampleTrack::getArtworksFolder()
{
    const auto samples = getSamplesFolder();
    return samples == juce::File() ? juce::File() : samples.getChildFile ("_artworks");
}

// Turns the marker at the start of a stored path into the current packs folder: marker plus
// "Kit/kick.wav" becomes Samples/_default packs/Kit/kick.wav below the user folder. Text without
// the marker is returned as it is, and so is everything while the packs folder is unknown.
juce::String SampleTrack::resolveStoredPath (const juce::String& storedPath)
{
    const auto folder = getDefaultPacksFolder();
    if (! storedPath.startsWith (defaultPacksMarker) || folder == juce::File())
        return storedPath;
    return folder.getChildFile (storedPath.replace (defaultPacksMarker, {})).getFullPathName();
}

// The reverse of resolveStoredPath for a file in the packs folder. Because the row holds only the
// relative part, it stays valid when the user folder moves.
juce::String SampleTrack::makeStoredPath (const juce::File& file)
{
    return defaultPacksMarker + file.getRelativePathFrom (getDefaultPacksFolder());
}

// A polynomial hash with factor 101: "ab" gives 97 * 101 + 98 = 9895, and an empty text gives 0.
// Existing picture names were formed from its results, so a changed formula gives other names for
// the same path.
int64_t SampleTrack::artworkHash (const juce::String& text)
{
    // Unsigned, because long paths overflow 64 bits and only unsigned arithmetic wraps in a
    // defined way. The signed result may be negative, which puts a minus sign at the front of the
    // picture name.
    uint64_t hash = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        hash = hash * 101u + static_cast<uint64_t> (p.getAndAdvance());
    return static_cast<int64_t> (hash);
}

// Copies the image as PNG into the artworks folder, adds a thumbnail and returns the base name for
// artworkId, without folder or extension. The result is empty when the folder is unknown or cannot
// be created.
juce::String SampleTrack::createArtwork (const juce::File& imageFile)
{
    const auto folder = getArtworksFolder();
    if (folder == juce::File() || ! folder.createDirectory())
        return {};

    // The name comes from the source's full path, not from its pixels. The same path therefore
    // gives the same base name, and freePictureName adds a number when that is taken.
    const auto baseName = juce::String (static_cast<juce::int64> (artworkHash (imageFile.getFullPathName())));
    const auto artworkName = track_rows::freePictureName (folder, baseName);
    const auto picture = folder.getChildFile (artworkName + ".png");

    if (! picture.existsAsFile())
    {
        const auto image = core::loadImage (imageFile);
        if (image.isValid())
            track_rows::writePng (image, picture);
    }

    // The thumbnail is made from the picture read back from disk, so it matches what was really
    // stored; if nothing readable is there, no thumbnail is written.
    const auto stored = core::loadImage (picture);
    if (stored.isValid() && stored.getWidth() > 0)
    {
        // Keeps the proportions at a width of 200: 800 x 600 gives 200 * 600 / 800 = 150. The cast
        // makes the division a floating-point one, and the width test above rules out dividing by
        // zero.
        const int height = juce::roundToInt (track_rows::thumbnailWidth * (double) stored.getHeight() / stored.getWidth());
        // A very flat picture can round to height 0: 4000 x 5 gives 0.25. The minimum of 1 keeps
        // the thumbnail valid.
        const auto thumbnail = stored.rescaled (track_rows::thumbnailWidth, juce::jmax (1, height),
                                                juce::Graphics::mediumResamplingQuality);
        track_rows::writePng (thumbnail, folder.getChildFile (artworkName + "_thumb.png"));
    }
    return artworkName;
}

//==============================================================================
juce::String SampleTrack::getName() const { return locked (name); }
// Getters return copies, so a caller never holds a reference into the track. Two calls in a row
// may see a change in between; getRowValues and toDescription hold the lock across many fields for
// that reason.
double SampleTrack::getDuration() const { return locked (duration); }
double SampleTrack::getBpm() const { return locked (bpm); }
int64_t SampleTrack::getTypeId() const { return locked (typeId); }
int SampleTrack::getBeats() const { return locked (beats); }
int64_t SampleTrack::getStyleId() const { return locked (styleId); }
int64_t SampleTrack::getInstrumentId() const { return locked (instrumentId); }
int64_t SampleTrack::getKeyId() const { return locked (keyId); }
double SampleTrack::getStart() const { return locked (start); }
double SampleTrack::getEnd() const { return locked (end); }
double SampleTrack::getAttack() const { return locked (attack); }
double SampleTrack::getDecay() const { return locked (decay); }
double SampleTrack::getSustain() const { return locked (sustain); }
double SampleTrack::getRelease() const { return locked (release); }
int64_t SampleTrack::getSampleGenreId() const { return locked (sampleGenreId); }
int64_t SampleTrack::getSampleSourceId() const { return locked (sampleSourceId); }
int SampleTrack::getMediaTypeId() const { return locked (mediaTypeId); }
juce::String SampleTrack::getResetFile() const { return locked (resetFile); }
juce::String SampleTrack::getArtworkId() const { return locked (artworkId); }
bool SampleTrack::isSilent() const { return locked (silent); }
double SampleTrack::getPartialStart() const { return locked (partialStart); }
double SampleTrack::getPartialLength() const { return locked (partialLength); }
// In the audio edition readValues does not fill the video fields, so these getters do not reflect
// anything stored in the row.
int SampleTrack::getVideoWidth() const { return locked (videoWidth); }
int SampleTrack::getVideoHeight() const { return locked (videoHeight); }
float SampleTrack::getVideoContrast() const { return locked (videoContrast); }
float SampleTrack::getVideoBrightness() const { return locked (videoBrightness); }
float SampleTrack::getVideoSaturation() const { return locked (videoSaturation); }
bool SampleTrack::getVideoKeyEnabled() const { return locked (videoKeyEnabled); }
int SampleTrack::getVideoKeyColor() const { return locked (videoKeyColor); }
float SampleTrack::getVideoKeyParam1() const { return locked (videoKeyParam1); }
float SampleTrack::getVideoKeyParam2() const { return locked (videoKeyParam2); }
int64_t SampleTrack::getVideoCategoryId() const { return locked (videoCategoryId); }
float SampleTrack::getVideoScale() const { return locked (videoScale); }
float SampleTrack::getVideoXPosition() const { return locked (videoXPosition); }
float SampleTrack::getVideoYPosition() const { return locked (videoYPosition); }
float SampleTrack::getVideoHue() const { return locked (videoHue); }
bool SampleTrack::isUser() const { return locked (user); }

// The setters hand the field, the new value and the column name to setColumn, and pass on its
// result. The text must match the column in createText exactly, as the compiler cannot check it.
bool SampleTrack::setName (const juce::String& v, bool later) { return setColumn (name, v, "name", later); }
// Takes the text as it should be stored: for a file in the packs folder that is the result of
// makeStoredPath, not the full path. The column is UNIQUE, so a path another track already holds
// is refused by the database.
bool SampleTrack::setFilePath (const juce::String& v, bool later) { return setColumn (filePath, v, "filePath", later); }
bool SampleTrack::setDuration (double v, bool later) { return setColumn (duration, v, "duration", later); }
bool SampleTrack::setBpm (double v, bool later) { return setColumn (bpm, v, "bpm", later); }
bool SampleTrack::setTypeId (int64_t v, bool later) { return setColumn (typeId, v, "typeId", later); }
bool SampleTrack::setBeats (int v, bool later) { return setColumn (beats, v, "beats", later); }
bool SampleTrack::setStyleId (int64_t v, bool later) { return setColumn (styleId, v, "styleId", later); }
bool SampleTrack::setInstrumentId (int64_t v, bool later) { return setColumn (instrumentId, v, "instrumentId", later); }
bool SampleTrack::setKeyId (int64_t v, bool later) { return setColumn (keyId, v, "keyId", later); }
bool SampleTrack::setStart (double v, bool later) { return setColumn (start, v, "start", later); }
bool SampleTrack::setEnd (double v, bool later) { return setColumn (end, v, "end", later); }
bool SampleTrack::setAttack (double v, bool later) { return setColumn (attack, v, "attack", later); }
bool SampleTrack::setDecay (double v, bool later) { return setColumn (decay, v, "decay", later); }
bool SampleTrack::setSustain (double v, bool later) { return setColumn (sustain, v, "sustain", later); }
bool SampleTrack::setRelease (double v, bool later) { return setColumn (release, v, "release", later); }
bool SampleTrack::setSampleGenreId (int64_t v, bool later) { return setColumn (sampleGenreId, v, "sampleGenreId", later); }
bool SampleTrack::setSampleSourceId (int64_t v, bool later) { return setColumn (sampleSourceId, v, "sampleSourceId", later); }
bool SampleTrack::setMediaTypeId (int v, bool later) { return setColumn (mediaTypeId, v, "mediaTypeId", later); }
bool SampleTrack::setResetFile (const juce::String& v, bool later) { return setColumn (resetFile, v, "resetFile", later); }
bool SampleTrack::setArtworkId (const juce::String& v, bool later) { return setColumn (artworkId, v, "artworkId", later); }
// The field is called silent but its column isSilent; user and isUser below differ in the same
// way.
bool SampleTrack::setIsSilent (bool v, bool later) { return setColumn (silent, v, "isSilent", later); }
bool SampleTrack::setPartialStart (double v, bool later) { return setColumn (partialStart, v, "partialStart", later); }
bool SampleTrack::setPartialLength (double v, bool later) { return setColumn (partialLength, v, "partialLength", later); }
// From here to setVideoHue the columns exist only in the video edition's table.
bool SampleTrack::setVideoWidth (int v, bool later) { return setColumn (videoWidth, v, "videoWidth", later); }
bool SampleTrack::setVideoHeight (int v, bool later) { return setColumn (videoHeight, v, "videoHeight", later); }
bool SampleTrack::setVideoContrast (float v, bool later) { return setColumn (videoContrast, v, "videoContrast", later); }
bool SampleTrack::setVideoBrightness (float v, bool later) { return setColumn (videoBrightness, v, "videoBrightness", later); }
bool SampleTrack::setVideoSaturation (float v, bool later) { return setColumn (videoSaturation, v, "videoSaturation", later); }
bool SampleTrack::setVideoKeyEnabled (bool v, bool later) { return setColumn (videoKeyEnabled, v, "videoKeyEnabled", later); }
bool SampleTrack::setVideoKeyColor (int v, bool later) { return setColumn (videoKeyColor, v, "videoKeyColor", later); }
bool SampleTrack::setVideoKeyParam1 (float v, bool later) { return setColumn (videoKeyParam1, v, "videoKeyParam1", later); }
bool SampleTrack::setVideoKeyParam2 (float v, bool later) { return setColumn (videoKeyParam2, v, "videoKeyParam2", later); }
bool SampleTrack::setVideoCategoryId (int64_t v, bool later) { return setColumn (videoCategoryId, v, "videoCategoryId", later); }
bool SampleTrack::setVideoScale (float v, bool later) { return setColumn (videoScale, v, "videoScale", later); }
bool SampleTrack::setVideoXPosition (float v, bool later) { return setColumn (videoXPosition, v, "videoXPosition", later); }
bool SampleTrack::setVideoYPosition (float v, bool later) { return setColumn (videoYPosition, v, "videoYPosition", later); }
bool SampleTrack::setVideoHue (float v, bool later) { return setColumn (videoHue, v, "videoHue", later); }
bool SampleTrack::setIsUser (bool v, bool later) { return setColumn (user, v, "isUser", later); }

//==============================================================================
SqlStatements SampleTrack::createStatements (const Edition& edition)
{
    return { { track_rows::createTextFor (edition.video), {} } };
}

SqlStatements SampleTrack::initialData (const Edition&)
{
    // The track table starts without rows.
    return {};
}

// Brings the old table up to the columns that the rebuild in afterMigration selects. The tests are
// separate, not alternatives, so an older file passes through several: at version 4 the video
// edition adds scale, both positions, hue and isUser, while the audio edition adds isUser alone.
SqlStatements SampleTrack::beforeMigration (const Edition& edition, int v)
{
    using track_rows::alter;
    SqlStatements statements;
    // SQLite accepts a new NOT NULL column only with a default that is not NULL; existing rows
    // take that value, here the full range from 0.0 to 1.0.
    if (v < 2)
        for (const auto* piece : { " ADD partialStart double DEFAULT(0.0) NOT NULL", " ADD partialLength double DEFAULT(1.0) NOT NULL" })
            statements.push_back (alter (piece));
    if (edition.video)
    {
        // Columns added without a default are NULL in existing rows and read back as 0. The
        // rebuild copies those NULLs as they are, because it names the columns and the new table's
        // defaults then do not apply.
        if (v < 3)
            for (const auto* piece : { " ADD videoWidth int", " ADD videoHeight int", " ADD videoContrast float DEFAULT(0.5)",
                                       " ADD videoBrightness float DEFAULT(0.5)", " ADD videoSaturation float DEFAULT(0.5)",
                                       " ADD videoKeyEnabled int", " ADD videoKeyColor int", " ADD videoKeyParam1 float",
                                       " ADD videoKeyParam2 float" })
                statements.push_back (alter (piece));
        if (v < 4)
            statements.push_back (alter (" ADD videoCategoryId int DEFAULT(0)"));
        if (v < 5)
            for (const auto* piece : { " ADD videoScale float DEFAULT(0.5)", " ADD videoXPosition float DEFAULT(0.5)",
                                       " ADD videoYPosition float DEFAULT(0.5)" })
                statements.push_back (alter (piece));
        if (v < 7)
            statements.push_back (alter (" ADD videoHue float DEFAULT(0.5)"));
    }
    // The rebuild does not copy this column: it sets isUser itself for the old type 3 and leaves
    // the default 0 for the rest.
    if (v < 10)
        statements.push_back (alter (" ADD isUser int DEFAULT(0)"));
    return statements;
}

// Replaces the table by renaming it, creating the new one, copying the rows and dropping the old
// one. It relies on beforeMigration having run, since the copies name columns that older files
// lack. From version 10 on there is nothing to do.
SqlStatements SampleTrack::afterMigration (const Edition& edition, int v)
{
    if (v >= 10)
        return {};

    const juce::String table (tableName);
    const juce::String old = table + "_old";
    // The same list serves as target and source of each copy, so the order always matches. It
    // includes id, so tracks keep their ids and references to them stay valid.
    const auto columns = juce::String (track_rows::rebuildColumns) + (edition.video ? track_rows::rebuildVideoColumns : "");
    // Copies the rows of one old type under a new type. The optional isUser comes before typeId in
    // both halves of the statement: for old type 3 the select list ends in ", 1, 1", meaning
    // isUser 1 and typeId 1.
    const auto copyOfType = [&] (const char* oldType, const char* newType, bool asUserLoop)
    {
        return SqlStatement { "INSERT INTO " + table + "(" + columns + (asUserLoop ? ", isUser" : "") + ", typeId) SELECT " + columns
                                  + (asUserLoop ? ", 1" : "") + ", " + newType + " FROM " + old + " WHERE " + old + ".typeId=" + oldType,
                              {} };
    };

    // The order is fixed: the name must be free before the new table is created, and the old table
    // may go only after the last copy. Each old row matches exactly one of the four copies. The
    // last one needs its IS NULL test, because NULL NOT IN (1, 2, 3) is not true in SQL and such
    // tracks would be left behind.
    SqlStatements statements {
        { "ALTER TABLE " + table + " RENAME TO " + old + ";", {} },
        { track_rows::createTextFor (edition.video), {} },
        // Old type 3 tracks become the user's own loops; types 1 and 2 keep their type.
        copyOfType ("3", "1", true),
        copyOfType ("1", "1", false),
        copyOfType ("2", "2", false),
        // Every other track keeps its type (the migration has given each a type row that
        // names it): no track of the library is lost.
        { "INSERT INTO " + table + "(" + columns + ", typeId) SELECT " + columns + ", typeId FROM " + old + " WHERE " + old
              + ".typeId IS NULL OR " + old + ".typeId NOT IN (1, 2, 3)",
          {} },
        { "DROP TABLE " + old + ";", {} },
    };
    // The pad statements are added last, so they run when the new track table is filled and the
    // old one is gone.
    for (auto& statement : SamplePad::rebuildStatements (true))
        statements.push_back (std::move (statement));
    return statements;
}
} // namespace samples
