#pragma once

#include "packs/exchange/ImportContext.h"

#include <juce_core/juce_core.h>

namespace quelbrane_engine
{
/** Where each path of an import goes: a pack description or sample description to its
    reader, a media file to the sample import, a folder through its files and subfolders.
    Every description and every media file is its own transaction (the readers' and the
    single insert of the sample import), so a stop between two files leaves no half of
    either. A stop request (`shouldExit`) is seen before each entry.

        quelbrane_engine::ImportContext context;
        importFolder (droppedFolder, context);

    Threads: an import job's thread, or a caller that imports synchronously; never the
    audio thread (files and the database). */

/** The media files an import takes: "Audio Files", by name pattern, ignoring case; the
    video edition's list when `videoEdition`. Built once each. */
const juce::WildcardFileFilter& mediaFileFilter (bool videoEdition);
/** The filter of the sample database's edition (the running program's when it has none). */
const juce::WildcardFileFilter& mediaFileFilter();

/** Imports one path; true when it was taken as a description, an archive or a supported
    media file (or is a session file, which is passed by as taken). */
bool importEntry (const juce::File& file, ImportContext& context);

/** Imports a folder: its descriptions, its default pack files when asked, every file and
    subfolder entry, then every subfolder the same way (depth first). A subfolder that
    leads back into a folder being walked (a link) is not walked again. False when the
    folder was visited already. */
bool importFolder (const juce::File& folder, ImportContext& context);
} // namespace quelbrane_engine
