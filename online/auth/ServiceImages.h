#pragma once

#include <juce_graphics/juce_graphics.h>

namespace remote_media
{
/** The pictures of an endpoint record, drawn here rather than compiled in: the service's
    name in white on its colour. Kept in JUCE's image cache under a code of the name, the
    colour and the size, so every record and form of a service shares one image.
    Message thread (images are drawn with the message thread's fonts). */
juce::Image serviceImage (const juce::String& name, juce::Colour colour, int width, int height);
} // namespace remote_media
