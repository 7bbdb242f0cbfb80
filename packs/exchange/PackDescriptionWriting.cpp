/*
 * Builds the JSON objects and file names of an exported pack from its database rows. For each
 * pack, the list of sample names is reset, then sessions, grids and pads are walked in database
 * order. Building a pad object also names that pad's samples, so the walk fills the sample list as
 * a side effect and the list may be read only afterwards. One PackSampleNames serves the whole run
 * and remembers the names given to earlier packs, which keeps files apart before any of them
 * exists on disk. Apart from the single sample description writer, the functions return objects
 * and names and leave writing to the caller.
 */
#include "packs/exchange/PackDescriptionWriting.h"

#include "database/rows/SampleGrid.h"
#include "database/rows/SamplePack.h"
#include "database/rows/SamplePackColumn.h"
#include "database/rows/SamplePad.h"
#include "database/rows/SampleSession.h"
#include "database/rows/SampleTrack.h"
#include "packs/exchange/DescriptionJson.h"

namespace quelbrane_engine
{
namespace description_writing
{
constexpr const char* illegalCharacters = "\"#@,;:<>*^|?\\/";
constexpr int maximumNameLength = 128;
// Counted with the dot, so a dot and ten more characters are still kept.
constexpr int longestKeptExtension = 11;
constexpr const char* descriptionExtension = ".json";

juce::String gridSizeText (const samples::SampleSession& session)
{
    return shortNumberText (session.getColumnCount()) + "x" + shortNumberText (session.getRowCount());
}

juce::var arrayOf (juce::Array<juce::var> elements)
{
    return juce::var (std::move (elements));
}

juce::var arrayOf (const juce::StringArray& texts)
{
    juce::Array<juce::var> elements;
    for (const auto& text : texts)
        elements.add (text);
    return arrayOf (std::move (elements));
}

// The reference points into the object the var shares, so changes made through it show in the var.
// It stays valid only while some var holds that object. The value must be an object: the assertion
// checks this in debug builds only.
juce::DynamicObject& objectOf (const juce::var& value)
{
    auto* object = value.getDynamicObject();
    jassert (object != nullptr);
    return *object;
}

/** The name's text from its first "." on, dot included; empty without a dot. */
juce::String fromFirstDot (const juce::String& name)
{
    // "a.b.wav" gives ".b.wav", not just the last extension.
    const auto dot = name.indexOfChar ('.');
    return dot < 0 ? juce::String() : name.substring (dot);
}

/** "loop(2)" continues from 2 as "loop(3)"; anything else starts at "(2)". */
void splitBracketNumber (const juce::String& stem, juce::String& prefix, int& number)
{
    // These defaults stand for every stem without a usable number; the caller counts up before
    // use, so 1 leads to "(2)".
    prefix = stem;
    number = 1;
    if (! stem.trim().endsWithChar (')'))
        return;
    const auto open = stem.lastIndexOfChar ('(');
    const auto close = stem.lastIndexOfChar (')');
    const auto digits = stem.substring (open + 1, close);
    // For "loop(2)" open is 4 and close is 6, which gives the digits "2" and the prefix "loop". A
    // stem that is only "(2)" is left whole because its prefix would be empty, and "loop()"
    // because it has no digits.
    if (open > 0 && close > open + 1 && digits.containsOnly ("0123456789"))
    {
        number = digits.getIntValue();
        prefix = stem.substring (0, open);
    }
}

// Each pad is named through `names` while its object is built, so the order of the pads decides
// which sample gets the plain name and which a numbered one. Building the same grid twice would
// list its pads twice.
juce::Array<juce::var> padObjectsOf (samples::Database& database, int64_t gridId, PackSampleNames& names)
{
    juce::Array<juce::var> pads;
    for (const auto& item : database.getPadsOfGrid (gridId))
        pads.add (makePadObject (samples::SamplePad (item), names));
    return pads;
}

juce::Array<juce::var> columnObjectsOf (samples::Database& database, int64_t sessionId)
{
    juce::Array<juce::var> columns;
    for (const auto& item : database.getColumnsOfSession (sessionId))
        columns.add (samples::SamplePackColumn (item).toDescription());
    return columns;
}
} // namespace description_writing

//==============================================================================
juce::String legalFileName (const juce::String& name)
{
    // Characters are removed before the length is measured. A name made only of such characters
    // comes out empty.
    const auto legal = name.removeCharacters (description_writing::illegalCharacters);
    if (legal.length() <= description_writing::maximumNameLength)
        return legal;
    const auto dot = legal.lastIndexOfChar ('.');
    const auto extension = dot < 0 ? juce::String() : legal.substring (dot);
    if (extension.isEmpty() || extension.length() > description_writing::longestKeptExtension)
        return legal.substring (0, description_writing::maximumNameLength);
    // The extension's length is taken off the limit first: a 200-character name ending in ".wav"
    // keeps its first 124 characters plus the 4 of the extension, 128 in all.
    return legal.substring (0, description_writing::maximumNameLength - extension.length()) + extension;
}

juce::String exportedSampleName (const samples::SampleTrack& track, const ImportContext& context)
{
    // The path serves only for its name and extension, so it need not be absolute or exist on this
    // machine.
    const auto file = juce::File::createFileWithoutCheckingPath (track.getFile());
    auto name = file.getFileName();
    if (context.cleanupFileNames)
        name = legalFileName (track.getName()) + file.getFileExtension();
    // The name is cut at its first dot, so "a.b.wav" with the encoding "ogg" becomes "a.ogg".
    // Tracks that are not audio keep their extension.
    if (context.audioEncoding.isNotEmpty() && track.getMediaTypeId() == samples::SampleTrack::audioMedia)
        name = name.upToFirstOccurrenceOf (".", false, false) + "." + context.audioEncoding;
    // The whole name is made legal again, because a name taken from the file has not been through
    // it and an added extension can pass the length limit.
    return legalFileName (name);
}

juce::String sampleStem (const juce::String& exportedName)
{
    return exportedName.upToFirstOccurrenceOf (".", false, false);
}

juce::String sessionFileName (const samples::SampleSession& session)
{
    return description_writing::gridSizeText (session) + description_writing::descriptionExtension;
}

juce::String packFileName (const samples::SamplePack& pack)
{
    // The extension is added after the cut, so it is never lost, and the full name can be up to
    // 133 characters long.
    return legalFileName (pack.getName()) + description_writing::descriptionExtension;
}

juce::String version1FileName (const samples::SamplePack& pack, const samples::SampleSession& session)
{
    return legalFileName (pack.getName() + " " + description_writing::gridSizeText (session))
           + description_writing::descriptionExtension;
}

//==============================================================================
PackSampleNames::PackSampleNames (samples::Database& db, juce::File folder, const ImportContext& importContext)
    : database (db), samplesFolder (std::move (folder)), context (importContext)
{
}

// Only the per-pack lists are emptied. The main samples and the names already given stay for the
// whole run, so a track used by a later pack keeps its name and no file name is handed out twice.
void PackSampleNames::startPack()
{
    sampleNames.clear();
    padSamples.clear();
}

juce::String PackSampleNames::firstFreeName (const juce::String& stem, const juce::String& extension,
                                            const std::function<bool (const juce::String&)>& taken)
{
    auto name = stem + extension;
    if (! taken (name))
        return name;
    juce::String prefix;
    int number = 1;
    description_writing::splitBracketNumber (stem, prefix, number);
    // The number is raised before use: "loop" taken tries "loop(2)" next, while "loop(2)" taken
    // tries "loop(3)". Numbers in between are not skipped, each is tested in turn.
    do
        name = prefix + "(" + juce::String (++number) + ")" + extension;
    while (taken (name));
    return name;
}

// The result is not recorded here. The caller must add its name to descriptionFilesGiven before
// asking again, or the same file could be returned twice.
juce::File PackSampleNames::freeDescriptionFile (const juce::String& stem) const
{
    // Both tests are needed: the set knows names whose files are not written yet, the folder knows
    // files from before the run.
    const auto taken = [this] (const juce::String& name)
    { return descriptionFilesGiven.count (name) > 0 || samplesFolder.getChildFile (name).exists(); };
    return samplesFolder.getChildFile (firstFreeName (stem, description_writing::descriptionExtension, taken));
}

juce::String PackSampleNames::claimFolderFileName (const juce::String& fileName, const juce::String& packName)
{
    // The pack folder is the parent of the samples folder, so pack and session files lie one level
    // above the sample descriptions.
    const auto packFolder = samplesFolder.getParentDirectory();
    const auto taken = [this, &packFolder] (const juce::String& name)
    { return folderFileNamesGiven.count (name) > 0 || packFolder.getChildFile (name).exists(); };

    auto name = fileName;
    if (taken (name) && packName.isNotEmpty())
        name = legalFileName (packName + " " + fileName);
    // The prefixed name may be taken as well. "Pack B 4x4.json" is then split into "Pack B 4x4"
    // and ".json", and the number goes between them as "Pack B 4x4(2).json".
    if (taken (name))
    {
        const auto extension = juce::File::createFileWithoutCheckingPath (name).getFileExtension();
        name = firstFreeName (name.dropLastCharacters (extension.length()), extension, taken);
    }
    // Recorded at once, since the file itself does not exist until the caller writes it.
    folderFileNamesGiven.insert (name);
    return name;
}

void PackSampleNames::addSampleName (const juce::String& name)
{
    // An empty name comes from a pad whose track row is gone; it must not appear in the pack's
    // list.
    if (name.isNotEmpty())
        sampleNames.addIfNotAlreadyThere (name);
}

PackSampleNames::PadSamples PackSampleNames::namePad (const samples::SamplePad& pad)
{
    PadSamples named;
    // Without a track row the main id stays -1 and the name empty, but the pad is still recorded
    // and returned.
    if (auto item = database.getTrackItem (pad.getSampleTrackId()))
    {
        named.trackId = pad.getSampleTrackId();
        // A track met before reuses its name and description file, so no second description is
        // claimed for it.
        if (const auto known = mainSamples.find (named.trackId); known != mainSamples.end())
        {
            named.name = known->second.name;
            named.descriptionFile = known->second.descriptionFile;
        }
        else
        {
            // A main sample gets the first free description name too, so two tracks whose
            // names share a stem (a.b.wav and a.c.wav) keep a description each.
            const auto formerName = exportedSampleName (samples::SampleTrack (item), context);
            named.descriptionFile = freeDescriptionFile (sampleStem (formerName));
            descriptionFilesGiven.insert (named.descriptionFile.getFileName());
            // The sample name is rebuilt from the stem of the claimed file. When a.json is taken,
            // "a.c.wav" claims a(2).json and becomes "a(2).c.wav", so cutting the name at its
            // first dot leads back to its description.
            named.name = named.descriptionFile.getFileNameWithoutExtension() + description_writing::fromFirstDot (formerName);
            mainSamples[named.trackId] = { named.name, named.descriptionFile };
        }
    }

    const auto substituteId = pad.getAudioSubstituteSampleTrackId();
    // A substitute is neither looked up in mainSamples nor stored there, so each pad that names it
    // claims a new description file. An id of -1 means none and skips the database.
    if (auto item = substituteId != -1 ? database.getTrackItem (substituteId) : nullptr)
    {
        const samples::SampleTrack substitute (item);
        const auto formerName = exportedSampleName (substitute, context);
        named.substituteTrackId = substituteId;
        named.substituteDescriptionFile = freeDescriptionFile (sampleStem (formerName));
        descriptionFilesGiven.insert (named.substituteDescriptionFile.getFileName());
        named.substituteName = named.substituteDescriptionFile.getFileNameWithoutExtension()
                               + description_writing::fromFirstDot (formerName);
        addSampleName (named.substituteName);
    }
    addSampleName (named.name);
    padSamples.push_back (named);
    return named;
}

//==============================================================================
juce::var makePadObject (const samples::SamplePad& pad, PackSampleNames& names)
{
    // Must run once per pad and pack: another call would record the pad again and give its
    // substitute a further name.
    const auto named = names.namePad (pad);
    auto object = pad.toDescription();
    auto& properties = description_writing::objectOf (object);
    properties.setProperty ("sampleName", named.name);
    // The key is written only when the substitute's row was found, whereas "sampleName" is written
    // even when empty.
    if (named.substituteTrackId != -1)
        properties.setProperty ("sampleAudioSubstituteName", named.substituteName);
    return object;
}

juce::var makeSessionFileObject (const samples::SampleSession& session, PackSampleNames& names)
{
    auto& database = names.getDatabase();
    auto object = session.toDescription();
    const auto tracks = description_writing::columnObjectsOf (database, session.getId());

    juce::Array<juce::var> grids;
    // The pads of every grid are named in this loop, so the pack's sample list covers this session
    // only once the loop is done.
    for (const auto& item : database.getGridsOfSession (session.getId()))
    {
        const samples::SampleGrid grid (item);
        auto gridObject = grid.toDescription();
        description_writing::objectOf (gridObject)
            .setProperty ("pads", description_writing::arrayOf (description_writing::padObjectsOf (database, grid.getId(), names)));
        grids.add (gridObject);
    }

    auto& properties = description_writing::objectOf (object);
    properties.setProperty ("tracks", description_writing::arrayOf (tracks));
    properties.setProperty ("grids", description_writing::arrayOf (std::move (grids)));
    return object;
}

// Both lists are copied into the object as they are now, so every session must have been built
// before this call.
juce::var makePackFileObject (const samples::SamplePack& pack, const juce::StringArray& sampleNames,
                              const juce::StringArray& sessionFileNames)
{
    auto object = pack.toDescription();
    auto& properties = description_writing::objectOf (object);
    properties.setProperty ("samples", description_writing::arrayOf (sampleNames));
    properties.setProperty ("sessions", description_writing::arrayOf (sessionFileNames));
    return object;
}

juce::var makeVersion1FileObject (const samples::SamplePack& pack, const samples::SampleSession& session,
                                  PackSampleNames& names)
{
    auto& database = names.getDatabase();
    auto object = pack.toDescription();
    auto& properties = description_writing::objectOf (object);
    properties.setProperty ("name", pack.getName() + " " + description_writing::gridSizeText (session));
    // Held in a local because objectOf returns a reference into it; a temporary would be gone
    // while the loop still reads its keys.
    const auto sessionObject = session.toDescription();
    // Session keys are laid over the pack's, so a key both have ends with the session's value.
    // "pads", "tracks" and "samples" are set later and replace either.
    for (const auto& key : description_writing::objectOf (sessionObject).getProperties())
        properties.setProperty (key.name, key.value);

    const auto tracks = description_writing::columnObjectsOf (database, session.getId());
    juce::Array<juce::var> pads;
    for (const auto& item : database.getGridsOfSession (session.getId()))
    {
        const samples::SampleGrid grid (item);
        // Pads of the skipped grid are never named, so samples used only there stay out of the
        // sample list. The pads of the other grids join one flat array.
        if (grid.getGridType() != samples::SampleGrid::drummingGridType)
            pads.addArray (description_writing::padObjectsOf (database, grid.getId(), names));
    }
    properties.setProperty ("pads", description_writing::arrayOf (std::move (pads)));
    properties.setProperty ("tracks", description_writing::arrayOf (tracks));
    // Read after the pad loop, which is what adds this session's samples to the list.
    properties.setProperty ("samples", description_writing::arrayOf (names.getSampleNames()));
    return object;
}

juce::var makeSampleDescriptionObject (const samples::SampleTrack& track, const juce::String& exportedName,
                                       bool packIsUser)
{
    auto object = track.toDescription();
    auto& properties = description_writing::objectOf (object);
    properties.setProperty ("name", exportedName);
    // For a user pack the key is left as the track's own description has it.
    if (! packIsUser)
        properties.setProperty ("user", false);
    return object;
}

std::vector<DescriptionFile> makeVersion2Files (const samples::SamplePack& pack, PackSampleNames& names)
{
    // Must come before any pad is named, or the samples of the previous pack would be listed in
    // this one.
    names.startPack();
    std::vector<DescriptionFile> files;
    juce::StringArray sessionFileNames;
    for (const auto& item : names.getDatabase().getSessionsOfPack (pack.getId()))
    {
        const samples::SampleSession session (item);
        // The claimed name, which may carry the pack's name or a number, is also what the pack
        // file lists under "sessions", so the two must come from the same call.
        const auto fileName = names.claimFolderFileName (sessionFileName (session), pack.getName());
        files.push_back ({ fileName, makeSessionFileObject (session, names) });
        sessionFileNames.add (fileName);
    }
    // The pack file is named and built last, when the sample and session lists are complete.
    // Sessions therefore claim first: a pack called "4x4" with a session of that size gets
    // "4x4(2).json" for itself.
    const auto fileName = names.claimFolderFileName (packFileName (pack), {});
    files.push_back ({ fileName, makePackFileObject (pack, names.getSampleNames(), sessionFileNames) });
    return files;
}

std::vector<DescriptionFile> makeVersion1Files (const samples::SamplePack& pack, PackSampleNames& names)
{
    names.startPack();
    std::vector<DescriptionFile> files;
    for (const auto& item : names.getDatabase().getSessionsOfPack (pack.getId()))
    {
        const samples::SampleSession session (item);
        // The file name already holds the pack's name, so no prefix is passed and a second session
        // of the same size goes straight to "(2)". The "name" inside the object does not get that
        // number.
        const auto fileName = names.claimFolderFileName (version1FileName (pack, session), {});
        files.push_back ({ fileName, makeVersion1FileObject (pack, session, names) });
    }
    return files;
}

bool writeSampleDescription (const samples::SampleTrack& track, const juce::File& file, const juce::String& name,
                             bool packIsUser)
{
    return writeDescriptionFile (file, makeSampleDescriptionObject (track, name, packIsUser));
}
} // namespace quelbrane_engine
