#pragma once

#include "audio_engine/ffmpegutils/FfmpegAudioFormatReader.h"
#include "audio_engine/ffmpegutils/WebMediaStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace ffmpegutils
{
/** "FFMPEG Audio format": the sound of compressed audio files (MP3, AAC, WMA, AC-3, MPEG
    audio) and the audio track of video files (AVI, MPEG, MP4, MKV, FLV, MOV, WebM...), read
    through FFmpeg with random access; a video without a usable audio track reads as silence
    of its length. Media on the web too. Read-only. The reader factory registers one first
    in each of its format managers; the transcoding manager asks it last.

    Stateless: any thread may ask it for readers; each reader is used by one thread at a
    time. */
class FfmpegAudioFormat : public juce::AudioFormat
{
public:
    static constexpr const char* formatName = FfmpegAudioFormatReader::formatName;

    FfmpegAudioFormat();

    juce::Array<int> getPossibleSampleRates() override { return { 22050, 32000, 44100, 48000 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 16, 24, 32 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    /** A FfmpegAudioFormatReader over the stream, or null when its set-up failed or it has
        no sample rate (the stream is then deleted only when deleteStreamIfOpeningFails).
        Only the demuxers of ffmpegutils::readableDemuxers read it, and nothing it names is
        opened. A web media stream's reader stops when its transfer is cancelled or runs out
        of time. */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override { return nullptr; }

    /** Opens a web media (http or https only, within the options' time-out) and reads it;
        null when the address is refused, cannot be reached or holds no media. Blocks while
        it connects: worker threads only. */
    juce::AudioFormatReader* createReaderForAddress (const juce::String& address, const WebStreamOptions& options = {});
};
} // namespace ffmpegutils
