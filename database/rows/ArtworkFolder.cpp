/*
 * Stores pictures as PNG files with thumbnails, finds them again by id and deletes them. Both
 * store methods take the same path: pick a free id, write the full picture, then write the
 * thumbnail. The id is returned once the full picture is in place, whatever becomes of the
 * thumbnail. Ids and stems from callers pass isPlainName before they become part of a path.
 */
#include "database/rows/ArtworkFolder.h"

#include "database/core/FileDeletion.h"
#include "foundation/platform/SafeImageLoading.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace samples
{
ArtworkFolder::ArtworkFolder (juce::File artworkFolder) : folder (std::move (artworkFolder)) {}

juce::File ArtworkFolder::getFallbackFile() const
{
    if (folder == juce::File())
        return {};
    return folder.getChildFile (fallbackName);
}

juce::File ArtworkFolder::getArtworkFile (const juce::String& artworkId, bool thumbnail) const
{
    if (folder != juce::File() && isPlainName (artworkId))
    {
        const auto file = folder.getChildFile (artworkId + (thumbnail ? "_thumb.png" : ".png"));
        if (file.existsAsFile())
            return file;
    }
    // A stored picture whose thumbnail is absent gives the fallback when the thumbnail is asked
    // for, not the full picture.
    return getFallbackFile();
}

void ArtworkFolder::deleteArtworkFiles (const juce::String& artworkId) const
{
    if (folder == juce::File() || ! isPlainName (artworkId))
        return;
    for (const auto* suffix : { ".png", "_thumb.png" })
    {
        const auto file = folder.getChildFile (artworkId + suffix);
        // The id "_thumb" would name the picture every row without artwork shows.
        if (file != getFallbackFile())
            FileDeletion::deleteFileInside (file, folder);
    }
}

juce::String ArtworkFolder::storeArtwork (const juce::File& imageFile) const
{
    if (folder == juce::File() || ! imageFile.existsAsFile())
        return {};
    const auto image = core::loadImage (imageFile);
    if (! image.isValid())
        return {};

    // Storing the same path again gives "123(2)" after "123", so rows that hold the earlier id
    // keep their picture. A negative hash only puts a "-" in front, which is still a plain name.
    const auto artworkId = findFreeId (juce::String (hashPath (imageFile.getFullPathName())));
    const auto target = folder.getChildFile (artworkId + ".png");
    if (! writePng (image, target))
        return {};

    // The thumbnail is made from the stored PNG, as every later reader sees it.
    const auto stored = core::loadImage (target);
    if (stored.isValid())
        writeThumbnail (stored, artworkId);
    return artworkId;
}

juce::String ArtworkFolder::storeImage (const juce::Image& image, const juce::String& nameStem) const
{
    if (folder == juce::File() || ! image.isValid() || ! isPlainName (nameStem))
        return {};

    const auto artworkId = findFreeId (nameStem);
    if (! writePng (image, folder.getChildFile (artworkId + ".png")))
        return {};
    writeThumbnail (image, artworkId);
    return artworkId;
}

juce::String ArtworkFolder::findFreeId (const juce::String& stem) const
{
    // A leftover thumbnail alone also blocks an id; otherwise a new picture could be shown with
    // the old one's thumbnail.
    auto isTaken = [this] (const juce::String& id)
    { return folder.getChildFile (id + ".png").exists() || folder.getChildFile (id + "_thumb.png").exists(); };

    if (! isTaken (stem))
        return stem;
    for (int n = 2;; ++n)
    {
        const auto candidate = stem + "(" + juce::String (n) + ")";
        if (! isTaken (candidate))
            return candidate;
    }
}

juce::int64 ArtworkFolder::hashPath (const juce::String& path)
{
    // Unsigned arithmetic wraps by definition; the bits are those of the signed hash.
    uint64_t h = 0;
    // For "ab" the steps are 97, then 97 × 101 + 98 = 9895.
    for (auto p = path.getCharPointer(); ! p.isEmpty();)
        h = h * 101u + static_cast<uint64_t> (p.getAndAdvance());
    return static_cast<juce::int64> (h);
}

int ArtworkFolder::thumbnailHeightFor (int width, int height)
{
    if (width <= 0 || height <= 0)
        return 1;
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    const auto rounded = std::nearbyint (static_cast<double> (thumbnailWidth) * height / width);
    // The upper cap keeps the value within int before the cast. A 400 × 300 picture gives 150;
    // 1000 × 2 gives 0.4, which rounds to 0 and is raised to 1.
    return std::max (1, static_cast<int> (std::min (rounded, 1.0e6)));
}

bool ArtworkFolder::isPlainName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\");
}

bool ArtworkFolder::writePng (const juce::Image& image, const juce::File& target) const
{
    if (! folder.createDirectory())
        return false;

    // The temporary file is deleted by its destructor, so the early returns below leave neither a
    // partial file nor a changed target.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        // The inner block closes the stream before the rename, since Windows does not replace a
        // file from one that is still open.
        juce::FileOutputStream out (temporary.getFile(), writeBufferSize);
        if (! out.openedOk())
            return false;
        juce::PNGImageFormat png;
        if (! png.writeImageToStream (image, out))
            return false;
        // Buffered bytes may fail only when they reach the disk, so the status is read after the
        // flush.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

void ArtworkFolder::writeThumbnail (const juce::Image& image, const juce::String& artworkId) const
{
    const auto height = thumbnailHeightFor (image.getWidth(), image.getHeight());
    // The width is fixed, so a picture narrower than 200 pixels is enlarged.
    const auto thumbnail = image.rescaled (thumbnailWidth, height, juce::Graphics::mediumResamplingQuality);
    writePng (thumbnail, folder.getChildFile (artworkId + "_thumb.png"));
}
} // namespace samples
