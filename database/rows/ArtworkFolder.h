#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace samples
{
/** The artwork pictures of packs or of recordings, kept in one folder: for the artwork
    id A the full picture A.png and its thumbnail A_thumb.png, 200 pixels wide with the
    picture's proportions; "_thumb.png" is the picture shown for rows without one.

    Ids are plain file names made by this class (the decimal text of a hash of the
    source's path, or a stem the caller gives, with "(2)", "(3)"... when taken). An id
    read from the database that is not a plain name (a separator, "..") names no file,
    so a stored id can never reach a file outside the folder. Files are written through
    a temporary file and renamed into place, so a reader never sees half a picture.

    Stateless apart from the folder; any thread.
        samples::ArtworkFolder artworks (userFolder.getChildFile ("Samples").getChildFile ("_artworks"));
        auto id = artworks.storeArtwork (chosenPicture);
        auto thumb = artworks.getArtworkFile (id, true);
*/
class ArtworkFolder
{
public:
    static constexpr int thumbnailWidth = 200;
    static constexpr int writeBufferSize = 32768;
    static constexpr const char* fallbackName = "_thumb.png";

    /** A folder that is `juce::File()` stores and deletes nothing. */
    explicit ArtworkFolder (juce::File folder);

    const juce::File& getFolder() const { return folder; }
    /** "_thumb.png" in the folder. */
    juce::File getFallbackFile() const;

    /** A.png, or A_thumb.png for the thumbnail; the fallback when the id is empty, not a
        plain name, or its file does not exist. */
    juce::File getArtworkFile (const juce::String& artworkId, bool thumbnail) const;

    /** Deletes A.png and A_thumb.png (never the fallback), only inside the folder. */
    void deleteArtworkFiles (const juce::String& artworkId) const;

    /** Stores the picture of a file as PNG under the decimal text of `hashPath` of the
        file's path, then the thumbnail made from the stored PNG. The new id; empty when
        the file holds no readable picture or the PNG cannot be written (nothing stored).
        A thumbnail that cannot be written is skipped. */
    juce::String storeArtwork (const juce::File& imageFile) const;

    /** Stores a picture held in memory under `nameStem` (a plain name), then its
        thumbnail. The new id; empty for a null picture, a stem that is not a plain name,
        or when the PNG cannot be written. */
    juce::String storeImage (const juce::Image& image, const juce::String& nameStem) const;

    /** The first id free in the folder among `stem`, "stem(2)", "stem(3)"...: free when
        neither its picture nor its thumbnail exists. */
    juce::String findFreeId (const juce::String& stem) const;

    /** h = h × 101 + code point over the text, from 0, in wrapping 64-bit arithmetic. */
    static juce::int64 hashPath (const juce::String& path);
    /** The thumbnail height of a picture: 200 × height / width rounded to the nearest
        integer, halves to the even one (at least 1). */
    static int thumbnailHeightFor (int width, int height);
    /** True for a non-empty file name without separators that is not "." or "..". */
    static bool isPlainName (const juce::String& name);

private:
    bool writePng (const juce::Image& image, const juce::File& target) const;
    void writeThumbnail (const juce::Image& image, const juce::String& artworkId) const;

    juce::File folder;
};
} // namespace samples
