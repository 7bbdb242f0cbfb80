#include "control/controllers/KeyboardEventPool.h"

namespace control
{
KeyboardEventPool::KeyboardEventPool()
    : keyDownQuery ([] (int keyCode) { return juce::KeyPress::isKeyCurrentlyDown (keyCode); })
{
}

KeyboardEventPool::~KeyboardEventPool() = default;

void KeyboardEventPool::setOutput (Output newOutput)
{
    output = std::move (newOutput);
}

void KeyboardEventPool::setKeyDownQuery (KeyDownQuery query)
{
    keyDownQuery = std::move (query);
}

bool KeyboardEventPool::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (heldKeys.insert (key).second)
        report (key, true);

    return output != nullptr;
}

bool KeyboardEventPool::keyStateChanged (bool, juce::Component*)
{
    // Every released key is reported here, not only the first: keys let go
    // together would otherwise wait for another key event and keep their
    // controls pressed meanwhile. The releases are reported after the set is updated, so an output that
    // leads back into the pool sees a consistent set.
    std::vector<juce::KeyPress> released;

    for (auto held = heldKeys.begin(); held != heldKeys.end();)
    {
        if (keyDownQuery (held->getKeyCode()))
        {
            ++held;
            continue;
        }

        released.push_back (*held);
        held = heldKeys.erase (held);
    }

    for (const auto& key : released)
        report (key, false);

    return ! released.empty();
}

void KeyboardEventPool::releaseAllKeys()
{
    const std::vector<juce::KeyPress> released (heldKeys.begin(), heldKeys.end());
    heldKeys.clear();

    for (const auto& key : released)
        report (key, false);
}

bool KeyboardEventPool::isHeld (int keyCode) const
{
    return heldKeys.count (juce::KeyPress (keyCode)) != 0;
}

void KeyboardEventPool::report (const juce::KeyPress& key, bool isDown)
{
    if (output)
        output (key, isDown);
}
} // namespace control
