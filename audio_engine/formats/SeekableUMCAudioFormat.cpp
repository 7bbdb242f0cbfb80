#include "audio_engine/formats/SeekableUMCAudioFormat.h"

namespace media
{
namespace
{
    const char* const umcFormatName = "Seekable UMC file";

    ffmpegutils::FfmpegAudioFormatReader::Options umcReaderOptions()
    {
        ffmpegutils::FfmpegAudioFormatReader::Options options;
        options.formatName = umcFormatName;
        options.maxChannels = SeekableUMCReader::maxChannels;
        options.silentWithoutAudio = false;
        // Little read ahead: what a file still holds is what its reader decodes.
        options.ioBufferBytes = 32768;
        return options;
    }
} // namespace

// Six empty entries after the real ones: a file without an extension counts as one this
// format may read.
SeekableUMCAudioFormat::SeekableUMCAudioFormat()
    : juce::AudioFormat (umcFormatName, juce::StringArray { ".aac", ".m4a", ".mp4", "", "", "", "", "", "" })
{
}

juce::AudioFormat* createSeekableUMCAudioFormat()
{
    return new SeekableUMCAudioFormat();
}

juce::AudioFormatReader* SeekableUMCAudioFormat::createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails)
{
    auto reader = std::make_unique<SeekableUMCReader> (stream);
    if (reader->isReady() && reader->sampleRate > 0)
        return reader.release();
    if (! deleteStreamIfOpeningFails)
        reader->detachStream();
    return nullptr;
}

SeekableUMCReader::SeekableUMCReader (juce::InputStream* stream) : ffmpegutils::FfmpegAudioFormatReader (stream, umcReaderOptions()) {}
} // namespace media
