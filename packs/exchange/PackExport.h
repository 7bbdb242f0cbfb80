#pragma once

#include "database/core/Database.h"
#include "packs/exchange/ImportContext.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace samples
{
class SampleTrack;
} // namespace samples

namespace quelbrane_engine
{
/** The pack writers: one pack, or every pack of a product id, into a pack folder of
    description files in the context's `packVersion` (2: a pack file and a file per
    session; 1: a flat file per session), with "samples" (every sample the pads use,
    copied, or converted to the context's `audioEncoding`, and its description) and
    "artworks" (each exported sample's artwork and thumbnail).

    A writer answers true only when the folder holds everything its descriptions name:
    a sample that could not be copied or converted, a description or pack file, an
    artwork or a folder that could not be written stops the run with false (what was
    written stays; the export job's temporary folder goes with it). Names are handed out
    by PackSampleNames, so no description, session or pack file of one run replaces
    another, and a main sample is copied once per run however many pads, sessions or
    packs use it.

        quelbrane_engine::ImportContext context;
        context.audioEncoding = "flac";
        if (! exportPackFiles (folder, packId, context))
            ...

    Threads: the export job's thread (or a test's); the database is the collection's
    (the job's connection inside its scope), read only. Conversions run on the same
    thread, one at a time. Never the audio thread. */

/** The samplePacks row of the id, written with writePackFiles; false, nothing written,
    without such a row or without a database. */
bool exportPackFiles (const juce::File& folder, std::int64_t packId, const ImportContext& context);

/** Every samplePacks row whose productId is this text (bound as a parameter), in the
    order the database returns them, written with writePackFiles. */
bool exportProductFiles (const juce::File& folder, const juce::String& productId, const ImportContext& context);

/** `packVersion` 1: writePackFilesV1; 2: writePackFilesV2; any other: false, nothing written. */
bool writePackFiles (const juce::File& folder, const samples::Database::Items& packs, const ImportContext& context);

/** The packs in version 2 / version 1 into one folder; false at the first missing entry
    (null) or the first file that could not be written (the packs before stay written). */
bool writePackFilesV2 (const juce::File& folder, const samples::Database::Items& packs, const ImportContext& context);
bool writePackFilesV1 (const juce::File& folder, const samples::Database::Items& packs, const ImportContext& context);

/** One sample file to `target`: an audio track, when the context has an `audioEncoding`,
    through the conversion manager (`transcode::Manager::createJob` with option 10, the
    target's extension choosing the writer); anything else copied. Either way the result
    is made beside the target and then renamed over it, so a leftover target is replaced
    whole and never half-written. True when the target is complete, or when source and
    target are the same file. */
bool copyOrEncodeTrackFile (const ImportContext& context, const samples::SampleTrack& track, const juce::File& source,
                            const juce::File& target);
} // namespace quelbrane_engine
