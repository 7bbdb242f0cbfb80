#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace vorx
{
/** Whether a media whose header a reader accepted really holds audio that decodes.

    A reader opens on its header alone; a body of garbage, or a file cut off before its
    first frame, then reads as silence, because decoders answer what they cannot decode
    with silence rather than an error. For FLAC this decodes from the start of the file
    until the first frame that arrives intact (true) or the file ends without one (false).
    Other formats are taken as their reader found them (true).

    Any thread but the audio thread: it reads the file, as far as the first good frame
    (the whole file when there is none). */
bool mediaDecodes (const juce::File& file, const juce::AudioFormatReader& reader);
} // namespace vorx
