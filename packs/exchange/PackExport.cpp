/*
 * Turns pack rows into a folder of description files with the samples and artworks their pads
 * name. The entry functions fetch the rows from the collection's database, writePackFiles picks
 * the version, and one ExportRun then takes the packs in turn. For each pack the descriptions are
 * built and written first, and the samples are then exported under the names held by the run's
 * shared PackSampleNames. Sets of finished track ids and artwork names last for the whole run, so
 * packs that share a sample or picture do not copy it twice. A failure is logged where it is
 * noticed and passed up as false.
 */
#include "packs/exchange/PackExport.h"

#include "database/core/Collection.h"
#include "database/rows/SamplePack.h"
#include "database/rows/SampleTrack.h"
#include "foundation/core/FileRename.h"
#include "online/transcode/TranscodeManager.h"
#include "packs/exchange/DescriptionJson.h"
#include "packs/exchange/PackDescriptionWriting.h"

#include <functional>
#include <set>

namespace quelbrane_engine
{
namespace pack_export
{
constexpr int conversionOption = 10;

/** Says what stopped the run (the job itself only reports that the export failed). */
bool failed (const juce::String& what)
{
    // Answering false lets a caller log and give up in one statement. Messages can stack: an
    // artwork that cannot be copied logs its own line, and exportSamples then logs the sample that
    // needed it.
    juce::Logger::writeToLog ("pack export: " + what);
    return false;
}

/** Copies beside the target, then renames over it. */
bool copyReplacing (const juce::File& source, const juce::File& target)
{
    // With one file as both ends there is nothing to copy, so the answer is only whether it
    // exists.
    if (source == target)
        return source.existsAsFile();
    if (! source.existsAsFile() || ! target.getParentDirectory().createDirectory())
        return false;
    // The temporary name lies in the target's folder, which is why that folder is made first. Its
    // destructor deletes whatever is left there, so a failed copy leaves no stray file.
    const juce::TemporaryFile made (target);
    // The rename runs only after a complete copy; until then an older target stays untouched.
    return source.copyFileTo (made.getFile()) && core::renameOver (made.getFile(), target);
}

/** One writer run over a list of packs: the folders, the names handed out so far and the
    tracks whose main sample is already in "samples". */
class ExportRun
{
public:
    // Keeps references to the database and the context, so both must outlive the run.
    ExportRun (samples::Database& databaseToRead, const juce::File& packFolder, const ImportContext& importContext)
        : database (databaseToRead),
          context (importContext),
          folder (packFolder),
          samplesFolder (packFolder.getChildFile ("samples")),
          artworksFolder (packFolder.getChildFile ("artworks")),
          names (databaseToRead, samplesFolder, importContext)
    {
    }

    // An empty list makes no folder and answers true.
    bool write (const samples::Database::Items& packs, int version)
    {
        for (const auto& item : packs)
        {
            // Tested before the folders are made, so a list that begins with a null entry leaves
            // nothing on disk.
            if (item == nullptr)
                return failed ("a pack of the list is missing");
            if (! makeFolders())
                return false;
            const samples::SamplePack pack (item);
            // Must come before exportSamples, which reads the pads' names from the same `names`
            // object.
            const auto files = version == 1 ? makeVersion1Files (pack, names) : makeVersion2Files (pack, names);
            for (const auto& file : files)
                if (! writeDescriptionFile (folder.getChildFile (file.fileName), file.object))
                    return failed ("could not write " + folder.getChildFile (file.fileName).getFullPathName());
            if (! exportSamples (pack.isUser()))
                return false;
        }
        return true;
    }

private:
    bool makeFolders()
    {
        // The flag is set only once all three folders exist, so the packs after the first skip
        // this work.
        if (foldersMade)
            return true;
        for (const auto& made : { folder, samplesFolder, artworksFolder })
            if (! made.createDirectory())
                return failed ("could not make the folder " + made.getFullPathName());
        foldersMade = true;
        return true;
    }

    /** The samples of the pack's pads, their descriptions and artworks. */
    bool exportSamples (bool packIsUser)
    {
        // The two ids of a pad are handled separately, the substitute first, so a pad whose main
        // track is already exported still gets its substitute. With two pads on track 7 and
        // substitute 9, track 7 is written once and 9 twice, under each pad's substitute name.
        for (const auto& pad : names.getPadSamples())
        {
            if (pad.substituteTrackId != -1)
            {
                // A substitute is exported under its own new name for every pad that names it.
                const auto substitute = database.getTrackItem (pad.substituteTrackId);
                if (substitute == nullptr
                    || ! exportSample (samples::SampleTrack (substitute), pad.substituteName, pad.substituteDescriptionFile, packIsUser))
                    return failed ("could not export the substitute " + pad.substituteName);
            }
            // A pad whose track row is gone names no sample, so there is nothing to copy.
            if (pad.trackId == -1 || exportedTracks.count (pad.trackId) > 0)
                continue;
            const auto track = database.getTrackItem (pad.trackId);
            if (track == nullptr || ! exportSample (samples::SampleTrack (track), pad.name, pad.descriptionFile, packIsUser))
                return failed ("could not export the sample " + pad.name);
            exportedTracks.insert (pad.trackId);
        }
        return true;
    }

