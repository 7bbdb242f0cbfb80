#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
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
    the code is noError. Never throws; safe on any input.

    Every media a pad plays is opened here, so this is where a declared length is held
    against the file before any memory is sized from it: uncompressed audio is cut to what
    the file holds (a truncated recording plays what it has), a compressed length beyond
    what any encoder packs into the file's bytes is an invalid file, and a decoder that runs
    out of memory while opening gives fileTooBig. */
struct OpenedMedia
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    MediaLoadResult result = MediaLoadResult::noError;
};

OpenedMedia openMediaReader (const juce::String& path, juce::AudioFormatManager& formats);

/** The same, with one way of reading the file instead of the managers' formats (a video
    format, a picture as a clip of a given length); formats only tells which formats are
    compressed. open takes the stream and gives a reader or null. */
OpenedMedia openMediaReaderWith (const juce::String& path, juce::AudioFormatManager& formats,
                                 const std::function<juce::AudioFormatReader* (juce::InputStream*)>& open);

/** The same for a media that is not a local file (a web media's stream): open takes the
    stream and gives a reader or null; streamBytes is the most the stream can hold (its
    announced length, or its limit), against which the declared length is held as a file's
    size is. Exceptions and lying lengths give the codes the file forms give. */
OpenedMedia openMediaReaderFromStream (std::unique_ptr<juce::InputStream> stream, juce::int64 streamBytes, juce::AudioFormatManager& formats,
                                       const std::function<juce::AudioFormatReader* (juce::InputStream*)>& open);
} // namespace vorx
