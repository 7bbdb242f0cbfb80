#pragma once

#include "foundation/trelm/ValuePayload.h"

#include <juce_graphics/juce_graphics.h>

namespace trelm
{
class SurfaceStyle;

/** Draws a pretty truth value: a faint square outline at x 4 of the area, centred
    in its height, filled light grey when true. Only the area's position and
    height are used. */
void paintPrettyBool (const ValuePayload& payload, juce::Graphics& g, const juce::Rectangle<int>& area,
                      const SurfaceStyle& style);
} // namespace trelm

namespace kelt
{
/** Gives the foundation's richer value types their editors and presentation: the
    byte count, date, date-and-time, duration, pretty truth and truth selector
    types, and the string types. Call once on the message thread before the first editor is asked for
    (the program does it at start-up); calling again changes nothing. Explicit
    rather than a static registrar, so no type is asked for an editor before the
    kit's statics exist. */
void registerValueEditors();
} // namespace kelt
