#pragma once

#include "control/events/ControlEventPin.h"
#include "control/events/Event.h"
#include "control/modifiers/ModifierCondition.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>

namespace midi
{
/** The controller event of MIDI controllers: one MIDI message, the modifier
    condition under which it counts, its place in a 14-bit controller pair and
    whether its value belongs to its identity.

    Key (`getKey`): modifier condition in bits 20 to 31, kind in bits 12 to 19
    (note on and note off both file as 0x90), channel in bits 8 to 11 and the data
    byte (note, controller or program number; 0 for a pitch wheel) in bits 0 to 7.
    An LSB half files under its MSB controller, so both halves of a pair find the
    same mappings.

    XML: the element "midi", e.g. <midi type="Note" parameter="0x3c" channel="0x1" value="100"/>.

    A value object: copying copies the attached MSB event too. One thread at a time. */
class MidiEvent : public control::Event
{
public:
    /** Where the event stands in a 14-bit controller pair. */
    enum Pairing : int32_t
    {
        plain = 0,
        /** The most significant half of a 14-bit controller, received alone. */
        hiResMsb = 1,
        /** The least significant half, with its MSB attached. */
        pairedLsb = 2
    };

    explicit MidiEvent (const juce::MidiMessage& message, int32_t pairing = plain);
    MidiEvent (const juce::MidiMessage& message, control::ModifierCondition condition, int32_t pairing);
    /** An LSB half (pairing 2) with a copy of its MSB event attached. */
    MidiEvent (const juce::MidiMessage& message, const MidiEvent& msbEvent);
    MidiEvent (const juce::MidiMessage& message, control::ModifierCondition condition, const MidiEvent& msbEvent);
    /** Rebuilds the event a key stands for: a three-byte message with second data
        byte 0, the key's modifier condition, any value. */
    explicit MidiEvent (int32_t key);

    MidiEvent (const MidiEvent& other);
    /** Reuses the storage of an MSB event this event once held, so assigning the
        events of a stream allocates only for the first pair. */
    MidiEvent& operator= (const MidiEvent& other);
    ~MidiEvent() override;

    MidiEvent* clone() const override;
    int32_t getKey() const override;
    void getShortText (juce::String& text, bool localised) const override;
    void getText (juce::String& text, bool localised) const override;
    std::unique_ptr<juce::XmlElement> createXml() const override;
    /** Reads an element "midi"; false, with the event unchanged, when refused. The
        pairing and the attached MSB event are never read (nor written). */
    bool readXml (const juce::XmlElement* element) override;

    const juce::MidiMessage& getMessage() const noexcept { return message; }
    int32_t getPairing() const noexcept { return pairing; }
    /** The attached MSB event of an LSB half, or null. */
    const MidiEvent* getPairedEvent() const noexcept { return hasPairedEvent ? pairedStorage.get() : nullptr; }

    /** The controller number that identifies the event: an LSB half answers with
        its MSB's number. */
    int getControllerNumber() const noexcept;
    /** 0 to 16383: a pitch-wheel position, a controller value times 128, or an MSB
        value times 128 combined with the LSB value. */
    int getHiResValue() const noexcept;

    /** Either half of a 14-bit controller, or any pitch wheel. */
    bool isHiRes() const noexcept;
    bool isPaired() const noexcept { return pairing == pairedLsb; }
    bool isHiResMsb() const noexcept { return pairing == hiResMsb; }
    bool isController() const noexcept;
    bool isSystemMessage() const noexcept;
    double getTimeStamp() const noexcept { return message.getTimeStamp(); }

    control::ModifierCondition getModifierCondition() const noexcept { return modifierCondition; }
    void setModifierCondition (control::ModifierCondition condition) noexcept { modifierCondition = condition; }

    /** Sets the velocity, controller value (both at most 127) or pitch-wheel
        position; the value is taken unsigned, so a negative value counts as large.
        Other messages stay as they are. */
    void setValue (int value) noexcept;
    void setValueIgnored (bool shouldIgnore) noexcept { valueSpecified = ! shouldIgnore; }
    bool isValueIgnored() const noexcept { return ! valueSpecified; }

private:
    juce::MidiMessage message;
    control::ModifierCondition modifierCondition;
    int32_t pairing = plain;
    /** The attached MSB event, kept (unused) while no MSB is attached so later pairs reuse it. */
    std::unique_ptr<MidiEvent> pairedStorage;
    bool hasPairedEvent = false;
    bool valueSpecified = true;

    JUCE_LEAK_DETECTOR (MidiEvent)
};

/** The chip pin that carries one MIDI event, initially a two-byte message of zeros.
    Events cannot be typed in, so the pin has no text to read; its text shows the
    note ("C4ON", "C4OFF") or the controller's name. Threads: those of its circuit. */
class MidiEventPin : public control::ControlEventPin
{
public:
    explicit MidiEventPin (mapping::Chip* owner);

    const MidiEvent& getEvent() const noexcept { return event; }
    /** Stores a copy of the event and propagates it. */
    void setEvent (const MidiEvent& newEvent);
    void setEventSilently (const MidiEvent& newEvent) { event = newEvent; }

    bool canConnect (const mapping::ChipPin& other) const override;
    bool copyFrom (const mapping::ChipPin& source) override;
    bool setFromString (const juce::String& text, bool notify) override;
    bool toString (juce::String& text) const override;
    juce::String defaultString() const override { return {}; }

private:
    MidiEvent event;
};
} // namespace midi
