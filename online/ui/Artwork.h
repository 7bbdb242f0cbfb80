#pragma once

#include <juce_graphics/juce_graphics.h>

namespace remote_media
{
/** The built-in artwork sent when a recording has none: 60 x 60 when `small`, else
    500 x 500. Repeated calls share one decoded picture (JUCE's image cache). */
juce::Image getDefaultArtwork (bool small);

/** Replaces `picture` by its centred square (the shorter side's length). */
void cropToCentredSquare (juce::Image& picture);
} // namespace remote_media
