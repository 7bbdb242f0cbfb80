/*
 * Turns BGRA stills into a video file through FFmpeg, keeping the native objects of one video in a
 * single State. Opening picks the container, prepares the stream and codec, opens the file and
 * writes the header; each frame is then scaled, converted and sent, and the packets that are ready
 * are written. Finishing flushes the encoder, writes the trailer and drops the State. The calls
 * must come in that order, because the header needs the opened codec's parameters and the trailer
 * needs the header. A failed opening drops the State too, after which encoding and finishing
 * answer false.
 */
#include "online/transcode/VideoEncoder.h"

#include "audio_engine/ffmpegutils/AvWrapper.h"

extern "C"
{
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <limits>

namespace transcode
{
namespace
{
    constexpr AVRational millisecondBase { 1, 1000 };
    constexpr int64_t bitRate = 2891000;
    // Counted in pictures, not in time: with one slide a second, a key frame comes at least every
    // twelve seconds.
    constexpr int keyFrameInterval = 12;

    void report (const char* text) { std::fputs (text, stderr); }

    // These containers keep the codec's setup data once in the file's header instead of with the
    // key frames. The whole name must match.
    bool wantsGlobalHeaders (const AVOutputFormat& format)
    {
        for (const auto* name : { "mp4", "mov", "3gp", "webm" })
            if (juce::String (format.name) == name)
                return true;
        return false;
    }
} // namespace

struct VideoEncoderTwVideo::State
{
    const AVOutputFormat* outputFormat = nullptr;
    AVFormatContext* context = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    // True while context->pb is open and ours to close; finish clears it so that release does not
    // close the file twice.
    bool fileOpen = false;
    int lastFrameIndex = 0;
    // The lowest value, so that a first frame at 0 ms passes the check for increasing times.
    int64_t lastTimeMs = std::numeric_limits<int64_t>::min();

    // Makes dropping the State enough clean-up on every failing path, however far the set-up got.
    ~State() { release(); }

    bool addVideoStream();
    bool openCodec();
    /** Takes every packet the encoder has ready and writes it; false on a failed write. */
    bool writeReadyPackets();
    /** Frees everything; the file stays as far as it was written. */
    void release();
};

// Leaves the codec unopened and without a size: open works the size out afterwards, from the codec
// id and pixel format set here.
bool VideoEncoderTwVideo::State::addVideoStream()
{
    auto* av = ffmpegutils::AvWrapper::getInstance();
    stream = av != nullptr ? av->avformat_new_stream (context, nullptr) : nullptr;
    if (stream == nullptr)
    {
        report ("Could not alloc stream\n");
        return false;
    }
    av_dict_set (&stream->metadata, "encoder", "TarnWeld Video newStream", 0);
    av_dict_set (&context->metadata, "encoder", "TarnWeld Video avFormatContext", 0);

    codec = avcodec_alloc_context3 (nullptr);
    if (codec == nullptr)
    {
        report ("Memory error\n");
        return false;
    }
    codec->codec_id = outputFormat->video_codec;
    codec->codec_type = AVMEDIA_TYPE_VIDEO;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = millisecondBase;
    codec->bit_rate = bitRate;
    codec->gop_size = keyFrameInterval;
    // Has to be set before the codec is opened, since the encoder reads the flag at that moment.
    if (wantsGlobalHeaders (*outputFormat))
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return true;
}

// Expects the codec's final width and height to be set, as both the encoder and the picture's
// buffers are made for them.
bool VideoEncoderTwVideo::State::openCodec()
{
    auto* av = ffmpegutils::AvWrapper::getInstance();
    const AVCodec* encoder = av != nullptr ? av->avcodec_find_encoder (codec->codec_id) : nullptr;
    if (encoder == nullptr)
    {
        report ("codec not found\n");
        return false;
    }
    AVDictionary* options = nullptr;
    av_dict_set (&options, "quality", "realtime", 0);
    const auto opened = av->avcodec_open2 (codec, encoder, &options);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed whether or not
    // the opening worked.
    av_dict_free (&options);
    if (opened < 0)
    {
        report ("could not open codec\n");
        return false;
    }
    // The muxer reads the stream's parameters, not the codec context. They are copied only after
    // opening, when the encoder has filled in its setup data.
    if (avcodec_parameters_from_context (stream->codecpar, codec) < 0)
    {
        report ("could not open codec\n");
        return false;
    }
    stream->time_base = codec->time_base;

    picture = av->av_frame_alloc();
    packet = av_packet_alloc();
    if (picture != nullptr)
    {
        // av_frame_get_buffer sizes its planes from these three fields, so they must be set first.
        picture->format = codec->pix_fmt;
        picture->width = codec->width;
        picture->height = codec->height;
    }
    if (picture == nullptr || packet == nullptr || av_frame_get_buffer (picture, 0) < 0)
    {
        report ("Could not allocate avPicture\n");
        return false;
    }
    // In YUV 4:2:0 the two colour planes have half the rows, rounded up: a height of 1080 clears
    // 1080 rows of plane 0 and 540 of planes 1 and 2. The line size includes any padding at a
    // row's end.
    for (int plane = 0; plane < 3; ++plane)
        std::fill_n (picture->data[plane], (size_t) picture->linesize[plane] * (size_t) (plane == 0 ? codec->height : (codec->height + 1) / 2), uint8_t { 0 });
    // Replaces the value addVideoStream stored under the same key, and must precede the header to
    // be written with it.
    av_dict_set (&context->metadata, "encoder", "TarnWeld Video", 0);
    return true;
}

bool VideoEncoderTwVideo::State::writeReadyPackets()
{
    for (;;)
    {
        const auto received = avcodec_receive_packet (codec, packet);
        // Both mean the encoder is drained: EAGAIN while it waits for another frame, EOF after the
        // empty frame finish sends.
        if (received == AVERROR (EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0)
        {
            report ("error encoding frame\n");
            return false;
        }
        packet->stream_index = stream->index;
        // Writing the header may have changed the stream's time base. If it became 1/16000, for
        // example, a packet at 2000 ms would be restamped 32000.
        av_packet_rescale_ts (packet, codec->time_base, stream->time_base);
        // One stream only, so packets go straight into the file in the encoder's order.
        const auto written = av_write_frame (context, packet);
        // av_write_frame leaves the packet's data with the caller, so it is released before the
        // result is looked at.
        av_packet_unref (packet);
        if (written < 0)
            return false;
    }
}

// Copes with a half-built State, since each pointer may still be null. The stream belongs to the
// context and is freed with it, so it is only cleared here.
void VideoEncoderTwVideo::State::release()
{
    auto* av = ffmpegutils::AvWrapper::getInstance();
    if (scaler != nullptr)
        sws_freeContext (scaler);
    scaler = nullptr;
    av_packet_free (&packet);
    if (picture != nullptr && av != nullptr)
        av->av_frame_free (&picture);
    if (codec != nullptr && av != nullptr)
        av->avcodec_free_context (&codec);
    if (context != nullptr)
    {
        // Freeing the context does not close its file, so this has to come first.
        if (fileOpen)
            avio_closep (&context->pb);
        avformat_free_context (context);
    }
    fileOpen = false;
    context = nullptr;
    stream = nullptr;
    outputFormat = nullptr;
}

//==============================================================================
VideoEncoderTwVideo::VideoEncoderTwVideo() = default;

VideoEncoderTwVideo::~VideoEncoderTwVideo() = default;

bool VideoEncoderTwVideo::open (const juce::File& file, int width, int height)
{
    state = std::make_unique<State>();
    auto& s = *state;
    const auto path = file.getFullPathName();

    s.outputFormat = av_guess_format (nullptr, path.toRawUTF8(), nullptr);
    if (s.outputFormat == nullptr)
    {
        report ("Could not find suitable output format\n");
        state.reset();
        return false;
    }
    s.context = avformat_alloc_context();
    if (s.context == nullptr)
    {
        report ("Memory error\n");
        state.reset();
        return false;
    }
    s.context->oformat = s.outputFormat;
    // The context frees its url itself, so it needs a copy made by FFmpeg's allocator.
    s.context->url = av_strdup (path.toRawUTF8());

    // For a container without a default video codec, codec stays null and encodeFrame refuses
    // every frame.
    if (s.outputFormat->video_codec != AV_CODEC_ID_NONE)
    {
        if (! s.addVideoStream())
        {
            state.reset();
            return false;
        }
        int alignedWidth = width, alignedHeight = height;
        int lineAlignments[AV_NUM_DATA_POINTERS] {};
        avcodec_align_dimensions2 (s.codec, &alignedWidth, &alignedHeight, lineAlignments);
        // An odd size is rounded up, 853 to 854 for example, because the colour planes halve both
        // directions.
        s.codec->width = alignedWidth + (alignedWidth & 1);
        s.codec->height = alignedHeight + (alignedHeight & 1);
        if (! s.openCodec())
        {
            state.reset();
            return false;
        }
    }

    // Formats with this flag do their own input and output and must not be given a file.
    if ((s.outputFormat->flags & AVFMT_NOFILE) == 0)
    {
        // A fresh file: a leftover of an earlier run is truncated, never appended to.
        if (avio_open (&s.context->pb, path.toRawUTF8(), AVIO_FLAG_WRITE) < 0)
        {
            std::fprintf (stderr, "Could not open '%s'\n", path.toRawUTF8());
            state.reset();
            return false;
        }
        s.fileOpen = true;
    }
    if (s.stream != nullptr)
        s.stream->start_time = 0;
    if (avformat_write_header (s.context, nullptr) < 0)
    {
        report ("Could not write header\n");
        state.reset();
        return false;
    }
    return true;
}

// The size given is that of the pixels, not of the video. A frame refused before it is sent leaves
// lastTimeMs alone, so its time can be used again; once sent, the time is taken even if writing
// its packets fails.
bool VideoEncoderTwVideo::encodeFrame (const uint8_t* pixels, int width, int height, int64_t timeMs, int index)
{
    if (state == nullptr || state->codec == nullptr || pixels == nullptr || width <= 0 || height <= 0)
        return false;
    auto& s = *state;
    // The encoder refuses a time it has already passed; saying so here names the cause.
    if (timeMs <= s.lastTimeMs)
    {
        report ("error encoding frame\n");
        return false;
    }

    // The same source size on every frame of a slideshow, so the scaler made for the first
    // is the one handed back every time after.
    s.scaler = sws_getCachedContext (s.scaler, width, height, AV_PIX_FMT_BGRA, s.codec->width, s.codec->height,
                                     AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // The encoder may still hold the previous picture's buffers; this gives the frame new ones in
    // that case, so that scaling does not overwrite a queued picture.
    if (s.scaler == nullptr || av_frame_make_writable (s.picture) < 0)
    {
        report ("error encoding frame\n");
        return false;
    }
    const uint8_t* const sourcePlanes[4] { pixels, nullptr, nullptr, nullptr };
    const int sourceStrides[4] { width * 4, 0, 0, 0 };
    sws_scale (s.scaler, sourcePlanes, sourceStrides, 0, height, s.picture->data, s.picture->linesize);

    s.picture->pts = av_rescale_q (timeMs, millisecondBase, s.codec->time_base);
    s.picture->coded_picture_number = index;
    s.picture->display_picture_number = index;
    if (avcodec_send_frame (s.codec, s.picture) < 0)
    {
        report ("error encoding frame\n");
        return false;
    }
    s.lastTimeMs = timeMs;
    if (! s.writeReadyPackets())
        return false;
    s.lastFrameIndex = index;
    return true;
}

bool VideoEncoderTwVideo::finish()
{
    if (state == nullptr)
        return false;
    auto& s = *state;
    bool ok = true;
    if (s.codec != nullptr)
    {
        // The encoder keeps frames back for its look-ahead: they reach the file only now.
        ok = avcodec_send_frame (s.codec, nullptr) >= 0 && s.writeReadyPackets();
        s.stream->nb_frames = s.lastFrameIndex;
    }
    // The call stands to the left of ok so that it runs even after an earlier failure; the same
    // goes for closing the file below.
    ok = av_write_trailer (s.context) >= 0 && ok;
    if (s.fileOpen)
        ok = avio_closep (&s.context->pb) >= 0 && ok;
    s.fileOpen = false;
    state.reset();
    return ok;
}
} // namespace transcode
