#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace midi
{
/** One 14-bit controller pair as the MIDI input takes it: on that channel (1 to
    16), controller `msb` carries the high seven bits and `lsb` the low ones;
    `reverseOrder` says the controller sends the LSB before the MSB. */
struct MidiPair
{
    int channel = 1;
    int msb = 0;
    int lsb = 0;
    bool reverseOrder = false;

    friend bool operator== (const MidiPair&, const MidiPair&) = default;
};

/** What takes a pair table: the MIDI input's `clearPairs` and `addPair`. */
class MidiPairTarget
{
public:
    virtual ~MidiPairTarget() = default;
    virtual void clearPairs() = 0;
    virtual void addPair (int channel, int msb, int lsb, bool reverseOrder) = 0;
};

/** The 14-bit controller pairs of one controller, as its mapping document names
    them: one map per channel, or one map (channel 1's) for all channels. A
    controller whose document names none pairs controllers 0 to 31 with 32 to 63
    on every channel, as the MIDI standard does.

    The "fourteenBitsMidiTable" elements of "input-mappings" are its file form
    (`readXml`, `writeXml`). A value; the input mapping set that holds it guards it. */
class MidiPairTable
{
public:
    /** Forgets every pair: the standard pairing holds again. */
    void clear();

    /** Stores a pair of a channel index (0 to 15); false, with nothing stored, for
        an index outside them, equal numbers or a number outside 0 to 127. */
    bool setPair (int channelIndex, int msb, int lsb, bool reverseOrder);

    bool hasPairTable() const noexcept { return tableRead; }
    bool isOneTableForAllChannels() const noexcept { return oneTableForAllChannels; }
    /** The pairs of a channel index, MSB to LSB; empty outside 0 to 15. */
    std::map<uint8_t, uint8_t> getPairs (int channelIndex) const;

    /** The pairs the MIDI input gets, in channel, then MSB order (see the class comment). */
    std::vector<MidiPair> getPairsToApply() const;
    /** Clears the target, then adds every pair of `getPairsToApply`. */
    void applyTo (MidiPairTarget& target) const;

    /** Replaces the table by the "fourteenBitsMidiTable" children of the element. A
        table with a "channel" (1 to 16; a table naming another is skipped) fills that
        channel's map; the first table without one fills channel 1's map for all
        channels, and a later table without one ends the reading. A "pair" is taken
        when "msb" and "lsb" read as different numbers from 0 to 127 ("0x" for
        hexadecimal, in any case; otherwise the leading decimal number). */
    void readXml (const juce::XmlElement& inputMappings);
    /** Adds the tables to the element, before its other children: nothing when no
        table was read, one table without channel for one table for all channels
        (when it holds a pair), else one table per channel that holds pairs. */
    void writeXml (juce::XmlElement& inputMappings) const;

    /** The leading number of a text (after white space), hexadecimal after "0x" in
        any case, signed decimal otherwise; 0 when there is none. A number of more
        digits than any pair or channel needs saturates (at `tooLarge`) instead of
        wrapping, so "0x10000000b" is never read as 11. */
    static int64_t readNumber (const juce::String& text);
    static constexpr int64_t tooLarge = int64_t (1) << 40;

    friend bool operator== (const MidiPairTable&, const MidiPairTable&) = default;

private:
    std::array<std::map<uint8_t, uint8_t>, 16> pairs;
    std::array<std::map<uint8_t, bool>, 16> reverseOrder;
    bool tableRead = false;
    bool oneTableForAllChannels = false;
};
} // namespace midi
