#pragma once

#include "database/core/Database.h"
#include "packs/exchange/ImportContext.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace samples
{
class SamplePack;
class SamplePad;
class SampleSession;
class SampleTrack;
} // namespace samples

namespace quelbrane_engine
{
//==============================================================================
// File names of a pack folder

/** The name without the characters " # @ , ; : < > * ^ | ? \ and /, then cut to 128
    characters when longer, keeping the part from its last "." on when that part, dot
    included, is shorter than 12 characters. */
juce::String legalFileName (const juce::String& name);

/** The file name a track's sample gets in an exported pack: its file's name (with
    `cleanupFileNames`, the legal form of the track's name and the file's extension), an
    audio sample's extension replaced by the context's `audioEncoding` when there is one,
    made legal.
        exportedSampleName (track, context)   // "Kick  Hard.wav" for "Kick / Hard" */
juce::String exportedSampleName (const samples::SampleTrack& track, const ImportContext& context);

/** An exported name up to its first "." (the whole name without one). */
juce::String sampleStem (const juce::String& exportedName);

/** "4x4.json": the version-2 session file of a session, counts in the short number form. */
juce::String sessionFileName (const samples::SampleSession& session);
/** The legal form of the pack's name, then ".json". */
juce::String packFileName (const samples::SamplePack& pack);
/** The legal form of the pack's name, " ", the session's size, then ".json". */
juce::String version1FileName (const samples::SamplePack& pack, const samples::SampleSession& session);

//==============================================================================
/** The sample names of one export run, handed out pad by pad in the order the pack
    files are built, the list of samples each pack uses ("samples" of its files), and the
    names of the description files in the pack folder.

    Every description file of "samples" is the first of stem.json, stem(2).json,
    stem(3).json... that neither exists in the samples folder nor was handed out already
    in this run, and the sample's name is then that file's stem followed by its former
    name from the first "." on; so no two descriptions share a file (a.b.wav and a.c.wav
    become a.b.wav with a.json and a(2).c.wav with a(2).json), and the import finds each
    sample's description by its stem. A track that is the main sample of several pads, in
    any pack of the run, keeps the one name it got first; an audio substitute gets a new
    name and description every time a pad names it (the pad's main sample is named first).

    The names are only handed out here; the exporter copies the samples and writes their
    descriptions from `getPadSamples`. The database and the context must outlive the
    object. One run, one thread (the export job's). */
class PackSampleNames
{
public:
    /** Samples of one pad, as its pad object names them. */
    struct PadSamples
    {
        /** The main sample; an empty name when the pad's track row is gone. */
        int64_t trackId = -1;
        juce::String name;
        juce::File descriptionFile;
        /** The audio substitute; trackId -1 when the pad has none. */
        int64_t substituteTrackId = -1;
        juce::String substituteName;
        juce::File substituteDescriptionFile;
    };

    PackSampleNames (samples::Database& database, juce::File samplesFolder, const ImportContext& context);

    /** Starts the next pack: its sample list and pads begin empty again. */
    void startPack();

    /** Names the samples of a pad and adds them to the pack's list (the substitute first). */
    PadSamples namePad (const samples::SamplePad& pad);

    /** The names of the samples the pack's pads named so far use, each once, in the
        order of first use. */
    const juce::StringArray& getSampleNames() const noexcept { return sampleNames; }
    /** Every pad named since the pack started, in order. */
    const std::vector<PadSamples>& getPadSamples() const noexcept { return padSamples; }

    /** A name for a file of the pack folder (a pack or session file) that no other file of
        the run took and that does not exist there: `fileName`; when taken, the legal form
        of `packName`, " " and `fileName` (without a pack name, `fileName` again); when
        that is taken too, its stem with (2), (3)... So the packs of one product that have
        sessions of one size keep a session file each ("4x4.json", "Pack B 4x4.json"). */
    juce::String claimFolderFileName (const juce::String& fileName, const juce::String& packName);

    samples::Database& getDatabase() const noexcept { return database; }
    const ImportContext& getContext() const noexcept { return context; }

private:
    struct MainSample
    {
        juce::String name;
        juce::File descriptionFile;
    };

    /** stem + extension, or the first stem(n) + extension that is not taken. */
    static juce::String firstFreeName (const juce::String& stem, const juce::String& extension,
                                       const std::function<bool (const juce::String&)>& taken);
    juce::File freeDescriptionFile (const juce::String& stem) const;
    void addSampleName (const juce::String& name);

    samples::Database& database;
    juce::File samplesFolder;
    const ImportContext& context;
    std::set<juce::String> descriptionFilesGiven;
    std::set<juce::String> folderFileNamesGiven;
    std::map<int64_t, MainSample> mainSamples;
    juce::StringArray sampleNames;
    std::vector<PadSamples> padSamples;
};

//==============================================================================
// Objects of the description files

/** A pad's object: its description, "sampleName" and, with a substitute,
    "sampleAudioSubstituteName". */
juce::var makePadObject (const samples::SamplePad& pad, PackSampleNames& names);

/** A version-2 session file: the session's object, "tracks" (its columns) and "grids"
    (each grid's object with its "pads"), all in database order. */
juce::var makeSessionFileObject (const samples::SampleSession& session, PackSampleNames& names);

/** A version-2 pack file: the pack's object, "samples" and "sessions". */
juce::var makePackFileObject (const samples::SamplePack& pack, const juce::StringArray& sampleNames,
                              const juce::StringArray& sessionFileNames);

/** A version-1 file of one session: the pack's object named after the pack and the
    session's size, the session's keys, "pads" of every grid but the drumming grid,
    "tracks", and "samples" (what the pack's sessions named so far use). */
juce::var makeVersion1FileObject (const samples::SamplePack& pack, const samples::SampleSession& session,
                                  PackSampleNames& names);

/** A sample description: the track's object with "name" the exported name, and "user"
    false when the pack is not a user pack. */
juce::var makeSampleDescriptionObject (const samples::SampleTrack& track, const juce::String& exportedName,
                                       bool packIsUser);

/** One description file and its name in the pack folder. */
struct DescriptionFile
{
    juce::String fileName;
    juce::var object;
};

/** The version-2 files of a pack: its session files in database order, then its pack
    file, named through `claimFolderFileName` (a session file's name prefixed with the
    pack's name when another pack of the run took it). Starts the pack in `names`. */
std::vector<DescriptionFile> makeVersion2Files (const samples::SamplePack& pack, PackSampleNames& names);

/** The version-1 files of a pack, one per session in database order; none for a pack
    without sessions. Starts the pack in `names`. */
std::vector<DescriptionFile> makeVersion1Files (const samples::SamplePack& pack, PackSampleNames& names);

/** Writes a track's sample description to `file` (writeDescriptionFile); false when the
    file could not be written. */
bool writeSampleDescription (const samples::SampleTrack& track, const juce::File& file, const juce::String& name,
                             bool packIsUser);
} // namespace quelbrane_engine
