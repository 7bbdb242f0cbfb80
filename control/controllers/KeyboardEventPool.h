#pragma once

#include "control/events/KeyboardEvent.h"
#include "foundation/platform/WindowEventDrain.h"
#include "mapping/core/Chip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

namespace control
{
/** The source of all keyboard controller events: a chip with one output pin,
    "output" (a `KeyboardEventPin`), that is also a key listener of the main window
    (and of a learn window while a key is learned). It pushes each press and each
    release of a physical key once on "output"; the connected circuits run before
    the key callback returns.

    A key counts as held from its first press until it is found up; the press and
    the release carry the same event, with the modifiers that were down when the
    key went down. Circuits tell them apart by the live key state: a push from a
    press reads as down, every release reads as up (`KeyboardState`). Operating
    system auto-repeat pushes nothing: repeating is the keyboard presets' job.

    Keys are never left held: every key found up at a key-state change is released
    (not only the first), and when the keyboard focus leaves the component the keys
    came from (another window takes it, or the application loses it), every held
    key is released at once, since its key-up will go elsewhere.

    Key events that X left waiting in its library's queue still reach the pool
    within a few milliseconds, since the pool holds a `core::WindowEventDrain`:
    a release that waited there would leave its loop playing.

    A keypad digit that the window system reports with the main row's key code
    (as X does with Num Lock on) is filed as the keypad key, so "numpad 2" and
    "2" stay two keys.

    The owner adds the pool as key listener of the component that receives the keys,
    connects "output", gives the pool the circuit lock of the mapping set it feeds
    (`setCircuitLock`), and removes the listener and the connection before
    destroying the pool.

    Message thread only, like the key callbacks. Each push runs under the pool's
    circuit lock, so the circuits it drives are not edited meanwhile. */
class KeyboardEventPool : public mapping::Chip,
                          public juce::KeyListener,
                          private juce::FocusChangeListener
{
public:
    KeyboardEventPool();
    ~KeyboardEventPool() override;

    /** The pool has no inputs. */
    void inputChanged (mapping::ChipPin* pin) override;

    using mapping::Chip::getOutputPin;
    /** The "output" pin. */
    KeyboardEventPin* getOutputPin() const noexcept { return output; }

    /** Holds the key and pushes it when its key code was not held yet. While
        "output" is connected every key that reaches the pool is consumed (true),
        also auto-repeats and keys no mapping uses; without a connection nothing
        takes the key, so it is left to the window (false). */
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    /** Releases, in ascending key-code order, every held key that is no longer
        down; true when it released any. */
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;

    /** Releases every held key, in ascending key-code order. */
    void releaseAllKeys();

    bool isHeld (int keyCode) const;
    int getNumHeldKeys() const noexcept { return (int) heldKeys.size(); }

private:
    /** One entry per physical key: ordered by key code alone. */
    struct ByKeyCode
    {
        bool operator() (const juce::KeyPress& a, const juce::KeyPress& b) const noexcept { return a.getKeyCode() < b.getKeyCode(); }
    };

    void release (const juce::KeyPress& key);
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void watchFocus (bool shouldWatch);

    KeyboardEventPin* output;
    std::set<juce::KeyPress, ByKeyCode> heldKeys;
    /** The component the held keys came from; their key-ups come there too. */
    juce::Component::SafePointer<juce::Component> keySource;
    bool watchingFocus = false;
    core::WindowEventDrain windowEvents;

    JUCE_DECLARE_NON_COPYABLE (KeyboardEventPool)
};
} // namespace control
