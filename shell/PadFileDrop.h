#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace sorvane
{
struct ScriptFunctionServices;
}

namespace quelbrane_program
{
/** Files dropped on the grid's pads. The skin's pad element asks the script function
    `loadFileOnPad (column, row, path)`, which asks the hook made here: the file is checked
    on the script's thread and, when it is an audio file of this machine, handed to the
    message thread, where the session's pad takes it (`Pad::setMediaPath`); otherwise the
    script is told why, and shows it.

    Only the local user interface reaches this: a file named by a control or a remote
    client never does (the pad refuses paths from controls). */
namespace pad_file_drop
{
/** Why the file at `path` cannot go on a pad, in the program's load error texts
    (`vorx::getLoadErrorText`): "File not found" for anything but an existing local file
    named by an absolute path, "Unknown Format" for a MIDI file or a file no format reads,
    "Invalid File" for an empty or soundless one (a picture), and the reader's own result
    otherwise. Empty for an audio file the program reads. Any thread; it opens the file to
    read its header. */
juce::String whyNotDroppable (const juce::String& path);

/** Puts a file on a pad: called on the message thread with the pad's column and row
    (both from 1) and the checked file. */
using PadLoader = std::function<void (int column, int row, const juce::File& file)>;

/** The script hook: for a pad of the grid (column and row from 1 to 10) and a droppable
    file it posts `load` to the message thread and answers the empty text; otherwise it
    answers why not (`whyNotDroppable`, or "Unspecified Error" for a place that is no pad)
    and nothing is posted, so the pad stays as it was. Any thread. */
juce::String loadDroppedFile (int column, int row, const juce::String& path, const PadLoader& load);

/** The loader of the running session: the pad's `setMediaPath`, when a session and the
    pad exist then. */
void loadOnSessionPad (int column, int row, const juce::File& file);

/** Puts the skin's scripts' hook (`loadDroppedFile` with `loadOnSessionPad`) in the script
    function services the program installs. */
void addScriptHook (sorvane::ScriptFunctionServices& services);
} // namespace pad_file_drop
} // namespace quelbrane_program
