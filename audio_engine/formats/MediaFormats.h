#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace vorx
{
/** Result codes of a media load, with the texts shown to the user (getLoadErrorText). */
enum class MediaLoadResult : int
{
    noError = 0,
    fileTooBig = 1,
    unknownFormat = 2,
    invalidFile = 3,
    noReader = 4,
    fileNotFound = 5,
    checkAudioSettings = 6,
    userCanceled = 7
};

juce::String getLoadErrorText (int code);

/** Registers every readable format in the reader factory's order: pictures, JUCE's basic
    formats (WAV, AIFF, FLAC, Ogg Vorbis), the seekable compressed format, MP3. */
void registerMediaFormats (juce::AudioFormatManager& formats);

/** A reader for a local media file with the load's result code; the reader is null unless
    the code is noError. Never throws; safe on any input. */
struct OpenedMedia
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    MediaLoadResult result = MediaLoadResult::noError;
};

OpenedMedia openMediaReader (const juce::String& path, juce::AudioFormatManager& formats);
} // namespace vorx
