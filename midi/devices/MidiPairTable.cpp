/*
 * Holds, parses, writes and applies 14-bit controller pairs for sixteen channels. Reading starts
 * from a cleared table, turns attribute text into numbers and passes accepted pairs through
 * setPair, which keeps the LSB and the order flag in two parallel maps under the same channel
 * index and MSB. Two flags, set while reading, then decide what applying and writing yield:
 * standard pairing, one shared table, or separate ones. Nothing here locks, so the holder must
 * guard the calls.
 */
#include "midi/devices/MidiPairTable.h"

namespace midi
{
namespace midi_pair_table
{
constexpr const char* tableTag = "fourteenBitsMidiTable";
constexpr const char* pairTag = "pair";

bool readFlag (const juce::String& text)
{
    // Only the first character after leading blanks counts, so "true", "Yes" and "1" give true;
    // empty text yields the terminating zero and so false.
    const auto first = text.trimStart()[0];
    return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
}

juce::String hexText (int number)
{
    return "0x" + juce::String::toHexString (number);
}
} // namespace midi_pair_table

void MidiPairTable::clear()
{
    *this = MidiPairTable();
}

bool MidiPairTable::setPair (int channelIndex, int msb, int lsb, bool reversed)
{
    if (! juce::isPositiveAndBelow (channelIndex, 16) || ! juce::isPositiveAndBelow (msb, 128) || ! juce::isPositiveAndBelow (lsb, 128)
        || msb == lsb)
        return false;
    // A repeated MSB overwrites both its LSB and its flag, so the last pair read wins. Both maps
    // must be written together, as the flag is looked up by the same MSB.
    pairs[(size_t) channelIndex][(uint8_t) msb] = (uint8_t) lsb;
    reverseOrder[(size_t) channelIndex][(uint8_t) msb] = reversed;
    return true;
}

std::map<uint8_t, uint8_t> MidiPairTable::getPairs (int channelIndex) const
{
    return juce::isPositiveAndBelow (channelIndex, 16) ? pairs[(size_t) channelIndex] : std::map<uint8_t, uint8_t>();
}

std::vector<MidiPair> MidiPairTable::getPairsToApply() const
{
    std::vector<MidiPair> list;
    const auto addPairsOf = [&] (size_t index, int channel) {
        for (const auto& [msb, lsb] : pairs[index])
        {
            const auto reversed = reverseOrder[index].find (msb);
            list.push_back ({ channel, msb, lsb, reversed != reverseOrder[index].end() && reversed->second });
        }
    };

    for (int channel = 1; channel <= 16; ++channel)
    {
        // The standard pairing is generated here and not stored in the maps: 32 pairs on each of
        // 16 channels, 512 in all. A shared table is expanded instead, so its single pair 1 and 33
        // gives 16 entries, one per channel.
        if (! tableRead)
            for (int msb = 0; msb < 32; ++msb)
                list.push_back ({ channel, msb, msb + 32, false });
        else
            addPairsOf (oneTableForAllChannels ? 0 : (size_t) channel - 1, channel);
    }
    return list;
}

void MidiPairTable::applyTo (MidiPairTarget& target) const
{
    target.clearPairs();
    for (const auto& pair : getPairsToApply())
        target.addPair (pair.channel, pair.msb, pair.lsb, pair.reverseOrder);
}

int64_t MidiPairTable::readNumber (const juce::String& text)
{
    // Kept while it is read: a text with leading blanks trims to a new string.
    const auto trimmed = text.trimStart();
    auto p = trimmed.getCharPointer();
    // The prefix is tested before the sign, so hexadecimal takes no sign: "-0x10" reads as
    // decimal, stops at the "x" and gives 0.
    const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    bool negative = false;
    if (hex)
        p += 2;
    else if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    int64_t value = 0;
    for (;; ++p)
    {
        const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue (*p) : (juce::CharacterFunctions::isDigit (*p) ? (int) (*p - '0') : -1);
        if (digit < 0)
            break;
        // Clamping at every digit keeps the product within 64 bits however long the text is.
        // "0x1F" goes 1, then 1 * 16 + 15 = 31.
        value = std::min (value * (hex ? 16 : 10) + digit, tooLarge);
    }
    return negative ? -value : value;
}

void MidiPairTable::readXml (const juce::XmlElement& inputMappings)
{
    using namespace midi_pair_table;
    // Must come first: a leftover tableRead would make the first table without a channel end the
    // loop below.
    clear();

    for (auto* table : inputMappings.getChildWithTagNameIterator (tableTag))
    {
        int64_t index = 0;
        if (table->hasAttribute ("channel"))
        {
            // The table has 16 channel slots; one that names another channel is not any of them.
            index = readNumber (table->getStringAttribute ("channel")) - 1;
            if (index < 0 || index > 15)
                continue;
        }
        else
        {
            if (tableRead)
                break;
            oneTableForAllChannels = true;
        }
        // Set before any pair is checked, so even a table with no usable pair switches the
        // standard pairing off.
        tableRead = true;

        for (auto* pair : table->getChildWithTagNameIterator (pairTag))
        {
            const auto msbText = pair->getStringAttribute ("msb");
            const auto lsbText = pair->getStringAttribute ("lsb");
            // A missing attribute would otherwise read as controller 0.
            if (msbText.isEmpty() || lsbText.isEmpty())
                continue;
            const auto msb = readNumber (msbText), lsb = readNumber (lsbText);
            // The range is checked on the 64-bit values, before the casts: 0x10000000b cut to 32
            // bits would pass as 11. Equal numbers are left for setPair to refuse.
            if (msb >= 0 && msb < 128 && lsb >= 0 && lsb < 128)
                setPair ((int) index, (int) msb, (int) lsb, readFlag (pair->getStringAttribute ("reverseOrder")));
        }
    }
}

void MidiPairTable::writeXml (juce::XmlElement& inputMappings) const
{
    using namespace midi_pair_table;
    if (! tableRead)
        return;

    int insertAt = 0;
    const auto writeTable = [&] (size_t index, int channel) {
        auto* table = new juce::XmlElement (tableTag);
        if (channel > 0)
            table->setAttribute ("channel", channel);
        for (const auto& [msb, lsb] : pairs[index])
        {
            auto* pair = table->createNewChildElement (pairTag);
            pair->setAttribute ("msb", hexText (msb));
            pair->setAttribute ("lsb", hexText (lsb));
            const auto reversed = reverseOrder[index].find (msb);
            pair->setAttribute ("reverseOrder", reversed != reverseOrder[index].end() && reversed->second ? "1" : "0");
        }
        // The parent takes ownership of the table. The rising index keeps the tables in channel
        // order ahead of the existing children.
        inputMappings.insertChildElement (table, insertAt++);
    };

    if (oneTableForAllChannels && ! pairs[0].empty())
    {
        writeTable (0, 0);
        return;
    }
    for (int channel = 1; channel <= 16; ++channel)
        if (! pairs[(size_t) channel - 1].empty())
            writeTable ((size_t) channel - 1, channel);
}
} // namespace midi
