#include "audio_engine/formats/MediaFormats.h"

#include "audio_engine/formats/ImageAudioFormat.h"
#include "audio_engine/formats/MP3AudioFormatMPG123.h"
#include "audio_engine/formats/SeekableUMCAudioFormat.h"
#include "audio_engine/readers/SilentAudioReader.h"

#include <new>

namespace vorx
{
juce::String getLoadErrorText (int code)
{
    switch (code)
    {
        case 0: return "No Error";
        case 1: return "File too big to be loaded into memory";
        case 2: return "Unknown Format";
        case 3: return "Invalid File";
        case 5: return "File not found";
        case 6: return "Check your audio settings";
        case 7: return "User canceled";
        default: return "Unspecified Error";
    }
}

namespace
{
    // No compressed format holds more than this many samples per byte of file: a FLAC
    // frame of 65535 samples of digital silence still takes some 18 bytes, an Ogg page
    // of silent Vorbis packets about a quarter of a byte per sample.
    constexpr juce::int64 maxSamplesPerCompressedByte = 8192;

    bool isCompressed (const juce::AudioFormatReader& reader, juce::AudioFormatManager& formats)
    {
        for (auto* format : formats)
            if (format->getFormatName() == reader.getFormatName())
                return format->isCompressed();
        return true;
    }

    /** Holds the length a header declares against what the file can hold, before anyone
        sizes memory from it. Uncompressed audio cannot be longer than the file: a longer
        claim (a truncated recording, or a lie) is cut to what the file holds. A compressed
        claim beyond any real encoder's density cannot be checked further: false. */
    bool fitDeclaredLength (juce::AudioFormatReader& reader, juce::int64 fileBytes, juce::AudioFormatManager& formats)
    {
        // Silence stands for a picture: its length is ours, not the file's.
        if (dynamic_cast<SilentAudioReader*> (&reader) != nullptr)
            return true;
        if (! isCompressed (reader, formats))
        {
            const auto bytesPerFrame = static_cast<juce::int64> (reader.numChannels) * ((reader.bitsPerSample + 7) / 8);
            if (bytesPerFrame > 0)
                reader.lengthInSamples = juce::jmin (reader.lengthInSamples, fileBytes / bytesPerFrame);
            return true;
        }
        return fileBytes <= std::numeric_limits<juce::int64>::max() / maxSamplesPerCompressedByte
               && reader.lengthInSamples <= fileBytes * maxSamplesPerCompressedByte;
    }

    /** The one way every media is opened: make gives the reader (or null), and whatever it
        throws or declares is turned into the load's result here. bytes is what the media's
        bytes can be at most. */
    OpenedMedia openMediaReaderGuarded (const std::function<juce::AudioFormatReader*()>& make, juce::int64 bytes, juce::AudioFormatManager& formats)
    {
        OpenedMedia opened;
        // Decoders may throw (JUCE's allocate with new); none of it leaves a load.
        try
        {
            opened.reader.reset (make());
        }
        catch (const std::bad_alloc&)
        {
            opened.result = MediaLoadResult::fileTooBig;
            return opened;
        }
        catch (const std::exception&)
        {
            opened.result = MediaLoadResult::invalidFile;
            return opened;
        }
        if (opened.reader == nullptr)
            opened.result = MediaLoadResult::unknownFormat;
        else if (! fitDeclaredLength (*opened.reader, bytes, formats) || opened.reader->lengthInSamples <= 0 || opened.reader->sampleRate <= 0
                 || opened.reader->numChannels == 0)
            opened.result = MediaLoadResult::invalidFile;
        if (opened.result != MediaLoadResult::noError)
            opened.reader.reset();
        return opened;
    }
} // namespace

void registerMediaFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new ImageAudioFormat(), false);
    formats.registerBasicFormats();
    formats.registerFormat (media::createSeekableUMCAudioFormat(), false);
    formats.registerFormat (new MP3AudioFormatMPG123(), false);
}

OpenedMedia openMediaReader (const juce::String& path, juce::AudioFormatManager& formats)
{
    return openMediaReaderWith (path, formats, nullptr);
}

OpenedMedia openMediaReaderWith (const juce::String& path, juce::AudioFormatManager& formats,
                                 const std::function<juce::AudioFormatReader* (juce::InputStream*)>& open)
{
    OpenedMedia opened;
    if (path.isEmpty())
    {
        opened.result = MediaLoadResult::invalidFile;
        return opened;
    }
    const juce::File file (path);
    if (! juce::File::isAbsolutePath (path) || ! file.existsAsFile())
    {
        opened.result = MediaLoadResult::fileNotFound;
        return opened;
    }
    return openMediaReaderGuarded (
        [&]() -> juce::AudioFormatReader* {
            if (open == nullptr)
                return formats.createReaderFor (file);
            auto stream = file.createInputStream();
            return stream != nullptr ? open (stream.release()) : nullptr;
        },
        file.getSize(), formats);
}

OpenedMedia openMediaReaderFromStream (std::unique_ptr<juce::InputStream> stream, juce::int64 streamBytes, juce::AudioFormatManager& formats,
                                       const std::function<juce::AudioFormatReader* (juce::InputStream*)>& open)
{
    if (stream == nullptr || open == nullptr)
        return { nullptr, MediaLoadResult::unknownFormat };
    return openMediaReaderGuarded ([&] { return open (stream.release()); }, streamBytes, formats);
}

} // namespace vorx
