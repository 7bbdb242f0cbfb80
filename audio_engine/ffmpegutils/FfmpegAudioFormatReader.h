#pragma once

#include "audio_engine/formats/MediaStreamGlue.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <limits>
#include <memory>

namespace ffmpegutils
{
/** The program's one FFmpeg decoder: the first audio track of its stream, decoded to float
    with random access. The rest of the last decoded frame is kept, so contiguous reads
    never seek; a read that starts anywhere else seeks once, with pre-roll. Sample 0 is the
    first sample a read from the start delivers (the encoder's priming samples are not
    part of the media).

    The demuxer reads the stream and nothing else (see ffmpegutils::openOwnInput). Every
    FFmpeg operation that touches shared state goes through ffmpegutils::AvWrapper.

    A source of more channels than the reader may report is downmixed by the resampler.
    With silentWithoutAudio, a media whose audio cannot be decoded (no audio stream, no
    channels, a codec FFmpeg has no decoder for) reads as silence: 44,100 Hz, 2 channels, of
    the media's length less one video frame, or up to the end of its last video packet
    when the container tells no duration.

    Owns its stream as JUCE readers do; used by one thread at a time, several readers may
    work at once on different threads. */
class FfmpegAudioFormatReader : public juce::AudioFormatReader
{
public:
    static constexpr const char* formatName = "FFMPEG Audio format";

    struct Options
    {
        juce::String formatName { FfmpegAudioFormatReader::formatName };
        /** More channels than this are downmixed to stereo (mono stays mono). */
        int maxChannels = 2;
        bool silentWithoutAudio = true;
        /** Bytes the demuxer reads ahead of what it decodes. */
        int ioBufferBytes = 262144;
        /** When given, asked in the demuxer's waits and loops on the reading thread; once it
            answers true, opening and reading end as at the end of the media (a web transfer
            that was cancelled or ran out of time). */
        std::function<bool()> shouldStop;
    };

    /** The reader of "FFMPEG Audio format". */
    explicit FfmpegAudioFormatReader (juce::InputStream* stream);
    FfmpegAudioFormatReader (juce::InputStream* stream, Options options);
    ~FfmpegAudioFormatReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** Set-up succeeded: the reader can be handed out. */
    bool isReady() const noexcept { return ready; }
    /** No usable audio: every read yields zeros. */
    bool isSilent() const noexcept { return silent; }
    /** Lets go of the stream, so a failed reader's caller keeps it. */
    void detachStream() { input = nullptr; }
    int getNumSeeks() const noexcept { return seeks; }

    /** Frames of the largest decoded frame kept whole. */
    static constexpr int minFrameSamples = 131072;
    /** What a silent reader reports. */
    static constexpr double silentSampleRate = 44100.0;

private:
    struct Decoder;
    enum class Opened
    {
        failed,
        noUsableAudio,
        audio
    };

    void setUp();
    Opened openDecoder();
    juce::int64 lengthOfAudio();
    juce::int64 lengthOfSilence();
    /** End of the last packet of the stream, in milliseconds; afterwards the demuxer is
        not where the decoder left it. */
    juce::int64 lastPacketEndMs (int streamIndex, double fromFraction);
    bool findOrigin();
    bool seekTo (juce::int64 position);
    /** Decodes the next frame into decodeOut; frames decoded, 0 at the end or on failure. */
    int decodeNextFrame (juce::int64& framePosition);
    void deliver (const std::int16_t* frames, int count, int* const* dest, int numDest, int destOffset);

    media::InputStreamDataReader dataReader;
    const Options options;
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
    bool silent = false;
    bool ready = false;
    int seeks = 0;
};
} // namespace ffmpegutils
