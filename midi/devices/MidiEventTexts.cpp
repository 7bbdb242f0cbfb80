/*
 * Turns a MIDI message into a long or a short label by testing its kind in turn and appending that
 * kind's number, if it has one, in hexadecimal.
 */
#include "midi/devices/MidiEventTexts.h"

namespace midi
{
namespace
{
juce::String upperHex (int number)
{
    // There is no zero padding: 60 gives "3C" and 5 gives "5".
    return juce::String::toHexString (number).toUpperCase();
}
} // namespace

juce::String describeEvent (const juce::MidiMessage& message)
{
    // JUCE reports channel 0 for messages without a channel, such as SysEx.
    juce::String text ("Channel " + juce::String (message.getChannel()) + " - ");

    if (message.isNoteOnOrOff())
        text << "Note 0x" << upperHex (message.getNoteNumber());
    else if (message.isController())
        text << "Controller 0x" << upperHex (message.getControllerNumber());
    else if (message.isPitchWheel())
        text << "Pitch Wheel";
    else if (message.isProgramChange())
        text << "Program Change 0x" << upperHex (message.getProgramChangeNumber());

    return text;
}

juce::String describeEventShort (const juce::MidiMessage& message)
{
    juce::String text;

    // Note-on and note-off share this branch, so pressing and releasing a key give the same text.
    if (message.isNoteOnOrOff())
        text << "N" << upperHex (message.getNoteNumber());
    else if (message.isController())
        text << "CC" << upperHex (message.getControllerNumber());
    else if (message.isPitchWheel())
        text << "PW";
    else if (message.isProgramChange())
        text << "PG" << upperHex (message.getProgramChangeNumber());

    return text << " CH" << juce::String (message.getChannel());
}
} // namespace midi
