#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quelbrane_engine
{
/** How the pack library asks the performer before it changes the library, and how it tells
    of a command that failed. The shell gives the desktop's boxes; a skin's own dialogs and
    notices can take their place, and tests answer the questions themselves.

    Threads: message thread. `ask` returns at once; the answer comes later, on the message
    thread, exactly once (a question that is never answered leaves the library as it is). */
class CollectionDialogs
{
public:
    struct Question
    {
        juce::String title;
        juce::String text;
        /** One to three choices, in the order shown; the last is the one that changes
            nothing (cancel). */
        juce::StringArray buttons;
    };

    /** The index of the chosen button; any other value (a box closed without a choice)
        counts as the last button. */
    using Answer = std::function<void (int button)>;

    virtual ~CollectionDialogs() = default;

    virtual void ask (const Question& question, Answer answer) = 0;
    /** A command could not do what it was asked; the library was left as it was. */
    virtual void tellProblem (const juce::String& title, const juce::String& text) = 0;
};
} // namespace quelbrane_engine
