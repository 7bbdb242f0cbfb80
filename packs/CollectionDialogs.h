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
        /** The box's icon: a warning before a change, a question for a choice of how. */
        enum class Icon
        {
            warning,
            question
        };
        Icon icon = Icon::warning;
    };

    /** The index of the chosen button; any other value (a box closed without a choice)
        counts as the last button. */
    using Answer = std::function<void (int button)>;

    virtual ~CollectionDialogs() = default;

    virtual void ask (const Question& question, Answer answer) = 0;
    /** A command could not do what it was asked; the library was left as it was. */
    virtual void tellProblem (const juce::String& title, const juce::String& text) = 0;

    /** The program's own chooser of files and folders to import (several may be picked);
        `chosen` gets the full paths, or nothing when the performer cancelled. A dialogs
        object that shows no chooser answers nothing at once. */
    using PathsChosen = std::function<void (const juce::StringArray& paths)>;
    virtual void chooseFilesToImport (PathsChosen chosen) { chosen ({}); }

    /** A save dialog: `title`, the file `proposed`, only names matching `pattern`,
        warning before an existing file is overwritten. `chosen` gets the file, or
        juce::File() when cancelled (also what a dialogs object without one answers). */
    using FileChosen = std::function<void (const juce::File& file)>;
    virtual void chooseFileToSave (const juce::String& title, const juce::File& proposed, const juce::String& pattern, FileChosen chosen)
    {
        juce::ignoreUnused (title, proposed, pattern);
        chosen ({});
    }

    /** The modifier keys held at this moment (the extended editors, the export's questions). */
    struct HeldKeys
    {
        bool shift = false, ctrl = false, alt = false;
    };
    virtual HeldKeys getHeldKeys() const { return {}; }

    /** The three panels, each in its own window titled "Record", "Pack" or "New Pack"
        that owns it. Without a panel to show, nothing opens. */
    virtual void showRecordDetails (const juce::String& text) { juce::ignoreUnused (text); }
    virtual void showPackDetails (bool extended, const juce::String& packIdText) { juce::ignoreUnused (extended, packIdText); }
    virtual void showNewPackEditor (bool extended) { juce::ignoreUnused (extended); }
};
} // namespace quelbrane_engine
