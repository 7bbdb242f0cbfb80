#pragma once

#include "foundation/trelm/Id.h"

#include <functional>

namespace midi
{
class MidiPresetRegistry;

/** Start-up: makes the 44 built-in MIDI presets in the program's registration order,
    each with the next id, and adds each to the registry. The eight keyboard presets
    take their ids from the same counter between the "Polar Inc.-Dec. Button" and the
    "Polar Wheel" (ids 26 to 33): `registerKeyboardRows` registers them at that point.
    The "Relative Normal Fader/Knob" is not registered. */
void registerMidiPresets (MidiPresetRegistry& registry, const std::function<trelm::Id()>& nextPresetId,
                          const std::function<void()>& registerKeyboardRows);
} // namespace midi
