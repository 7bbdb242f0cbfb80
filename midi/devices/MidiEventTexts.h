#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace midi
{
/** Display texts of one MIDI message, as the mapping tree and learn windows show
    events. Numbers in upper-case hexadecimal; channels 1 to 16 in decimal.

    Long: "Channel 1 - Note 0x3C", "Channel 3 - Controller 0x1", "Channel 2 - Pitch Wheel",
    "Channel 1 - Program Change 0x5"; other messages end after "Channel n - ". */
juce::String describeEvent (const juce::MidiMessage& message);

/** Short: "N3C CH1", "CC1 CH3", "PW CH2", "PG5 CH1"; other messages only " CHn". */
juce::String describeEventShort (const juce::MidiMessage& message);
} // namespace midi
