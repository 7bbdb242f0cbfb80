#include "audio_engine/ffmpegutils/FfmpegAudioFormat.h"

#include "audio_engine/formats/SeekableUMCAudioFormat.h"

namespace ffmpegutils
{
FfmpegAudioFormat::FfmpegAudioFormat()
    : juce::AudioFormat (formatName, juce::StringArray { ".mp4", ".m4v", ".mov", ".webm", ".mkv", ".avi", ".flv", ".mpg", ".mpeg", ".ogv", ".wmv", ".3gp" })
{
}

juce::AudioFormatReader* FfmpegAudioFormat::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    if (stream == nullptr)
        return nullptr;
    // A web media's demuxer stops waiting once its transfer is cancelled or out of time.
    std::function<bool()> shouldStop;
    if (auto* web = dynamic_cast<WebMediaStream*> (stream))
        shouldStop = [control = web->getControl()] { return control->isCancelled(); };
    auto reader = std::make_unique<media::SeekableUMCReader> (stream, formatName, std::move (shouldStop));
    if (reader->sampleRate > 0 && reader->lengthInSamples > 0 && reader->numChannels > 0)
        return reader.release();
    if (! deleteStreamIfOpeningFails)
        reader->detachStream();
    return nullptr;
}

juce::AudioFormatReader* FfmpegAudioFormat::createReaderForAddress (const juce::String& address, const WebStreamOptions& options)
{
    auto stream = openWebMediaStream (address, options);
    if (stream == nullptr)
        return nullptr;
    return createReaderFor (stream.release(), true);
}
} // namespace ffmpegutils
