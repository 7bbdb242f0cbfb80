/*
 * Turns text into the controller messages that set each character position of four Denon displays.
 * A table built once per display maps a character code to a record of two messages. Rendering and
 * blanking both go through place(), which copies that record and stamps the channel and the
 * position's two controller numbers on it. Width follows from the length of the controller lists,
 * so the same code serves 12 and 16 positions. The displays are shared constant instances, which
 * findKind looks up by their kind text.
 */
#include "midi/devices/DenonMidiTextElements.h"

#include "midi/devices/MidiSequence.h"

namespace midi
{
namespace
{
/** Printable ASCII shows as its own code; the extra codes replace or add entries. */
DenonMidiTextElement::CharacterTable makeDenonTable (std::initializer_list<std::pair<uint16_t, uint8_t>> extra)
{
    // The range stops at 0x7d, so 0x7e (~) has no entry and shows the fallback code, as does every
    // other code that neither the loop nor the extras add.
    DenonMidiTextElement::CharacterTable table;
    for (uint16_t code = 0x20; code <= 0x7d; ++code)
        table.emplace (code, DenonMidiCharacter ((uint8_t) code));
    // Must run after the loop and must overwrite: a plain emplace would keep the entry already
    // made for 0x24.
    for (const auto& [code, displayCode] : extra)
        table.insert_or_assign (code, DenonMidiCharacter (displayCode));
    return table;
}

// The HC4500 has no dollar sign at 0x24; its 0xAB shows one. The few Latin-1 letters
// map to the accented glyphs the display has.
DenonMidiTextElement::CharacterTable makeHC4500Table()
{
    return makeDenonTable ({ { 0x24, 0xab }, { 0xc2, 0xee }, { 0xc3, 0xf8 }, { 0xc4, 0xfb }, { 0xc5, 0xfe },
                             { 0xce, 0xa1 }, { 0xcf, 0xa8 }, { 0xe2, 0x1f } });
}

// Here 0x24 keeps its own code, unlike on the HC4500. The table is also shorter: 0xc4, for
// example, is absent and gets the fallback.
DenonMidiTextElement::CharacterTable makeS3700Table()
{
    return makeDenonTable ({ { 0xc2, 0xbf }, { 0xc3, 0xff }, { 0xe2, 0xb8 } });
}

// The index is the character position, and the same index in the matching second list carries the
// low four bits, so the order matters. The numbers skip 0x06, and 0x26 in the second list, so a
// plain counting loop can't replace them.
std::vector<uint8_t> display1Controllers1() { return { 0x01, 0x02, 0x03, 0x04, 0x05, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d }; }
std::vector<uint8_t> display1Controllers2() { return { 0x21, 0x22, 0x23, 0x24, 0x25, 0x27, 0x28, 0x29, 0x2a, 0x2b, 0x2c, 0x2d }; }
// Shares no number with the upper display's lists, so both displays can be written on one channel
// without overwriting each other.
std::vector<uint8_t> display2Controllers1() { return { 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19 }; }
std::vector<uint8_t> display2Controllers2() { return { 0x2e, 0x2f, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39 }; }

/** The S3700 extends the HC4500's twelve positions by four. */
std::vector<uint8_t> extendedPositions (const std::vector<uint8_t>& twelve, std::initializer_list<uint8_t> four)
{
    auto all = twelve;
    all.insert (all.end(), four);
    return all;
}

constexpr juce::juce_wchar denonSpace = 0x20;
} // namespace

// Code 0x41 is split into the values 0x04 and 0x01. The controller numbers stay 0xff, which is no
// valid MIDI data byte, until forPosition sets them.
DenonMidiCharacter::DenonMidiCharacter (uint8_t displayCode)
    : bytes { 0xb0, 0xff, (uint8_t) (displayCode >> 4), 0xb0, 0xff, (uint8_t) (displayCode & 0x0f) }
{
}

// The position is not range-checked; callers keep it from 0 to below getWidth().
void DenonMidiCharacter::forPosition (const Positions& positions, int position)
{
    bytes[1] = positions.controller1[(size_t) position];
    bytes[4] = positions.controller2[(size_t) position];
}

void DenonMidiCharacter::withChannel (int channelIndex)
{
    // Only the low four bits count: index 0 gives 0xb0, index 15 gives 0xbf, and index 16 wraps
    // round to 0xb0.
    bytes[0] = bytes[3] = (uint8_t) (0xb0 + (channelIndex & 0x0f));
}

//==============================================================================
DenonMidiTextElement::DenonMidiTextElement (juce::String kindName, DenonMidiCharacter::Positions characterPositions,
                                            CharacterTable characterTable)
    : kind (std::move (kindName)), positions (std::move (characterPositions)), table (std::move (characterTable))
{
    // Width is taken from the first list alone, so a shorter second list would be read past its
    // end. The check acts in debug builds only.
    jassert (positions.controller1.size() == positions.controller2.size());
}

DenonMidiCharacter DenonMidiTextElement::getCharacter (juce::juce_wchar code) const
{
    // Codes beyond 16 bits would alias table entries if cut down; they have no glyph.
    if (code < 0 || code > 0xffff)
        return {};
    const auto found = table.find ((uint16_t) code);
    return found != table.end() ? found->second : DenonMidiCharacter();
}

DenonMidiCharacter DenonMidiTextElement::place (juce::juce_wchar code, int position, int channel) const
{
    // Works on a copy, so the shared table never changes. A fallback record gets its channel and
    // controllers here too, and only its values 0x01 and 0x00 remain.
    auto character = getCharacter (code);
    character.withChannel (channel - 1);
    character.forPosition (positions, position);
    return character;
}

void DenonMidiTextElement::render (const juce::String& text, MidiSequence& sequence, int channel) const
{
    const int width = getWidth();
    const int shown = std::min (width, text.length());
    auto character = text.getCharPointer();
    for (int i = 0; i < width; ++i)
    {
        // The text pointer advances only while i is below shown, so it never passes the end of a
        // short text. "HI" on 12 positions gives two letters and ten spaces, 24 events in all;
        // longer text is cut at the width.
        const auto placed = place (i < shown ? character.getAndAdvance() : denonSpace, i, channel);
        sequence.addEvent (MidiEvent (placed.getFirstMessage()), 0);
        sequence.addEvent (MidiEvent (placed.getSecondMessage()), 0);
    }
}

// Appends the messages that rendering an empty text would give, two per position, and leaves
// events already in the vector alone.
void DenonMidiTextElement::addBlankEvents (std::vector<MidiEvent>& events, int channel) const
{
    for (int i = 0; i < getWidth(); ++i)
    {
        const auto placed = place (denonSpace, i, channel);
        events.emplace_back (placed.getFirstMessage());
        events.emplace_back (placed.getSecondMessage());
    }
}

//==============================================================================
// Single instances built on first use; the language makes that first use thread-safe,
// and the tables are only read afterwards.
const DenonHC4500_1MidiTextElement& DenonHC4500_1MidiTextElement::getInstance()
{
    static const DenonHC4500_1MidiTextElement instance;
    return instance;
}

DenonHC4500_1MidiTextElement::DenonHC4500_1MidiTextElement()
    : DenonMidiTextElement ("DENONHC4500_1", { display1Controllers1(), display1Controllers2() }, makeHC4500Table())
{
}

const DenonHC4500_2MidiTextElement& DenonHC4500_2MidiTextElement::getInstance()
{
    static const DenonHC4500_2MidiTextElement instance;
    return instance;
}

DenonHC4500_2MidiTextElement::DenonHC4500_2MidiTextElement()
    : DenonMidiTextElement ("DENONHC4500_2", { display2Controllers1(), display2Controllers2() }, makeHC4500Table())
{
}

const DenonS3700_1MidiTextElement& DenonS3700_1MidiTextElement::getInstance()
{
    static const DenonS3700_1MidiTextElement instance;
    return instance;
}

DenonS3700_1MidiTextElement::DenonS3700_1MidiTextElement()
    : DenonMidiTextElement ("DENONS3700_1",
                            { extendedPositions (display1Controllers1(), { 0x58, 0x59, 0x5a, 0x5b }),
                              extendedPositions (display1Controllers2(), { 0x5c, 0x5d, 0x5e, 0x5f }) },
                            makeS3700Table())
{
}

const DenonS3700_2MidiTextElement& DenonS3700_2MidiTextElement::getInstance()
{
    static const DenonS3700_2MidiTextElement instance;
    return instance;
}

// The last four second controllers follow no fixed offset from the first ones (0x6c pairs with
// 0x70, 0x6d with 0x75), so they can't be computed.
DenonS3700_2MidiTextElement::DenonS3700_2MidiTextElement()
    : DenonMidiTextElement ("DENONS3700_2",
                            { extendedPositions (display2Controllers1(), { 0x6c, 0x6d, 0x6e, 0x6f }),
                              extendedPositions (display2Controllers2(), { 0x70, 0x75, 0x76, 0x77 }) },
                            makeS3700Table())
{
}

//==============================================================================
const MidiTextElement* MidiTextElement::findKind (const juce::String& kind)
{
    // The casts give the list one element type. The first call builds all four displays, whichever
    // is asked for, and the match is exact, including case. The returned pointer refers to a
    // static instance, so the caller must not delete it.
    for (const MidiTextElement* element : { static_cast<const MidiTextElement*> (&DenonS3700_1MidiTextElement::getInstance()),
                                            static_cast<const MidiTextElement*> (&DenonS3700_2MidiTextElement::getInstance()),
                                            static_cast<const MidiTextElement*> (&DenonHC4500_1MidiTextElement::getInstance()),
                                            static_cast<const MidiTextElement*> (&DenonHC4500_2MidiTextElement::getInstance()) })
        if (element->getKind() == kind)
            return element;
    return nullptr;
}
} // namespace midi
