#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace control
{
/** How a modifier channel takes part in conditions: not at all, on/off (one
    bit) or a value 1 to 7 (three bits). */
enum class ModifierChannelType : int
{
    None = 0,
    Logic = 1,
    Selector = 2
};

/** Sets the process-wide layout of channel 1 to 10; refused (false, layout
    unchanged) when the fields would need more than 12 bits or the channel is
    outside 1 to 10. Written at start-up on the message thread; any thread reads. */
bool setModifierChannelType (int channel, ModifierChannelType type);
ModifierChannelType getModifierChannelType (int channel);

/** Which modifier states a controller mapping requires: a 12-bit word whose
    fields follow the channel layout; 0 is no condition.

    Fields are laid out in channel order, a `Logic` channel taking one bit and a
    `Selector` channel three; `None` channels take no bits, so every field lies
    within the 12 bits the layout allows. Changes and texts are checked against
    the layout: an item for a channel of another type is refused.

    Text: items "MLn" (logic channel n on) and "MSn=v" (selector n at v) joined
    by ", "; attribute "modifiers" in mapping documents. A plain value. */
class ModifierCondition
{
public:
    ModifierCondition() = default;
    explicit ModifierCondition (uint32_t conditionWord) : word (conditionWord & mask) {}

    static constexpr uint32_t mask = 0xFFF;

    uint32_t getWord() const noexcept { return word; }
    bool isEmpty() const noexcept { return word == 0; }
    void clear() noexcept { word = 0; }

    bool getLogic (int channel) const;
    int getSelector (int channel) const;
    /** False, with the word unchanged, when the channel is not a `Logic` channel. */
    bool setLogic (int channel, bool on);
    /** False, with the word unchanged, when the channel is not a `Selector` channel or v is outside 0 to 7. */
    bool setSelector (int channel, int value);

    juce::String toString() const;
    /** On failure returns false; the word then holds the items read before the failing one. */
    bool fromString (const juce::String& text);

    bool readXml (const juce::XmlElement& element);
    void writeXml (juce::XmlElement& element) const;

    /** The bit offset of a channel's field under the current layout. */
    static int getOffset (int channel);

    bool operator== (const ModifierCondition&) const noexcept = default;

private:
    uint32_t word = 0;
};
} // namespace control
