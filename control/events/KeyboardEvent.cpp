/*
 * Gives one key combination its forms for mapping sets: a 32-bit key for filing, a text for
 * display and an XML element for documents. The constructor and the XML reader pass the key press
 * through the same normalisation, so a letter typed as s and one read back as S get the same key.
 * The pin stores such an event by value and, on a push, also propagates it.
 */
#include "control/events/KeyboardEvent.h"

#include "control/events/KeyboardState.h"

namespace control
{
namespace keyboardevent
{
constexpr const char* elementName = "keyboard";
constexpr const char* keysAttribute = "keys";

/** The modifier words of a key description, in the order JUCE writes them. */
constexpr const char* modifierWords[] = { "ctrl", "shift", "alt" };

juce::String localise (const juce::String& description)
{
    juce::String result;
    auto rest = description;

    // Only the leading modifier words are translated: the key's own name stays as
    // it is, also when it contains "+" itself ("ctrl + numpad +").
    for (auto* word : modifierWords)
    {
        // Each word is tried once and peeled off the front, so the loop relies on the description
        // listing them in this order. With ctrl translated as Strg, "ctrl + numpad +" leaves
        // "numpad +" in rest and "Strg + " in result.
        const auto prefix = juce::String (word) + " + ";
        if (rest.startsWith (prefix))
        {
            result << juce::translate (word) << " + ";
            rest = rest.substring (prefix.length());
        }
    }

    return result + rest;
}
} // namespace keyboardevent

KeyboardEvent::KeyboardEvent (const juce::KeyPress& key) : keyPress (normalise (key)) {}

juce::KeyPress KeyboardEvent::normalise (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    // 's' is 115, so 115 - 97 + 65 gives 83, the code of 'S'; modifiers and text character are
    // kept.
    if (code >= 'a' && code <= 'z')
        return juce::KeyPress (code - 'a' + 'A', key.getModifiers(), key.getTextCharacter());
    return key;
}

KeyboardEvent* KeyboardEvent::clone() const
{
    return new KeyboardEvent (*this);
}

int32_t KeyboardEvent::getKey() const
{
    // The mask drops mouse-button flags, which would otherwise change the key. For ctrl + comma
    // the sum below is (2 << 24) + 44 = 33554476.
    const auto modifiers = (uint32_t) (keyPress.getModifiers().getRawFlags() & juce::ModifierKeys::allKeyboardModifiers);
    return (int32_t) ((modifiers << 24) + (uint32_t) keyPress.getKeyCode());
}

void KeyboardEvent::getShortText (juce::String& text, bool localised) const
{
    getText (text, localised);
}

void KeyboardEvent::getText (juce::String& text, bool localised) const
{
    const auto description = keyPress.getTextDescription();
    text = localised ? keyboardevent::localise (description) : description;
}

std::unique_ptr<juce::XmlElement> KeyboardEvent::createXml() const
{
    auto element = std::make_unique<juce::XmlElement> (keyboardevent::elementName);
    // Stored untranslated, because readXml has to parse it again whatever language is active.
    element->setAttribute (keyboardevent::keysAttribute, keyPress.getTextDescription());
    return element;
}

bool KeyboardEvent::readXml (const juce::XmlElement* element)
{
    if (element == nullptr || ! element->hasTagName (keyboardevent::elementName))
        return false;

    const auto keys = element->getStringAttribute (keyboardevent::keysAttribute);
    if (keys.isEmpty())
        return false;

    // Assigned only after both refusals above, and normalised here because this path bypasses the
    // constructor.
    keyPress = normalise (juce::KeyPress::createFromDescription (keys));
    return ! isEmpty();
}

bool KeyboardEvent::isCurrentlyDown() const
{
    return KeyboardState::isDown (keyPress);
}

KeyboardEventPin::KeyboardEventPin (mapping::Chip* owner) : ControlEventPin (owner) {}

void KeyboardEventPin::setEvent (const KeyboardEvent& newEvent)
{
    event = newEvent;
}

void KeyboardEventPin::pushEvent (const KeyboardEvent& newEvent)
{
    event = newEvent;
    changed();
}

bool KeyboardEventPin::canConnect (const mapping::ChipPin& other) const
{
    return dynamic_cast<const KeyboardEventPin*> (&other) != nullptr;
}

bool KeyboardEventPin::copyFrom (const mapping::ChipPin& source)
{
    auto* other = dynamic_cast<const KeyboardEventPin*> (&source);
    if (other == nullptr)
        return false;
    // Pushed rather than set, so a copied event also propagates from this pin.
    pushEvent (other->event);
    return true;
}

bool KeyboardEventPin::setFromString (const juce::String& text, bool notify)
{
    // Text that names no key still replaces the event and still notifies when asked; only the
    // return value tells.
    event = KeyboardEvent (juce::KeyPress::createFromDescription (text));
    if (notify)
        changed();
    return ! event.isEmpty();
}

bool KeyboardEventPin::toString (juce::String& text) const
{
    event.getText (text, false);
    return true;
}
} // namespace control
