#pragma once

#include "audio_engine/ffmpegutils/FfmpegAudioFormatReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace media
{
/** "Seekable UMC file": AAC, M4A, MP4 audio and similar compressed files, decoded through
    FFmpeg with random access; read-only. A file without an extension also counts as one
    it can handle. */
class SeekableUMCAudioFormat : public juce::AudioFormat
{
public:
    SeekableUMCAudioFormat();

    juce::Array<int> getPossibleSampleRates() override { return { 22050, 32000, 44100, 48000 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 16 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream*, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override { return nullptr; }
};

/** A new format object for the format managers. */
juce::AudioFormat* createSeekableUMCAudioFormat();

/** The program's FFmpeg decoder (ffmpegutils::FfmpegAudioFormatReader) under this format's
    name: up to 8 channels as the media has them, and no reader for a media without
    decodable audio. Used by one thread at a time. */
class SeekableUMCReader : public ffmpegutils::FfmpegAudioFormatReader
{
public:
    static constexpr int maxChannels = 8;

    explicit SeekableUMCReader (juce::InputStream* stream);
};
} // namespace media
