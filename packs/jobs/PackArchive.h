#pragma once

#include "packs/exchange/ImportContext.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace quelbrane_engine
{
/** Pack archives: zip files that carry one pack folder (".qbxl" audio, ".qbxv" video,
    ".zip" from the catalogue), written from a folder and unpacked into the user's
    "Samples" folder, then imported.

    Writing puts every file whose name has a dot in it under its path relative to the
    folder, deflating only ".json" files; an archive written over an old file replaces it
    whole. Unpacking goes into a fresh hidden folder inside "Samples", which is renamed at
    the end to the archive's name without its extension, or that name with " (2)", " (3)"...
    when it is taken or reserved, so what was there before is never touched; a stop before
    the end removes only that fresh folder. Entries whose names lead out of the folder are
    passed over; the reader's size caps and free-space check stop a zip bomb.

        unarchivePack (context, downloadedFile);

    Threads: the caller's, a job thread for the program's callers; files only, and the
    database through the folder import. */

/** Writes every file under `folder` into `archive`; deletes the folder afterwards when
    `deleteSource`, whatever happened. False when no entry could be written or one file
    could not be added. A written archive is revealed to the user. */
bool zipFolder (const juce::File& archive, const juce::File& folder, bool deleteSource);

/** Unpacks the archive into the user's "Samples" folder and imports the folder it made;
    true when that import succeeded. The archive is deleted afterwards only then, and
    only when the context's `deleteArchiveWhenDone` is set. */
bool unarchivePack (ImportContext& context, const juce::File& archive);

/** The folder an unpacking into `samplesFolder` renames its work to for an archive of
    this name without extension: the name, or the name with " (2)", " (3)"... when the
    name is empty, reserved ("_artworks", "_downloads", "_default packs", "_recordings")
    or taken. */
juce::File unpackDestination (const juce::File& samplesFolder, const juce::String& stem, int attempt);

/** In the system's temporary folder: "temp_quelbraneExport", or the first free name of
    it with " (2)", " (3)"... when that exists. Not created. */
juce::File temporaryExportFolder();

/** Makes a temporary export folder (a name no other export holds at that moment), lets `writePack` fill it, and zips it into the
    archive, removing the folder. False when the folder could not be made, the writer
    failed or the archive could not be written (no archive is then revealed). */
bool exportThroughTemporaryFolder (const juce::File& archive, const std::function<bool (const juce::File&)>& writePack);

/** The password set as the default of archives read (traditional zip encryption of
    archives from the catalogue server); writing adds no encryption. Set by the pack
    library from its settings; "Xk7tRb2Qe9" until then. Any thread. */
void setArchivePassword (const juce::String& password);
juce::String getArchivePassword();

/** Where a written archive is shown; by default the system file manager. Tests set a
    recorder; an empty function restores the default. Any thread. */
void setArchiveRevealer (std::function<void (const juce::File&)> reveal);
} // namespace quelbrane_engine
