#pragma once

#include "midi/devices/MidiTextElement.h"

#include <array>
#include <cstdint>
#include <map>

namespace midi
{
/** One character position of a Denon display as its two controller messages: the
    display code's high four bits go out on the position's first controller, its low
    four bits on the second. A record with no character holds 0xB0 0xFF 0x01 0xB0 0xFF
    0x00, which shows the display code 0x10. */
class DenonMidiCharacter
{
public:
    /** Which controllers carry each character position, leftmost first. */
    struct Positions
    {
        std::vector<uint8_t> controller1, controller2;
    };

    DenonMidiCharacter() = default;
    explicit DenonMidiCharacter (uint8_t displayCode);

    /** Writes the controller numbers of a position (0 is the leftmost character). */
    void forPosition (const Positions& positions, int position);
    /** Both messages become controller messages on that channel index (channel - 1). */
    void withChannel (int channelIndex);

    juce::MidiMessage getFirstMessage() const { return juce::MidiMessage (bytes[0], bytes[1], bytes[2]); }
    juce::MidiMessage getSecondMessage() const { return juce::MidiMessage (bytes[3], bytes[4], bytes[5]); }

private:
    std::array<uint8_t, 6> bytes { 0xb0, 0xff, 0x01, 0xb0, 0xff, 0x00 };
};

/** A Denon controller display: its character table and controller numbers by position.
    Rendering writes every position, left to right, the text's characters first and
    then spaces; a character the table lacks shows the display code 0x10. */
class DenonMidiTextElement : public MidiTextElement
{
public:
    using CharacterTable = std::map<uint16_t, DenonMidiCharacter>;

    void render (const juce::String& text, MidiSequence& sequence, int channel) const override;
    void addBlankEvents (std::vector<MidiEvent>& events, int channel) const override;
    int getWidth() const override { return (int) positions.controller1.size(); }
    juce::String getKind() const override { return kind; }

protected:
    DenonMidiTextElement (juce::String kindName, DenonMidiCharacter::Positions characterPositions, CharacterTable characterTable);

private:
    /** The record of a character code, or a record with no character. */
    DenonMidiCharacter getCharacter (juce::juce_wchar code) const;
    /** The record of a character, set for its position and channel. */
    DenonMidiCharacter place (juce::juce_wchar code, int position, int channel) const;

    const juce::String kind;
    const DenonMidiCharacter::Positions positions;
    const CharacterTable table;
};

/** The upper display of the Denon HC4500 (12 characters). */
class DenonHC4500_1MidiTextElement final : public DenonMidiTextElement
{
public:
    static const DenonHC4500_1MidiTextElement& getInstance();

private:
    DenonHC4500_1MidiTextElement();
};

/** The lower display of the Denon HC4500 (12 characters). */
class DenonHC4500_2MidiTextElement final : public DenonMidiTextElement
{
public:
    static const DenonHC4500_2MidiTextElement& getInstance();

private:
    DenonHC4500_2MidiTextElement();
};

/** The upper display of the Denon S3700 (16 characters). */
class DenonS3700_1MidiTextElement final : public DenonMidiTextElement
{
public:
    static const DenonS3700_1MidiTextElement& getInstance();

private:
    DenonS3700_1MidiTextElement();
};

/** The lower display of the Denon S3700 (16 characters). */
class DenonS3700_2MidiTextElement final : public DenonMidiTextElement
{
public:
    static const DenonS3700_2MidiTextElement& getInstance();

private:
    DenonS3700_2MidiTextElement();
};
} // namespace midi
