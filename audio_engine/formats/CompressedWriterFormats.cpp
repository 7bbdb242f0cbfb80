/*
 * Encodes floating-point audio to AAC in MP4 through FFmpeg, or to MP3 through LAME, into a
 * juce::OutputStream. The format classes go through makeWriter, which checks rate and channels and
 * builds a UMCWriter; the writer picks its backend by format name. Each write converts samples to
 * 16-bit rows, chunk by chunk, and the backend encodes them and writes through a reference to the
 * writer's stream. Finishing must happen while that stream exists and can seek, since both
 * backends go back to fill in data known only at the end. The backend keeps the first error, after
 * which the writer takes no more samples.
 */
#include "audio_engine/formats/CompressedWriterFormats.h"

#include "effects/zelp/Primitives.h"

// FFmpeg's headers are plain C and carry no linkage guards of their own, so without this block
// their functions would not link from C++.
extern "C"
{
#include <lame/lame.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <vector>

namespace vorx
{
namespace compressedwriters
{
const char* const aacFormatName = "UMC AAC Writer";
const char* const mp3FormatName = "UMC MP3 Writer";

// The rate is rounded to whole hertz before the lookup, so 44099.7 counts as 44100.
bool supportsRate (juce::AudioFormat& format, double rate)
{
    return format.getPossibleSampleRates().contains (juce::roundToInt (rate));
}

// Bits per second, parsed from the number that starts the option's text: "128 kbps" gives 128 ×
// 1000 = 128000. An index outside the list is clamped to its nearest end. The format must offer at
// least one option, or the clamp's upper bound would lie below its lower one.
int bitRateFor (juce::AudioFormat& format, int qualityIndex)
{
    const auto options = format.getQualityOptions();
    return options[juce::jlimit (0, options.size() - 1, qualityIndex)].getIntValue() * 1000;
}

juce::String ffmpegError (const char* what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror (code, text, sizeof (text));
    return juce::String (what) + ": " + juce::String (text);
}
} // namespace compressedwriters

// What UMCWriter drives: a derived constructor sets ready once its encoder is usable, then encode
// may be called any number of times, and finish once. The delay and frame size are read from the
// encoder, so they may be asked only of a ready backend.
class UMCWriter::Backend
{
public:
    virtual ~Backend() = default;
    /** Frames of 16-bit samples, one row per encoded channel; false on failure. */
    virtual bool encode (const std::int16_t* const* channels, int numSamples) = 0;
    virtual bool finish() = 0;
    virtual int encoderDelay() const = 0;
    virtual int frameSize() const = 0;

    // Returns false so that a failing step can report and leave in one statement. Only the first
    // message is kept, because later failures are often just consequences of it.
    bool fail (const juce::String& message)
    {
        if (error.isEmpty())
            error = message;
        return false;
    }

    bool ready = false;
    juce::String error;
};

namespace compressedwriters
{
/** AAC in MP4 through FFmpeg; the muxer writes to the JUCE stream through an AVIOContext. */
class AacBackend : public UMCWriter::Backend
{
public:
    // The stream's position at this moment becomes the file's offset 0, so the output may start in
    // the middle of a stream.
    AacBackend (juce::OutputStream& out, int rate, int channels, int bitRate) : stream (out), base (out.getPosition())
    {
        ready = open (rate, channels, bitRate);
    }

    // Also cleans up after an open that stopped halfway: FFmpeg's free functions accept pointers
    // that are still null. The I/O buffer is freed through the context, since FFmpeg may have
    // replaced the one allocated in open, and avio_context_free leaves it to its owner.
    ~AacBackend() override
    {
        av_frame_free (&frame);
        av_packet_free (&packet);
        avcodec_free_context (&codec);
        if (io != nullptr)
        {
            av_freep (&io->buffer);
            avio_context_free (&io);
        }
        avformat_free_context (container);
    }

    // Gathers samples until a whole encoder frame is full, whatever the size of the calls. With
    // frames of 1024, a first call of 1500 sends one frame and leaves fill at 476; the next call
    // first adds up to 548 to complete it.
    bool encode (const std::int16_t* const* channels, int numSamples) override
    {
        int taken = 0;
        while (taken < numSamples)
        {
            // The encoder may still hold a reference to the buffer sent last. In that case this
            // gives the frame its own copy, with the samples gathered so far, instead of
            // overwriting audio that is waiting to be encoded.
            if (av_frame_make_writable (frame) < 0)
                return fail ("Out of memory in the AAC encoder");
            const int k = std::min (numSamples - taken, codec->frame_size - fill);
            for (int c = 0; c < codec->ch_layout.nb_channels; ++c)
                zelp::int16ToFloat (reinterpret_cast<float*> (frame->data[c]) + fill, channels[c] + taken, k);
            fill += k;
            taken += k;
            if (fill == codec->frame_size && ! sendFrame (frame))
                return false;
        }
        return true;
    }

    // Each step runs even when an earlier one failed, so the container is still closed; the result
    // is true only if all of them succeeded.
    bool finish() override
    {
        bool ok = true;
        if (fill > 0)
        {
            // The last frame is sent short rather than padded, so the time stamps end at the true
            // length: 1500 samples become frames of 1024 and 476.
            frame->nb_samples = fill;
            ok = sendFrame (frame);
        }
        // The call stands left of && on purpose: the encoder has to be drained even when ok is
        // already false.
        ok = sendFrame (nullptr) && ok;
        const int trailer = av_write_trailer (container);
        if (trailer < 0)
            ok = fail (ffmpegError ("Could not complete the AAC file", trailer));
        // Bytes may still sit in the I/O buffer; only after the flush does io->error tell whether
        // all of them reached the stream.
        avio_flush (io);
        if (io->error < 0)
            ok = fail (ffmpegError ("Could not write the AAC file", io->error));
        return ok;
    }

    int encoderDelay() const override { return codec->initial_padding; }
    int frameSize() const override { return codec->frame_size; }

private:
    bool open (int rate, int channels, int bitRate)
    {
        const auto* format = av_guess_format ("ipod", nullptr, nullptr);
        const auto* encoder = avcodec_find_encoder (AV_CODEC_ID_AAC);
        if (format == nullptr || encoder == nullptr || avformat_alloc_output_context2 (&container, format, nullptr, nullptr) < 0)
            return fail ("The AAC encoder or MP4 muxer is not available");
        auto* ioBuffer = static_cast<unsigned char*> (av_malloc (ioBufferBytes));
        // Opened for writing only, with this object as the callbacks' opaque pointer, so the
        // backend must stay at its address as long as io lives.
        io = avio_alloc_context (ioBuffer, ioBufferBytes, 1, this, nullptr, writePacket, seekPacket);
        if (io == nullptr)
        {
            // The context never took the buffer over, and the destructor frees it only through io.
            av_free (ioBuffer);
            return fail ("Out of memory");
        }
        container->pb = io;
        // Only a name: with custom I/O no file is opened under it. It must come from FFmpeg's
        // allocator because avformat_free_context frees it.
        container->url = av_strdup ("stem.m4a");
        container->flags |= AVFMT_FLAG_CUSTOM_IO;

        codec = avcodec_alloc_context3 (encoder);
        codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec->sample_rate = rate;
        av_channel_layout_default (&codec->ch_layout, channels);
        codec->bit_rate = bitRate;
        // One tick is one sample, so frame time stamps are plain sample counts.
        codec->time_base = { 1, rate };
        // MP4 stores the decoder's configuration once in the header instead of in the packets. The
        // encoder has to know this before avcodec_open2.
        if ((container->oformat->flags & AVFMT_GLOBALHEADER) != 0)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (const int r = avcodec_open2 (codec, encoder, nullptr); r < 0)
            return fail (ffmpegError ("Could not set up the AAC encoder", r));

        // The track is described after the encoder is opened, because opening fills in the
        // configuration data that is copied here.
        track = avformat_new_stream (container, nullptr);
        if (track == nullptr || avcodec_parameters_from_context (track->codecpar, codec) < 0)
            return fail ("Could not set up the MP4 track");
        // Only a proposal: avformat_write_header may choose another time base, which is why
        // sendFrame rescales each packet.
        track->time_base = codec->time_base;
        // The edit list that trims the encoder's priming and padding counts in the movie's
        // time scale, 1000 by default: in milliseconds the declared length is off by up to
        // a millisecond's samples. In the sample rate it is exact.
        AVDictionary* options = nullptr;
        av_dict_set_int (&options, "movie_timescale", rate, 0);
        const int written = avformat_write_header (container, &options);
        // The dictionary still holds any option the muxer did not take, so it is freed whether the
        // header was written or not.
        av_dict_free (&options);
        if (written < 0)
            return fail (ffmpegError ("Could not write the MP4 header", written));

        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (frame == nullptr || packet == nullptr)
            return fail ("Out of memory");
        // Frame size, sample format and channel layout must be set before av_frame_get_buffer,
        // which works out the planes' size from them. The frame size is known only once the
        // encoder is open.
        frame->nb_samples = codec->frame_size;
        frame->format = codec->sample_fmt;
        frame->sample_rate = rate;
        av_channel_layout_copy (&frame->ch_layout, &codec->ch_layout);
        if (av_frame_get_buffer (frame, 0) < 0)
            return fail ("Out of memory");
        return true;
    }

    // Sends one frame and writes every packet the encoder then has ready, which may be none, since
    // it holds audio back. A null frame starts the draining: the loop then ends with AVERROR_EOF
    // instead of EAGAIN, and the encoder takes no further frames.
    bool sendFrame (AVFrame* f)
    {
        if (f != nullptr)
        {
            // Stamps count samples from 0: 0, 1024, 2048 for full frames of 1024.
            f->pts = nextPts;
            nextPts += f->nb_samples;
        }
        fill = 0;
        if (const int r = avcodec_send_frame (codec, f); r < 0)
            return fail (ffmpegError ("The AAC encoder failed", r));
        for (;;)
        {
            const int r = avcodec_receive_packet (codec, packet);
            if (r == AVERROR (EAGAIN) || r == AVERROR_EOF)
                break;
            if (r < 0)
                return fail (ffmpegError ("The AAC encoder failed", r));
            // From sample counts to the time base the muxer settled on.
            av_packet_rescale_ts (packet, codec->time_base, track->time_base);
            packet->stream_index = track->index;
            // The muxer takes over the packet's data and leaves the packet blank, so it is reused
            // without an unref.
            if (const int w = av_interleaved_write_frame (container, packet); w < 0)
                return fail (ffmpegError ("Could not write the AAC file", w));
        }
        // A failed write of buffered bytes is recorded in the I/O context and need not show in the
        // muxer's return value.
        if (io->error < 0)
            return fail (ffmpegError ("Could not write the AAC file", io->error));
        return true;
    }

    static int writePacket (void* opaque, std::uint8_t* data, int size)
    {
        auto& self = *static_cast<AacBackend*> (opaque);
        return self.stream.write (data, static_cast<size_t> (size)) ? size : AVERROR (EIO);
    }

    // Offsets from the muxer count from base: with base 100, a seek to 40 goes to position 140 of
    // the stream. Seeks from the end and queries for the size leave target at -1 and are answered
    // as unsupported, without marking the file as failed.
    static std::int64_t seekPacket (void* opaque, std::int64_t offset, int whence)
    {
        auto& self = *static_cast<AacBackend*> (opaque);
        // The force flag is only a hint combined with whence and would defeat the comparisons
        // below.
        whence &= ~AVSEEK_FORCE;
        std::int64_t target = -1;
        if (whence == SEEK_SET)
            target = offset;
        else if (whence == SEEK_CUR)
            target = self.stream.getPosition() - self.base + offset;
        if (target < 0)
            return AVERROR (ENOSYS);
        if (self.stream.setPosition (self.base + target))
            return target;
        // The muxer goes on after a failed seek (its closing rewrite of sizes and index then
        // lands in the wrong place), so the failure is kept here.
        self.fail ("Could not seek in the AAC file");
        return AVERROR (EIO);
    }

    static constexpr int ioBufferBytes = 65536;
    juce::OutputStream& stream;
    const juce::int64 base;
    AVFormatContext* container = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* track = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Samples per channel waiting in frame, below the encoder's frame size between calls.
    int fill = 0;
    std::int64_t nextPts = 0;
};

/** MP3 through LAME, constant bit rate, with the Info tag written over the placeholder
    frame at the start once the length is known. */
class Mp3Backend : public UMCWriter::Backend
{
public:
    Mp3Backend (juce::OutputStream& out, int rate, int channels, int bitRate)
        : stream (out), base (out.getPosition()), numChannels (channels), encoded (bufferBytes)
    {
        // When set-up stops early, ready stays false and the destructor still closes whatever
        // lame_init returned.
        lame = lame_init();
        if (lame == nullptr)
        {
            fail ("The MP3 encoder is not available");
            return;
        }
        lame_set_num_channels (lame, channels);
        lame_set_in_samplerate (lame, rate);
        // Set explicitly, because LAME may otherwise pick a lower output rate to suit the bit
        // rate.
        lame_set_out_samplerate (lame, rate);
        // LAME counts in kilobits: 128000 becomes 128.
        lame_set_brate (lame, bitRate / 1000);
        lame_set_mode (lame, channels == 1 ? MONO : JOINT_STEREO);
        lame_set_bWriteVbrTag (lame, 1);
        lame_set_quality (lame, 2);
        if (lame_init_params (lame) < 0)
        {
            fail ("Could not set up the MP3 encoder");
            return;
        }
        ready = true;
    }

    ~Mp3Backend() override
    {
        if (lame != nullptr)
            lame_close (lame);
    }

    // Feeds LAME at most maxChunk samples at a time, the amount the output buffer is sized for:
    // 20000 samples go in as 8192, 8192 and 3616.
    bool encode (const std::int16_t* const* channels, int numSamples) override
    {
        for (int taken = 0; taken < numSamples;)
        {
            const int k = std::min (numSamples - taken, maxChunk);
            // Mono input has only one row, so it stands in for the right channel too.
            const short* right = numChannels > 1 ? channels[1] + taken : channels[0] + taken;
            // Zero bytes is a normal answer while LAME is still collecting a frame; only negative
            // values are errors.
            const int bytes = lame_encode_buffer (lame, channels[0] + taken, right, k, encoded.data(), bufferBytes);
            if (bytes < 0)
                return fail ("The MP3 encoder failed (" + juce::String (bytes) + ")");
            if (! put (bytes))
                return false;
            taken += k;
        }
        return true;
    }

    // The order matters: the flush brings out the last frames, and only then does the Info tag
    // hold the final totals.
    bool finish() override
    {
        const int bytes = lame_encode_flush (lame, encoded.data(), bufferBytes);
        if (bytes < 0)
            return fail ("The MP3 encoder failed (" + juce::String (bytes) + ")");
        if (! put (bytes))
            return false;
        const auto tagBytes = lame_get_lametag_frame (lame, encoded.data(), static_cast<size_t> (bufferBytes));
        // Zero means there is no tag to write; a size above the buffer's means LAME needed more
        // room and filled in nothing.
        if (tagBytes > 0 && tagBytes <= static_cast<size_t> (bufferBytes))
        {
            // The tag replaces the placeholder at base, then the position returns to the end so
            // that the stream is left behind the last MP3 frame.
            const auto end = stream.getPosition();
            if (! stream.setPosition (base) || ! stream.write (encoded.data(), tagBytes) || ! stream.setPosition (end))
                return fail ("Could not write the MP3 file's Info tag");
        }
        stream.flush();
        return true;
    }

    // LAME's own delay plus the 529 frames every MP3 decoder adds (what the Info tag's
    // delay field means to a gapless reader).
    int encoderDelay() const override { return lame_get_encoder_delay (lame) + 529; }
    int frameSize() const override { return lame_get_framesize (lame); }

private:
    bool put (int bytes)
    {
        if (bytes > 0 && ! stream.write (encoded.data(), static_cast<size_t> (bytes)))
            return fail ("Could not write the MP3 file (is the disk full?)");
        return true;
    }

    // Gives a buffer of 8192 × 5 / 4 + 7200 = 17440 bytes. It also serves the final flush and the
    // Info tag, so a smaller chunk must not take it below what those need.
    static constexpr int maxChunk = 8192;
    // LAME's worst case for a chunk: 1.25 × samples + 7200 bytes.
    static constexpr int bufferBytes = maxChunk * 5 / 4 + 7200;
    juce::OutputStream& stream;
    const juce::int64 base;
    const int numChannels;
    lame_global_flags* lame = nullptr;
    std::vector<unsigned char> encoded;
};

// A returned writer owns the stream; on null the stream stays the caller's, whichever check
// failed.
juce::AudioFormatWriter* makeWriter (juce::AudioFormat& format, juce::OutputStream* stream, double rate, unsigned int channels,
                                     int bits, int qualityIndex)
{
    if (stream == nullptr || channels < 1 || channels > 2 || ! supportsRate (format, rate))
        return nullptr;
    auto writer = std::make_unique<UMCWriter> (format.getFormatName(), stream, rate, channels, bits, bitRateFor (format, qualityIndex));
    if (! writer->isReady())
    {
        // Without this the writer's destructor would delete a stream that the caller still owns.
        writer->releaseStream();
        return nullptr;
    }
    return writer.release();
}
} // namespace compressedwriters

//==============================================================================
AACWriterUMCAudioFormat::AACWriterUMCAudioFormat() : juce::AudioFormat (compressedwriters::aacFormatName, ".m4a .aac") {}

// bitRateFor reads the number at the start of each entry, and callers choose by index, so
// reordering the list changes the bit rate that an existing index stands for.
juce::StringArray AACWriterUMCAudioFormat::getQualityOptions()
{
    return { "64 kbps", "96 kbps", "128 kbps", "160 kbps", "192 kbps", "224 kbps", "256 kbps", "320 kbps" };
}

// The metadata is ignored: no tags are written to the file.
juce::AudioFormatWriter* AACWriterUMCAudioFormat::createWriterFor (juce::OutputStream* stream, double rate, unsigned int channels,
                                                                   int bits, const juce::StringPairArray&, int qualityIndex)
{
    return compressedwriters::makeWriter (*this, stream, rate, channels, bits, qualityIndex);
}

MP3WriterUMCAudioFormat::MP3WriterUMCAudioFormat() : juce::AudioFormat (compressedwriters::mp3FormatName, ".mp3") {}

juce::AudioFormatWriter* MP3WriterUMCAudioFormat::createWriterFor (juce::OutputStream* stream, double rate, unsigned int channels,
                                                                   int bits, const juce::StringPairArray&, int qualityIndex)
{
    return compressedwriters::makeWriter (*this, stream, rate, channels, bits, qualityIndex);
}

// The caller owns the new format object.
juce::AudioFormat* createAACWriterFormat() { return new AACWriterUMCAudioFormat(); }
juce::AudioFormat* createMP3WriterFormat() { return new MP3WriterUMCAudioFormat(); }
// A null format gives false, as dynamic_cast passes null through.
bool isAACWriterFormat (const juce::AudioFormat* format) { return dynamic_cast<const AACWriterUMCAudioFormat*> (format) != nullptr; }
bool isMP3WriterFormat (const juce::AudioFormat* format) { return dynamic_cast<const MP3WriterUMCAudioFormat*> (format) != nullptr; }

//==============================================================================
UMCWriter::UMCWriter (const juce::String& formatName, juce::OutputStream* stream, double rate, unsigned int channels, int bits,
                      int bitRateToUse)
    : juce::AudioFormatWriter (stream, formatName, rate, channels, bits), bitRate (bitRateToUse)
{
    // Makes JUCE hand over float samples behind the int pointers, which write relies on when it
    // casts them.
    usesFloatingPointData = true;
    // At most two channels are encoded; with more, only the first two are used.
    const int encoded = static_cast<int> (std::min (2u, channels));
    if (stream == nullptr || channels == 0)
        return;
    // One row of pcmFrames samples per encoded channel, the rows one after the other.
    pcm.resize (static_cast<size_t> (pcmFrames * encoded));
    // Any name other than the MP3 format's selects AAC.
    if (formatName == compressedwriters::mp3FormatName)
        backend = std::make_unique<compressedwriters::Mp3Backend> (*stream, juce::roundToInt (rate), encoded, bitRate);
    else
        backend = std::make_unique<compressedwriters::AacBackend> (*stream, juce::roundToInt (rate), encoded, bitRate);
}

// Closing the file needs both the backend and the stream, so it happens here, before the base
// class deletes the stream.
UMCWriter::~UMCWriter()
{
    finish();
    backend.reset();
}

// Tells only about set-up: it stays true after a later encoding error, which getError reports.
bool UMCWriter::isReady() const { return backend != nullptr && backend->ready; }

juce::Result UMCWriter::getError() const
{
    if (backend == nullptr)
        return juce::Result::fail ("No encoder");
    return backend->error.isEmpty() ? juce::Result::ok() : juce::Result::fail (backend->error);
}

int UMCWriter::getEncoderDelay() const { return isReady() ? backend->encoderDelay() : 0; }
int UMCWriter::getFrameSize() const { return isReady() ? backend->frameSize() : 0; }

bool UMCWriter::write (const int** samples, int numSamples)
{
    if (numSamples <= 0)
        return true;
    // A pipeline that failed (or is finished) takes nothing: accepting it would report a
    // lost recording as written.
    if (! isReady() || finished || ! backend->error.isEmpty() || samples == nullptr || samples[0] == nullptr)
        return false;
    const auto* const* channels = reinterpret_cast<const float* const*> (samples);
    const int encoded = static_cast<int> (std::min (2u, numChannels));
    // A missing second channel is replaced by the first, so a stereo file then carries the same
    // signal on both sides.
    const float* rows[2] = { channels[0], encoded > 1 && channels[1] != nullptr ? channels[1] : channels[0] };
    // The encoders take 16-bit PCM, as the recorder's other stems hold: full scale clips here.
    const std::int16_t* pcmRows[2] = { pcm.data(), pcm.data() + pcmFrames };
    for (int taken = 0; taken < numSamples;)
    {
        const int k = std::min (numSamples - taken, pcmFrames);
        // For mono only the first row exists; the second pointer then marks the end of pcm and is
        // not read by the backends.
        for (int c = 0; c < encoded; ++c)
            zelp::floatToInt16 (pcm.data() + c * pcmFrames, rows[c] + taken, k);
        samplesWritten += k;
        if (! backend->encode (pcmRows, k))
            return false;
        taken += k;
    }
    return true;
}

// May be called repeatedly: the encoder is closed only the first time, and later calls flush the
// stream and return the same result. The backend's own return value is not needed, as its message
// stays in error for getError.
juce::Result UMCWriter::finish()
{
    if (! finished && isReady())
        backend->finish(); // also after an error: what was written stays a readable file
    finished = true;
    // Null once the stream has been released to the caller after a failed set-up.
    if (output != nullptr)
        output->flush();
    return getError();
}
} // namespace vorx
