#pragma once

#include <juce_core/juce_core.h>

namespace control
{
/** The kinds of controller: the computer keyboard and MIDI devices. A kind is
    an int so that "none" (-1) and kinds read from files fit one type; the names
    are those stored in controller documents. */
struct ControllerKind
{
    static constexpr int none = -1;
    static constexpr int keyboard = 0;
    static constexpr int midi = 1;

    static bool isValid (int kind) noexcept { return kind == keyboard || kind == midi; }

    /** "keyboard" or "midi"; empty for any other kind. */
    static juce::String getName (int kind)
    {
        return kind == keyboard ? "keyboard" : kind == midi ? "midi" : juce::String();
    }

    /** The kind of a stored name, compared case-sensitively; none for anything else. */
    static int fromName (const juce::String& name) noexcept
    {
        return name == "keyboard" ? keyboard : name == "midi" ? midi : none;
    }
};
} // namespace control
