#pragma once

#include "audio_engine/formats/MediaStreamGlue.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <limits>
#include <memory>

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

/** Decodes the first audio track of its stream to float, with a cache of the rest of the
    last decoded frame so contiguous reads never seek. Used by one thread at a time.

    The demuxer reads the stream and nothing else (see ffmpegutils::openOwnInput): what the
    media holds never makes it open another file or address. */
class SeekableUMCReader : public juce::AudioFormatReader
{
public:
    explicit SeekableUMCReader (juce::InputStream* stream);
    /** The same decoder reporting another format's name (the FFmpeg format's readers).
        shouldStop, when given, is asked in the demuxer's waits and loops; once it answers
        true, opening and reading end as at the end of the media (a web transfer that was
        cancelled or ran out of time). It is called on the reading thread. */
    SeekableUMCReader (juce::InputStream* stream, const juce::String& formatName, std::function<bool()> shouldStop = {});
    ~SeekableUMCReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    void detachStream() { input = nullptr; }
    int getNumSeeks() const noexcept { return seeks; }

    static constexpr int minFrameSamples = 131072;

private:
    struct Decoder;
    bool openDecoder();
    bool findOrigin();
    bool seekTo (juce::int64 position);
    /** Decodes the next frame into decodeOut; frames decoded, 0 at the end or on failure. */
    int decodeNextFrame (juce::int64& framePosition);
    void deliver (const std::int16_t* frames, int count, int* const* dest, int numDest, int destOffset);

    InputStreamDataReader dataReader;
    const std::function<bool()> shouldStop;
    std::unique_ptr<Decoder> decoder;
    int maxFrameSamples = minFrameSamples;
    std::int16_t* cache = nullptr;
    float* scratch = nullptr;
    std::int16_t* decodeOut = nullptr;
    juce::int64 cacheStart = 0;
    juce::int64 cacheFrames = 0;
    juce::int64 nextPosition = 0;
    static constexpr juce::int64 unknownPosition = std::numeric_limits<juce::int64>::min();
    // Position of the sample decoded next; unknown after a jump until a stamped frame.
    juce::int64 decodePosition = 0;
    // Time stamp, in samples, of sample 0.
    juce::int64 origin = 0;
    bool endReached = false;
    int seeks = 0;
};
} // namespace media
