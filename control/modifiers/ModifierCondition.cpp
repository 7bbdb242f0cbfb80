/*
 * Keeps one process-wide layout of channel types and reads or writes 12-bit condition words
 * through it. No word stores where its fields lie: each access adds up the widths of the lower
 * channels again, so a word has a meaning only under the layout in force, and the layout has to be
 * set before words are built or parsed. Text and XML reading go through the same setters as direct
 * calls and so meet the same type checks.
 */
#include "control/modifiers/ModifierCondition.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <mutex>

namespace control
{
namespace
{
constexpr int numLayoutChannels = 10;

std::array<std::atomic<int>, numLayoutChannels>& layout()
{
    // Zero-initialised entries equal `None`, so a layout nobody has set takes no bits.
    static std::array<std::atomic<int>, numLayoutChannels> types {};
    return types;
}

int widthOf (ModifierChannelType type)
{
    return type == ModifierChannelType::Logic ? 1 : (type == ModifierChannelType::Selector ? 3 : 0);
}

bool isLayoutChannel (int channel)
{
    return channel >= 1 && channel <= numLayoutChannels;
}
} // namespace

bool setModifierChannelType (int channel, ModifierChannelType type)
{
    if (! isLayoutChannel (channel))
        return false;

    // Writers are serialised so two layout changes cannot both pass the width check.
    static std::mutex writeLock;
    const std::lock_guard<std::mutex> lock (writeLock);

    int width = 0;
    // The new type is counted in place of the channel's present one, so a full layout can still
    // swap a selector for a logic channel (12 bits become 10).
    for (int n = 1; n <= numLayoutChannels; ++n)
        width += widthOf (n == channel ? type : getModifierChannelType (n));
    if (width > 12)
        return false;
    layout()[(size_t) channel - 1] = (int) type;
    return true;
}

ModifierChannelType getModifierChannelType (int channel)
{
    // Channels outside 1 to 10 read as `None`, which is why the getters and setters below need no
    // range check of their own.
    return isLayoutChannel (channel) ? (ModifierChannelType) layout()[(size_t) channel - 1].load() : ModifierChannelType::None;
}

int ModifierCondition::getOffset (int channel)
{
    int offset = 0;
    // With channel 1 `Logic` and channel 2 `Selector`, channel 3 starts at 1 + 3 = 4.
    for (int n = 1; n < channel && n <= numLayoutChannels; ++n)
        offset += widthOf (getModifierChannelType (n));
    return offset;
}

bool ModifierCondition::getLogic (int channel) const
{
    return getModifierChannelType (channel) == ModifierChannelType::Logic && ((word >> getOffset (channel)) & 1u) != 0;
}

int ModifierCondition::getSelector (int channel) const
{
    if (getModifierChannelType (channel) != ModifierChannelType::Selector)
        return 0;
    return (int) ((word >> getOffset (channel)) & 7u);
}

bool ModifierCondition::setLogic (int channel, bool on)
{
    if (getModifierChannelType (channel) != ModifierChannelType::Logic)
        return false;
    const int offset = getOffset (channel);
    word = ((word & ~(1u << offset)) | ((on ? 1u : 0u) << offset)) & mask;
    return true;
}

bool ModifierCondition::setSelector (int channel, int value)
{
    if (getModifierChannelType (channel) != ModifierChannelType::Selector || value < 0 || value > 7)
        return false;
    const int offset = getOffset (channel);
    // All three old bits are cleared first; otherwise writing 5 over 2 would merge into 7.
    word = ((word & ~(7u << offset)) | ((uint32_t) value << offset)) & mask;
    return true;
}

juce::String ModifierCondition::toString() const
{
    juce::StringArray items;
    for (int n = 1; n <= numLayoutChannels; ++n)
    {
        const auto type = getModifierChannelType (n);
        // A selector at 0 is left out like a logic channel that is off; `fromString` clears the
        // word first, so both read back as 0.
        if (type == ModifierChannelType::Logic && getLogic (n))
            items.add ("ML" + juce::String (n));
        else if (type == ModifierChannelType::Selector && getSelector (n) != 0)
            items.add ("MS" + juce::String (n) + "=" + juce::String (getSelector (n)));
    }
    return items.joinIntoString (", ");
}

bool ModifierCondition::fromString (const juce::String& text)
{
    clear();
    auto rest = text.trim();
    while (rest.isNotEmpty())
    {
        const int comma = rest.indexOfChar (',');
        const auto token = (comma < 0 ? rest : rest.substring (0, comma)).trim();
        rest = comma < 0 ? juce::String() : rest.substring (comma + 1).trim();

        // The shortest item is three characters such as "ML1". An empty item between commas fails
        // here, while one trailing comma just ends the loop.
        if (token.length() < 3 || token[0] != 'M')
            return false;

        const int equals = token.indexOfChar ('=');
        const auto digits = token.substring (2, equals < 0 ? token.length() : equals);
        if (digits.isEmpty() || digits.length() > 2 || ! digits.containsOnly ("0123456789"))
            return false;
        const int channel = digits.getIntValue();
        if (! isLayoutChannel (channel))
            return false;

        // A well-formed item with another second letter, such as "MX1", matches neither branch and
        // is skipped without failing.
        if (token[1] == 'L')
        {
            // Comparing with the rebuilt text refuses spellings that parse to the right number but
            // are not canonical, such as "ML01" or "ML1=1".
            if (token != "ML" + juce::String (channel) || ! setLogic (channel, true))
                return false;
        }
        else if (token[1] == 'S')
        {
            const auto valueText = token.substring (equals + 1);
            if (equals < 0 || token != "MS" + juce::String (channel) + "=" + valueText || valueText.length() != 1
                || ! valueText.containsOnly ("01234567") || ! setSelector (channel, valueText.getIntValue()))
                return false;
        }
    }
    return true;
}

bool ModifierCondition::readXml (const juce::XmlElement& element)
{
    // A missing attribute gives an empty text, which reads successfully as no condition.
    return fromString (element.getStringAttribute ("modifiers").trim());
}

void ModifierCondition::writeXml (juce::XmlElement& element) const
{
    const auto text = toString();
    if (text.isNotEmpty())
        element.setAttribute ("modifiers", text);
}
} // namespace control
