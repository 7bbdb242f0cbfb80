#pragma once

#include <juce_graphics/juce_graphics.h>

namespace control
{
/** What a controller document says about its controller: seven descriptive
    texts and a 64 x 64 icon.

    The property names double as the attribute names of the stored document.
    Every icon handed to `setIcon` is fitted into 64 x 64 (centred, cropped or
    scaled down as the sizes ask), so the stored icon is always that size or
    absent. A value object; the icon is the info's own copy.

    Message thread (the default icon is set once at start-up). */
class ControllerInfo
{
public:
    enum Property
    {
        model = 0,
        manufacturer,
        version,
        publisher,
        pcDevice,
        macDevice,
        hiRes
    };

    static constexpr int propertyCount = 7;
    static constexpr int shortPropertyCount = 4;
    static constexpr int iconSize = 64;

    ControllerInfo();
    ControllerInfo (const ControllerInfo& other);
    ControllerInfo& operator= (const ControllerInfo& other);
    virtual ~ControllerInfo();

    /** "Model", "Manufacturer", "Version", "Publisher", "PCDevice", "MacDevice",
        "HiRes"; empty for an index outside 0..6. */
    static juce::String getPropertyName (int index);
    /** 4 for the short form (the first four properties), 7 otherwise. */
    static int getPropertyCount (bool shortForm) noexcept;

    /** The property's text; empty for an index outside 0..6. */
    juce::String getProperty (int index) const;
    /** Ignored for an index outside 0..6. */
    void setProperty (int index, const juce::String& text);

    /** The 64 x 64 icon, or an invalid image when there is none. */
    juce::Image getIcon() const { return icon; }
    bool hasIcon() const noexcept { return icon.isValid(); }

    /** Fits the image into 64 x 64: a smaller one is centred on a transparent
        square, a larger side is cropped to its middle 64 pixels, and an image
        larger both ways has its centred square scaled down. An invalid image
        leaves the icon as it was. */
    void setIcon (const juce::Image& image);

    /** Fills empty texts with "Model", "Manufacturer", "0.0", "Publisher" and
        "off" (HiRes); the two device names stay as they are. Without an icon the
        program's default controller icon is taken, when one was given. */
    void fillDefaults();

    /** The program's default controller icon (image file data, normally a 64 x 64
        PNG), handed over once at start-up; an empty block forgets it. */
    static void setDefaultIcon (const void* data, size_t size);

private:
    juce::StringArray properties;
    juce::Image icon;
};
} // namespace control
