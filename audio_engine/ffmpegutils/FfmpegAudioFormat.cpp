/*
 * Turns a stream or a web address into a reader that is handed out only once its set-up has
 * succeeded. The address path opens a stream and passes it to the stream path, where a web stream
 * also gets a stop test.
 */
#include "audio_engine/ffmpegutils/FfmpegAudioFormat.h"

namespace ffmpegutils
{
FfmpegAudioFormat::FfmpegAudioFormat()
    : juce::AudioFormat (formatName, juce::StringArray { ".mp3", ".avi", ".mpg", ".mpeg", ".mp4", ".m4v", ".mkv", ".vob", ".flv", ".divx", ".mov",
                                                         ".webm", ".wmv", ".cdg", ".gif", ".aac", ".wma", ".m4a", ".m2v", ".ac3", ".mp1", ".mp2" })
{
}

juce::AudioFormatReader* FfmpegAudioFormat::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    if (stream == nullptr)
        return nullptr;
    FfmpegAudioFormatReader::Options options;
    // A web media's demuxer stops waiting once its transfer is cancelled or out of time.
    if (auto* web = dynamic_cast<WebMediaStream*> (stream))
        options.shouldStop = [control = web->getControl()] { return control->isCancelled(); };
    auto reader = std::make_unique<FfmpegAudioFormatReader> (stream, std::move (options));
    if (reader->isReady() && reader->sampleRate > 0)
        return reader.release();
    // A JUCE reader deletes its stream when it is destroyed, as this one is on return, so the
    // stream is detached first if the caller keeps it.
    if (! deleteStreamIfOpeningFails)
        reader->detachStream();
    return nullptr;
}

juce::AudioFormatReader* FfmpegAudioFormat::createReaderForAddress (const juce::String& address, const WebStreamOptions& options)
{
    auto stream = openWebMediaStream (address, options);
    if (stream == nullptr)
        return nullptr;
    // Nobody else holds the released stream, so true has it deleted on failure.
    return createReaderFor (stream.release(), true);
}
} // namespace ffmpegutils
