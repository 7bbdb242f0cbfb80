#pragma once

#include "packs/exchange/ImportContext.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace quelbrane_engine
{
/** Pack descriptions of either version into the collection's sample database: the pack
    row (found by product id or name, or made), its sessions, grids, pads and columns,
    and through the sample import the samples the pads name.

    Each description is read inside one transaction (`samples::Database::Transaction`,
    which joins a caller's): a description that is cancelled, or whose pack, session or
    grid rows cannot be written, leaves nothing behind. The database is as it was, the
    context's lists, packId and trackId are put back as they were before it, and the
    artwork files it made are deleted.

        quelbrane_engine::ImportContext context;
        auto packId = importPackDescription (context, parseDescriptionFile (file), file);

    Threads: the import job's thread (or a test's); never the audio thread. The load of a
    "Default" pack, a session operation, is posted to the message thread once the
    outermost transaction has committed. */

/** The entry: the status text, the run's lists, then version 1 or 2 by "pads". The pack
    id, or -1 when nothing was imported. */
std::int64_t importPackDescription (ImportContext& context, const juce::var& object, const juce::File& file);
/** One version-1 file: one session with its main grid's pads and its columns. */
std::int64_t importPackDescriptionV1 (ImportContext& context, const juce::var& object, const juce::File& file);
/** A version-2 pack file: its session files, each with columns, grids and pads. */
std::int64_t importPackDescriptionV2 (ImportContext& context, const juce::var& object, const juce::File& file);
/** One pad of a grid, its samples imported from `samplesFolder`; the pad id or -1. */
std::int64_t importPadDescription (ImportContext& context, const juce::var& pad, std::int64_t gridId,
                                   const juce::File& samplesFolder);
/** One column of a session; the column id or -1. */
std::int64_t importColumnDescription (ImportContext& context, const juce::var& column, std::int64_t sessionId);

/** Where a "Default" pack imported with `loadDefaultPack` goes, called on the message
    thread after the commit. By default the session's `loadSamplePack`; tests replace it
    (an empty function restores the default). */
void setDefaultPackLoader (std::function<void (std::int64_t packId)> loader);
} // namespace quelbrane_engine
