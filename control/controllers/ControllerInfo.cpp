/*
 * Stores a controller's descriptive texts by index and an icon fitted to a fixed square. Copying,
 * assignment and fillDefaults all hand icons to setIcon, which builds new pixel data, so two infos
 * do not share an image. The default icon is process-wide state kept as file bytes behind a mutex;
 * setDefaultIcon replaces it and fillDefaults decodes it when an info has no icon.
 */
#include "control/controllers/ControllerInfo.h"

#include "foundation/platform/SafeImageLoading.h"

#include <mutex>

namespace control
{
namespace
{
// Indexed by the Property enum, so the order here must follow it.
const char* const propertyNames[ControllerInfo::propertyCount] = { "Model",     "Manufacturer", "Version", "Publisher",
                                                                    "PCDevice",  "MacDevice",    "HiRes" };

// The bytes rather than a decoded image: a static image would outlive JUCE's
// shutdown checks.
struct DefaultIcon
{
    std::mutex lock;
    juce::MemoryBlock data;
};

DefaultIcon& defaultIcon()
{
    static DefaultIcon icon;
    return icon;
}

bool isPropertyIndex (int index) noexcept
{
    return index >= 0 && index < ControllerInfo::propertyCount;
}

juce::Image centredOnTransparentSquare (const juce::Image& image, juce::Rectangle<int> source, juce::Point<int> target)
{
    const int side = ControllerInfo::iconSize;
    juce::Image square (juce::Image::ARGB, side, side, true);
    juce::Graphics g (square);
    // Source and target have the same size, so the pixels are moved without scaling; what they
    // don't cover stays transparent.
    g.drawImage (image, target.x, target.y, source.getWidth(), source.getHeight(), source.getX(), source.getY(),
                 source.getWidth(), source.getHeight());
    return square;
}
} // namespace

ControllerInfo::ControllerInfo()
{
    // All entries must exist from the start: setting an index past the end of a StringArray
    // appends, so a text could land under the wrong property.
    for (int i = 0; i < propertyCount; ++i)
        properties.add ({});
}

ControllerInfo::ControllerInfo (const ControllerInfo& other) : properties (other.properties)
{
    // juce::Image is a shared handle, so a plain member copy would make both infos use the same
    // pixels.
    setIcon (other.icon);
}

ControllerInfo& ControllerInfo::operator= (const ControllerInfo& other)
{
    if (this != &other)
    {
        properties = other.properties;
        // setIcon ignores an invalid image, so without this an info assigned from one with no icon
        // would keep its old one. The self-assignment test above keeps this from erasing the
        // source.
        icon = {};
        setIcon (other.icon);
    }
    return *this;
}

ControllerInfo::~ControllerInfo() = default;

juce::String ControllerInfo::getPropertyName (int index)
{
    return isPropertyIndex (index) ? juce::String (propertyNames[index]) : juce::String();
}

int ControllerInfo::getPropertyCount (bool shortForm) noexcept
{
    return shortForm ? shortPropertyCount : propertyCount;
}

juce::String ControllerInfo::getProperty (int index) const
{
    return isPropertyIndex (index) ? properties[index] : juce::String();
}

void ControllerInfo::setProperty (int index, const juce::String& text)
{
    if (isPropertyIndex (index))
        properties.set (index, text);
}

void ControllerInfo::setIcon (const juce::Image& image)
{
    if (! image.isValid())
        return;

    const int side = iconSize;
    const int width = image.getWidth();
    const int height = image.getHeight();

    // Sides up to 64 are centred, longer ones cropped: 32 x 20 lands at (16, 22), while 40 x 100
    // loses 18 rows at top and bottom and lands at x = 12.
    if (width == side && height == side)
        icon = image.createCopy(); // a copy: the caller may keep drawing into its image
    else if (width <= side && height <= side)
        icon = centredOnTransparentSquare (image, image.getBounds(), { (side - width) / 2, (side - height) / 2 });
    else if (width <= side)
        icon = centredOnTransparentSquare (image, { 0, (height - side) / 2, width, side }, { (side - width) / 2, 0 });
    else if (height <= side)
        icon = centredOnTransparentSquare (image, { (width - side) / 2, 0, side, height }, { 0, (side - height) / 2 });
    else
    {
        // For 200 x 100 the square is 100 wide and starts at x = 50; it is then scaled to 64.
        const int squareSide = juce::jmin (width, height);
        juce::Image square (juce::Image::ARGB, squareSide, squareSide, true);
        {
            // The inner scope ends the Graphics before the square is read, since drawing may be
            // completed only when the context is destroyed.
            juce::Graphics g (square);
            g.drawImage (image, 0, 0, squareSide, squareSide, (width - squareSide) / 2, (height - squareSide) / 2,
                         squareSide, squareSide);
        }
        icon = square.rescaled (side, side, juce::Graphics::mediumResamplingQuality);
    }
}

void ControllerInfo::fillDefaults()
{
    const auto fill = [this] (int index, const char* text)
    {
        if (properties[index].isEmpty())
            properties.set (index, text);
    };

    fill (model, "Model");
    fill (manufacturer, "Manufacturer");
    fill (version, "0.0");
    fill (publisher, "Publisher");
    fill (hiRes, "off");

    if (! hasIcon())
    {
        auto& fallback = defaultIcon();
        // Held while decoding, so setDefaultIcon cannot replace the bytes in the middle of it.
        const std::lock_guard<std::mutex> lock (fallback.lock);
        if (! fallback.data.isEmpty())
            setIcon (core::loadImage (fallback.data.getData(), fallback.data.getSize()));
    }
}

void ControllerInfo::setDefaultIcon (const void* data, size_t size)
{
    auto& fallback = defaultIcon();
    const std::lock_guard<std::mutex> lock (fallback.lock);
    if (data == nullptr || size == 0)
        fallback.data.reset();
    else
        fallback.data.replaceAll (data, size);
}
} // namespace control
