#pragma once

#include "control/events/ControlEventPin.h"
#include "control/events/Event.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

namespace control
{
/** The controller event of the computer keyboard: one key combination (key code,
    modifier keys shift, ctrl and alt, text character).

    Key (`getKey`): the modifier flags (shift 1, ctrl 2, alt 4) shifted left by 24,
    plus the key code, so S and shift + S file as different keys. Letters are
    filed under their upper-case code whatever case the window system reports, as
    a key description reads them back.

    Text: JUCE's key description ("ctrl + shift + S", "cursor left", "numpad 2",
    "#e9"); the localised form translates the modifier words only, never the key.
    XML: the element "keyboard" with the description in "keys", e.g.
    <keyboard keys="shift + A"/>.

    A value object; one thread at a time. */
class KeyboardEvent : public Event
{
public:
    /** The empty key press (key code 0). */
    KeyboardEvent() = default;
    explicit KeyboardEvent (const juce::KeyPress& key);

    KeyboardEvent* clone() const override;
    int32_t getKey() const override;
    /** The same as `getText`. */
    void getShortText (juce::String& text, bool localised) const override;
    void getText (juce::String& text, bool localised) const override;
    std::unique_ptr<juce::XmlElement> createXml() const override;
    /** Reads an element "keyboard" with a non-empty "keys"; false, with the event
        unchanged, otherwise. A description that names no key is stored as the
        empty key press and also answers false. */
    bool readXml (const juce::XmlElement* element) override;

    const juce::KeyPress& getKeyPress() const noexcept { return keyPress; }
    bool isEmpty() const noexcept { return keyPress.getKeyCode() == 0; }

    /** Whether the key is held now with exactly the event's modifiers (`KeyboardState`). */
    bool isCurrentlyDown() const;

    /** JUCE's key-press equality: same modifiers, text characters equal or one of
        them 0, key codes equal (ignoring case below 256). */
    bool operator== (const KeyboardEvent& other) const { return keyPress == other.keyPress; }
    bool operator!= (const KeyboardEvent& other) const { return ! operator== (other); }

    /** The key press as the keyboard path files it: letters upper-case. */
    static juce::KeyPress normalise (const juce::KeyPress& key);

private:
    juce::KeyPress keyPress;

    JUCE_LEAK_DETECTOR (KeyboardEvent)
};

/** The chip pin that carries one keyboard event, initially the empty key press.
    Its text is the key description (the empty text for the empty key press).
    Threads: those of its circuit. */
class KeyboardEventPin : public ControlEventPin
{
public:
    explicit KeyboardEventPin (mapping::Chip* owner);

    const KeyboardEvent& getEvent() const noexcept { return event; }
    /** Stores a copy of the event without propagating it. */
    void setEvent (const KeyboardEvent& newEvent);
    /** Stores a copy of the event and propagates it. */
    void pushEvent (const KeyboardEvent& newEvent);

    bool canConnect (const mapping::ChipPin& other) const override;
    bool copyFrom (const mapping::ChipPin& source) override;
    /** Stores the key the description names (the empty key press when it names
        none) and propagates when asked; true when it names a key. */
    bool setFromString (const juce::String& text, bool notify) override;
    bool toString (juce::String& text) const override;
    juce::String defaultString() const override { return {}; }

private:
    KeyboardEvent event;
};
} // namespace control
