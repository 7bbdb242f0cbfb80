/*
 * Draws a service's name in white on a rounded tile of its colour, and keeps the result in the
 * shared image cache for later calls.
 */
#include "online/auth/ServiceImages.h"

namespace remote_media
{
juce::Image serviceImage (const juce::String& name, juce::Colour colour, int width, int height)
{
    // The size is part of the key, so a 180 by 104 picture and a 24 by 24 one of the same service
    // stay apart.
    auto code = static_cast<juce::int64> ((name + "|" + colour.toString() + "|" + juce::String (width) + "x" + juce::String (height)).hashCode64());
    auto image = juce::ImageCache::getFromHashCode (code);
    if (image.isValid())
        return image;

    image = juce::Image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        auto area = image.getBounds().toFloat();
        g.setColour (colour);
        g.fillRoundedRectangle (area, juce::jmin (area.getWidth(), area.getHeight()) * 0.12f);
        g.setColour (juce::Colours::white);
        // The floor of 6.0 matters below a height of 20; a height of 24 gives 7.2.
        g.setFont (juce::Font (juce::jmax (6.0f, area.getHeight() * 0.3f), juce::Font::bold));
        g.drawFittedText (name, image.getBounds().reduced (juce::jmax (1, height / 10)), juce::Justification::centred, 2, 0.6f);
    }
    juce::ImageCache::addImageToCache (image, code);
    return image;
}
} // namespace remote_media
