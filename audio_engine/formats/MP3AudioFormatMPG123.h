#pragma once

#include "audio_engine/readers/AudioFormatReaderDecorator.h"

#include <cstdint>

struct mpg123_handle_struct;

namespace vorx
{
/** MP3 files through libmpg123 ("vorx MP3 file (mpg123)", ".mp3"); read-only. */
class MP3AudioFormatMPG123 : public juce::AudioFormat
{
public:
    MP3AudioFormatMPG123();

    juce::Array<int> getPossibleSampleRates() override { return { 22050, 32000, 44100, 48000 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 16, 8 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream*, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override { return nullptr; }
};

/** Decodes one MP3 stream to float, gapless: where the file's LAME/Info tag states an
    encoder delay and padding, sample 0 is the first encoded sample and the length is the
    encoded source's; a file without the tag (or with one that cannot be true) reads
    every decoded frame. The stream reaches libmpg123 through a process-wide registry of
    streams by small integer id (the library's "file descriptor").
    Used by one thread at a time (the asynchronous reader or the loading thread). */
class Mpg123MP3Reader : public juce::AudioFormatReader, public ReadGranularity
{
public:
    explicit Mpg123MP3Reader (juce::InputStream* stream);
    ~Mpg123MP3Reader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** Forgets the stream so it survives the reader (opening failed, caller keeps it). */
    void detachStream() { input = nullptr; }

private:
    bool openDecoder();
    bool ensureDecodeCapacity (int frames);
    void convert (int* const* dest, int numDest, int destOffset, int frames);

    mpg123_handle_struct* handle = nullptr;
    int streamId = -1;
    std::int16_t* decodeBuffer = nullptr;
    float* scratchRow = nullptr;
    int decodeCapacity = 0;   // frames
    bool continuous = false;
    juce::int64 lastEnd = 0;
    bool libraryCounted = false;
};
} // namespace vorx
