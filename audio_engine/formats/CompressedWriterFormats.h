#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vorx
{
/** Write-only "UMC AAC Writer": AAC in an MP4 container (.m4a), through FFmpeg's encoder
    and muxer. 64 to 320 kbps. */
class AACWriterUMCAudioFormat : public juce::AudioFormat
{
public:
    AACWriterUMCAudioFormat();

    juce::Array<int> getPossibleSampleRates() override { return { 22050, 32000, 44100, 48000, 88200, 96000 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 24 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }
    juce::StringArray getQualityOptions() override;

    /** Write-only: no reader. The stream goes when the caller asked for that on failure. */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        if (deleteStreamIfOpeningFails)
            delete stream;
        return nullptr;
    }
    /** Null (the stream stays the caller's) for a rate or channel count it cannot write or
        when the encoder cannot be set up. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* stream, double sampleRate, unsigned int numChannels,
                                              int bitsPerSample, const juce::StringPairArray& metadata, int qualityIndex) override;
};

/** Write-only "UMC MP3 Writer": MP3 through LAME at 128 kbps, with an Info tag that
    declares the encoder delay and padding (so readers play it gapless). */
class MP3WriterUMCAudioFormat : public juce::AudioFormat
{
public:
    MP3WriterUMCAudioFormat();

    juce::Array<int> getPossibleSampleRates() override { return { 22050, 32000, 44100, 48000 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 16 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }
    juce::StringArray getQualityOptions() override { return { "128 kbps" }; }

    /** Write-only: no reader. The stream goes when the caller asked for that on failure. */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        if (deleteStreamIfOpeningFails)
            delete stream;
        return nullptr;
    }
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* stream, double sampleRate, unsigned int numChannels,
                                              int bitsPerSample, const juce::StringPairArray& metadata, int qualityIndex) override;
};

juce::AudioFormat* createAACWriterFormat();
juce::AudioFormat* createMP3WriterFormat();
bool isAACWriterFormat (const juce::AudioFormat* format);
bool isMP3WriterFormat (const juce::AudioFormat* format);

/** The writer of both formats ("UMC MP3 Writer" in the format name means MP3, else AAC).
    Takes float input, which reaches the encoder as 16-bit PCM (clipped at full scale); only
    the first two channels are read.

    Errors are never hidden: an encoder, muxer or stream failure makes `write` return false
    and is kept; `finish` completes the file (last frames, trailer, MP3 Info tag) and
    reports the first error. The destructor finishes when `finish` was not called.
    One thread at a time. */
class UMCWriter : public juce::AudioFormatWriter
{
public:
    UMCWriter (const juce::String& formatName, juce::OutputStream* stream, double sampleRate, unsigned int numChannels,
               int bitsPerSample, int bitRate);
    ~UMCWriter() override;

    bool write (const int** samples, int numSamples) override;
    juce::Result finish();

    /** False when the encoder or container could not be set up. */
    bool isReady() const;
    juce::Result getError() const;
    /** Frames written so far. */
    juce::int64 getSamplesWritten() const noexcept { return samplesWritten; }
    /** Priming frames a decoder gives before the audio (what the file declares: the MP4
        edit list, the MP3 Info tag with the standard decoder delay). */
    int getEncoderDelay() const;
    /** Frames per codec frame. */
    int getFrameSize() const;
    int getBitRate() const noexcept { return bitRate; }

    /** Gives the stream back to the caller (used when set-up failed). */
    void releaseStream() noexcept { output = nullptr; }

    class Backend;

private:
    // Frames converted to 16 bits per encoder call.
    static constexpr int pcmFrames = 4096;
    std::unique_ptr<Backend> backend;
    std::vector<std::int16_t> pcm;
    juce::int64 samplesWritten = 0;
    const int bitRate;
    bool finished = false;
};
} // namespace vorx
