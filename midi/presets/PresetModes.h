#pragma once

namespace midi
{
/** Mode of the presets that come plain and "(as Note)". */
enum NoteMode
{
    plainMode = 0,
    /** The dispatch reads a controller value other than 0 as a press, 0 as a release. */
    asNoteMode = 1
};
} // namespace midi
