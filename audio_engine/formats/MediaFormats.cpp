#include "audio_engine/formats/MediaFormats.h"

#include "audio_engine/formats/ImageAudioFormat.h"
#include "audio_engine/formats/MP3AudioFormatMPG123.h"
#include "audio_engine/formats/SeekableUMCAudioFormat.h"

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

void registerMediaFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new ImageAudioFormat(), false);
    formats.registerBasicFormats();
    formats.registerFormat (media::createSeekableUMCAudioFormat(), false);
    formats.registerFormat (new MP3AudioFormatMPG123(), false);
}

OpenedMedia openMediaReader (const juce::String& path, juce::AudioFormatManager& formats)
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
    opened.reader.reset (formats.createReaderFor (file));
    if (opened.reader == nullptr)
        opened.result = MediaLoadResult::unknownFormat;
    else if (opened.reader->lengthInSamples <= 0 || opened.reader->sampleRate <= 0 || opened.reader->numChannels == 0)
        opened.result = MediaLoadResult::invalidFile;
    if (opened.result != MediaLoadResult::noError)
        opened.reader.reset();
    return opened;
}
} // namespace vorx
