#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>

namespace control
{
/** The source of all keyboard controller events: a key listener of the main
    window (and of a learn window while a key is learned) that reports each
    press and each release of a physical key once to its output.

    A key counts as held from its first press until a key-state change finds
    it up; the press and the release carry the same key press, with the
    modifiers that were down when the key went down. Operating-system
    auto-repeat is swallowed: repeating is the keyboard presets' job.

    Message thread only; no locks. */
class KeyboardEventPool : public juce::KeyListener
{
public:
    /** Receives each reported press (isDown true) and release (isDown false). */
    using Output = std::function<void (const juce::KeyPress& key, bool isDown)>;
    /** Whether the key with this key code is down now. */
    using KeyDownQuery = std::function<bool (int keyCode)>;

    KeyboardEventPool();
    ~KeyboardEventPool() override;

    void setOutput (Output newOutput);

    /** Replaces the live keyboard read (JUCE's `isKeyCurrentlyDown`), for
        callers that know the key state better, such as tests. */
    void setKeyDownQuery (KeyDownQuery query);

    /** Records the key as held and reports it when its key code was not held
        yet. While an output is connected every key that reaches the pool is
        consumed (true), also auto-repeats and keys no mapping uses; without
        one nothing takes the key, so it is left to the window (false). */
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    /** Reports, in ascending key-code order, the release of every held key
        that is no longer down; true when it reported any. */
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;

    /** Reports a release for every held key, for when the listened-to window
        loses the keyboard and would miss the key-ups. */
    void releaseAllKeys();

    bool isHeld (int keyCode) const;
    int getNumHeldKeys() const noexcept { return (int) heldKeys.size(); }

private:
    struct ByKeyCode
    {
        bool operator() (const juce::KeyPress& a, const juce::KeyPress& b) const noexcept { return a.getKeyCode() < b.getKeyCode(); }
    };

    void report (const juce::KeyPress& key, bool isDown);

    std::set<juce::KeyPress, ByKeyCode> heldKeys;
    Output output;
    KeyDownQuery keyDownQuery;

    JUCE_DECLARE_NON_COPYABLE (KeyboardEventPool)
};
} // namespace control
