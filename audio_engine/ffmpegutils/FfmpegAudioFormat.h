#pragma once

#include "audio_engine/ffmpegutils/WebMediaStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace ffmpegutils
{
/** Video and container files ("FFmpeg media file": .mp4, .mov, .webm, .mkv, .avi...) and
    media on the web, read through FFmpeg: the first audio track, decoded with random
    access; read-only. The reader factory registers one in each of its format managers
    and asks it first for video media and for every web address.

    Stateless: any thread may ask it for readers; each reader is used by one thread at a
    time. */
class FfmpegAudioFormat : public juce::AudioFormat
{
public:
    static constexpr const char* formatName = "FFmpeg media file";

    FfmpegAudioFormat();

    juce::Array<int> getPossibleSampleRates() override { return { 22050, 32000, 44100, 48000, 88200, 96000 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 16 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    /** A reader over the stream's first audio track, or null (the stream is then deleted
        when deleteStreamIfOpeningFails). Only the demuxers of ffmpegutils::readableDemuxers
        read it, and nothing it names is opened. A web media stream's reader stops when its
        transfer is cancelled or runs out of time. */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override { return nullptr; }

    /** Opens a web media (http or https only, within the options' time-out) and reads it;
        null when the address is refused, cannot be reached or holds no audio. Blocks while
        it connects: worker threads only. */
    juce::AudioFormatReader* createReaderForAddress (const juce::String& address, const WebStreamOptions& options = {});
};
} // namespace ffmpegutils