    // The steps are joined by &&, so the description is written only after the media file and the
    // artworks are in place.
    bool exportSample (const samples::SampleTrack& track, const juce::String& name, const juce::File& descriptionFile,
                       bool packIsUser)
    {
        // A live input is a device, not a file: it is described, and there is nothing to copy.
        const bool hasFile = track.getMediaTypeId() != samples::SampleTrack::liveMedia;
        // Made without the path check of juce::File's constructor, because this line also runs for
        // a live input, whose text need not be a path.
        const auto source = juce::File::createFileWithoutCheckingPath (track.getFile());
        return (! hasFile || copyOrEncodeTrackFile (context, track, source, samplesFolder.getChildFile (name))) && copyArtworks (track)
               && writeSampleDescription (track, descriptionFile, name, packIsUser);
    }

    /** The artwork picture and its thumbnail, where the library has them. */
    bool copyArtworks (const samples::SampleTrack& track)
    {
        // False asks for the picture, true for the thumbnail. One that is not there is passed
        // over; only a copy that fails stops the export.
        for (const auto thumbnail : { false, true })
        {
            const auto path = track.getArtworkFile (thumbnail);
            if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
                continue;
            const juce::File artwork (path);
            if (! artwork.existsAsFile())
                continue;
            const auto target = artworksFolder.getChildFile (artwork.getFileName());
            // Samples that share an artwork find its file name here and do not copy it again.
            if (copiedArtworks.count (target.getFileName()) > 0)
                continue;
            if (! copyReplacing (artwork, target))
                return failed ("could not copy the artwork " + artwork.getFullPathName());
            copiedArtworks.insert (target.getFileName());
        }
        return true;
    }

    samples::Database& database;
    const ImportContext& context;
    const juce::File folder, samplesFolder, artworksFolder;
    // Must stay declared after samplesFolder: members are built in declaration order and this one
    // is constructed from that folder.
    PackSampleNames names;
    std::set<int64_t> exportedTracks;
    std::set<juce::String> copiedArtworks;
    bool foldersMade = false;
};

// Does not create the collection just to export from it; without one the answer is null, which
// both callers of this function test.
samples::Database* collectionDatabase()
{
    auto* collection = samples::Collection::getInstanceWithoutCreating();
    return collection != nullptr ? collection->getDatabase() : nullptr;
}

// ExportRun::write takes any version but 1 as version 2, so the number has to be checked before it
// gets here, as writePackFiles does.
bool writeVersion (const juce::File& folder, const samples::Database::Items& packs, const ImportContext& context, int version)
{
    auto* database = collectionDatabase();
    if (database == nullptr)
        return failed ("there is no sample database");
    return ExportRun (*database, folder, context).write (packs, version);
}
} // namespace pack_export

//==============================================================================
bool copyOrEncodeTrackFile (const ImportContext& context, const samples::SampleTrack& track, const juce::File& source,
                            const juce::File& target)
{
    // audioEncoding only decides whether to convert; its text is not handed to the job, so the
    // target's name must already carry the right extension. With "flac" set, an audio track is
    // converted while a track of another media type is still copied.
    if (context.audioEncoding.isEmpty() || track.getMediaTypeId() != samples::SampleTrack::audioMedia)
        return pack_export::copyReplacing (source, target);

    if (! source.existsAsFile() || ! target.getParentDirectory().createDirectory())
        return false;
    // The temporary file keeps the target's extension, which chooses the writer.
    const juce::TemporaryFile made (target);
    auto job = transcode::Manager::getInstance().createJob (source, made.getFile(), pack_export::conversionOption, {});
    if (job == nullptr)
        return false;
    const auto converted = job->run (nullptr, nullptr);
    // Destroys the job before the rename, so that nothing it may still hold on the temporary file
    // gets in the way.
    job.reset();
    // The result of the run is not enough by itself: the file must also exist before it may
    // replace the target.
    return converted && made.getFile().existsAsFile() && core::renameOver (made.getFile(), target);
}

bool writePackFilesV2 (const juce::File& folder, const samples::Database::Items& packs, const ImportContext& context)
{
    return pack_export::writeVersion (folder, packs, context, 2);
}

bool writePackFilesV1 (const juce::File& folder, const samples::Database::Items& packs, const ImportContext& context)
{
    return pack_export::writeVersion (folder, packs, context, 1);
}

bool writePackFiles (const juce::File& folder, const samples::Database::Items& packs, const ImportContext& context)
{
    // An unknown version is turned away here, before a run exists that could make folders.
    switch (context.packVersion)
    {
        case 1: return writePackFilesV1 (folder, packs, context);
        case 2: return writePackFilesV2 (folder, packs, context);
        default: return pack_export::failed ("no description version " + juce::String (context.packVersion));
    }
}

bool exportPackFiles (const juce::File& folder, std::int64_t packId, const ImportContext& context)
{
    auto* database = pack_export::collectionDatabase();
    // A missing database and an unknown id both end as a null item and share one message.
    auto pack = database != nullptr ? database->getPackItem (packId) : nullptr;
    if (pack == nullptr)
        return pack_export::failed ("there is no pack " + juce::String (packId));
    return writePackFiles (folder, { pack }, context);
}

bool exportProductFiles (const juce::File& folder, const juce::String& productId, const ImportContext& context)
{
    auto* database = pack_export::collectionDatabase();
    if (database == nullptr)
        return pack_export::failed ("there is no sample database");
    // An empty selection is passed on as it is; for version 1 or 2 the run then loops over nothing
    // and answers true.
    return writePackFiles (folder, database->selectItems ("samplePacks", { { "productId", productId } }), context);
}
} // namespace quelbrane_engine
