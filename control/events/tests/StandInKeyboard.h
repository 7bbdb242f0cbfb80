#pragma once

#include "control/events/KeyboardState.h"

#include <set>

namespace control_testing
{
/** A keyboard whose held keys and modifiers the test sets, read by the keyboard
    path in place of the live one while `use` lives. */
struct StandInKeyboard : control::KeyboardState::Keyboard
{
    bool isKeyDown (int keyCode) const override { return down.count (keyCode) != 0; }
    juce::ModifierKeys getModifiers() const override { return modifiers; }

    void hold (int keyCode, int modifierFlags = 0)
    {
        down.insert (keyCode);
        modifiers = juce::ModifierKeys (modifierFlags);
    }

    void let (int keyCode) { down.erase (keyCode); }

    std::set<int> down;
    juce::ModifierKeys modifiers;
    control::KeyboardState::ScopedKeyboard use { *this };
};
} // namespace control_testing
