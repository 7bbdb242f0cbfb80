/*
 * Turns media files, sample descriptions and pictures into "sampleTracks" rows and files of the
 * artwork folder. A ".json" file goes down the description path, any other file down the analyser
 * path; both store the picture first, because the row carries its artwork id, and write the row
 * last. Results go back through the context: files done, files refused and the last track id.
 * Artworks stored here are noted in a per-thread chain of `CreatedArtworks` scopes, so a caller
 * that gives up an import can delete the files as well as roll back the rows.
 */
#include "packs/exchange/SampleImport.h"

#include "database/core/Collection.h"
#include "database/rows/ArtworkFolder.h"
#include "database/rows/SamplePack.h"
#include "foundation/platform/SafeImageLoading.h"
#include "packs/exchange/ImportAnalyser.h"
#include "packs/exchange/PackDescriptionReading.h"

#include <cstring>

namespace quelbrane_engine
{
namespace
{
// Head of this thread's chain of scopes, linked through `outer`; null while no scope lives. An
// artwork stored on another thread is not noted here.
thread_local CreatedArtworks* innermostArtworks = nullptr;

constexpr int sampleSourceOfMediaFile = 3;

samples::ArtworkFolder libraryArtworks()
{
    return samples::ArtworkFolder (samples::SamplePack::getArtworkFolder());
}

/** Video, live, picture and generator samples show a picture of themselves. */
bool hasPreviewPicture (int mediaType)
{
    // Type 0, which an analyser reports before it has classified its file, gives false, as does
    // type 1.
    return mediaType >= 2 && mediaType <= 5;
}

/** Writes through a temporary file in the folder, so no reader meets half a picture. */
bool writeFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    // The folder may not be there on a first import; creating one that exists also counts as
    // success.
    if (! target.getParentDirectory().createDirectory())
        return false;
    // The temporary file lies beside the target, so the last step is a move within one folder. Its
    // destructor removes it on the early returns below.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        // This inner block closes the stream before the move: some platforms refuse to replace or
        // move a file that is still open.
        juce::FileOutputStream out (temporary.getFile(), samples::ArtworkFolder::writeBufferSize);
        if (! out.openedOk() || ! write (out))
            return false;
        // Small writes may still sit in the buffer, so a full disk can show up only at the flush;
        // the status is read after it.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

void writeThumbnail (const juce::Image& picture, const juce::File& folder, const juce::String& artworkId)
{
    // `loadIntactPng` hands over an invalid image for a refused file, and the artwork then has no
    // thumbnail. The width is checked too, since the height is worked out from it.
    if (! picture.isValid() || picture.getWidth() <= 0)
        return;
    const auto height = samples::ArtworkFolder::thumbnailHeightFor (picture.getWidth(), picture.getHeight());
    const auto thumbnail = picture.rescaled (samples::ArtworkFolder::thumbnailWidth, height,
                                             juce::Graphics::mediumResamplingQuality);
    writeFileAtomically (folder.getChildFile (artworkId + "_thumb.png"),
                         [&thumbnail] (juce::OutputStream& out) { return juce::PNGImageFormat().writeImageToStream (thumbnail, out); });
}

/** PNG's own CRC-32 (ISO 3309) of a chunk's type and data. */
std::uint32_t pngCrc (const std::uint8_t* data, size_t size)
{
    std::uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        // The mask is all ones when the lowest bit is 1 and zero otherwise, so the polynomial is
        // mixed in only for a 1 bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

std::uint32_t bigEndian32 (const std::uint8_t* p)
{
    // Each byte is widened to unsigned before the shift; as a plain int, a byte of 0x80 or more
    // shifted by 24 would run into the sign bit. The bytes 00 00 00 0D give 13.
    return (std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16) | (std::uint32_t (p[2]) << 8) | std::uint32_t (p[3]);
}

/** The PNG decoder of this build fails hard on damaged chunks, so bytes reach it only
    when they are a whole PNG: the signature, IHDR first, every chunk's CRC right, IEND. */
bool isIntactPng (const void* bytes, size_t size)
{
    static constexpr std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    const auto* data = static_cast<const std::uint8_t*> (bytes);
    if (size < sizeof (signature) || std::memcmp (data, signature, sizeof (signature)) != 0)
        return false;
    size_t at = sizeof (signature);
    bool first = true;
    // Twelve bytes is the smallest chunk: length, type and CRC of four bytes each, with no data.
    // `at` never passes `size`, so the subtraction cannot wrap.
    while (size - at >= 12)
    {
        const auto length = bigEndian32 (data + at);
        // The length comes from the file, so it is compared with what is left and not added to
        // `at` first. With 49 bytes left, a chunk may hold at most 37 bytes of data.
        if (length > size - at - 12)
            return false;
        const auto* type = data + at + 4;
        if (first && std::memcmp (type, "IHDR", 4) != 0)
            return false;
        first = false;
        // The CRC covers the type and the data but not the length field, hence `length + 4` bytes
        // from `type`; the stored value follows directly after them.
        if (pngCrc (type, length + 4) != bigEndian32 (type + 4 + length))
            return false;
        if (std::memcmp (type, "IEND", 4) == 0)
            return true;
        // An IHDR chunk with 13 bytes of data moves `at` from 8 to 33.
        at += 12 + length;
    }
    // The data ended before an IEND chunk, as in a file cut short.
    return false;
}

/** The picture of a PNG file, or an invalid image when the file is no intact PNG. */
juce::Image loadIntactPng (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || ! isIntactPng (bytes.getData(), bytes.getSize()))
        return {};
    return core::loadImage (bytes.getData(), bytes.getSize());
}

juce::String hashIdOf (const juce::String& key)
{
    return juce::String (samples::ArtworkFolder::hashPath (key));
}

// Common end for a description that made no row of its own: lists it as unsupported and falls back
// to the row that already holds its media path. An empty path skips the lookup and gives -1;
// `trackId` changes only when a row was found.
std::int64_t finishAsSkipped (ImportContext& context, samples::Database& db, const juce::File& descriptionFile,
                              const juce::String& path)
{
    context.unsupportedFiles.add (descriptionFile.getFullPathName());
    const auto id = path.isEmpty() ? std::int64_t (-1) : db.findId ("sampleTracks", { { "filePath", path } });
    if (id != -1)
        context.trackId = id;
    return id;
}
} // namespace

//==============================================================================
CreatedArtworks::CreatedArtworks() : outer (innermostArtworks)
{
    // `outer` took the former head in the initialiser, so it has to be read before this line
    // replaces it.
    innermostArtworks = this;
}

// Restores the former head, which is right only when scopes end in reverse order on the thread
// that made them, as local variables do. Without an outer scope the ids are dropped and the files
// stay.
CreatedArtworks::~CreatedArtworks()
{
    innermostArtworks = outer;
    if (outer != nullptr && ! deleted)
        outer->ids.addArray (ids);
}

void CreatedArtworks::deleteAll()
{
    const auto artworks = libraryArtworks();
    for (const auto& id : ids)
        artworks.deleteArtworkFiles (id);
    // With the list emptied a second call deletes nothing, and the flag keeps the destructor from
    // handing ids to the outer scope.
    ids.clear();
    deleted = true;
}

void discardUnusedArtwork (const juce::String& artworkId)
{
    // The id stays noted in the current scope, so a later `deleteAll` may name the same artwork
    // again.
    if (artworkId.isNotEmpty())
        libraryArtworks().deleteArtworkFiles (artworkId);
}

void noteCreatedArtwork (const juce::String& artworkId)
{
    if (innermostArtworks != nullptr && artworkId.isNotEmpty())
        innermostArtworks->ids.add (artworkId);
}

//==============================================================================
std::int64_t importMediaFile (ImportContext& context, const juce::File& file)
{
    if (context.shouldExit())
        return -1;
    context.setState (TRANS ("Importing ") + file.getFileNameWithoutExtension());
    const auto path = file.getFullPathName();

    // Branches off before the row lookup: a description's row is keyed by the path of its media
    // file, not by the path of the ".json" file.
    if (file.hasFileExtension ("json"))
        return importSampleDescription (context, parseDescriptionFile (file), file, describedSampleSource);

    auto* db = samples::Collection::getInstance().getDatabase();
    if (db == nullptr)
        return -1;

    // A path that already has a row skips the analysis and is not added to `importedFiles`, but
    // its id still becomes `trackId` below.
    auto result = db->findId ("sampleTracks", { { "filePath", path } });
    if (result == -1)
    {
        juce::NamedValueSet values { { "name", file.getFileNameWithoutExtension() },
                                     { "filePath", path },
                                     { "typeId", 1 },
                                     { "isUser", 1 },
                                     { "sampleSourceId", sampleSourceOfMediaFile } };

        ImportAnalyser analyser (path, db->getEdition().video);
        // Fails before any picture is stored, so unreadable media leaves neither a row nor artwork
        // files.
        if (! analyser.analyse())
        {
            context.unsupportedFiles.add (path);
            return -1;
        }
        values.set ("duration", analyser.getDuration());
        values.set ("bpm", analyser.getBpm());
        values.set ("beats", analyser.getBeats());
        values.set ("mediaTypeId", analyser.getMediaType());
        values.set ("isSilent", analyser.isDefaulted());

        if (hasPreviewPicture (analyser.getMediaType()))
        {
            const auto artworkId = storeArtworkImage (analyser.getPreviewImage(), path);
            if (artworkId.isNotEmpty())
                values.set ("artworkId", artworkId);
            if (db->getEdition().video)
            {
                values.set ("videoWidth", analyser.getWidth());
                values.set ("videoHeight", analyser.getHeight());
            }
        }

        result = db->insertOrFail ("sampleTracks", storedValues (values));
        if (result != -1)
            context.importedFiles.add (path);
    }
    if (result != -1)
        context.trackId = result;
    return result;
}

// Collects the column values from the description, asks the analyser only for what the description
// leaves out, stores the artwork, then inserts or updates the row. Duration, bpm and beats are
// taken as described and are not measured.
std::int64_t importSampleDescription (ImportContext& context, const juce::var& object, const juce::File& descriptionFile,
                                      int sourceKind)
{
    if (context.shouldExit())
        return -1;
    auto* db = samples::Collection::getInstance().getDatabase();
    if (db == nullptr)
        return -1;
    auto& collection = samples::Collection::getInstance();

    const auto samplesFolder = descriptionFile.getParentDirectory();
    // The pictures lie beside the samples folder: for "A/samples/kick.json" they are looked for in
    // "A/artworks".
    const auto artworksFolder = samplesFolder.getParentDirectory().getChildFile ("artworks");
    const auto descriptionPath = descriptionFile.getFullPathName();
    const auto nameText = descriptionText (object, "name");
    const auto mediaFile = fileNamedInFolder (samplesFolder, nameText);
    const auto path = mediaFile.getFullPathName();

    // A description that is no object, or names its sample outside its folder, names no
    // file a row could stand for.
    if (! isJsonObject (object) || path.isEmpty())
        return finishAsSkipped (context, *db, descriptionFile, {});
    // A second meeting in one run gets the row of the first through its path, so the analysis and
    // the picture are not done again.
    if (context.importedFiles.contains (descriptionPath) || context.unsupportedFiles.contains (descriptionPath))
        return finishAsSkipped (context, *db, descriptionFile, path);

    const auto type = descriptionText (object, "type");
    juce::NamedValueSet values;
    values.set ("name", isPresent (object, "displayName") ? descriptionText (object, "displayName") : sampleStemOf (nameText));
    values.set ("filePath", path);
    for (const auto* key : { "duration", "bpm", "beats", "start", "end", "attack", "decay", "sustain" })
        values.set (key, descriptionValue (object, key));
    // The description spells this key "releas" while the column is "release", so it cannot join
    // the loop above.
    values.set ("release", descriptionValue (object, "releas"));
    // "user" in any case is the user type (id 1), as the description's isUser says.
    values.set ("typeId", rowIdValue (collection.getTypeId (type.equalsIgnoreCase ("user") ? juce::String ("user") : type)));
    values.set ("styleId", rowIdValue (collection.getStyleId (descriptionText (object, "style"))));
    values.set ("keyId", rowIdValue (collection.getKeyId (descriptionText (object, "key"))));
    values.set ("instrumentId", isPresent (object, "instrumentId") ? object["instrumentId"] : juce::var (0));
    values.set ("sampleSourceId", sourceKind);
    values.set ("resetFile", descriptionPath);
    // The 1 is only provisional: when the description gives no media type, the classification
    // below replaces it before the row is written.
    values.set ("mediaTypeId", isPresent (object, "mediaTypeId") ? object["mediaTypeId"] : juce::var (1));
    values.set ("isSilent", isPresent (object, "isSilent") ? object["isSilent"] : juce::var (false));
    values.set ("isUser", type.equalsIgnoreCase ("user") ? 1 : 0);
    if (db->getEdition().video)
        for (const auto* key : { "videoWidth", "videoHeight", "videoHue", "videoContrast", "videoBrightness", "videoSaturation",
                                 "videoKeyEnabled", "videoKeyColor", "videoKeyParam1", "videoKeyParam2", "videoCategoryId",
                                 "videoScale", "videoXPosition", "videoYPosition" })
            copyIfPresent (values, key, object, key);

    if (context.shouldExit())
        return -1;
    ImportAnalyser analyser (path, db->getEdition().video);
    auto mediaType = static_cast<int> (descriptionInteger (object, "mediaTypeId"));
    if (! isPresent (object, "mediaTypeId"))
    {
        // Classifying is enough here, because the full analysis would only add values that the
        // description supplies.
        if (! analyser.isAnalysed())
            analyser.classify();
        mediaType = analyser.getMediaType();
        values.set ("mediaTypeId", mediaType);
    }

    // Last point to cancel. Nothing has been written to disk or database yet, so returning needs
    // no undoing.
    if (context.shouldExit())
        return -1;
    bool artworkSet = false;
    if (isPresent (object, "artworkId"))
    {
        const auto artworkName = descriptionText (object, "artworkId");
        const auto picture = fileNamedInFolder (artworksFolder, artworkName + ".png");
        const auto thumbnail = fileNamedInFolder (artworksFolder, artworkName + "_thumb.png");
        if (picture.existsAsFile())
        {
            const auto artworkId = importArtworkFile (picture, path, thumbnail);
            if (artworkId.isNotEmpty())
                values.set ("artworkId", artworkId);
            // Set once the described picture file exists, even if copying it failed; the preview
            // picture then does not take its place.
            artworkSet = true;
        }
    }
    if (! artworkSet && hasPreviewPicture (mediaType))
    {
        // The preview picture comes with the classification.
        if (analyser.getMediaType() == 0)
            analyser.classify();
        const auto artworkId = storeArtworkImage (analyser.getPreviewImage(), path);
        if (artworkId.isNotEmpty())
            values.set ("artworkId", artworkId);
    }

    std::int64_t id = -1;
    // Only a refreshing import looks for the row first. Otherwise the insert is tried, and when it
    // fails `finishAsSkipped` finds the row that was there.
    const auto existing = context.refreshExisting ? db->findId ("sampleTracks", { { "filePath", path } }) : std::int64_t (-1);
    if (existing != -1)
        id = db->update ("sampleTracks", storedValues (values), { { "id", rowIdValue (existing) } }) ? existing : -1;
    else
        id = db->insertOrFail ("sampleTracks", storedValues (values));

    if (id == -1)
    {
        // The picture was stored before the row was tried. When the row had no artwork the value
        // is void, its text is empty and nothing is deleted.
        discardUnusedArtwork (values["artworkId"].toString());
        return finishAsSkipped (context, *db, descriptionFile, path);
    }
    // Two entries per sample: the description path is what the repeat check above looks for, the
    // media path names the sample itself.
    context.importedFiles.add (descriptionPath);
    context.importedFiles.add (path);
    context.trackId = id;
    return id;
}

//==============================================================================
juce::String importArtworkFile (const juce::File& picture, const juce::String& key, const juce::File& thumbnail)
{
    if (! picture.existsAsFile())
        return {};
    const auto artworks = libraryArtworks();
    const auto& folder = artworks.getFolder();
    if (folder == juce::File() || ! folder.createDirectory())
        return {};

    const auto artworkId = artworks.findFreeId (hashIdOf (key));
    // The file is copied as it is, without decoding; only making a thumbnail from it requires an
    // intact PNG.
    if (! picture.copyFileTo (folder.getChildFile (artworkId + ".png")))
        return {};
    // Noted before the thumbnail is made, so a scope that gives up removes whatever was written
    // under this id.
    noteCreatedArtwork (artworkId);

    if (thumbnail.existsAsFile())
        thumbnail.copyFileTo (folder.getChildFile (artworkId + "_thumb.png"));
    else
        writeThumbnail (loadIntactPng (picture), folder, artworkId);
    return artworkId;
}

juce::String storeArtworkImage (const juce::Image& image, const juce::String& key)
{
    if (! image.isValid())
        return {};
    const auto artworkId = libraryArtworks().storeImage (image, hashIdOf (key));
    // An empty id from a failed write is ignored by the note.
    noteCreatedArtwork (artworkId);
    return artworkId;
}

juce::String storePackArtwork (const juce::String& base64)
{
    const auto artworks = libraryArtworks();
    if (artworks.getFolder() == juce::File())
        return {};

    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, base64))
        return {};
    // Bytes that are no picture would give a file no one can show and a thumbnail of
    // zero width: such an artwork is dropped before anything is written.
    if (! isIntactPng (decoded.getData(), decoded.getDataSize()))
        return {};
    const auto picture = core::loadImage (decoded.getData(), decoded.getDataSize());
    if (! picture.isValid() || picture.getWidth() <= 0 || picture.getHeight() <= 0)
        return {};

    const auto artworkId = artworks.findFreeId (hashIdOf (base64));
    // The decoded bytes go to disk unchanged; the loaded picture serves only as a check and as the
    // source of the thumbnail.
    const auto written = writeFileAtomically (artworks.getFolder().getChildFile (artworkId + ".png"),
                                              [&decoded] (juce::OutputStream& out)
                                              { return out.write (decoded.getData(), decoded.getDataSize()); });
    if (! written)
        return {};
    noteCreatedArtwork (artworkId);
    writeThumbnail (picture, artworks.getFolder(), artworkId);
    return artworkId;
}
} // namespace quelbrane_engine
