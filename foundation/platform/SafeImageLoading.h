#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace core
{
/** Pictures from outside (files, archives, downloads, Base64 texts), decoded without
    putting the program at risk.

    JUCE 7.0.5, built here against the system libpng, returns from libpng's error callback
    where libpng requires it not to: a damaged or truncated PNG given to
    `juce::ImageFileFormat::loadFrom`, `juce::PNGImageFormat` or `juce::ImageCache` jumps
    into a dead stack frame. These functions read PNG data with libpng's simplified reader,
    which keeps its own error handling, and JPEG and GIF data with JUCE's loaders; JUCE's
    PNG loader is never used. Data larger than `maximumImageBytes` or pictures with a side
    longer than `maximumImageSide` give no picture; the side is read from the header before
    any pixel memory is taken, so a tiny file declaring a huge picture cannot take the memory.

    Every function gives the picture, or an invalid image when there is none; none throws.
    They touch no component: any thread may call them. The cached forms share pictures
    through `juce::ImageCache` under the hash codes JUCE's own `getFromFile` and
    `getFromMemory` use, so they share with each other and with the cache's other users. */
constexpr int maximumImageSide = 8192;
constexpr size_t maximumImageBytes = 64 * 1024 * 1024;

juce::Image loadImage (const void* data, size_t size);
juce::Image loadImage (juce::InputStream& stream);
juce::Image loadImage (const juce::File& file);

/** `juce::ImageCache::getFromFile`, decoding through `loadImage`. */
juce::Image loadCachedImage (const juce::File& file);

/** `juce::ImageCache::getFromMemory`: the data is known by its address, so it must stay
    where it is and unchanged while the program runs (compiled-in or owned data). */
juce::Image loadCachedImage (const void* data, size_t size);
} // namespace core
