#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace control
{
/** The stored form of a controller icon: an image file (PNG when written) in
    JUCE's MemoryBlock base-64 form, i.e. the byte count, ".", then the bytes in
    6-bit groups over the alphabet ".ABC...Zabc...z0123456789+".

    Icons come from files that travel between machines, so an image is decoded
    only when its header declares a size an icon can have (at most
    `maxDecodedSide` pixels a side); anything else reads as no icon. */
struct ControllerIcon
{
    static constexpr int maxDecodedSide = 2048;
    static constexpr int64_t maxDataBytes = 8 * 1024 * 1024;

    /** The PNG of the image in base-64 form; empty for an invalid image. */
    static juce::String encode (const juce::Image& image);

    /** The image in the text, or an invalid image when the text is not base-64
        (or declares more bytes than it carries, or more than `maxDataBytes`),
        not an image JUCE reads, or declares a larger size than an icon may have. */
    static juce::Image decode (const juce::String& text);

    /** The width and height an image file declares in its header (PNG, GIF or
        JPEG); nothing for other data. */
    static std::optional<juce::Point<int>> readDeclaredSize (const juce::MemoryBlock& data);
};
} // namespace control
