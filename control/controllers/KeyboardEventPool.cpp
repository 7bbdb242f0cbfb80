#include "control/controllers/KeyboardEventPool.h"

#include "control/events/KeyboardState.h"

#include <vector>

namespace control
{
namespace keyboard_event_pool
{
/** X gives a keypad digit (Num Lock on) the key code of the same digit on the
    main row, so a mapping of "numpad 2" would never hear its key and the keypad
    would play the main row's mappings. Which of the two keys is down tells them
    apart. */
juce::KeyPress fromKeypad (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code < '0' || code > '9')
        return key;

    const int keypad = juce::KeyPress::numberPad0 + (code - '0');
    if (KeyboardState::isKeyDown (keypad) && ! KeyboardState::isKeyDown (code))
        return juce::KeyPress (keypad, key.getModifiers(), key.getTextCharacter());
    return key;
}
} // namespace keyboard_event_pool

KeyboardEventPool::KeyboardEventPool() : output (new KeyboardEventPin (this))
{
    addOutputPin ("output", output);
}

KeyboardEventPool::~KeyboardEventPool()
{
    watchFocus (false);
}

void KeyboardEventPool::inputChanged (mapping::ChipPin*) {}

bool KeyboardEventPool::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    const auto filed = KeyboardEvent::normalise (keyboard_event_pool::fromKeypad (key));
    const mapping::CircuitLock::ScopedLockType lock (getCircuitLock());

    if (heldKeys.insert (filed).second)
    {
        if (originatingComponent != nullptr)
            keySource = originatingComponent;
        // Keys that come from a component can lose it to another window: watch for
        // that while any key is held.
        watchFocus (keySource != nullptr);
        output->pushEvent (KeyboardEvent (filed));
    }

    return ! output->getConnections().empty();
}

bool KeyboardEventPool::keyStateChanged (bool, juce::Component*)
{
    const mapping::CircuitLock::ScopedLockType lock (getCircuitLock());

    // Taken out of the set before any is pushed, so a circuit that leads back into
    // the pool sees a consistent set.
    std::vector<juce::KeyPress> released;

    for (auto held = heldKeys.begin(); held != heldKeys.end();)
    {
        if (KeyboardState::isKeyDown (held->getKeyCode()))
        {
            ++held;
            continue;
        }

        released.push_back (*held);
        held = heldKeys.erase (held);
    }

    if (heldKeys.empty())
        watchFocus (false);

    for (const auto& key : released)
        release (key);

    return ! released.empty();
}

void KeyboardEventPool::releaseAllKeys()
{
    const mapping::CircuitLock::ScopedLockType lock (getCircuitLock());
    const std::vector<juce::KeyPress> released (heldKeys.begin(), heldKeys.end());
    heldKeys.clear();
    watchFocus (false);

    for (const auto& key : released)
        release (key);
}

bool KeyboardEventPool::isHeld (int keyCode) const
{
    return heldKeys.count (KeyboardEvent::normalise (juce::KeyPress (keyCode))) != 0;
}

void KeyboardEventPool::release (const juce::KeyPress& key)
{
    // A released key reads as up even while the keyboard still reports it down
    // (its key-up went to another window), so the circuits let go of it.
    const KeyboardState::ScopedRelease up (key.getKeyCode());
    output->pushEvent (KeyboardEvent (key));
}

void KeyboardEventPool::globalFocusChanged (juce::Component* focusedComponent)
{
    const auto focusStaysWithKeys = focusedComponent != nullptr && keySource != nullptr
                                    && (focusedComponent == keySource.getComponent() || keySource->isParentOf (focusedComponent));
    if (! focusStaysWithKeys)
        releaseAllKeys();
}

void KeyboardEventPool::watchFocus (bool shouldWatch)
{
    if (shouldWatch == watchingFocus)
        return;

    watchingFocus = shouldWatch;
    if (shouldWatch)
        juce::Desktop::getInstance().addFocusChangeListener (this);
    else
        juce::Desktop::getInstance().removeFocusChangeListener (this);
}
} // namespace control
