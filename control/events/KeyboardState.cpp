/*
 * Answers whether keys and modifiers are held by consulting two file-level slots before JUCE's
 * live state. The scoped objects fill a slot on construction and put the earlier value back on
 * destruction, so nested ones must end in reverse order of creation. Each query reads the slots
 * afresh and keeps no copy.
 */
#include "control/events/KeyboardState.h"

namespace control
{
namespace keyboardstate
{
// Message thread only, like the key callbacks that read them.
const KeyboardState::Keyboard* standIn = nullptr;
// No JUCE key code is 0, so 0 means no key is being released.
int keyBeingReleased = 0;
} // namespace keyboardstate

bool KeyboardState::isKeyDown (int keyCode)
{
    if (keyCode == 0 || keyCode == keyboardstate::keyBeingReleased)
        return false;
    if (keyboardstate::standIn != nullptr)
        return keyboardstate::standIn->isKeyDown (keyCode);
    return juce::KeyPress::isKeyCurrentlyDown (keyCode);
}

juce::ModifierKeys KeyboardState::getModifiers()
{
    const auto held = keyboardstate::standIn != nullptr ? keyboardstate::standIn->getModifiers() : juce::ModifierKeys::currentModifiers;
    return juce::ModifierKeys (held.getRawFlags() & juce::ModifierKeys::allKeyboardModifiers);
}

bool KeyboardState::isDown (const juce::KeyPress& key)
{
    // The modifiers must match exactly: with shift held, plain S reads as up.
    return isKeyDown (key.getKeyCode())
           && getModifiers().getRawFlags() == (key.getModifiers().getRawFlags() & juce::ModifierKeys::allKeyboardModifiers);
}

KeyboardState::ScopedKeyboard::ScopedKeyboard (const Keyboard& keyboard) : previous (keyboardstate::standIn)
{
    keyboardstate::standIn = &keyboard;
}

KeyboardState::ScopedKeyboard::~ScopedKeyboard()
{
    keyboardstate::standIn = previous;
}

KeyboardState::ScopedRelease::ScopedRelease (int keyCode) : previous (keyboardstate::keyBeingReleased)
{
    keyboardstate::keyBeingReleased = keyCode;
}

KeyboardState::ScopedRelease::~ScopedRelease()
{
    keyboardstate::keyBeingReleased = previous;
}
} // namespace control
