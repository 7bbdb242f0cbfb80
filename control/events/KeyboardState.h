#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace control
{
/** The computer keyboard as the keyboard controller reads it: which keys and
    modifier keys are held now.

    By default this is JUCE's live key state. Two things may stand in front of it:
    a stand-in keyboard (`ScopedKeyboard`), for tests and tools that drive the
    keyboard path without an X server, and a key the key-event pool is releasing
    (`ScopedRelease`), which reads as up whatever the keyboard says. The second is
    what lets the pool let go of keys whose key-ups went to another window: the
    circuits it pushes the release into read the key as up, as they would after a
    real key-up.

    Message thread only (as every key callback); no locks. */
class KeyboardState
{
public:
    /** Whether the key with this key code is down now. */
    static bool isKeyDown (int keyCode);
    /** The keyboard modifiers (shift, ctrl, alt) held now. */
    static juce::ModifierKeys getModifiers();
    /** Whether the key is down and the held modifiers among shift, ctrl and alt are
        exactly the key press's. */
    static bool isDown (const juce::KeyPress& key);

    /** A keyboard to read in place of the live one. */
    class Keyboard
    {
    public:
        virtual ~Keyboard() = default;
        virtual bool isKeyDown (int keyCode) const = 0;
        virtual juce::ModifierKeys getModifiers() const = 0;
    };

    /** Reads the given keyboard while it lives; the keyboard must outlive it.
        Nested stand-ins restore the previous one when they go. */
    class ScopedKeyboard
    {
    public:
        explicit ScopedKeyboard (const Keyboard& keyboard);
        ~ScopedKeyboard();

    private:
        const Keyboard* previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedKeyboard)
    };

    /** The key with this key code reads as up while it lives. */
    class ScopedRelease
    {
    public:
        explicit ScopedRelease (int keyCode);
        ~ScopedRelease();

    private:
        int previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedRelease)
    };
};
} // namespace control
