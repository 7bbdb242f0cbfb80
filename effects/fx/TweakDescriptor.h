#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace fx
{
/** What one tweak is: its name (unique within its Tweakable, the key of the tweak-sheet
    presets), its kind of value and how many values its value object holds.

    A plain record; Tweakables usually keep theirs in a function-local static table built on
    first use and hand out const references to it. Read from any thread once built. */
struct TweakDescriptor
{
    /** `type`: a switch (0.0 or 1.0), a continuous value in 0..1, a bipolar value in -1..1. */
    static constexpr std::int32_t switchType = 0;
    static constexpr std::int32_t continuousType = 1;
    static constexpr std::int32_t bipolarType = 2;

    /** `style`: readable and writable, or only readable (a meter). */
    static constexpr std::int32_t readWriteStyle = 3;
    static constexpr std::int32_t readOnlyStyle = 1;

    juce::String name;
    std::int32_t type = continuousType;
    /** 1 on times and rates that beat synchronisation can drive, and on the beat
        synchronisation tweaks themselves. */
    std::int32_t timeRelated = 0;
    std::int32_t style = readWriteStyle;
    /** In 0..1 units (a bipolar tweak's centre is 0.5). */
    double defaultValue = 0.0;
    /** Values in the tweak's value object; the tweak-sheet writer writes this many records. */
    std::int32_t valueCount = 1;

    /** The one process-wide invalid descriptor: empty name, type -1, timeRelated -1, style 0,
        default 0, one value. Answered for an index a Tweakable does not have. */
    static const TweakDescriptor& invalid() noexcept;
};
} // namespace fx
