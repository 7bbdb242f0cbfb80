#pragma once

#include "packs/exchange/ImportContext.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace quelbrane_engine
{
/** Single samples and pictures into the library: a media file without description, a
    sample description with its media file, and the pictures that become artworks (a
    picture file and its thumbnail, an analyser's preview picture, a pack's Base64
    artwork). Each sample is one "sampleTracks" row of the collection's database; each
    artwork a picture and a 200-pixel-wide thumbnail in the library artwork folder
    ("Samples"/"_artworks" of the collection's user folder), named by an artwork id: the
    decimal hash of a key text (`samples::ArtworkFolder::hashPath`), with "(2)", "(3)"...
    while taken.

        auto trackId = importMediaFile (context, droppedFile);
        auto artworkId = storeArtworkImage (analyser.getPreviewImage(), path);

    Threads: the import job's thread (or a test's), inside the job's transaction; never
    the audio thread (files and the database). The artwork folder is written only by the
    import while it runs. */

/** A media file: its existing row when one has its path, else a new row (source kind 3)
    filled by the import analyser; a ".json" file goes to `importSampleDescription`. The
    track id, or -1 (cancelled; unreadable media, listed in `unsupportedFiles`). */
std::int64_t importMediaFile (ImportContext& context, const juce::File& file);

/** A sample description and the media file it names beside it, with its artwork from the
    "artworks" folder next to the samples folder. A description met before in this run,
    or whose row cannot be inserted, gives the row of its media file (or -1). */
std::int64_t importSampleDescription (ImportContext& context, const juce::var& object, const juce::File& descriptionFile,
                                      int sourceKind);

/** Copies a picture (and its thumbnail, or one made from it when the picture is an
    intact PNG) into the artwork folder under the hash of `key`; the id, or empty text
    when the picture is missing or cannot be copied. */
juce::String importArtworkFile (const juce::File& picture, const juce::String& key, const juce::File& thumbnail);

/** Writes a picture held in memory as PNG with its thumbnail under the hash of `key`;
    the id, or empty text for an empty picture or a file that cannot be written. */
juce::String storeArtworkImage (const juce::Image& image, const juce::String& key);

/** A pack's artwork from the standard Base64 of its PNG file, under the hash of the
    Base64 text; empty text when the text does not decode to an intact PNG picture
    (nothing is written then) or the file cannot be written. */
juce::String storePackArtwork (const juce::String& base64);

/** Deletes the files of an artwork this import stored for a row that then was not
    written (the row was there already, or could not be made): re-importing a pack must
    not leave a copy of every picture behind each time. Empty text does nothing. */
void discardUnusedArtwork (const juce::String& artworkId);

/** While one lives on a thread, every artwork that thread stores is noted in it, so an
    import that is given up can delete the files it made. Scopes nest: a kept inner
    scope hands its artworks to the outer one. */
class CreatedArtworks
{
public:
    CreatedArtworks();
    ~CreatedArtworks();
    CreatedArtworks (const CreatedArtworks&) = delete;
    CreatedArtworks& operator= (const CreatedArtworks&) = delete;

    /** Deletes the picture and thumbnail of every artwork noted. */
    void deleteAll();

private:
    friend void noteCreatedArtwork (const juce::String&);
    juce::StringArray ids;
    CreatedArtworks* outer = nullptr;
    bool deleted = false;
};

/** Notes an artwork id in the innermost `CreatedArtworks` of this thread, if any. */
void noteCreatedArtwork (const juce::String& artworkId);
} // namespace quelbrane_engine
