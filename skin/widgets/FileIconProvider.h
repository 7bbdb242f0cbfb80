#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sorvane
{
/** The picture of a file that the "fileIcon" widget shows, found on this platform in three
    ways, in this order:
    1. the desktop's thumbnail cache: $XDG_CACHE_HOME/thumbnails (else ~/.cache/thumbnails),
       folders "normal", "large", "x-large", "xx-large" (128 to 1024 pixels), file name the
       MD5 of the file's URI + ".png"; a thumbnail counts only when its "Thumb::MTime" text
       is the file's modification time, so a stale one is passed over;
    2. a picture file (by its extension) drawn from the file itself;
    3. an icon drawn here for the file's kind (folder, audio, video, picture, live, sequence,
       any other file), with the extension as its label.
    A path that names nothing has no icon. Every image is scaled to fit a square of the
    asked size, keeping its proportions. Images whose header announces more than
    `maxPixels` are not decoded (a small file may unpack to gigabytes).

        auto icon = FileIconProvider::getIcon (juce::File ("/home/me/kick.wav"), 64);

    Pure functions: any thread; they read the file system. */
class FileIconProvider
{
public:
    enum class Source { none, thumbnail, picture, kind };

    struct Icon
    {
        juce::Image image;
        Source source = Source::none;
    };

    static constexpr juce::int64 maxPixels = juce::int64 { 64 } << 20;
    static constexpr juce::int64 maxFileBytes = juce::int64 { 64 } << 20;

    static Icon getIcon (const juce::File& file, int sizeInPixels);

    /** "file://" and the absolute path, escaped as the thumbnail cache names files. */
    static juce::String getFileUri (const juce::File& file);
    /** Where the cache keeps the thumbnail of the file in one of its size folders. */
    static juce::File getThumbnailFile (const juce::File& file, const juce::String& sizeFolderName);
    static juce::File getThumbnailCacheFolder();

    /** The icon drawn for the file's kind. */
    static juce::Image drawKindIcon (const juce::File& file, int sizeInPixels);
    /** The colour that marks a kind of file on its drawn icon. */
    static juce::Colour getKindColour (const juce::File& file);

    /** A text chunk of a PNG file ("tEXt"), empty when it has none or is not a PNG. */
    static juce::String readPngText (const juce::File& pngFile, const juce::String& key);
    /** Width and height that an image file's header announces; empty when unreadable. */
    static juce::Rectangle<int> readImageSize (const juce::File& imageFile);
};
} // namespace sorvane
