#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quelbrane_program
{
/** Files dropped on the grid's pads. The skin's pad element asks the script function
    `loadFileOnPad (column, row, path)`, which asks the hook made here: the file is checked
    on the script's thread and, when it is an audio file of this machine, handed to the
    message thread, where the session's pad takes it (`Pad::setMediaPath`).

    Only the local user interface reaches this: a file named by a control or a remote
    client never does (the pad refuses paths from controls). */
namespace pad_file_drop
{
/** Whether `path` is an absolute path of an existing, non-empty local audio file the
    program reads (not a folder, not a MIDI file, not a picture or any other file).
    Any thread; it opens the file to read its header. */
bool isDroppableAudioFile (const juce::String& path);

/** Puts a file on a pad: called on the message thread with the pad's column and row
    (both from 1) and the checked file. */
using PadLoader = std::function<void (int column, int row, const juce::File& file)>;

/** The script hook: for a pad of the grid (column and row from 1 to 10) and a droppable
    file it posts `load` to the message thread and answers true; otherwise it answers false
    and nothing is posted. Any thread. */
bool loadDroppedFile (int column, int row, const juce::String& path, const PadLoader& load);

/** The loader of the running session: the pad's `setMediaPath`, when a session and the
    pad exist then. */
void loadOnSessionPad (int column, int row, const juce::File& file);

/** Gives the skin's scripts the hook (`loadDroppedFile` with `loadOnSessionPad`), in the
    script function services; `sorvane::resetScriptFunctionServices` takes it away. */
void installScriptHook();
} // namespace pad_file_drop
} // namespace quelbrane_program
