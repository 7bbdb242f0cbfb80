/*
 * Wraps a MIDI message so that it can be looked up by an integer key, described as text, stored as
 * XML and read as a 7-bit or 14-bit value. The pairing decides which bytes answer: an LSB half
 * takes its controller number from the attached MSB event and adds its own low bits to that
 * event's value. Key, text, XML and pin display all ask getControllerNumber, so a pair is
 * identified the same way in each. The pin at the end holds one such event by value and passes
 * copies along its connections.
 */
#include "midi/devices/MidiEvent.h"

#include "midi/devices/MidiEventTexts.h"

#include <algorithm>
#include <limits>

namespace midi
{
namespace midievent
{
bool isNoteStatus (uint8_t status) noexcept { return status >= 0x80 && status <= 0x9F; }
bool isControllerStatus (uint8_t status) noexcept { return (status & 0xF0) == 0xB0; }
bool isPitchWheelStatus (uint8_t status) noexcept { return (status & 0xF0) == 0xE0; }

/** A byte of the message, 0 beyond its end. */
int byteAt (const juce::MidiMessage& message, int index) noexcept
{
    // Only the upper bound is checked, so the index must not be negative. Thanks to the 0 for a
    // missing byte, callers can test the status of an empty message without a size check.
    return index < message.getRawDataSize() ? message.getRawData()[index] : 0;
}

int saturate (int64_t number) noexcept
{
    return (int) std::clamp<int64_t> (number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

/** Attribute numbers of the "midi" element: "0x" in any case starts hexadecimal,
    anything else is its leading decimal integer (0 when there is none). */
int readNumber (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();
    int64_t number = 0;

    // The prefix must be the very first characters: " 0x10" with a leading space goes the decimal
    // way and stops at the "x", giving 0.
    if (text.startsWithIgnoreCase ("0x"))
    {
        p += 2;
        // Stops at the first character that is not a hex digit: "0x3c" gives 3 * 16 + 12 = 60, and
        // "0x" alone gives 0. Capping at each step keeps a long digit string from overflowing the
        // 64-bit sum.
        for (int digit; (digit = juce::CharacterFunctions::getHexDigitValue (*p)) >= 0; ++p)
            number = std::min<int64_t> (number * 16 + digit, std::numeric_limits<int>::max());
        return (int) number;
    }

    p.incrementToEndOfWhitespace();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // The cap is one above the largest int so that -2147483648 can still be reached by negation;
    // saturate then brings a positive number back into range.
    for (; p.isDigit(); ++p)
        number = std::min<int64_t> (number * 10 + (*p - '0'), (int64_t) std::numeric_limits<int>::max() + 1);
    return saturate (negative ? -number : number);
}

int readNumberAttribute (const juce::XmlElement& element, const char* name)
{
    return readNumber (element.getStringAttribute (name));
}

juce::String lowerHex (int number)
{
    return "0x" + juce::String::toHexString (number);
}
} // namespace midievent

MidiEvent::MidiEvent (const juce::MidiMessage& m, int32_t pairingKind) : message (m), pairing (pairingKind) {}

MidiEvent::MidiEvent (const juce::MidiMessage& m, control::ModifierCondition condition, int32_t pairingKind)
    : message (m), modifierCondition (condition), pairing (pairingKind)
{
}

// The MSB event is copied into storage of its own, so the caller's event may change or go away
// afterwards.
MidiEvent::MidiEvent (const juce::MidiMessage& m, const MidiEvent& msbEvent)
    : message (m), pairing (pairedLsb), pairedStorage (std::make_unique<MidiEvent> (msbEvent)), hasPairedEvent (true)
{
}

MidiEvent::MidiEvent (const juce::MidiMessage& m, control::ModifierCondition condition, const MidiEvent& msbEvent)
    : message (m), modifierCondition (condition), pairing (pairedLsb), pairedStorage (std::make_unique<MidiEvent> (msbEvent)), hasPairedEvent (true)
{
}

// The inverse of getKey: 0x9023C splits into kind 0x90, channel bits 2 and data 0x3C, giving
// status 0x92 and note 60. The shifts work on an unsigned copy so that a modifier condition using
// the top bit is not sign-extended. A key holds no value, hence valueSpecified is false.
MidiEvent::MidiEvent (int32_t key)
    : message ((int) ((((uint32_t) key >> 12) & 0xFF) | (((uint32_t) key >> 8) & 0x0F)), (int) ((uint32_t) key & 0xFF), 0, 0.0),
      modifierCondition ((uint32_t) key >> 20),
      valueSpecified (false)
{
}

MidiEvent::MidiEvent (const MidiEvent& other)
    : message (other.message),
      modifierCondition (other.modifierCondition),
      pairing (other.pairing),
      valueSpecified (other.valueSpecified)
{
    // The attached event is copied deeply, never shared. An event without message bytes gets no
    // attachment, though its pairing is still copied.
    if (other.hasPairedEvent && other.message.getRawDataSize() > 0)
    {
        pairedStorage = std::make_unique<MidiEvent> (*other.pairedStorage);
        hasPairedEvent = true;
    }
}

MidiEvent& MidiEvent::operator= (const MidiEvent& other)
{
    if (this == &other)
        return *this;

    message = other.message;
    modifierCondition = other.modifierCondition;
    pairing = other.pairing;
    valueSpecified = other.valueSpecified;

    // The storage outlives the pairing, so a stream that mixes paired and plain events
    // allocates only for its first pair.
    if (other.hasPairedEvent && other.message.getRawDataSize() > 0)
    {
        if (pairedStorage != nullptr)
            *pairedStorage = *other.pairedStorage;
        else
            pairedStorage = std::make_unique<MidiEvent> (*other.pairedStorage);
        // Set only once the storage holds the new MSB event, because readers trust this flag and
        // then dereference the pointer.
        hasPairedEvent = true;
    }
    else
    {
        // Clearing the flag is what detaches the MSB event; the stale one in storage must not be
        // read from here on.
        hasPairedEvent = false;
    }
    return *this;
}

MidiEvent::~MidiEvent() = default;

MidiEvent* MidiEvent::clone() const
{
    return new MidiEvent (*this);
}

int32_t MidiEvent::getKey() const
{
    const auto size = message.getRawDataSize();
    // There is no data byte to file under, so the key is the bare status byte, or 0 for an empty
    // message. The modifier condition is left out of such a key.
    if (size < 2)
        return size == 0 ? 0 : message.getRawData()[0];

    const auto status = (uint8_t) message.getRawData()[0];
    const uint32_t kind = midievent::isNoteStatus (status) ? 0x90u : (status & 0xF0u);
    const uint32_t channel = status & 0x0Fu;
    // A pitch wheel's first data byte is part of its position. Using it would scatter one wheel
    // over many keys.
    const uint32_t data = midievent::isPitchWheelStatus (status) ? 0u
                        : midievent::isControllerStatus (status) ? (uint32_t) getControllerNumber()
                                                      : (uint32_t) midievent::byteAt (message, 1);

    // Note 60 on channel 3 without modifiers: (0x90 * 16 + 2) * 256 + 60 = 0x9023C. The modifier
    // word ends up 20 bits higher, so only its low twelve bits fit in the key.
    return (int32_t) ((((modifierCondition.getWord() * 256u + kind) * 16u + channel) * 256u) + (data & 0xFFu));
}

void MidiEvent::getShortText (juce::String& text, bool) const
{
    // A pair is described by its MSB message, since the LSB's own bytes carry a different
    // controller number and only the fine part of the value.
    const auto& described = isPaired() && hasPairedEvent ? pairedStorage->message : message;
    text = modifierCondition.isEmpty() ? juce::String() : modifierCondition.toString() + " + ";
    text << describeEventShort (described);
}

void MidiEvent::getText (juce::String& text, bool) const
{
    const auto& described = isPaired() && hasPairedEvent ? pairedStorage->message : message;
    text = modifierCondition.isEmpty() ? juce::String() : modifierCondition.toString() + " + ";
    text << describeEvent (described);
}

std::unique_ptr<juce::XmlElement> MidiEvent::createXml() const
{
    auto element = std::make_unique<juce::XmlElement> ("midi");

    // A message of none of these four kinds gets no "type", and readXml refuses an element without
    // one.
    if (message.isNoteOnOrOff())
    {
        element->setAttribute ("type", "Note");
        element->setAttribute ("parameter", midievent::lowerHex (message.getNoteNumber()));
    }
    else if (message.isController())
    {
        element->setAttribute ("type", "CC");
        element->setAttribute ("parameter", midievent::lowerHex (getControllerNumber()));
    }
    else if (message.isPitchWheel())
    {
        element->setAttribute ("type", "PW");
    }
    else if (message.isProgramChange())
    {
        element->setAttribute ("type", "PG");
        element->setAttribute ("parameter", midievent::lowerHex (message.getProgramChangeNumber()));
    }

    modifierCondition.writeXml (*element);
    element->setAttribute ("channel", midievent::lowerHex (message.getChannel()));

    // The "%" stands for an ignored value; readXml turns it back into valueSpecified = false.
    if (! valueSpecified)
        element->setAttribute ("value", "%");
    else if (message.isNoteOnOrOff())
        element->setAttribute ("value", juce::String (message.getVelocity()));
    else if (message.isController())
        element->setAttribute ("value", juce::String (message.getControllerValue()));
    else
        element->setAttribute ("value", "0");

    return element;
}

bool MidiEvent::readXml (const juce::XmlElement* element)
{
    if (element == nullptr || ! element->hasTagName ("midi"))
        return false;

    const auto type = element->getStringAttribute ("type");
    if (type.isEmpty())
        return false;

    const auto parameter = midievent::readNumberAttribute (*element, "parameter");
    // Channels are counted from 1 in the XML. A missing or unreadable attribute reads as 0 and so
    // becomes channel 1.
    const auto channel = juce::jlimit (1, 16, midievent::readNumberAttribute (*element, "channel"));
    const auto valueText = element->getStringAttribute ("value");
    // A missing or empty value means the same as "%": the value does not belong to the event's
    // identity.
    const bool readValueSpecified = valueText.isNotEmpty() && ! valueText.containsChar ('%');
    const auto value = readValueSpecified ? midievent::readNumber (valueText) : 0;

    // Everything is read into locals first, so a refused element changes nothing.
    control::ModifierCondition readCondition;
    if (! readCondition.readXml (*element))
        return false;

    // Numbers out of range are clamped, not refused. A note is rebuilt as a note on whichever way
    // it was sent; with value 0 it has velocity 0, which JUCE by default counts as a note off.
    if (type == "Note")
        message = juce::MidiMessage::noteOn (channel, juce::jlimit (0, 127, parameter), (juce::uint8) juce::jlimit (0, 127, value));
    else if (type == "CC")
        message = juce::MidiMessage::controllerEvent (channel, juce::jlimit (0, 127, parameter), juce::jlimit (0, 127, value));
    else if (type == "PW")
        message = juce::MidiMessage::pitchWheel (channel, juce::jlimit (0, 16383, value));
    else if (type == "PG")
        message = juce::MidiMessage::programChange (channel, juce::jlimit (0, 127, parameter));
    else
        return false;

    // Reached only with a known type and a readable condition, so message, condition and value
    // flag change together or not at all.
    modifierCondition = readCondition;
    valueSpecified = readValueSpecified;
    return true;
}

int MidiEvent::getControllerNumber() const noexcept
{
    switch (pairing)
    {
        case plain:
        case hiResMsb:
            return midievent::byteAt (message, 1);
        case pairedLsb:
            // An LSB whose MSB was not kept answers for itself.
            return hasPairedEvent ? pairedStorage->getControllerNumber() : midievent::byteAt (message, 1);
        // The constructors accept any integer as pairing, so numbers outside the enum do arrive
        // here.
        default:
            return 0;
    }
}

int MidiEvent::getHiResValue() const noexcept
{
    const auto status = (uint8_t) midievent::byteAt (message, 0);

    switch (pairing)
    {
        case plain:
            // The wheel sends its low seven bits first: data bytes 0 and 64 give 0 + 128 * 64 =
            // 8192, the centre.
            if (midievent::isPitchWheelStatus (status))
                return midievent::byteAt (message, 1) + 128 * midievent::byteAt (message, 2);
            // A plain controller is scaled to the 14-bit range, so 127 becomes 16256. Notes and
            // other messages have no such value and give 0.
            return midievent::isControllerStatus (status) ? midievent::byteAt (message, 2) * 128 : 0;
        case hiResMsb:
            return midievent::byteAt (message, 2) * 128;
        case pairedLsb:
            // The MSB controller's value is a multiple of 128, so its low seven bits are free for
            // the LSB: 64 and 5 give 8192 | 5 = 8197. Without an MSB the LSB's value stands alone.
            return (hasPairedEvent ? pairedStorage->getHiResValue() : 0) | midievent::byteAt (message, 2);
        default:
            return 0;
    }
}

bool MidiEvent::isHiRes() const noexcept
{
    return pairing == hiResMsb || pairing == pairedLsb || midievent::isPitchWheelStatus ((uint8_t) midievent::byteAt (message, 0));
}

bool MidiEvent::isController() const noexcept
{
    return message.getRawDataSize() > 0 && midievent::isControllerStatus ((uint8_t) midievent::byteAt (message, 0));
}

bool MidiEvent::isSystemMessage() const noexcept
{
    return message.getRawDataSize() > 0 && midievent::byteAt (message, 0) >= 0xF0;
}

// Status, time stamp and, except for a pitch wheel, the first data byte are carried over. An
// attached MSB event is not touched, so on an LSB half this changes only the fine part.
void MidiEvent::setValue (int value) noexcept
{
    const auto status = (uint8_t) midievent::byteAt (message, 0);
    // As unsigned, -1 is 4294967295 and ends as 127, or as 16383 on a pitch wheel. A wheel
    // position of 8192 splits into data bytes 0 and 64.
    const auto unsignedValue = (uint32_t) value;
    const auto sevenBits = (int) std::min (unsignedValue, 127u);

    // Rebuilt rather than edited: a short message lives inside the MidiMessage, so this allocates nothing.
    if (midievent::isNoteStatus (status) || midievent::isControllerStatus (status))
        message = juce::MidiMessage (status, midievent::byteAt (message, 1), sevenBits, message.getTimeStamp());
    else if (midievent::isPitchWheelStatus (status))
        message = juce::MidiMessage (status, (int) (unsignedValue % 128u), (int) std::min ((unsignedValue / 128u) % 512u, 127u), message.getTimeStamp());
}

MidiEventPin::MidiEventPin (mapping::Chip* owner)
    : control::ControlEventPin (owner), event (juce::MidiMessage (0, 0, 0.0))
{
}

void MidiEventPin::setEvent (const MidiEvent& newEvent)
{
    // The copy comes before the notification, so whoever reacts to the change already reads the
    // new event.
    event = newEvent;
    changed();
}

bool MidiEventPin::canConnect (const mapping::ChipPin& other) const
{
    return dynamic_cast<const MidiEventPin*> (&other) != nullptr;
}

bool MidiEventPin::copyFrom (const mapping::ChipPin& source)
{
    auto* other = dynamic_cast<const MidiEventPin*> (&source);
    if (other == nullptr)
        return false;
    // Going through setEvent makes the copy count as a change of this pin too, which carries the
    // event further along.
    setEvent (other->event);
    return true;
}

bool MidiEventPin::setFromString (const juce::String&, bool)
{
    return false;
}

bool MidiEventPin::toString (juce::String& text) const
{
    const auto& message = event.getMessage();

    if (message.isNoteOnOrOff())
    {
        // isNoteOn is false for a note on with velocity 0, so such a message shows as "OFF".
        text = juce::MidiMessage::getMidiNoteName (message.getNoteNumber(), true, true, 4) + (message.isNoteOn() ? "ON" : "OFF");
        return true;
    }

    if (message.isController())
    {
        // Unnamed controller numbers have a null name.
        const auto* name = juce::MidiMessage::getControllerName (event.getControllerNumber());
        text = name != nullptr ? juce::String (name) : juce::String();
        return true;
    }

    return false;
}
} // namespace midi
